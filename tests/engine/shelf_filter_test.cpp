// The shelf filter, measured by running signals through it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "SARNSEQ.h"
#include "SignalMeasure.h"

namespace {

using measure::noise;

struct Design {
    float fs, f, glf, ghf;
};

sarnshelf designed(const Design& d)
{
    sarnshelf s;
    s.init(d.fs, d.f, d.glf, d.ghf);
    return s;
}

// The one first-order shelf with gain G0 at 0 Hz, Gpi at half the rate and
// sqrt(G0 Gpi) at the transition: |H|^2 = G0 Gpi (G0 + Gpi u) / (Gpi + G0 u),
// u = tan^2(pi f / fs) / tan^2(pi fc / fs).
double shelfMagnitude(const Design& d, double hz)
{
    const double g0 = d.glf, gpi = d.ghf;
    if (hz >= d.fs / 2.0)
        return gpi;
    const double u = std::pow(std::tan(std::numbers::pi * hz / d.fs) /
                                  std::tan(std::numbers::pi * d.f / d.fs), 2.0);
    return std::sqrt(g0 * gpi * (g0 + gpi * u) / (gpi + g0 * u));
}

const Design kDesigns[] = {
    {44100, 400, 1.0f, 1.5f},  {44100, 380, 1.3f, 1.5f}, {48000, 380, 0.7f, 0.5f},
    {96000, 1200, 1.6f, 0.4f}, {44100, 50, 0.3f, 1.7f},  {192000, 50, 1.9f, 0.1f},
    {44100, 700, 1.2f, 1.2f},  {8000, 1200, 0.2f, 1.8f},
};

}  // namespace

// The design is exact in exact arithmetic; in single precision cos w near 1
// costs up to a few 1e-5 at 50 Hz and 192 kHz.
TEST(ShelfFilter, MagnitudeMatchesTheFirstOrderShelfAtEveryFrequency)
{
    double worst = 0.0;
    for (const Design& d : kDesigns) {
        sarnshelf s = designed(d);
        const auto h = measure::impulseResponse(
            [&](const float* in, float* out, int n) { s.process(in, out, n); }, 1 << 16);
        const double f = d.f;
        for (double hz : {0.0, f / 4, f / 2, f, 2 * f, 4 * f, d.fs / 4.0, d.fs / 2.0}) {
            if (hz > d.fs / 2.0)
                continue;
            const double got = measure::magnitudeAt(h, hz, d.fs);
            const double want = shelfMagnitude(d, hz);
            worst = std::max(worst, measure::worstRelative(got, want));
            EXPECT_NEAR(got, want, 1e-4 * want) << d.fs << " " << d.f << " " << d.glf << "/"
                                                << d.ghf << " at " << hz << " Hz";
        }
        // The three defining points.
        EXPECT_NEAR(measure::magnitudeAt(h, 0.0, d.fs), d.glf, 1e-4 * d.glf);
        EXPECT_NEAR(measure::magnitudeAt(h, d.fs / 2.0, d.fs), d.ghf, 1e-4 * d.ghf);
        EXPECT_NEAR(measure::magnitudeAt(h, f, d.fs), std::sqrt(d.glf * d.ghf), 1e-4);
    }
    RecordProperty("worst_relative_deviation", std::to_string(worst));
}

TEST(ShelfFilter, SettledSinesAtTheEndsAndTheTransition)
{
    // 1 at low frequencies, 1.5 at high, sqrt(1.5) at 400 Hz.
    const Design d{44100, 400, 1.0f, 1.5f};
    struct Case {
        double hz, expect, tol;
    };
    for (auto c : {Case{5, 1.0, 2e-4}, Case{400, std::sqrt(1.5), 1e-5}, Case{20000, 1.5, 1e-3}}) {
        sarnshelf s = designed(d);
        const double got = measure::settledSineGain(
            [&](const float* in, float* out, int n) { s.process(in, out, n); }, c.hz, d.fs,
            20000, 20000);
        EXPECT_NEAR(got, c.expect, c.tol) << c.hz;
    }
}

TEST(ShelfFilter, DesignProperties)
{
    // Equal gains: flat at that gain (an all-pass times the gain), a == b.
    sarnshelf flat = designed({44100, 700, 1.2f, 1.2f});
    EXPECT_EQ(flat.getA(), flat.getB());
    EXPECT_FLOAT_EQ(flat.getG(), 1.2f);

    // Swapping the gains swaps the coefficients.
    sarnshelf up = designed({48000, 380, 0.7f, 1.3f});
    sarnshelf down = designed({48000, 380, 1.3f, 0.7f});
    EXPECT_NEAR(up.getA(), down.getB(), 1e-6);
    EXPECT_NEAR(up.getB(), down.getA(), 1e-6);

    // Where a coefficient's formula would divide by almost 0 it becomes 0:
    // r = (q - 1)/(q + 1) equal to cos w.
    const float w = 1200.0f * 6.2831855f / 44100.0f;
    const float c = static_cast<float>(std::cos(static_cast<double>(w)));
    const float ratio = (1.0f + c) / (1.0f - c);
    sarnshelf guarded = designed({44100, 1200, 1.99f, 1.99f / ratio});
    EXPECT_EQ(guarded.getA(), 0.0f);
    EXPECT_TRUE(std::isfinite(guarded.getB()) && std::isfinite(guarded.getG()));
}

TEST(ShelfFilter, SilentUntilDesignedAndResetClearsOnlyTheState)
{
    sarnshelf fresh;
    const auto x = noise(512, 1);
    for (float v : x)
        ASSERT_EQ(fresh.process(v), 0.0f);

    sarnshelf s = designed({44100, 400, 1.0f, 1.5f});
    for (float v : x)
        s.process(v);
    s.init(48000, 600, 0.8f, 1.2f);  // a re-design keeps the state
    EXPECT_GT(std::fabs(s.process(0.0f)), 1e-3f);
    s.reset();
    EXPECT_EQ(s.process(0.0f), 0.0f);
    s.reset();
    EXPECT_EQ(s.process(1.0f), s.getG() * s.getA());  // first impulse output: g a
}

TEST(ShelfFilter, BlocksAndSamplesGiveTheSameOutput)
{
    const auto x = noise(1000, 2);
    sarnshelf perSample = designed({44100, 380, 0.6f, 1.4f});
    sarnshelf oneBlock = perSample, twoBlocks = perSample;
    std::vector<float> a(x.size()), b(x.size()), c(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        a[i] = perSample.process(x[i]);
    oneBlock.process(x.data(), b.data(), 1000);
    twoBlocks.process(x.data(), c.data(), 377);
    twoBlocks.process(x.data() + 377, c.data() + 377, 623);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    std::vector<float> io = x;  // in place
    sarnshelf inPlace = designed({44100, 380, 0.6f, 1.4f});
    inPlace.process(io.data(), io.data(), 1000);
    EXPECT_EQ(io, b);
}
