// lv2apply (lilv-utils) renders a B-format file through the bundle; every
// sample of its output is the VST 2.4 edition's (through host/) for the same
// settings, bit for bit: each program (its preset's port values given to
// lv2apply, the program chosen on the VST side) and a table of settings
// (physical values to lv2apply, the table's normalised values to the VST
// edition).
#include <cstdio>

#include "ChildProcess.h"
#include "Lv2Host.h"
#include "PluginTwins.h"
#include "Programs.h"
#include "RendererTestKit.h"

using namespace product;

namespace {

// The input file, the VST host options and the rate check on the rendered file all use this one
// rate.
constexpr int kRate = 48000;
// Not a multiple of kVstBlock: 46 blocks of 256 cover 11776 frames and a last one of 224 covers
// the rest, so a short block is exercised too.
constexpr long kFrames = 12000;
constexpr int kVstBlock = 256;

// Builds interleaved noise, channel c from seed 11 + c, so the input is the same on every call and
// a mix-up of channels can show in the output.
renderertest::Audio input()
{
    renderertest::Audio a;
    a.channels = kNumInputs;
    a.rate = kRate;
    a.samples.resize(static_cast<std::size_t>(kFrames * kNumInputs));
    for (int c = 0; c < kNumInputs; ++c) {
        const auto x = measure::noise(static_cast<int>(kFrames), static_cast<unsigned>(11 + c));
        for (long t = 0; t < kFrames; ++t)
            a.samples[static_cast<std::size_t>(t * kNumInputs + c)] =
                x[static_cast<std::size_t>(t)];
    }
    return a;
}

// The VST edition on the same input, in blocks, interleaved as a file is.
std::vector<float> throughVst(const renderertest::Audio& in,
                              const std::function<void(vsthost::Plugin&)>& set)
{
    vsthost::HostOptions options;
    options.sampleRate = kRate;
    options.blockSize = kVstBlock;
    // Null when the plug-in cannot be loaded; the empty result then fails the size check in
    // firstDifference.
    auto vst = loadOurPlugin(options);
    if (!vst)
        return {};
    // Settings first, then processing on: as lv2apply sets the ports before
    // the first block.
    vst->open();
    vst->setSampleRate(kRate);
    vst->setBlockSize(kVstBlock);
    set(*vst);
    vst->mains(true);
    // Interleaved by frame: with 8 outputs, frame 256 of output 3 lands at 256 * 8 + 3 = 2051.
    std::vector<float> out(static_cast<std::size_t>(kFrames * kNumOutputs));
    Channels block(kNumInputs, kVstBlock), result(kNumOutputs, kVstBlock);
    for (long done = 0; done < kFrames; done += kVstBlock) {
        // The last pass takes only the frames that remain, which keeps the reads from the input
        // and the writes to out within their sizes.
        const int n = static_cast<int>(std::min<long>(kVstBlock, kFrames - done));
        for (int c = 0; c < kNumInputs; ++c)
            for (int t = 0; t < n; ++t)
                block[c][static_cast<std::size_t>(t)] = in.at(done + t, c);
        vst->processReplacing(block.get(), result.get(), n);
        for (int s = 0; s < kNumOutputs; ++s)
            for (int t = 0; t < n; ++t)
                out[static_cast<std::size_t>((done + t) * kNumOutputs + s)] =
                    result[s][static_cast<std::size_t>(t)];
    }
    return out;
}

std::string exactly(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

// lv2apply with the given port values; its output, or a reason in *error.
renderertest::Audio throughLv2apply(const std::string& in, const std::string& out,
                                    const float (&ports)[kNumParams], std::string& error)
{
    std::vector<std::string> argv = {"lv2apply", "-i", in, "-o", out};
    // Ports are named by symbol on the command line, while the value is picked by the parameter's
    // index, so the array must be in index order.
    for (const ParameterInfo& p : parameters())
        argv.insert(argv.end(), {"-c", p.symbol, exactly(ports[p.index])});
    argv.push_back(lv2host::kPluginUri);
    // LV2_PATH replaces lilv's default search directories, so an installed copy of the bundle
    // elsewhere is not picked up.
    const auto run = childprocess::run(argv, {{"LV2_PATH", KIV_LV2_PATH}});
    if (run.exitCode != 0) {
        // Only a failed run writes error, so callers pass in an empty string and check it before
        // using the audio.
        error = "lv2apply exited with " + std::to_string(run.exitCode) + ": " + run.err;
        return {};
    }
    return renderertest::readAudio(out);
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different, while NaNs with the same
// bits count as equal.
std::string firstDifference(const std::vector<float>& ours, const std::vector<float>& want)
{
    // Checked first, as the loop indexes both vectors by the size of ours.
    if (ours.size() != want.size())
        return std::to_string(ours.size()) + " samples where there should be " +
               std::to_string(want.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (std::bit_cast<uint32_t>(ours[i]) != std::bit_cast<uint32_t>(want[i]))
            return "frame " + std::to_string(i / kNumOutputs) + ", output " +
                   std::to_string(i % kNumOutputs) + ": " + std::to_string(ours[i]) +
                   " where the VST edition gives " + std::to_string(want[i]);
    return "";
}

}  // namespace

TEST(Lv2Apply, RendersAFileAsTheVstEditionDoesForEveryProgramAndSetting)
{
    SKIP_FOREIGN_HOSTS_IF_SANITIZED();
    if (!childprocess::onPath("lv2apply"))
        GTEST_SKIP() << "lv2apply is not installed (Debian package lilv-utils; scripts/setup.sh "
                        "installs it)";
    renderertest::TempDir dir;
    const renderertest::Audio source = input();
    renderertest::writeAudio(dir / "in.wav", source, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    lv2host::World world;
    ASSERT_TRUE(world.plugin());
    for (int program = 0; program < kNumPrograms; ++program) {
        LilvState* preset = lv2host::presetState(world, program);
        ASSERT_TRUE(preset);
        // Serves only to turn the preset into port values; this instance never processes audio.
        lv2host::Instance ports(world);
        ports.restore(preset);
        lilv_state_free(preset);
        std::string error;
        const auto rendered =
            throughLv2apply(dir / "in.wav", dir / "out.wav", ports.controls, error);
        // Stops here on failure, since the audio returned with an error is empty.
        ASSERT_EQ(error, "");
        EXPECT_EQ(rendered.channels, kNumOutputs);
        EXPECT_EQ(rendered.rate, kRate);
        // The VST side selects the program by number rather than by the preset's values, so a
        // preset that strays audibly from its program fails here.
        const auto want =
            throughVst(source, [&](vsthost::Plugin& vst) { vst.setProgram(program); });
        EXPECT_EQ(firstDifference(rendered.samples, want), "") << "program " << program;
    }

    struct Setting {
        const char* what;
        float
            ports[kNumParams];  // lf, hf, crossover, layout, speaker distance, nfc distance, method
    };
    const Setting settings[] = {
        {"shelves, near-field compensation", {1.3f, 1.7f, 760.0f, 0.0f, 2.0f, 1.0f, 2.0f}},
        {"crossover at 400 Hz, ITU", {0.8f, 1.2f, 400.0f, 2.0f, 8.0f, 8.0f, 1.0f}},
        {"plain gains, distance compensation, hexagon",
         {1.0f, 1.0f, 1200.0f, 1.0f, 1.5f, 8.0f, 0.0f}},
    };
    for (const Setting& s : settings) {
        std::string error;
        const auto rendered = throughLv2apply(dir / "in.wav", dir / "out.wav", s.ports, error);
        ASSERT_EQ(error, "") << s.what;
        // Parameters are set in ascending index order, each physical value first converted to its
        // normalised one.
        const auto want = throughVst(source, [&](vsthost::Plugin& vst) {
            for (int i = 0; i < kNumParams; ++i)
                vst.setParameter(i, lv2host::normalisedByTable(i, s.ports[i]));
        });
        EXPECT_EQ(firstDifference(rendered.samples, want), "") << s.what;
    }
}
