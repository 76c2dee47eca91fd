// The near-field filters of orders 1 to 4 and their smoothers, measured by
// running signals through them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "Dezipper.h"
#include "SignalMeasure.h"
#include "sarnhoafilt.h"

namespace {

using measure::noise;

using cplx = std::complex<double>;

// Sections of the filters, in s with roots scaled by w: {p, q} is
// s^2 + p w s + q w^2, {p, 0} is s + p w.
struct Section {
    double p, q;
};
const std::vector<Section> kSections[5] = {
    {},
    {{1.0, 0.0}},
    {{3.0, 3.0}},
    {{3.6778, 6.4595}, {2.3222, 0.0}},
    {{4.2076, 11.4877}, {5.7924, 9.1401}},
};
// The reverse Bessel polynomials themselves, highest power first.
const std::vector<double> kBessel[5] = {
    {}, {1, 1}, {1, 3, 3}, {1, 6, 15, 15}, {1, 10, 45, 105, 105}};

cplx sections(int order, cplx s, double w)
{
    cplx r = 1.0;
    for (const Section& x : kSections[order])
        r *= x.q == 0.0 ? s + x.p * w : s * s + x.p * w * s + x.q * w * w;
    return r;
}

// The normaliser of the sections at w: their value at z^-1 = 0.
double norms(int order, double w)
{
    const double t = w / 2.0;
    double r = 1.0;
    for (const Section& x : kSections[order])
        r *= 1.0 + x.p * t + x.q * t * t;
    return r;
}

// Horner in s, the k-th coefficient scaled by w^k.
cplx bessel(int order, cplx s, double w)
{
    cplx r = 0.0;
    double wk = 1.0;
    for (std::size_t k = 0; k < kBessel[order].size(); ++k) {
        r = r * s + kBessel[order][k] * wk;
        wk *= w;
    }
    return r;
}

// |H| of the bilinear-transformed filter at hz: s = 2j tan(w/2).
double fullMagnitude(int order, double w1, double w2, double gain, double hz, double fs)
{
    const cplx s(0.0, 2.0 * std::tan(std::numbers::pi * hz / fs));
    return gain * std::abs(sections(order, s, w1) / sections(order, s, w2));
}

double polesOnlyMagnitude(int order, double w1, double w2, double gain, double hz, double fs)
{
    const cplx s(0.0, 2.0 * std::tan(std::numbers::pi * hz / fs));
    return gain * norms(order, w1) * std::abs(std::pow(s, order) / sections(order, s, w2));
}

// One interface over the four classes: design (and for the smoothed orders
// jump the smoothers), then run.
struct AnyNF {
    int order;
    NF_filt1 f1;
    NF_filt2 f2;
    NF_filt3 f3;
    NF_filt4 f4;

    explicit AnyNF(int o) : order(o) {}
    void design(float w1, float w2, float gain)
    {
        switch (order) {
        case 1: f1.init(w1, w2, gain); f1.reset(); break;
        case 2: f2.init(w1, w2, gain); f2.reset(); break;
        case 3: f3.init(w1, w2, gain); break;
        default: f4.init(w1, w2, gain); break;
        }
    }
    void run(bool full, int n, const float* in, float* out, int step = 1)
    {
        switch (order) {
        case 1: full ? f1.process(n, in, out, step) : f1.process1(n, in, out, step); break;
        case 2: full ? f2.process(n, in, out, step) : f2.process1(n, in, out, step); break;
        case 3: full ? f3.process(n, in, out, step) : f3.process1(n, in, out, step); break;
        default: full ? f4.process(n, in, out, step) : f4.process1(n, in, out, step); break;
        }
    }
    auto runner(bool full)
    {
        return [this, full](const float* in, float* out, int n) { run(full, n, in, out); };
    }
};

struct Design {
    float nfc, dc, fs, gain;
    float w1() const { return NF_filt1::dist2w(nfc, fs); }
    float w2() const { return NF_filt1::dist2w(dc, fs); }
};
const Design kDesigns[] = {
    {1, 2, 44100, 1}, {2, 0.5f, 48000, 0.7f}, {0.5f, 8, 96000, 1}, {8, 1, 44100, 1.3f}};

}  // namespace

TEST(NearField, DistanceToAngularFrequency)
{
    EXPECT_FLOAT_EQ(NF_filt1::dist2w(1.0f, 44100.0f), 342.0f / 44100.0f);
    EXPECT_FLOAT_EQ(NF_filt1::dist2w(8.0f, 44100.0f), 342.0f / 44100.0f / 8.0f);
}

// Orders 3 and 4 at small w (0.5 m against 8 m at 96 kHz) round to about
// 2e-4 in their integrator states; the rest stays near 1e-5.
TEST(NearField, EveryOrderMatchesItsTransferFunction)
{
    double worst = 0.0;
    for (int order = 1; order <= 4; ++order) {
        for (const Design& d : kDesigns) {
            for (bool full : {true, false}) {
                AnyNF f(order);
                f.design(d.w1(), d.w2(), d.gain);
                const auto h = measure::impulseResponse(f.runner(full), 1 << 17);
                for (double hz : {0.0, 10.0, 50.0, 200.0, 1000.0, 5000.0}) {
                    const double want =
                        full ? fullMagnitude(order, d.w1(), d.w2(), d.gain, hz, d.fs)
                             : polesOnlyMagnitude(order, d.w1(), d.w2(), d.gain, hz, d.fs);
                    const double got = measure::magnitudeAt(h, hz, d.fs);
                    if (want < 1e-3) {
                        // Deep in the poles-only filters' stop band the tail of
                        // the response rests on the integrators' dead band.
                        EXPECT_LT(got, 1e-3) << "order " << order << " at " << hz;
                        continue;
                    }
                    const double dev = std::fabs(got - want) / want;
                    worst = std::max(worst, dev);
                    EXPECT_LT(dev, 3e-4) << "order " << order << (full ? " full" : " poles")
                                         << " nfc " << d.nfc << " dc " << d.dc << " at " << hz
                                         << ": " << got << " vs " << want;
                }
            }
        }
    }
    RecordProperty("worst_relative_deviation", std::to_string(worst));
}

TEST(NearField, HigherOrdersFollowTheAnaloguePrototypesAtLowFrequency)
{
    // Unwarped s = j w against the exact reverse Bessel polynomials.
    for (int order = 2; order <= 4; ++order) {
        for (const Design& d : kDesigns) {
            AnyNF f(order);
            f.design(d.w1(), d.w2(), d.gain);
            const auto h = measure::impulseResponse(f.runner(true), 1 << 17);
            for (double hz : {5.0, 30.0, 100.0, 200.0}) {
                const cplx s(0.0, 2.0 * std::numbers::pi * hz / d.fs);
                const double want =
                    d.gain * std::abs(bessel(order, s, d.w1()) / bessel(order, s, d.w2()));
                EXPECT_NEAR(measure::magnitudeAt(h, hz, d.fs), want, 5e-4 * want)
                    << "order " << order << " nfc " << d.nfc << " dc " << d.dc << " at " << hz;
            }
        }
    }
}

TEST(NearField, EqualDistancesPassTheSignal)
{
    const auto x = noise(4000, 7);
    const float w = NF_filt1::dist2w(1.5f, 48000.0f);
    for (int order = 1; order <= 4; ++order) {
        AnyNF f(order);
        f.design(w, w, 1.0f);
        std::vector<float> y(x.size());
        f.run(true, 4000, x.data(), y.data());
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], x[i], 2e-6f) << "order " << order << " at " << i;
    }
    // Without reset, once the smoothers have settled: a settled smoother
    // stops where b (target - state) is below half a unit in the last place,
    // up to about 3e-5 of its target.
    NF_filt1 settling;
    settling.init(w, w, 1.0f);
    std::vector<float> silence(40000, 0.0f), y(x.size());
    settling.process(40000, silence.data(), silence.data(), 1);
    settling.process(4000, x.data(), y.data(), 1);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 4e-5f * std::fabs(x[i]) + 1e-6f) << i;
}

TEST(NearField, NoZerosFromTheEncodedDistanceIsThePolesOnlyFilter)
{
    const float w2 = NF_filt1::dist2w(0.7f, 44100.0f);
    NF_filt1 one;
    one.init(0.0f, w2, 0.8f);
    EXPECT_EQ(one.getD(), 0.0f);
    EXPECT_FLOAT_EQ(one.getG(), 0.8f / (1.0f + w2 / 2.0f));

    const auto x = noise(3000, 8);
    for (int order = 1; order <= 4; ++order) {
        AnyNF a(order), b(order);
        a.design(0.0f, w2, 0.8f);
        b.design(0.0f, w2, 0.8f);
        std::vector<float> ya(x.size()), yb(x.size());
        a.run(true, 3000, x.data(), ya.data());
        b.run(false, 3000, x.data(), yb.data());
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(ya[i], yb[i], 1e-6f) << "order " << order << " at " << i;
    }
}

// A constant input decays until the step of the integrator state falls
// below half its unit in the last place; what is left is at least 70 dB down.
TEST(NearField, PolesOnlyBlocksZeroHertz)
{
    for (int order = 1; order <= 4; ++order) {
        for (const Design& d : kDesigns) {
            AnyNF f(order);
            f.design(d.w1(), d.w2(), d.gain);
            std::vector<float> y(1 << 17), one(y.size(), 1.0f);
            f.run(false, static_cast<int>(y.size()), one.data(), y.data());
            EXPECT_GT(std::fabs(y[0]), 0.5f);
            EXPECT_LT(std::fabs(y.back()), 3e-4f * std::fabs(y[0]))
                << "order " << order << " nfc " << d.nfc << " dc " << d.dc;
        }
    }
}

TEST(NearFieldSmoothing, SmootherCoversTheCurve)
{
    DeZipper z;
    z.init(0.25f);
    for (int k = 1; k <= 3000; ++k) {
        const double curve = 1.0 - std::pow(0.998, k);
        ASSERT_NEAR(z.smooth(1.25f), 0.25 + curve, 2e-5) << k;
    }
}

TEST(NearFieldSmoothing, NewFilterFadesInAndResetStartsAtTheDesign)
{
    // Equal distances make the output the smoothed gain times the input.
    const float w = NF_filt1::dist2w(1.0f, 44100.0f);
    NF_filt1 fresh;
    fresh.init(w, w, 1.0f);
    std::vector<float> one(2000, 1.0f), y(2000);
    fresh.process(2000, one.data(), y.data(), 1);
    for (int k = 0; k < 2000; ++k)
        ASSERT_NEAR(y[static_cast<std::size_t>(k)], 1.0 - std::pow(0.998, k + 1), 1e-5) << k;

    // With distances apart, the first samples are near 0 as well.
    NF_filt1 apart;
    apart.init(NF_filt1::dist2w(1.0f, 44100.0f), NF_filt1::dist2w(3.0f, 44100.0f), 1.0f);
    float imp[4] = {1, 0, 0, 0}, out[4];
    apart.process(4, imp, out, 1);
    EXPECT_LT(std::fabs(out[0]), 0.0021f * apart.getG());

    // After reset the first output of an impulse is g.
    apart.reset();
    apart.process(4, imp, out, 1);
    EXPECT_FLOAT_EQ(out[0], apart.getG());
    NF_filt2 two;
    two.init(NF_filt1::dist2w(1.0f, 44100.0f), NF_filt1::dist2w(3.0f, 44100.0f), 1.0f);
    two.reset();
    two.process(4, imp, out, 1);
    EXPECT_FLOAT_EQ(out[0], two.getG());
}

TEST(NearFieldSmoothing, AGainJumpFollowsTheCurve)
{
    const float w = NF_filt1::dist2w(2.0f, 48000.0f);
    NF_filt1 f;
    f.init(w, w, 1.0f);
    f.reset();
    std::vector<float> one(3000, 1.0f), y(3000);
    f.process(100, one.data(), y.data(), 1);
    f.init(w, w, 2.0f);
    f.process(3000, one.data(), y.data(), 1);
    for (int k = 0; k < 3000; ++k)
        ASSERT_NEAR(y[static_cast<std::size_t>(k)], 2.0 - std::pow(0.998, k + 1), 1e-5) << k;
}

TEST(NearFieldSmoothing, ADistanceJumpGlides)
{
    // The coefficients glide along 1 - 0.998^k; the output follows without a
    // step: against the old design's output, its deviation grows by less
    // than 1.5 % of its full size per sample.
    constexpr int kSettle = 20000, kAfter = 20000;
    const float fs = 44100.0f;
    struct Jump {
        float nfc, from, to;
    };
    for (double hz : {0.0, 100.0}) {
        for (auto j : {Jump{1, 2, 0.5f}, Jump{1, 0.5f, 2}, Jump{4, 0.5f, 8}, Jump{0.5f, 8, 0.5f},
                       Jump{2, 2, 0.5f}}) {
            std::vector<float> x(kSettle + kAfter);
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = hz == 0.0 ? 1.0f
                                 : static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                               static_cast<double>(i) / fs));
            const float w1 = NF_filt1::dist2w(j.nfc, fs);
            NF_filt1 f;
            f.init(w1, NF_filt1::dist2w(j.from, fs), 1.0f);
            f.reset();
            std::vector<float> before(kSettle), kept(kAfter), glided(kAfter);
            f.process(kSettle, x.data(), before.data(), 1);
            NF_filt1 old = f;
            f.init(w1, NF_filt1::dist2w(j.to, fs), 1.0f);
            old.process(kAfter, x.data() + kSettle, kept.data(), 1);
            f.process(kAfter, x.data() + kSettle, glided.data(), 1);

            double full = 0.0, step = 0.0, prev = 0.0;
            for (int k = 0; k < kAfter; ++k) {
                const double e = glided[static_cast<std::size_t>(k)] - kept[static_cast<std::size_t>(k)];
                full = std::max(full, std::fabs(e));
                step = std::max(step, std::fabs(e - prev));
                prev = e;
            }
            EXPECT_GT(full, 0.05) << hz;
            EXPECT_LT(step, 0.015 * full) << hz << " Hz, nfc " << j.nfc << ", " << j.from
                                          << " m to " << j.to << " m";
        }
    }
}

TEST(NearField, BlocksStridesAndPlacesGiveTheSameOutput)
{
    const auto x = noise(3000, 9);
    const Design d{1.0f, 2.5f, 48000.0f, 0.9f};
    for (int order = 1; order <= 4; ++order) {
        for (bool full : {true, false}) {
            AnyNF whole(order), halves(order), strided(order), inPlace(order), empty(order);
            for (AnyNF* f : {&whole, &halves, &strided, &inPlace, &empty})
                f->design(d.w1(), d.w2(), d.gain);
            std::vector<float> a(3000), b(3000), io = x;
            whole.run(full, 3000, x.data(), a.data());
            halves.run(full, 1111, x.data(), b.data());
            halves.run(full, 1889, x.data() + 1111, b.data() + 1111);
            EXPECT_EQ(a, b) << "order " << order;
            inPlace.run(full, 3000, io.data(), io.data());
            EXPECT_EQ(a, io) << "order " << order;
            std::vector<float> wide(6000, 0.0f), wideOut(6000, 7.0f);
            for (std::size_t i = 0; i < 3000; ++i)
                wide[2 * i] = x[i];
            strided.run(full, 3000, wide.data(), wideOut.data(), 2);
            for (std::size_t i = 0; i < 3000; ++i) {
                ASSERT_EQ(wideOut[2 * i], a[i]) << "order " << order;
                ASSERT_EQ(wideOut[2 * i + 1], 7.0f);
            }
            float untouched[2] = {5.0f, 5.0f};
            empty.run(full, 0, x.data(), untouched);
            EXPECT_EQ(untouched[0], 5.0f);
            empty.run(full, 3000, x.data(), b.data());
            EXPECT_EQ(a, b) << "order " << order << ": n = 0 kept the state";
        }
    }
}

TEST(NearField, InitFromAnotherCopiesTheDesign)
{
    NF_filt1 a, b;
    a.init(NF_filt1::dist2w(1.0f, 44100.0f), NF_filt1::dist2w(2.0f, 44100.0f), 1.0f);
    b.init(a);
    EXPECT_EQ(b.getG(), a.getG());
    EXPECT_EQ(b.getD(), a.getD());
    EXPECT_EQ(b.getC(), a.getC());
    NF_filt4 c, e;
    c.init(NF_filt1::dist2w(1.0f, 44100.0f), NF_filt1::dist2w(2.0f, 44100.0f), 1.0f);
    e.init(c);
    float imp[8] = {1}, yc[8], ye[8];
    c.process(8, imp, yc, 1);
    e.process(8, imp, ye, 1);
    EXPECT_EQ(std::vector<float>(yc, yc + 8), std::vector<float>(ye, ye + 8));
}
