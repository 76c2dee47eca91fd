#include "Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "AudioFiles.h"
#include "FeedBatch.h"
#include "InputConvention.h"
#include "PathAccess.h"
#include "RenderPlan.h"
#include "StandardLayout.h"
#include "Wording.h"

namespace kivrender {

namespace {

namespace fs = std::filesystem;

std::string safeName(const std::string& label)
{
    std::string s;
    for (char c : label) {
        const bool keep = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
        if (keep)
            s += c;
        else if (!s.empty() && s.back() != '_')
            s += '_';
    }
    while (!s.empty() && s.back() == '_')
        s.pop_back();
    return s.empty() ? "out" : s;
}

// Buffers of one block for a stage: channel storage and pointer arrays.
struct Buffers {
    Buffers(int channels, int frames)
        : data(static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames), 0.0f)
    {
        for (int c = 0; c < channels; ++c)
            ptrs.push_back(data.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(frames));
    }
    std::vector<float> data;
    std::vector<float*> ptrs;
};

}  // namespace

Progress cancellable(const Progress& progress, const std::atomic<bool>* cancel)
{
    return [progress, cancel](double done) {
        if (cancel && cancel->load())
            throw Interrupted{};
        if (progress)
            progress(done);
    };
}

std::vector<std::string> splitNames(const std::string& output, const std::vector<std::string>& labels)
{
    const fs::path path(output);
    std::vector<std::string> safe;
    for (const std::string& l : labels)
        safe.push_back(safeName(l));
    std::vector<std::string> names;
    for (std::size_t s = 0; s < safe.size(); ++s) {
        const bool repeats = std::count(safe.begin(), safe.end(), safe[s]) > 1;
        const std::string label = repeats ? safe[s] + "_" + std::to_string(s + 1) : safe[s];
        names.push_back((path.parent_path() /
                         (path.stem().string() + "_" + label + path.extension().string()))
                            .string());
    }
    return names;
}

namespace {

// The input's channels by name: the components of a B-format file, else
// their numbers.
std::vector<std::string> channelNames(const InputFile& in, const Plan& plan, Convention convention)
{
    if (!plan.channels.empty())
        return plan.channels;
    std::vector<std::string> names;
    const auto has = plan.bFormat ? fileComponents(convention, in.channels()) : std::vector<Component>{};
    for (int c = 0; c < in.channels(); ++c)
        names.push_back(static_cast<std::size_t>(c) < has.size() ? componentName(has[static_cast<std::size_t>(c)])
                                                                 : std::to_string(c + 1));
    return names;
}

// What the summary says about the input and the decoder.
void describe(RenderReport& report, const RenderRequest& r, const InputFile& in, const Plan& plan,
              Convention convention)
{
    report.inputPath = r.input;
    report.sampleRate = in.info().samplerate;
    report.input = r.input + ": " + in.formatName() + ", " + counted(in.channels(), "channel") +
                   ", " + std::to_string(report.sampleRate) + " Hz";
    if (!plan.channels.empty()) {
        std::string names;
        for (const std::string& n : plan.channels)
            names += " " + n;
        report.input += "; " + std::string(conventionName(convention)) + names;
    } else if (plan.bFormat) {
        const auto has = fileComponents(convention, in.channels());
        if (!has.empty())
            report.input += "; " + std::string(conventionName(convention)) + " " + componentList(has);
    }
    if (in.bFormatFlag())
        report.input += " (flagged as Ambisonic B-format)";
    report.decoder = plan.decoder;
    report.decoding = plan.decoding;
    report.inputChannels = channelNames(in, plan, convention);
    report.inputNonFinite.assign(static_cast<std::size_t>(in.channels()), NonFinite{});
    report.outputs.resize(plan.labels.size());
    for (std::size_t s = 0; s < plan.labels.size(); ++s)
        report.outputs[s].label = plan.labels[s];
}

// Frames read and written at a time: many blocks, so that the file library
// and the system are called seldom; a whole number of blocks.
int ioFrames(int block)
{
    constexpr int kWanted = 8192;
    return block >= kWanted ? block : kWanted / block * block;
}

// Reads, decodes and writes every block, the feeds aligned with the input:
// the stage's latency is dropped from their start and made up at their end
// by running silence through it, so that each output holds the input's
// frames, no more, no fewer. False, with the reason in *error, when a write
// fails or the render is cancelled.
bool decodeAll(const RenderRequest& r, InputFile& in, Plan& plan,
               std::vector<std::unique_ptr<PendingOutput>>& outputs, RenderReport& report,
               std::string* error, const Progress& progress, const std::atomic<bool>* cancel)
{
    const int block = r.block;
    const int io = ioFrames(block);
    const int channels = in.channels();
    const int written = static_cast<int>(plan.labels.size());
    std::vector<float> interleaved(static_cast<std::size_t>(io) * static_cast<std::size_t>(channels));
    Buffers inputs(plan.stage->inputs(), block);
    Buffers feeds(plan.stage->outputs(), block);
    std::vector<float> silence(static_cast<std::size_t>(block), 0.0f);
    FeedBatch batch(written, r.split, io + block);
    std::vector<float*> feed(static_cast<std::size_t>(written));
    const double total = static_cast<double>(std::max<sf_count_t>(in.info().frames, 1));
    long late = plan.stage->latency();  // frames still to drop
    long emitted = 0;
    // The stage's feeds of one block, from frame `from` on (the frames
    // before are the stage's latency), into the batch; written once it
    // has no room for another block.
    auto decode = [&](int n) {
        plan.stage->process(inputs.ptrs.data(), feeds.ptrs.data(), n);
        const int from = static_cast<int>(std::min<long>(late, n));
        late -= from;
        for (int s = 0; s < written; ++s) {
            const int f = plan.feedOf(s);
            feed[static_cast<std::size_t>(s)] =
                f < 0 ? silence.data() : feeds.ptrs[static_cast<std::size_t>(f)] + from;
        }
        batch.add(feed.data(), n - from, emitted, report.outputs);
        emitted += n - from;
        return batch.room() >= block || batch.flush(outputs, error);
    };
    for (;;) {
        if (cancel && cancel->load())
            return fail(error, "interrupted");
        const sf_count_t got = sf_readf_float(in.handle(), interleaved.data(), io);
        if (got <= 0)
            break;
        const int n = static_cast<int>(got);
        zeroNonFinite(interleaved.data(), n, report.frames, report.inputNonFinite);
        for (int done = 0; done < n; done += block) {
            if (done > 0 && cancel && cancel->load())
                return fail(error, "interrupted");
            const int len = std::min(block, n - done);
            const float* frames = interleaved.data() + static_cast<std::size_t>(done) * static_cast<std::size_t>(channels);
            deinterleave(frames, channels, plan.sources.data(),
                         static_cast<int>(plan.sources.size()), inputs.ptrs.data(), len);
            if (!decode(len))
                return false;
            report.frames += len;
            if (progress)
                progress(std::min(1.0, static_cast<double>(report.frames) / total));
        }
    }
    if (cancel && cancel->load())  // a wait for a stream's data ended by the request
        return fail(error, "interrupted");
    // The tail still inside the stage.
    for (float* p : inputs.ptrs)
        std::fill(p, p + block, 0.0f);
    while (emitted < report.frames)
        if (!decode(static_cast<int>(std::min<long>(block, report.frames - emitted + late))))
            return false;
    return batch.finish(outputs, error);
}

}  // namespace

namespace {

// Refusals that need no file opened: an output that is the input or a
// folder, a block of no frames.
bool checkRequest(const RenderRequest& r, std::string* error)
{
    if (sameFile(r.input, r.output))
        return fail(error, "OUT is IN (", r.output, "): choose another output file");
    struct stat st{};
    if (statPath(r.output, &st) && S_ISDIR(st.st_mode))
        return fail(error, "cannot write ", r.output, ": it is a directory");
    if (r.block < 1)
        return fail(error, "--block must be at least 1");
    return true;
}

std::string listedLabels(const std::vector<std::string>& labels)
{
    std::string text;
    for (const std::string& l : labels)
        text += (text.empty() ? "" : " ") + l;
    return text;
}

// Outputs that form a standard layout are written in the order its channel
// mask requires, with that mask: the catalogue's layouts are put in that
// order; a decoder file's or a plug-in's outputs get the mask only where
// they already stand in it (their order is the user's or the plug-in's).
// --lfe adds a silent LFE to a catalogue layout's outputs; false, with the
// reason, where they form no standard layout with one.
bool arrangeForFile(const RenderRequest& r, Plan& plan, RenderReport& report, std::string* error)
{
    const bool catalogue = r.decoder.empty() && plan.bFormat;
    std::vector<std::string> labels = plan.labels;
    if (r.lfe)
        labels.push_back("LFE");
    const auto layout = r.split ? std::nullopt : standardLayout(labels);
    if (r.lfe && (!catalogue || r.split || !layout))
        return fail(error,
                    "--lfe adds an LFE channel to the speakers of a standard layout in one "
                    "file; the outputs (",
                    listedLabels(plan.labels), ") ",
                    !catalogue ? "are not a layout of the catalogue"
                    : r.split  ? "are split"
                               : "form none");
    if (!layout)
        return true;
    if (r.lfe) {
        for (std::size_t o = 0; o < plan.labels.size(); ++o)
            plan.feeds.push_back(static_cast<int>(o));
        plan.feeds.push_back(-1);
        plan.labels = labels;
    }
    if (inGivenOrder(*layout)) {
        plan.standard = layout->name;
    } else if (!catalogue) {
        report.notes.push_back("the outputs are the speakers of " + std::string(layout->name) +
                               " in another order than its channel mask's (" + layout->labels +
                               "): written without a channel mask");
        return true;
    } else {
        std::vector<std::string> ordered;
        std::vector<int> feeds;
        for (int o : layout->order) {
            feeds.push_back(plan.feedOf(o));
            ordered.push_back(plan.labels[static_cast<std::size_t>(o)]);
        }
        plan.labels = ordered;
        plan.feeds = feeds;
        plan.standard = std::string(layout->name) + " order (" + layout->labels + ")";
    }
    plan.channelMap = layout->channelMap;
    // A channel left free where the layout has its LFE is that LFE, silent.
    for (std::size_t k = 0; k < plan.labels.size(); ++k)
        if (layout->channelMap[k] == SF_CHANNEL_MAP_LFE && plan.labels[k] == "unused")
            plan.labels[k] = "LFE";
    return true;
}

// One hidden file per output beside its target (one file, or one per
// speaker with --split), in the format asked for or the input's.
std::optional<std::vector<std::unique_ptr<PendingOutput>>> openOutputs(
    const RenderRequest& r, const InputFile& in, const Plan& plan, RenderReport& report,
    std::vector<std::string>& names, std::string* error)
{
    names = r.split ? splitNames(r.output, plan.labels) : std::vector<std::string>{r.output};
    for (const std::string& name : names)
        if (sameFile(r.input, name))
            return fail(error, "OUT is IN (", name, "): choose another output file"), std::nullopt;
    const int fileChannels = r.split ? 1 : static_cast<int>(plan.labels.size());
    const auto format = outputFormat(names[0], r.bits, in.info().format, fileChannels,
                                     report.sampleRate, error, !plan.channelMap.empty());
    if (!format)
        return std::nullopt;
    const int sampleType = *format & SF_FORMAT_SUBMASK;
    if (r.bits.empty() && sampleType != (in.info().format & SF_FORMAT_SUBMASK))
        report.notes.push_back("the output format cannot hold the input's sample type: writing " +
                               std::string(sampleType == SF_FORMAT_PCM_24 ? "24" : "16") +
                               "-bit samples");
    report.floatOutput = sampleType == SF_FORMAT_FLOAT || sampleType == SF_FORMAT_DOUBLE;
    std::vector<std::unique_ptr<PendingOutput>> outputs;
    for (const std::string& name : names) {
        outputs.push_back(PendingOutput::create(name, *format, fileChannels, report.sampleRate,
                                                error, plan.channelMap));
        if (!outputs.back())
            return std::nullopt;
        // No PEAK chunk in float files: libsndfile adds one by default and
        // measures every sample written for it, which made writing take 1.4
        // to 1.6 times as long (render_bench); the summary gives each
        // output's peak.
        sf_command(outputs.back()->handle(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    if (!plan.standard.empty())
        report.notes.push_back("written in " + plan.standard +
                               (outputs[0]->hasChannelMap()
                                    ? ", with its channel mask"
                                    : "; the format holds no channel mask"));
    return outputs;
}

// How the reading ended: a read error of the device is a failure; a file
// whose header promised more frames than it held is noted.
bool checkEnd(const RenderRequest& r, InputFile& in, RenderReport& report, std::string* error)
{
    bool device = false;
    report.endedEarly = in.readProblem(&device);
    if (device)
        return fail(error, "cannot read ", r.input, ": ", report.endedEarly);
    if (const auto promised = in.promisedFrames(); promised && *promised > report.frames)
        report.promisedFrames = static_cast<long>(*promised);
    return true;
}

// Every output closed, then renamed into place; should one fail, those
// already in place go again, so that a render leaves all its files or none.
bool finishOutputs(std::vector<std::unique_ptr<PendingOutput>>& outputs, std::string* error)
{
    for (auto& o : outputs)
        if (!o->close(error))
            return false;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i]->rename(error)) {
            for (std::size_t j = 0; j < i; ++j)
                outputs[j]->withdraw();
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<RenderReport> render(const RenderRequest& r, std::string* error,
                                   const Progress& progress, const std::atomic<bool>* cancel)
{
    if (!checkRequest(r, error))
        return std::nullopt;
    auto in = InputFile::open(r.input, error, cancel);
    if (!in)
        return std::nullopt;
    std::string refusal;
    const std::optional<InputReading> reading = readingOf(r.convention, *in, &refusal);
    if (!reading && r.plugin.empty())
        return fail(error, refusal), std::nullopt;
    // A plug-in not ours takes the file's channels as they are: no convention applies.
    const Convention convention = reading ? reading->convention : Convention::FuMa;
    std::optional<Plan> plan = !r.decoder.empty() ? planRig(r, *in, convention, error)
                               : r.plugin.empty() ? planEngine(r, *in, convention, error)
                                                  : planPlugin(r, *in, convention, error);
    if (!plan)
        return std::nullopt;
    if (!reading && plan->bFormat)
        return fail(error, refusal), std::nullopt;

    RenderReport report;
    if (!arrangeForFile(r, *plan, report, error))
        return std::nullopt;
    describe(report, r, *in, *plan, convention);
    if (reading && plan->bFormat && reading->worthSaying)
        report.input += " (" + reading->basis + ")";
    std::vector<std::string> names;
    auto outputs = openOutputs(r, *in, *plan, report, names, error);
    if (!outputs)
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    if (!decodeAll(r, *in, *plan, *outputs, report, error, progress, cancel) ||
        !checkEnd(r, *in, report, error) || !finishOutputs(*outputs, error))
        return std::nullopt;
    report.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.files = names;
    return report;
}

}  // namespace kivrender
