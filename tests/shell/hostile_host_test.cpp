// Hosts that break the interface's promises: odd block sizes and sample
// rates, values outside 0..1, calls out of order. None may crash, write
// outside the buffers or leave the engine without a valid layout.
#include "Parameters.h"
#include "PluginFixture.h"
#include "SignalMeasure.h"

#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Processes a block of a plane wave with outputs fenced by guard frames;
// returns the largest magnitude written, or -1 for a non-finite sample.
float processFenced(vsthost::Plugin& plugin, int frames)
{
    constexpr int kFence = 16;
    Channels in = constantInput(planeWave(0.7), frames + kFence);
    // Every channel holds 16 guard frames, the block and 16 more, all preset to 123. The plug-in
    // gets pointers to frame 16, so a write just before or just after the block changes a 123.
    Channels out(8, frames + 2 * kFence, 123.0f);
    std::vector<float*> outs;
    for (auto& c : out.data)
        outs.push_back(c.data() + kFence);
    plugin.processReplacing(in.get(), outs.data(), frames);
    float peak = 0.0f;
    for (auto& c : out.data) {
        for (int t = 0; t < kFence; ++t) {
            EXPECT_EQ(c[static_cast<std::size_t>(t)], 123.0f) << "wrote before the block";
            EXPECT_EQ(c[static_cast<std::size_t>(kFence + frames + t)], 123.0f) << "wrote past the block";
        }
        for (int t = 0; t < frames; ++t) {
            const float x = c[static_cast<std::size_t>(kFence + t)];
            // Tested before the maximum is taken, because std::max(peak, NaN) keeps peak and the
            // NaN would go unseen. As -1 lies below every magnitude, callers need only expect a
            // result of at least 0.
            if (!std::isfinite(x))
                return -1.0f;
            peak = std::max(peak, std::fabs(x));
        }
    }
    return peak;
}

}  // namespace

TEST_F(PluginTest, OddBlockSizesNeverCrash)
{
    plugin->open();
    // The size is set between mains off and mains on, as a host would do it. The sizes of the
    // calls do not follow the announced one: 1000 frames arrive where 1 or 3 were announced. For 0
    // and below only finite output inside the fences is asked for here.
    for (int32_t announced : {0, -1, -100000, 1, 3, 64, 1 << 30, 0x7fffffff}) {
        plugin->mains(false);
        plugin->setBlockSize(announced);
        plugin->mains(true);
        for (int frames : {1, 64, 1000}) {
            const float peak = processFenced(*plugin, frames);
            EXPECT_GE(peak, 0.0f) << "block size " << announced << ", " << frames << " frames";
            if (announced > 0) {
                EXPECT_GT(peak, 0.1f) << "block size " << announced << " decoded nothing";
            }
        }
    }
}

TEST_F(PluginTest, OddSampleRatesGiveFiniteOutput)
{
    plugin->open();
    for (float rate : {0.0f, 1.0f, 8000.0f, 384000.0f, 4.0f * 1200.0f, -44100.0f, kNaN}) {
        for (float method : {0.0f, 0.5f, 1.0f}) {
            plugin->mains(false);
            plugin->setSampleRate(rate);
            plugin->setBlockSize(256);
            plugin->setParameter(product::kParamSpatialEQ, method);
            // distance and near-field stages in play
            plugin->setParameter(product::kParamDistanceComp, 0.1f);
            plugin->setParameter(product::kParamNFCDistance, 0.3f);
            plugin->mains(true);
            // Four blocks in a row with nothing reset between them, so that a filter whose state
            // grows has time to reach a non-finite value.
            for (int block = 0; block < 4; ++block)
                EXPECT_GE(processFenced(*plugin, 256), 0.0f) << "rate " << rate << " method " << method;
        }
    }
}

TEST_F(PluginTest, ValuesOutsideTheRangeLeaveAValidLayout)
{
    for (float v : {-1.0f, 2.0f, kNaN, kInf, -kInf, 1e30f}) {
        for (int p = 0; p < product::kNumParams; ++p)
            plugin->setParameter(p, v);
        const float layout = plugin->getParameter(product::kParamLayout);
        // A NaN equals none of the three steps, so a stored NaN fails here as well.
        EXPECT_TRUE(layout == 0.0f || layout == 0.5f || layout == 1.0f) << v;
        EXPECT_FALSE(plugin->paramDisplay(product::kParamLayout).empty()) << v;
        // The longest name in the table further down, "2o Hexagon without CF", takes 21 of these
        // 23 characters.
        for (int p = 0; p < product::kNumParams; ++p)
            EXPECT_LE(plugin->paramDisplay(p).size(), 23u) << p << " = " << v;
        // The return value is dropped on purpose, but the guard frames are still checked inside
        // the call.
        processFenced(*plugin, 128);  // may be loud or silent, never out of bounds
    }
    // Finite values just outside the range have to give finite output too, which the loop above
    // does not ask for.
    for (float v : {-1.0f, 2.0f}) {
        for (int p = 0; p < product::kNumParams; ++p)
            plugin->setParameter(p, v);
        EXPECT_GE(processFenced(*plugin, 128), 0.0f) << v;
    }
}

TEST_F(PluginTest, CallsInAnyOrder)
{
    // Suspend and resume in any order, process between, editor calls without
    // an editor window, then the usual order again.
    plugin->mains(false);
    // No open or start has come before this, so the second suspend and the block after it meet a
    // plug-in that was never resumed.
    plugin->mains(false);
    EXPECT_GE(processFenced(*plugin, 100), 0.0f);
    plugin->mains(true);
    plugin->mains(true);
    plugin->dispatch(effEditClose);
    plugin->dispatch(effEditIdle);
    plugin->dispatch(effEditClose);
    EXPECT_GE(processFenced(*plugin, 100), 0.0f);
    plugin->dispatch(effStopProcess);
    plugin->dispatch(effStartProcess);
    plugin->open();
    plugin->open();
    // After all the calls out of order, the usual start has to give a real signal and not merely
    // finite samples.
    plugin->start(48000.0f, 512);
    EXPECT_GT(processFenced(*plugin, 512), 0.1f);
}

namespace {

// n frames of noise on every input, NaN at the frames given.
Channels noiseWithHoles(int n, std::initializer_list<int> holes = {})
{
    Channels in(5, n);
    for (int c = 0; c < 5; ++c) {
        // The seed depends on the channel alone, so two calls with the same arguments give the
        // same signal. Tests that compare two plug-ins sample by sample rely on this. The holes
        // fall on the same frames of all five channels.
        const auto x = measure::noise(n, static_cast<unsigned>(40 + c));
        std::copy(x.begin(), x.end(), in[c].begin());
        for (int t : holes)
            in[c][static_cast<std::size_t>(t)] = kNaN;
    }
    return in;
}

Channels decodeAll(vsthost::Plugin& plugin, Channels in)
{
    // Preset to 5, so that a frame the plug-in left unwritten does not pass for silence.
    Channels out(8, in.frames(), 5.0f);
    plugin.processReplacing(in.get(), out.get(), in.frames());
    return out;
}

// The three filter methods, and the filters with the near-field stage.
struct FilterSetting {
    const char* what;
    // Normalised values: seq is set as the spatial EQ parameter and distance as the distance
    // compensation parameter.
    float seq, distance;
};
constexpr FilterSetting kFilterSettings[] = {
    {"shelves", 1.0f, 1.0f}, {"crossover", 0.5f, 1.0f}, {"near-field", 0.0f, 0.2f},
    {"shelves and near-field", 1.0f, 0.2f}};

}  // namespace

TEST(HostileHost, DeclaredBlockSizesOfZeroOrLessDecodeInPiecesOfADefault)
{
    for (int32_t declared : {0, -1, std::numeric_limits<int32_t>::min()}) {
        for (const FilterSetting& f : kFilterSettings) {
            // Two new instances for every setting, so that no filter state carries over. They get
            // the same calls in the same order and differ only in the declared size.
            auto odd = loadOurPlugin(), usual = loadOurPlugin();
            ASSERT_TRUE(odd && usual);
            odd->start(48000.0f, declared);
            usual->start(48000.0f, 1024);
            for (auto* p : {odd.get(), usual.get()}) {
                p->setParameter(product::kParamSpatialEQ, f.seq);
                p->setParameter(product::kParamDistanceComp, f.distance);
            }
            // 5000 frames are four pieces of 1024 and a rest of 904, so whole pieces and a shorter
            // last one are both compared.
            const Channels a = decodeAll(*odd, noiseWithHoles(5000));
            const Channels b = decodeAll(*usual, noiseWithHoles(5000));
            EXPECT_EQ(a.data, b.data) << "declared " << declared << ", " << f.what;
            // Equality alone would also hold for two silent outputs.
            EXPECT_GT(measure::maxAbs(a.data[0]), 0.05) << "declared " << declared << ", " << f.what;
        }
    }
}

TEST_F(PluginTest, HostValuesStayWithinTheRangeAndDisplayWhatTheEngineUses)
{
    struct Case {
        int index;
        // The parameter is first put at before, so that a refused value can be told from a clamped
        // one: NaN leaves 0.25 as it was, while 2 goes to 1 and minus infinity to 0. The display
        // is that of the value kept, as with parameter 0, which shows 0.5 for 0.25.
        float set, before, expect;
        const char* display;
    };
    const Case cases[] = {
        {0, kNaN, 0.25f, 0.25f, "0.5"}, {0, 2.0f, 0.25f, 1.0f, "2.0"},
        {0, 1e30f, 0.25f, 1.0f, "2.0"}, {1, -kInf, 0.5f, 0.0f, "0.0"},
        {2, 1e30f, 0.5f, 1.0f, "1200"}, {2, -3.0f, 0.5f, 0.0f, "50."},
        {4, -1.0f, 0.5f, 0.0f, "0.5"},  {5, kNaN, 0.2f, 0.2f, "2.0"},
        {3, kNaN, 0.5f, 0.5f, "2o Hexagon without CF"}, {6, kNaN, 0.5f, 0.5f, "Kiv EQ"},
        {6, 7.0f, 0.0f, 1.0f, "Sarn EQ"},
    };
    for (const Case& c : cases) {
        plugin->setParameter(c.index, c.before);
        plugin->setParameter(c.index, c.set);
        EXPECT_EQ(plugin->getParameter(c.index), c.expect) << c.index << " set to " << c.set;
        EXPECT_EQ(plugin->paramDisplay(c.index), c.display) << c.index << " set to " << c.set;
    }
}

TEST_F(PluginTest, ProgramNumbersOutsideTheRangeAreRefusedWhole)
{
    plugin->setProgram(1);
    // A refused number leaves program 1 selected. The lowest intptr_t has 0 in its lower 32 bits,
    // so cutting it to an int before the range check would select program 0. The braces do not
    // allow narrowing, so the list compiles only where intptr_t has 64 bits.
    for (intptr_t asked : {intptr_t{-4294967295LL}, intptr_t{4294967297LL}, intptr_t{-1},
                           intptr_t{3}, std::numeric_limits<intptr_t>::min()}) {
        plugin->dispatch(effSetProgram, 0, asked);
        EXPECT_EQ(plugin->getProgram(), 1) << asked;
    }
}

TEST(HostileHost, ANonFiniteInputSpoilsOnlyThePieceThatCarriedIt)
{
    // A 4096-frame call where 512 were declared: the filters that met the
    // NaN start again from rest at the next piece of 512.
    for (const FilterSetting& f : kFilterSettings) {
        auto plugin = loadOurPlugin();
        ASSERT_TRUE(plugin);
        plugin->start(48000.0f, 512);
        plugin->setParameter(product::kParamSpatialEQ, f.seq);
        plugin->setParameter(product::kParamDistanceComp, f.distance);
        // The 4096 frames are eight pieces of 512, and frame 100 lies in the first. Frames 0 to
        // 511 may therefore be lost and are not checked; everything from frame 512 on has to be
        // finite.
        const Channels out = decodeAll(*plugin, noiseWithHoles(4096, {100}));
        for (int s = 0; s < 8; ++s)
            for (int t = 512; t < 4096; ++t)
                ASSERT_TRUE(std::isfinite(out.data[s][static_cast<std::size_t>(t)]))
                    << f.what << ": output " << s << ", frame " << t;
        // Finite zeros would pass the loop above, so output 0 must also carry signal again after
        // the first piece.
        EXPECT_GT(measure::maxAbs(std::vector<float>(out.data[0].begin() + 512, out.data[0].end())),
                  0.05)
            << f.what;
    }
}
