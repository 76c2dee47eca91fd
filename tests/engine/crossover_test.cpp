// The phase-matched crossover, measured by running signals through it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "ALLPASS.h"
#include "SignalMeasure.h"

namespace {

using measure::noise;

// Low band 1/(1 + jx), high band jx/(1 + jx), x = tan(pi f/fs)/tan(pi fc/fs):
// |glf L + ghf H|^2 = (glf^2 + ghf^2 x^2) / (1 + x^2).
double bandsMagnitude(double fc, double fs, double glf, double ghf, double hz)
{
    // The bands are 90° apart, so their powers add and not their amplitudes. At hz = fc, x is 1,
    // and gains 1 and 0 give √(1/2) ≈ 0.707. Equal gains g give g at any frequency. hz must stay
    // below fs/2, where the tangent has its pole.
    const double x = std::tan(std::numbers::pi * hz / fs) / std::tan(std::numbers::pi * fc / fs);
    return std::sqrt((glf * glf + ghf * ghf * x * x) / (1.0 + x * x));
}

}  // namespace

// The single-precision design moves the cut-off by up to 0.1 % (50 Hz at
// 96 kHz; 0.05 % at 48 kHz), a few 1e-4 in magnitude near it.
TEST(Crossover, WeightedBandsMatchTheirClosedForm)
{
    struct Design {
        float fc, fs;
    };
    struct Gains {
        float glf, ghf;
    };
    double worst = 0.0;
    // The last design puts the cut-off at exactly a quarter of the rate, the special case k = 0.
    for (auto d : {Design{380, 44100}, Design{50, 48000}, Design{1200, 96000},
                   Design{700, 44100}, Design{1200, 4800}}) {
        for (auto g : {Gains{1, 0}, Gains{0, 1}, Gains{0.6f, 1.4f}, Gains{1.4f, 0.6f},
                       Gains{2, 0}, Gains{1.3f, 1.3f}}) {
            // A new filter for each pair of gains, so no response contains the tail of the one
            // before.
            AllPass ap(512);
            ap.SetCutOff(d.fc, d.fs);
            // 65536 samples let the slowest design die away: at 50 Hz and 48 kHz the time constant
            // is about 153 samples.
            const auto h = measure::impulseResponse(
                [&](const float* in, float* out, int n) {
                    ap.ProcessAudio(in, out, g.glf, g.ghf, n);
                },
                1 << 16);
            for (double hz : {d.fc / 8.0, d.fc / 2.0, double(d.fc), 2.0 * d.fc, 8.0 * d.fc}) {
                // With 1200 Hz at 4800 Hz, the probes at 2400 and 9600 Hz are skipped, as the
                // closed form has no use at or above half the rate.
                if (hz >= d.fs / 2)
                    continue;
                const double want = bandsMagnitude(d.fc, d.fs, g.glf, g.ghf, hz);
                const double got = measure::magnitudeAt(h, hz, d.fs);
                worst = std::max(worst, std::fabs(got - want));
                EXPECT_NEAR(got, want, 5e-4) << d.fc << "/" << d.fs << " gains " << g.glf << ","
                                             << g.ghf << " at " << hz;
            }
        }
    }
    // Goes into the test report for information and does not decide whether the test passes.
    RecordProperty("worst_absolute_deviation", std::to_string(worst));
}

// Measures with a steady sine instead of an impulse response, which checks the cut-off by a second
// route.
TEST(Crossover, LowBandIsHalfPowerAtTheCutOff)
{
    for (auto [fc, fs] : {std::pair{380.0f, 44100.0f}, {50.0f, 48000.0f}, {1200.0f, 96000.0f}}) {
        AllPass ap(256);
        ap.SetCutOff(fc, fs);
        const double gain = measure::settledSineGain(
            [&](const float* in, float* out, int n) { ap.ProcessAudio(in, out, 1.0f, 0.0f, n); },
            fc, fs, 40000, 20000);
        EXPECT_NEAR(gain, 1.0 / std::sqrt(2.0), 3e-4) << fc << "/" << fs;
    }
}

// The output is ((glf − ghf)·A + (glf + ghf)·x) / 2, with A the all-pass signal. Equal gains
// cancel A, so just the scaled input is left, with rounding that grows with g.
TEST(Crossover, EqualGainsGiveTheInputScaled)
{
    const auto x = noise(3000, 3);
    for (float g : {1.0f, 1.7f, 0.25f}) {
        AllPass ap(1024);
        ap.SetCutOff(380, 44100);
        const auto y = measure::runBlocks(
            [&](const float* in, float* out, int n) { ap.ProcessAudio(in, out, g, g, n); }, x,
            1000);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], g * x[i], 2e-7f * g) << g << " at " << i;
    }
}

TEST(Crossover, FirstImpulseOutputAfterReset)
{
    AllPass ap(16);
    ap.SetCutOff(380, 44100);
    // Noise first fills the filter's state, so the test fails if Reset leaves any of it behind.
    const auto x = noise(16, 4);
    std::vector<float> y(16);
    ap.ProcessAudio(x.data(), y.data(), 0.4f, 1.6f, 16);
    ap.Reset();
    float in[1] = {1.0f}, out[1];
    ap.ProcessAudio(in, out, 0.4f, 1.6f, 1);
    const float k = ap.getK();
    // From a cleared state the all-pass answers a unit impulse with k. The low band is then (k +
    // 1)/2 and the high band (1 − k)/2, which with these gains comes to 1 − 0.6k.
    EXPECT_NEAR(out[0], k * (0.4f - 1.6f) / 2 + (0.4f + 1.6f) / 2, 3e-7);
}

TEST(Crossover, AQuarterOfTheRateGivesTheLimitZero)
{
    // k = 0: the all-pass is a pure delay and the low band (x + x[-1]) / 2.
    AllPass ap(8);
    ap.SetCutOff(12000, 48000);
    // Compared exactly: at this ratio k must be 0 itself, not a small remainder. The same is asked
    // below at 44.1 kHz.
    EXPECT_EQ(ap.getK(), 0.0f);
    const auto h = measure::impulseResponse(
        [&](const float* in, float* out, int n) { ap.ProcessAudio(in, out, 1.0f, 0.0f, n); }, 8);
    EXPECT_FLOAT_EQ(h[0], 0.5f);
    EXPECT_FLOAT_EQ(h[1], 0.5f);
    for (int i = 2; i < 8; ++i)
        EXPECT_NEAR(h[static_cast<std::size_t>(i)], 0.0f, 1e-29f);
    // Either side of it the formula itself tends to 0.
    for (float fc : {11999.0f, 12001.0f}) {
        ap.SetCutOff(fc, 48000);
        EXPECT_NEAR(ap.getK(), 0.0f, 1e-4f) << fc;
    }
    ap.SetCutOff(11025, 44100);
    EXPECT_EQ(ap.getK(), 0.0f);
}

TEST(Crossover, OverloadsAgree)
{
    const auto x = noise(400, 5);
    // Each call returns a new filter with the same design and no history, so the overloads start
    // alike and their outputs can be compared directly.
    auto fresh = [] {
        auto ap = std::make_unique<AllPass>(400);
        ap->SetCutOff(700, 44100);
        return ap;
    };
    std::vector<float> plain(400), allpass(400), dB(400);
    fresh()->ProcessAudio(x.data(), plain.data(), 0.6f, 1.4f, 400);
    // The second filter only supplies k; the first one does the processing.
    fresh()->DoAllPass(x.data(), allpass.data(), 400, fresh()->getK());

    std::vector<float> io = x;  // in place
    fresh()->ProcessAudio(io.data(), 0.6f, 1.4f, 400);
    EXPECT_EQ(io, plain);

    // Decibels, 0 and 0: the all-pass output itself, not the input.
    fresh()->processDecibels(x.data(), dB.data(), 0.0f, 0.0f, 400);
    // 0 dB is a gain of 1 for both bands: (A + x)/2 + (A − x)/2 = A, so the input cancels out.
    for (std::size_t i = 0; i < 400; ++i)
        ASSERT_NEAR(dB[i], allpass[i], 1e-6f) << i;
    // Refilled because the in-place call above overwrote it. The final false makes this overload
    // read the gains as decibels.
    io = x;
    fresh()->ProcessAudio(io.data(), 0.0f, 0.0f, 400, false);
    EXPECT_EQ(io, dB);

    // Decibels take the high band as all-pass minus input: -6 dB and +3 dB
    // are the plain overload with 10^(-6/20) and -10^(3/20).
    const float g1 = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    const float g2 = static_cast<float>(std::pow(10.0, 3.0 / 20.0));
    fresh()->processDecibels(x.data(), dB.data(), -6.0f, 3.0f, 400);
    fresh()->ProcessAudio(x.data(), plain.data(), g1, -g2, 400);
    // Exact equality, so both overloads must round the same way and not merely come close.
    EXPECT_EQ(dB, plain);
}

TEST(Crossover, BlockBoundariesDoNotShowAndDesignKeepsState)
{
    // Three filters get the same signal in different portions. 2000 is 31 · 64 + 16, so the
    // smallest scratch does not divide it evenly.
    const auto x = noise(2000, 6);
    AllPass whole(2000), halves(2000), pieces(64), empty(16);
    for (AllPass* ap : {&whole, &halves, &pieces})
        ap->SetCutOff(380, 48000);
    std::vector<float> a(2000), b(2000), c(2000);
    whole.ProcessAudio(x.data(), a.data(), 0.5f, 1.5f, 2000);
    halves.ProcessAudio(x.data(), b.data(), 0.5f, 1.5f, 733);
    // Carries on at frame 733 with the state the first call left; 733 + 1267 makes up the 2000
    // frames.
    halves.ProcessAudio(x.data() + 733, b.data() + 733, 0.5f, 1.5f, 1267);
    pieces.ProcessAudio(x.data(), c.data(), 0.5f, 1.5f, 2000);  // longer than its scratch
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);

    // n = 0 changes neither output nor state.
    std::vector<float> out(4, 9.0f);
    empty.ProcessAudio(x.data(), out.data(), 1.0f, 1.0f, 0);
    EXPECT_EQ(out, std::vector<float>(4, 9.0f));
    // Neither this filter nor empty has had SetCutOff called, so both use the default design, and
    // any difference would come from the zero-length call.
    AllPass ref(16);
    float y1[4], y2[4];
    empty.ProcessAudio(x.data(), y1, 0.5f, 1.5f, 4);
    ref.ProcessAudio(x.data(), y2, 0.5f, 1.5f, 4);
    EXPECT_EQ(std::vector<float>(y1, y1 + 4), std::vector<float>(y2, y2 + 4));

    // SetCutOff keeps the state, Reset clears it.
    ref.SetCutOff(1000, 48000);
    // With silence as input, whatever comes out can only stem from the stored state.
    float zero[1] = {0.0f}, y[1];
    ref.ProcessAudio(zero, y, 1.0f, 0.0f, 1);
    EXPECT_GT(std::fabs(y[0]), 1e-4f);
    ref.Reset();
    ref.ProcessAudio(zero, y, 1.0f, 0.0f, 1);
    EXPECT_EQ(y[0], 0.0f);
}
