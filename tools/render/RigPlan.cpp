// The plan of a render through the rig decoder of a decoder file.
#include <algorithm>
#include <cstdio>

#include "DecoderFile.h"
#include "PathAccess.h"
#include "RenderPlan.h"
#include "RigError.h"
#include "Wording.h"
#include "decode/PlayableDecoder.h"
#include "decode/RigDecoder.h"
#include "files/BinauralJson.h"

namespace kivrender {

namespace {

// Any value other than AmbiX becomes FuMa.
kivrig::Convention rigConvention(Convention c)
{
    return c == Convention::AmbiX ? kivrig::Convention::AmbiX : kivrig::Convention::FuMa;
}

}  // namespace

// Checks that the file's channels carry each component the decoder needs. The result lists what
// the whole stream carries, not just the needed part, and planRig names the input's channels from
// it.
std::optional<std::vector<int>> decoderStream(const RenderRequest& r, const InputFile& in,
                                              const std::vector<int>& components, Convention convention,
                                              std::string* error)
{
    const kivrig::Convention c = rigConvention(convention);
    const int channels = in.channels();
    // A channel count above the decoder's limit is never looked up; it leaves the list empty and
    // so meets the same refusal as a count that matches no stream.
    const std::vector<int> has = channels <= kivrig::RigDecoder::kMaxInputs
                                     ? kivrig::streamComponents(c, channels)
                                     : std::vector<int>{};
    const std::string needs = r.input + " does not fit decoder " + r.decoder + ", which needs " +
                              componentLetters(components) + ": ";
    if (has.empty())
        return fail(error, needs, counted(channels, "channel"), channels == 1 ? " fits" : " fit",
                    " no ", kivrig::conventionName(c), " stream the rig decoder reads, which has ",
                    kivrig::streamChannelCounts(c), " channels"),
               std::nullopt;
    // Gathers all the missing components before refusing, so that one message names them together.
    // A decoder needing 0, 1, 2 and 3 from a stream of 0, 1 and 3 is refused for 2; components
    // beyond the needed ones do no harm.
    std::vector<int> missing;
    for (int acn : components)
        if (std::find(has.begin(), has.end(), acn) == has.end())
            missing.push_back(acn);
    if (!missing.empty())
        return fail(error, needs, counted(channels, "channel"), " of ", kivrig::conventionName(c),
                    " carry ", componentLetters(has), ", without ", componentLetters(missing)),
               std::nullopt;
    return has;
}

namespace {

// Outputs in the order of the speakers' output channels: with gaps left
// silent (labelled "unused"), or, for split files, without them.
void route(const kivrig::DecoderDescription& d, bool split, Plan& plan, std::vector<int>& routing)
{
    const std::vector<std::string> labels = speakerLabels(d);
    const std::vector<int> real = d.layout.realIndices();
    std::vector<std::pair<int, int>> byChannel;  // channel, speaker
    // The speaker number kept here is the position among the real speakers, not in
    // layout.speakers. The labels are looked up with it and the routing hands it on to the stage.
    for (std::size_t s = 0; s < real.size(); ++s)
        byChannel.emplace_back(d.layout.speakers[static_cast<std::size_t>(real[s])].channel, static_cast<int>(s));
    std::sort(byChannel.begin(), byChannel.end());
    auto gapLabel = [&](int channel) {
        // A channel the layout lists as silent keeps its name, or "silent" if it has none. Only a
        // channel the layout says nothing of becomes "unused", the label arrangeForFile() looks
        // for when it names a silent LFE.
        for (const kivrig::SilentChannel& c : d.layout.silent)
            if (c.channel == channel)
                return c.name.empty() ? std::string("silent") : c.name;
        return std::string("unused");
    };
    // The lowest output channel not yet given a feed; channels count from 1.
    int next = 1;
    int last = 0;
    for (const kivrig::SilentChannel& c : d.layout.silent)
        last = std::max(last, c.channel);
    // An end marker, added after the sort so that it stays last whatever its channel number.
    // Reaching it fills the gaps up to the last silent channel, then its speaker of -1 ends the
    // loop before anything is routed for it.
    byChannel.emplace_back(last + 1, -1);  // the silent channels after the last speaker
    // With speakers on channels 1, 2 and 5 and silent channels 4 and 6, the routing becomes 0, 1,
    // -1, -1, 2, -1, where -1 is silence; channel 3 is labelled "unused". Split files get just 0,
    // 1, 2. Each routing entry gains its label in the same step, so the two lists stay parallel.
    for (const auto& [channel, speaker] : byChannel) {
        for (; !split && next < channel; ++next) {
            routing.push_back(-1);
            plan.labels.push_back(gapLabel(next));
        }
        if (speaker < 0)
            break;
        routing.push_back(speaker);
        plan.labels.push_back(labels[static_cast<std::size_t>(speaker)]);
        next = channel + 1;
    }
}

// The plan's stage behind the request's rotation, where it asks for one.
std::optional<Plan> turned(const RenderRequest& r, const InputFile& in, Convention convention,
                           std::optional<Plan> plan, std::string* error)
{
    // A planner's failure passes straight through, with the error it was given left untouched.
    if (!plan || !r.turn.any())
        return plan;
    std::unique_ptr<RotatedStage> stage;
    try {
        // The new stage takes over the decoder's stage, so the plan has none until the assignment
        // at the end; a failure in between returns no plan at all. plan->order must already be
        // set.
        stage = std::make_unique<RotatedStage>(std::move(plan->stage), rigConvention(convention),
                                               in.channels(), plan->order, r.block, r.turn);
    } catch (const kivrig::RigError& e) {
        return fail(error, "decoder ", r.decoder, ": ", e.what()), std::nullopt;
    }
    const kivrig::RotationAngles a = r.turn.effective();
    // The text gives the turn that is really applied: where only yaw works, a request for yaw 30
    // and pitch 10 reads as yaw 30, pitch 0, roll 0, with the note explaining the difference. The
    // note is left out if neither pitch nor roll was asked for.
    const double pitch = stage->yawOnly() ? 0.0 : a.pitch, roll = stage->yawOnly() ? 0.0 : a.roll;
    const char* horizontal = stage->yawOnly() && (a.pitch != 0.0 || a.roll != 0.0)
                                 ? " (a horizontal stream turns about the vertical only)"
                                 : "";
    char text[256];
    if (r.turn.order == kivrig::RotationOrder::RollPitchYaw)
        std::snprintf(text, sizeof text, "; the scene turned by roll %g°, pitch %g°, yaw %g° first%s",
                      roll, pitch, a.yaw, horizontal);
    else
        std::snprintf(text, sizeof text, "; the scene turned by yaw %g°, pitch %g°, roll %g° first%s",
                      a.yaw, pitch, roll, horizontal);
    plan->decoding += text;
    plan->stage = std::move(stage);
    return plan;
}

}  // namespace

std::optional<Plan> planRig(const RenderRequest& r, const InputFile& in, Convention convention,
                            std::string* error)
{
    if (!r.plugin.empty() || r.allOutputs)
        return fail(error, "a decoder file decodes with the rig decoder: it takes neither ",
                    "--plugin nor --all-outputs"),
               std::nullopt;
    // A binaural decoder file is told by its content.
    try {
        // Tried before the speaker checks below, as a binaural file takes its own planner.
        // readText() gets no error to fill: a file it cannot read falls through to loadDecoder(),
        // which does get one.
        if (std::string text; decoderFormatOf(r.decoder) == DecoderFormat::Json &&
                              readText(r.decoder, &text, nullptr) && kivrig::isBinauralJson(text))
            return turned(r, in, convention, planBinaural(r, in, convention, text, error), error);
    } catch (const kivrig::RigError& e) {  // interrupted
        return fail(error, e.what()), std::nullopt;
    }
    auto d = loadDecoder(r.decoder, error);
    if (!d)
        return std::nullopt;
    // Splitting lifts this refusal because route() then leaves the gaps out, so no file is written
    // for them.
    if (const std::string why = kivrig::unusedOutputsProblem(d->layout);
        !why.empty() && !r.split && !r.allowUnusedOutputs)
        return fail(error, "decoder ", r.decoder, ": ", why,
                    "; give --split for one file per speaker, or ",
                    "--allow-unused-outputs to write them all"),
               std::nullopt;
    const auto stream = decoderStream(r, in, d->components, convention, error);
    if (!stream)
        return std::nullopt;
    const int rate = in.info().samplerate;
    if (const std::string why = kivrender::rateProblem(*d, rate); !why.empty())
        return fail(error, "decoder ", r.decoder, ": ", why, "; ", r.input, " has ", std::to_string(rate), " Hz"),
               std::nullopt;

    Plan plan;
    std::vector<int> routing;
    // Has to come before the stage is built, which takes the routing to place its feeds.
    route(*d, r.split, plan, routing);
    try {
        // r.block is also the longest run of frames decodeAll() passes to the stage at once.
        plan.stage = rigStage(*d, rigConvention(convention), in.channels(), static_cast<float>(rate),
                              r.block, routing);
    } catch (const kivrig::RigError& e) {
        return fail(error, "decoder ", r.decoder, ": ", e.what()), std::nullopt;
    }
    // Once filled, these names are what the report uses for the input's channels, in place of
    // names worked out from the convention.
    for (int acn : *stream)
        plan.channels.push_back(kivrig::fumaLetter(acn));
    // The channels go in as they lie in the file; the stage was told the convention and the
    // channel count, so nothing is reordered here.
    for (int c = 0; c < in.channels(); ++c)
        plan.sources.push_back({c, 1.0f});
    plan.order = kivrig::highestOrder(d->components);
    plan.decoder = "decoder " + decoderTitle(*d, r.decoder) + ": " + describeDecoder(*d);
    plan.decoding = decodingDetails(*d) + "; latency " + latencyAt(*d, {rate}) +
                    (plan.stage->latency() > 0 ? ", taken out of the output" : "");
    // Comes last because the rotation wraps the finished stage, reads the order and adds its text
    // to the decoding line.
    return turned(r, in, convention, std::move(plan), error);
}

}  // namespace kivrender
