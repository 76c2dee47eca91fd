// The spatial-equalisation methods and the near-field stage as a host meets
// them: the plug-in loaded from its file, compared with an engine of our own
// set up as the plug-in sets up its engine.
#include "PluginFixture.h"

#include <memory>
#include <random>

#include "AmbiDecoderClass.h"
#include "Programs.h"

using namespace product;

namespace {

constexpr float kRate = 48000.0f;
// The frames per block given to the plug-in's start and to the reference engine's constructor;
// both need the same figure for an exact comparison.
constexpr int kBlock = 256;

using D = KivAmbisonicDecoder;

// An engine as the plug-in has it after construction, a rate, a block size
// and mains on.
std::unique_ptr<D> referenceEngine()
{
    // The seven values of program 0 go in first, then the rate, then resume. The tests compare
    // without tolerance, so this engine has to begin in the same state as a plug-in that has just
    // been started.
    auto e = std::make_unique<D>(kNumOfferedLayouts, DecList, 5, 8, kBlock);
    const ProgramPreset& p = initialProgram(0);
    e->setLPGain(p.values[0]);
    e->setHPGain(p.values[1]);
    e->setFCut(p.values[2]);
    e->setDec(p.values[3]);
    e->setDistComp(p.values[4]);
    e->setNFC(p.values[5]);
    e->setSEQ(p.values[6]);
    e->setFS(kRate);
    e->resume();
    return e;
}

struct Setting {
    int index;
    float value;
};

// Sends the settings to both sides in the order listed, which keeps them in step. An index outside
// 0 to 5 reaches setSEQ on the engine, so 6 is the one meant for it.
void apply(vsthost::Plugin& plugin, D& engine, std::initializer_list<Setting> settings)
{
    for (const Setting& s : settings) {
        plugin.setParameter(s.index, s.value);
        switch (s.index) {
        case 0: engine.setLPGain(s.value); break;
        case 1: engine.setHPGain(s.value); break;
        case 2: engine.setFCut(s.value); break;
        case 3: engine.setDec(s.value); break;
        case 4: engine.setDistComp(s.value); break;
        case 5: engine.setNFC(s.value); break;
        default: engine.setSEQ(s.value); break;
        }
    }
}

// The generator is seeded anew on entry, so equal seeds and lengths give the same signal again.
// Channels are filled one after the other from a single sequence and therefore differ.
Channels noise(int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    Channels c(5, frames);
    for (auto& ch : c.data)
        for (float& x : ch)
            x = dist(rng);
    return c;
}

// Only the output buffer is new here; the filter state stays in the plug-in, so successive calls
// continue one stream. The overload below does the same for the engine.
Channels run(vsthost::Plugin& plugin, Channels& in)
{
    Channels out(8, in.frames());
    plugin.processReplacing(in.get(), out.get(), in.frames());
    return out;
}

Channels run(D& engine, Channels& in)
{
    Channels out(8, in.frames());
    engine.processReplacing(in.get(), out.get(), in.frames());
    return out;
}

// Leaves out the first samples so that a filter's settling does not count. The start must be below
// the length: at equality the division is 0 by 0.
double rms(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t t = from; t < x.size(); ++t)
        sum += static_cast<double>(x[t]) * x[t];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

}  // namespace

TEST(PluginEqMethods, SelectorThresholdsPickTheMethods)
{
    struct Case {
        float asked, method;
        const char* display;
    };
    // The values sit on either side of the thresholds: 0.2499 must behave as an engine set to 0
    // and 0.25 as one set to 0.5, with the same step at 0.7499 and 0.75.
    for (auto c : {Case{0.0f, 0.0f, "No-Use LF"}, Case{0.2499f, 0.0f, "No-Use LF"},
                   Case{0.25f, 0.5f, "Kiv EQ"}, Case{0.7499f, 0.5f, "Kiv EQ"},
                   Case{0.75f, 1.0f, "Sarn EQ"}, Case{1.0f, 1.0f, "Sarn EQ"}}) {
        auto plugin = loadOurPlugin();
        ASSERT_TRUE(plugin);
        plugin->start(kRate, kBlock);
        auto engine = referenceEngine();
        // Dual-band patterns, the near-field and distance stages in play.
        apply(*plugin, *engine, {{0, 0.3f}, {1, 0.8f}, {2, 0.2f}, {4, 0.2f}, {5, 0.1f}});
        // Parameter 6 bypasses apply because the two sides get different numbers: the plug-in the
        // raw selector value, the engine the method it should lead to.
        plugin->setParameter(6, c.asked);
        engine->setSEQ(c.method);
        EXPECT_EQ(plugin->paramDisplay(6), c.display);
        // Four consecutive blocks also compare the state carried across block borders, which a
        // single block would leave out.
        for (unsigned block = 0; block < 4; ++block) {
            Channels in = noise(kBlock, 10 + block);
            ASSERT_EQ(run(*plugin, in).data, run(*engine, in).data)
                << "selector " << c.asked << ", block " << block;
        }
    }
}

TEST_F(PluginTest, PatternsAtOnePassEveryChannelAtUnitLevelWithEveryMethod)
{
    plugin->start(kRate, kBlock);
    const int frames = 16384;
    for (float method : {0.0f, 0.5f, 1.0f}) {
        plugin->setParameter(6, method);
        for (double hz : {60.0, 500.0, 3000.0, 12000.0}) {
            for (int component : {0, 1, 3}) {  // W, X, U
                // Turning mains off and on clears what the previous sine left in the filters, so
                // its tail does not enter the next measurement.
                plugin->mains(false);
                plugin->mains(true);
                Channels in(5, frames);
                for (int t = 0; t < frames; ++t)
                    in[component][static_cast<std::size_t>(t)] =
                        static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * t / kRate));
                Channels out = run(*plugin, in);
                // Speaker 0 of the hexagon with a centre speaker: W 1/sqrt(2), X 1/4, U 1/4.
                const double coefficient = component == 0 ? std::sqrt(0.5) : 0.25;
                // Input and output are measured over the same 12288 frames, so an incomplete last
                // cycle largely cancels in the ratio. For W the input RMS is about 0.354 and the
                // expected output 0.25, a gain of 0.707. The tolerance of 0.002 is about 0.017 dB.
                const double gain = rms(out[0], 4096) / rms(in[component], 4096);
                EXPECT_NEAR(gain / coefficient, 1.0, 2e-3)
                    << "method " << method << ", " << hz << " Hz, component " << component;
            }
        }
    }
}

TEST_F(PluginTest, ResumeThenSilenceIsFarBelowAudibility)
{
    plugin->start(kRate, kBlock);
    // Distance, near-field and both patterns are moved from their starting values so that the loud
    // noise fills those stages too before the state is cleared.
    plugin->setParameter(4, 0.2f);
    plugin->setParameter(5, 0.05f);
    plugin->setParameter(0, 0.3f);
    plugin->setParameter(1, 0.8f);
    for (float method : {0.0f, 0.5f, 1.0f}) {
        plugin->setParameter(6, method);
        // Four blocks of noise charge the filters of the method being tested; without them the
        // silence afterwards would prove nothing about the resume.
        Channels loud = noise(4 * kBlock, 3);
        run(*plugin, loud);
        plugin->mains(false);
        plugin->mains(true);
        Channels silence(5, 4 * kBlock);
        Channels out = run(*plugin, silence);
        for (const auto& c : out.data)
            for (float x : c)
                ASSERT_LT(std::fabs(x), 1e-15f) << "method " << method;
    }
}

TEST_F(PluginTest, SwitchingMethodsAndBackResumesTheOldState)
{
    plugin->start(kRate, kBlock);
    auto engine = referenceEngine();
    apply(*plugin, *engine, {{0, 0.3f}, {1, 0.8f}, {6, 1.0f}});
    // These two blocks bring both sides to the same non-zero filter state, the one that has to
    // survive the switch.
    for (unsigned block = 0; block < 2; ++block) {
        Channels in = noise(kBlock, 20 + block);
        ASSERT_EQ(run(*plugin, in).data, run(*engine, in).data);
    }
    // The plug-in spends a block on the crossover; the shelves wait.
    plugin->setParameter(6, 0.5f);
    // The engine never receives this block, and its output from the plug-in is dropped. If the
    // crossover's block disturbed or advanced the shelves' state, the comparison at the end would
    // fail.
    Channels other = noise(kBlock, 30);
    run(*plugin, other);
    plugin->setParameter(6, 1.0f);
    Channels in = noise(kBlock, 22);
    // Both sides now take the block with seed 22, which for the engine follows directly on seed
    // 21.
    EXPECT_EQ(run(*plugin, in).data, run(*engine, in).data);
}
