// Decoding measured through the plug-in's entry point: plane waves in,
// speaker feeds out, compared with what the layout and the pattern give.
#include "Parameters.h"
#include "PluginFixture.h"

#include <numbers>
#include <random>

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Speaker gain for a plane wave from azimuth a with pattern p.
double expectedGain(float layout, int speaker, double a, double p)
{
    // The layout parameter has the steps 0, 0.5 and 1, and the limits 0.25 and 0.75 lie midway
    // between them, so no comparison hangs on an exact float.
    if (layout < 0.75f) {
        // Regular hexagons: speaker k at offset + k * 60 degrees.
        const double theta = (layout < 0.25f ? 0.0 : 30.0 * kDeg) + speaker * 60.0 * kDeg;
        // The pattern p runs from 0 to 2 and weights W by 2 - p and the directional part by p. For
        // a wave from 0 degrees with p = 1, speaker 0 gets 0.5 + 0.25 * (1 + 1) = 1, and speaker
        // 3, at 180 degrees, gets 0.5 + 0.25 * (-1 + 1) = 0.5.
        return 0.5 * (2.0 - p) + 0.25 * p * (std::cos(a - theta) + std::cos(2.0 * (a - theta)));
    }
    // The ITU 5.0 layout's own matrix, W X Y U V per speaker.
    static const double itu[5][5] = {{0.405, 0.32, 0.31, 0.085, 0.125},
                                     {0.405, 0.32, -0.31, 0.085, -0.125},
                                     {0.635, -0.335, 0.28, -0.08, 0.08},
                                     {0.635, -0.335, -0.28, -0.08, -0.08},
                                     {0.085, 0.04, 0.0, 0.045, 0.0}};
    const double* c = itu[speaker];
    // The square root of 0.5 is the level of W in a plane wave; the other four components have a
    // peak of 1.
    return c[0] * std::sqrt(0.5) * (2.0 - p) +
           p * (c[1] * std::cos(a) + c[2] * std::sin(a) + c[3] * std::cos(2 * a) +
                c[4] * std::sin(2 * a));
}

int speakersOf(float layout) { return layout < 0.75f ? 6 : 5; }

Channels noise(int channels, int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Channels c(channels, frames);
    for (auto& ch : c.data)
        for (float& x : ch)
            x = dist(rng);
    return c;
}

}  // namespace

TEST_F(PluginTest, PlaneWavesReachEachSpeakerWithTheLayoutsGain)
{
    plugin->start(48000.0f, 256);
    for (float layout : {0.0f, 0.5f, 1.0f}) {
        plugin->setParameter(product::kParamLayout, layout);
        for (float pattern : {0.5f, 0.8f, 0.0f, 1.0f}) {
            plugin->setParameter(product::kParamLFPattern, pattern);
            for (double deg : {0.0, 30.0, 90.0, 135.0, 200.0, 300.0}) {
                Channels in = constantInput(planeWave(deg * kDeg), 256);
                // Preset to 7, so that an unused output passes only if the plug-in itself writes
                // zeros to it.
                Channels out(8, 256, 7.0f);
                plugin->processReplacing(in.get(), out.get(), 256);
                const int m = speakersOf(layout);
                for (int s = 0; s < 8; ++s) {
                    // The first frame shows that a new layout or pattern holds from the start of
                    // the block, without a fade, and the last that it holds to the end. Speakers
                    // past the layout's count must not reach expectedGain, whose ITU table has
                    // only five rows.
                    for (int t : {0, 255}) {
                        if (s < m)
                            EXPECT_NEAR(out[s][t], expectedGain(layout, s, deg * kDeg, 2.0 * pattern),
                                        2e-6)
                                << "layout " << layout << " pattern " << pattern << " az " << deg
                                << " speaker " << s;
                        else
                            EXPECT_EQ(out[s][t], 0.0f) << "unused output " << s;
                    }
                }
            }
        }
    }
}

TEST_F(PluginTest, HighFrequencyPatternPlaysNoPartInPlainGains)
{
    Channels in = noise(5, 300, 1);
    Channels a(8, 300), b(8, 300);
    plugin->processReplacing(in.get(), a.get(), 300);
    plugin->setParameter(product::kParamHFPattern, 0.1f);
    plugin->processReplacing(in.get(), b.get(), 300);
    // Compared exactly: with the settings the plug-in starts with, the HF pattern must not change
    // even the last bit.
    EXPECT_EQ(a.data, b.data);
}

TEST_F(PluginTest, InPlaceBuffersGiveTheSameOutput)
{
    plugin->start(44100.0f, 512);
    for (float layout : {0.0f, 1.0f}) {
        plugin->setParameter(product::kParamLayout, layout);
        Channels in = noise(5, 512, 2);
        Channels separate(8, 512);
        plugin->processReplacing(in.get(), separate.get(), 512);

        Channels shared = in;  // outputs 0..4 are the input buffers themselves
        // The pointers are taken again from shared's own vectors, so that the second call writes
        // there and leaves the input of the first as it was.
        shared.ptrs.clear();
        for (auto& c : shared.data)
            shared.ptrs.push_back(c.data());
        Channels extra(3, 512, 1.0f);
        // Eight outputs are needed and there are five inputs, so outputs 5 to 7 get buffers of
        // their own.
        std::vector<float*> outs = shared.ptrs;
        for (auto* p : extra.ptrs)
            outs.push_back(p);
        plugin->processReplacing(shared.get(), outs.data(), 512);
        for (int s = 0; s < 8; ++s)
            for (int t = 0; t < 512; ++t)
                ASSERT_EQ(outs[static_cast<std::size_t>(s)][t], separate[s][t]) << s << " " << t;
    }
}

TEST_F(PluginTest, BlocksLongerThanTheBlockSizeAreDecodedWhole)
{
    Channels in = noise(5, 1000, 3);
    Channels reference(8, 1000);
    plugin->start(44100.0f, 1024);
    plugin->processReplacing(in.get(), reference.get(), 1000);

    plugin->mains(false);
    // 1000 frames are 15 pieces of 64 and a rest of 40, so the end of the call does not fall on a
    // piece boundary.
    plugin->setBlockSize(64);  // the host then delivers more than it announced
    plugin->mains(true);
    Channels out(8, 1000, 3.0f);
    plugin->processReplacing(in.get(), out.get(), 1000);
    EXPECT_EQ(out.data, reference.data);
}

TEST_F(PluginTest, DecodesBeforeAnySampleRateOrBlockSize)
{
    Channels in = constantInput(planeWave(90.0 * kDeg), 1024);
    Channels out(8, 1024, 5.0f);
    plugin->processReplacing(in.get(), out.get(), 1024);
    // The expected values are those of layout 0 and pattern 1, the state before any parameter is
    // set. Speaker 0, for instance, gets 0.5 + 0.25 * (0 - 1) = 0.25 from a wave at 90 degrees.
    for (int s = 0; s < 6; ++s)
        EXPECT_NEAR(out[s][1023], expectedGain(0.0f, s, 90.0 * kDeg, 1.0), 2e-6) << s;
    EXPECT_EQ(out[6][0], 0.0f);
    EXPECT_EQ(out[7][1023], 0.0f);
}

TEST_F(PluginTest, ZeroFramesWriteNothing)
{
    Channels in = noise(5, 16, 4);
    Channels out(8, 16, 9.0f);
    plugin->processReplacing(in.get(), out.get(), 0);
    for (const auto& c : out.data)
        for (float x : c)
            ASSERT_EQ(x, 9.0f);
}

TEST_F(PluginTest, PatternsWeightWAgainstTheDirectionalComponents)
{
    // Pattern 1 passes the matrix unchanged; 0 doubles W and mutes the rest;
    // 2 mutes W. A wave from ahead on the hexagon's front speaker shows all three.
    struct Case {
        float normalised;
        double front, back;
    };
    // At speaker 3, opposite the wave, the first and second order cancel (-1 + 1), so only W is
    // left, 0.5 * (2 - p): 0.5, 1 and 0 for p = 1, 0 and 2. At the front, W and the directional
    // part add up to 1 for every p.
    for (auto c : {Case{0.5f, 1.0, 0.5}, Case{0.0f, 1.0, 1.0}, Case{1.0f, 1.0, 0.0}}) {
        plugin->setParameter(product::kParamLFPattern, c.normalised);
        Channels in = constantInput(planeWave(0.0), 64);
        Channels out(8, 64);
        plugin->processReplacing(in.get(), out.get(), 64);
        EXPECT_NEAR(out[0][63], c.front, 1e-6) << c.normalised;
        EXPECT_NEAR(out[3][63], c.back, 1e-6) << c.normalised;
    }
}
