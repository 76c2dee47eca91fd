// The LV2 edition against the VST 2.4 edition, bit for bit. The bundle is
// loaded through lilv as an LV2 host loads it, the VST file through host/,
// and both are driven by the same settings: the LV2 side gets each port's
// physical value, the VST side the normalised value that the parameter table
// maps it to (the table's toNormalised; for a choice, choiceValue of the
// position), which the VST edition takes as it is. Presets on the one side
// meet programs on the other; settings change between blocks; blocks run
// from one frame to several times the host's maximum. The LV2 edition takes
// the ports that changed between two blocks in index order, so the VST side
// gets the changes of each such gap in that order too (the order matters to
// the engine: a pattern at the end of its range keeps the shelves' design).
// The LV2 edition starts its engine afresh at the first block after
// activation, on the ports of that block: the VST side gets what comes
// before the first block before its processing is switched on, as a host
// that restores a session does.
#include <lilv/lilv.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

#include "Lv2Host.h"
#include "PluginTwins.h"
#include "Programs.h"
#include "RendererTestKit.h"

using namespace product;

namespace {

struct Step {
    enum Kind { Port, Program, Block } kind;
    int index = 0;  // parameter, program, or frames
    float value = 0.0f;
};
Step port(const char* symbol, float physical)
{
    return {Step::Port, parameterBySymbol(symbol)->index, physical};
}
Step program(int p) { return {Step::Program, p}; }
Step block(int frames) { return {Step::Block, frames}; }

struct Case {
    const char* what;
    std::vector<Step> steps;
    float rate = 48000.0f;
};

constexpr int kMaxBlock = 256;

// Runs the steps on both editions; the first difference, or "".
std::string compare(const Case& c)
{
    lv2host::World world;
    if (!world.plugin())
        return "the bundle has no plug-in " + std::string(lv2host::kPluginUri);
    vsthost::HostOptions options;
    options.sampleRate = c.rate;
    options.blockSize = kMaxBlock;
    auto vst = loadOurPlugin(options);
    if (!vst)
        return "no VST edition";
    vst->open();
    vst->setSampleRate(c.rate);
    vst->setBlockSize(kMaxBlock);

    int longest = 1;
    for (const Step& s : c.steps)
        if (s.kind == Step::Block)
            longest = std::max(longest, s.index);
    Channels in(kNumInputs, longest), lv2Out(kNumOutputs, longest), vstOut(kNumOutputs, longest);
    lv2host::Instance lv2(world, c.rate, kMaxBlock);
    lv2.connectAll(in.get(), lv2Out.get());
    lv2.activate();

    int done = 0;
    // The ports changed since the last block, with their latest values: the
    // VST side's changes of the gap.
    std::optional<float> gap[kNumParams];
    auto applyGap = [&] {
        for (int i = 0; i < kNumParams; ++i)
            if (std::exchange(gap[i], std::nullopt))
                vst->setParameter(i, lv2host::normalisedByTable(i, lv2.controls[i]));
    };
    for (const Step& s : c.steps) {
        if (s.kind == Step::Port) {
            lv2.controls[s.index] = s.value;
            gap[s.index] = s.value;
            continue;
        }
        applyGap();
        if (s.kind == Step::Program) {
            LilvState* preset = lv2host::presetState(world, s.index);
            if (!preset)
                return "no preset for program " + std::to_string(s.index);
            lv2.restore(preset);
            lilv_state_free(preset);
            vst->setProgram(s.index);
        } else {
            if (done == 0)
                vst->mains(true);
            const int n = s.index;
            for (int ch = 0; ch < kNumInputs; ++ch) {
                const auto x = measure::noise(n, static_cast<unsigned>(done + 31 * ch + 7));
                std::copy(x.begin(), x.end(), in[ch].begin());
            }
            for (auto* out : {&lv2Out, &vstOut})
                for (auto& channel : out->data)
                    std::fill(channel.begin(), channel.end(), 9.0f);
            lv2.run(static_cast<uint32_t>(n));
            vst->processReplacing(in.get(), vstOut.get(), n);
            for (int o = 0; o < kNumOutputs; ++o)
                for (int t = 0; t < n; ++t) {
                    const float a = lv2Out[o][static_cast<std::size_t>(t)];
                    const float b = vstOut[o][static_cast<std::size_t>(t)];
                    if (std::bit_cast<uint32_t>(a) != std::bit_cast<uint32_t>(b))
                        return "output " + std::to_string(o) + ", frame " +
                               std::to_string(done + t) + ": " + std::to_string(a) +
                               " where the VST edition gives " + std::to_string(b);
                }
            done += n;
        }
    }
    return "";
}

}  // namespace

TEST(Lv2Decode, SameSamplesAsTheVstEditionForEveryProgramAndSetting)
{
    const std::vector<Step> blocks = {block(kMaxBlock), block(kMaxBlock), block(100)};
    auto then = [&](std::vector<Step> s) {
        s.insert(s.end(), blocks.begin(), blocks.end());
        return s;
    };
    const std::vector<Case> cases = {
        {"defaults: program 0 as the ports start", blocks},
        {"program 0", then({program(0)})},
        {"program 1", then({program(1)})},
        {"program 2", then({program(2)})},
        {"program 2 at 44.1 kHz", then({program(2)}), 44100.0f},
        {"shelves with near-field compensation",
         then({port("eq_method", 2), port("speaker_distance", 2.0f), port("nfc_distance", 1.0f),
               port("lf_pattern", 1.3f), port("hf_pattern", 1.7f)})},
        {"crossover at 400 Hz on the ITU layout",
         then({port("eq_method", 1), port("crossover", 400.0f), port("layout", 2)})},
        {"settings changed between blocks",
         {block(64), port("eq_method", 2), block(64), port("speaker_distance", 1.5f), block(64),
          port("nfc_distance", 0.8f), block(200), port("crossover", 1200.0f), port("eq_method", 1),
          block(64), port("layout", 1), port("lf_pattern", 0.4f), block(64),
          port("speaker_distance", 8.0f), block(64), port("eq_method", 0), block(64)}},
        {"the near-field filters glide while the distance moves",
         {port("eq_method", 2), port("speaker_distance", 3.0f), block(32),
          port("speaker_distance", 2.0f), block(32), port("speaker_distance", 1.0f), block(32),
          port("nfc_distance", 2.5f), block(32), port("speaker_distance", 0.5f), block(kMaxBlock)}},
        {"a program after edits, then edits again",
         {port("lf_pattern", 0.2f), block(64), program(2), block(64), port("eq_method", 2),
          port("hf_pattern", 2.0f), block(64), program(1), block(64)}},
        {"one frame, and blocks longer than the host's maximum",
         {port("eq_method", 1), block(1), block(3 * kMaxBlock + 17), block(1), port("eq_method", 2),
          block(4 * kMaxBlock), port("speaker_distance", 2.0f), block(2 * kMaxBlock + 1)}},
        {"values out of range and not a number",
         then({port("lf_pattern", 5.0f), port("hf_pattern", -1.0f), port("crossover", 1.0e6f),
               port("speaker_distance", NAN), port("nfc_distance", 0.0f), port("layout", 7.0f),
               port("eq_method", -3.0f)})},
        {"between the positions of a choice, and infinities",
         then({port("layout", 1.4f), port("eq_method", 1.6f), port("crossover", -INFINITY),
               port("lf_pattern", INFINITY), port("nfc_distance", NAN)})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare(c), "") << c.what;
}

// The host keeps the state as the control ports' values: saved from one
// instance and restored into a new one, every value comes back, and the new
// instance decodes as the old one did from the same start.
TEST(Lv2Decode, SavedStateRestoresEveryControl)
{
    lv2host::World world;
    ASSERT_TRUE(world.plugin());
    const float set[kNumParams] = {0.6f, 1.8f, 455.0f, 1.0f, 2.25f, 1.25f, 2.0f};
    Channels in = constantInput(planeWave(0.7), kMaxBlock);
    Channels first(kNumOutputs, kMaxBlock), second(kNumOutputs, kMaxBlock);

    lv2host::Instance original(world, 48000.0, kMaxBlock);
    std::copy(std::begin(set), std::end(set), original.controls);
    auto getValue = [](const char* symbol, void* user, uint32_t* size,
                       uint32_t* type) -> const void* {
        auto* self = static_cast<std::pair<lv2host::Instance*, LV2_URID>*>(user);
        *size = sizeof(float);
        *type = self->second;
        return &self->first->control(symbol);
    };
    std::pair<lv2host::Instance*, LV2_URID> source{&original, world.urids().id(LV2_ATOM__Float)};
    LilvState* state =
        lilv_state_new_from_instance(world.plugin(), original.get(), world.urids().map(), nullptr,
                                     nullptr, nullptr, nullptr, getValue, &source, 0, nullptr);
    ASSERT_TRUE(state);
    renderertest::TempDir dir;
    ASSERT_EQ(lilv_state_save(world.get(), world.urids().map(), world.urids().unmap(), state,
                              nullptr, dir.path.c_str(), "state.ttl"),
              0);
    lilv_state_free(state);

    LilvState* loaded = lilv_state_new_from_file(world.get(), world.urids().map(), nullptr,
                                                 (dir / "state.ttl").c_str());
    ASSERT_TRUE(loaded);
    lv2host::Instance restored(world, 48000.0, kMaxBlock);
    restored.restore(loaded);
    lilv_state_free(loaded);
    for (int p = 0; p < kNumParams; ++p)
        EXPECT_EQ(restored.controls[p], set[p]) << parameter(p).symbol;

    original.connectAll(in.get(), first.get());
    restored.connectAll(in.get(), second.get());
    original.activate();
    restored.activate();
    original.run(kMaxBlock);
    restored.run(kMaxBlock);
    EXPECT_EQ(twins::difference(second, first, 0), "");
}
