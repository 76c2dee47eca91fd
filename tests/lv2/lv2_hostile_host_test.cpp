// An LV2 host that breaks the rules: runs before activation or after
// deactivation, leaves ports without buffers, sends control values out of
// range or no number at all, announces odd sample rates and block lengths.
// The plug-in answers with silence or with the nearest value it can use,
// and never crashes.
#include <algorithm>
#include <cmath>

#include "Lv2Host.h"
#include "PluginTwins.h"

using namespace product;

namespace {

constexpr int kFrames = 512;

// Every output but the one given (an output without a buffer of its own).
bool silent(const Channels& out, int except = -1)
{
    for (int s = 0; s < static_cast<int>(out.data.size()); ++s)
        if (s != except && std::any_of(out.data[static_cast<std::size_t>(s)].begin(),
                                       out.data[static_cast<std::size_t>(s)].end(),
                                       [](float x) { return x != 0.0f; }))
            return false;
    return true;
}

bool finite(const Channels& out)
{
    for (const auto& c : out.data)
        if (!std::all_of(c.begin(), c.end(), [](float x) { return std::isfinite(x); }))
            return false;
    return true;
}

Channels noiseInput(int frames)
{
    Channels in(kNumInputs, frames);
    for (int c = 0; c < kNumInputs; ++c) {
        const auto x = measure::noise(frames, static_cast<unsigned>(c + 3));
        std::copy(x.begin(), x.end(), in[c].begin());  // the buffers stay where they are
    }
    return in;
}

void fill(Channels& out, float v)
{
    for (auto& c : out.data)
        std::fill(c.begin(), c.end(), v);
}

class Lv2HostileHost : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.plugin()); }
    lv2host::World world;
};

}  // namespace

TEST_F(Lv2HostileHost, SilentBeforeActivationAndAfterDeactivation)
{
    Channels in = noiseInput(kFrames), out(kNumOutputs, kFrames, 9.0f);
    lv2host::Instance lv2(world);
    lv2.connectAll(in.get(), out.get());
    lv2.run(kFrames);
    EXPECT_TRUE(silent(out)) << "before activation";
    lv2.activate();
    lv2.run(kFrames);
    EXPECT_FALSE(silent(out)) << "active";
    lv2.deactivate();
    fill(out, 9.0f);
    lv2.run(kFrames);
    EXPECT_TRUE(silent(out)) << "after deactivation";
    lv2.activate();
    lv2.run(kFrames);
    EXPECT_FALSE(silent(out)) << "active again";
}

// Any audio port without a buffer: every output that has one is silent;
// once the host connects the last one, the block decodes.
TEST_F(Lv2HostileHost, AnAudioPortWithoutABufferGivesSilence)
{
    Channels in = noiseInput(kFrames);
    for (uint32_t missing = 0; missing < lv2host::kFirstControl; ++missing) {
        Channels out(kNumOutputs, kFrames, 9.0f);
        lv2host::Instance lv2(world);
        lv2.connectAll(in.get(), out.get());
        lv2.connect(missing, nullptr);
        lv2.activate();
        lv2.run(kFrames);
        EXPECT_TRUE(
            silent(out, static_cast<int>(missing) - static_cast<int>(lv2host::kFirstOutput)))
            << "port " << missing << " unconnected";
        lv2.connectAll(in.get(), out.get());
        lv2.run(kFrames);
        EXPECT_FALSE(silent(out)) << "port " << missing << " connected again";
    }
}

// Control ports without buffers keep their last values (at first the
// defaults, program 0's); a port index beyond the last is ignored.
TEST_F(Lv2HostileHost, ControlPortsWithoutBuffersKeepTheirValues)
{
    Channels in = noiseInput(kFrames), ours(kNumOutputs, kFrames), want(kNumOutputs, kFrames);
    lv2host::Instance bare(world), full(world);
    bare.connectAll(in.get(), ours.get());
    full.connectAll(in.get(), want.get());
    float stray = 1.0f;
    for (uint32_t p = 0; p < kNumParams; ++p)
        bare.connect(lv2host::kFirstControl + p, nullptr);
    bare.connect(lv2host::kFirstControl + kNumParams, &stray);
    bare.connect(1000, &stray);
    bare.activate();
    full.activate();
    bare.run(kFrames);
    full.run(kFrames);
    EXPECT_EQ(twins::difference(ours, want, 0), "");
}

// A value out of range decodes as the nearest end of the range (for a
// choice, the nearest position); a value that is not a number changes
// nothing: both bit for bit as the value they stand for.
TEST_F(Lv2HostileHost, ControlValuesOutOfRangeOrNotANumber)
{
    struct Bad {
        const char* symbol;
        float before, bad, standsFor;
    };
    const Bad cases[] = {
        {"lf_pattern", 1.0f, 5.0f, 2.0f},
        {"hf_pattern", 1.0f, -0.5f, 0.0f},
        {"crossover", 760.0f, 1.0e9f, 1200.0f},
        {"crossover", 760.0f, -INFINITY, 50.0f},
        {"speaker_distance", 2.0f, 0.01f, 0.5f},
        {"speaker_distance", 2.0f, NAN, 2.0f},
        {"nfc_distance", 1.0f, 100.0f, 8.0f},
        {"nfc_distance", 1.0f, NAN, 1.0f},
        {"layout", 1.0f, 7.0f, 2.0f},
        {"layout", 1.0f, -1.0f, 0.0f},
        {"layout", 0.0f, 1.4f, 1.0f},
        {"eq_method", 2.0f, NAN, 2.0f},
        {"eq_method", 1.0f, 2.6f, 2.0f},
        {"lf_pattern", 0.5f, INFINITY, 2.0f},
    };
    Channels in = noiseInput(kFrames);
    for (const Bad& c : cases) {
        Channels ours(kNumOutputs, kFrames), want(kNumOutputs, kFrames);
        lv2host::Instance hostile(world), fair(world);
        hostile.connectAll(in.get(), ours.get());
        fair.connectAll(in.get(), want.get());
        hostile.control("eq_method") = fair.control("eq_method") = 2.0f;  // every stage at work
        hostile.control("speaker_distance") = fair.control("speaker_distance") = 3.0f;
        hostile.control(c.symbol) = c.before;
        fair.control(c.symbol) = c.before;
        hostile.activate();
        fair.activate();
        hostile.run(kFrames);
        fair.run(kFrames);
        hostile.control(c.symbol) = c.bad;
        fair.control(c.symbol) = c.standsFor;
        hostile.run(kFrames);
        fair.run(kFrames);
        EXPECT_EQ(twins::difference(ours, want, kFrames), "") << c.symbol << " = " << c.bad;
        EXPECT_TRUE(finite(ours)) << c.symbol << " = " << c.bad;
    }
}

// A rate that is not a finite number above 0 gives no instance: the host
// hears at once that the plug-in cannot run there.
TEST_F(Lv2HostileHost, RatesThatAreNotFiniteAndPositiveGiveNoInstance)
{
    for (double rate :
         {0.0, -0.0, -1.0, -48000.0, double{NAN}, double{INFINITY}, -double{INFINITY}})
        EXPECT_EQ(lilv_plugin_instantiate(world.plugin(), rate, nullptr), nullptr) << rate << " Hz";
    LilvInstance* usual = lilv_plugin_instantiate(world.plugin(), 48000.0, nullptr);
    EXPECT_NE(usual, nullptr);
    if (usual)
        lilv_instance_free(usual);
}

// Sample rates no host should announce and block lengths out of reason:
// the instance decodes finite samples, in blocks of any length, and a
// block of no frames is nothing.
TEST_F(Lv2HostileHost, OddRatesAndBlockLengths)
{
    struct Odd {
        double rate;
        int maxBlock;
    };
    const Odd cases[] = {{1.0e-300, 256}, {1.0, 256},         {1.0e9, 256}, {1.0e300, 256},
                         {48000.0, -64},  {48000.0, 1 << 30}, {48000.0, 1}};
    Channels in = noiseInput(3 * kFrames);
    for (const Odd& c : cases) {
        Channels out(kNumOutputs, 3 * kFrames, 9.0f);
        lv2host::Instance lv2(world, c.rate, c.maxBlock);
        ASSERT_TRUE(lv2.get()) << c.rate << " Hz, " << c.maxBlock;
        lv2.connectAll(in.get(), out.get());
        lv2.control("eq_method") = 1.0f;
        lv2.control("speaker_distance") = 1.0f;
        lv2.activate();
        lv2.run(0);
        lv2.run(3 * kFrames);
        lv2.run(1);
        EXPECT_TRUE(finite(out)) << c.rate << " Hz, " << c.maxBlock;
        EXPECT_FALSE(silent(out)) << c.rate << " Hz, " << c.maxBlock;
    }
}
