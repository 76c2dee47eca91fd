/*
 * Runs short signals through a second-order filter section and compares the output with exact or
 * calculated values. The run helper sends a signal through one of the section's three block calls,
 * so a test can loop over the forms with the same expectations. It takes the section by reference,
 * so history left by one run feeds the next; a test that needs a clean start builds a new section
 * or calls resume.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KivSOS.h"

namespace {

// Each value is a short binary fraction, so halving it is exact and the tests can compare floats
// with EXPECT_EQ.
const std::vector<float> kSignal = {1.0f, -0.5f, 0.25f, 3.0f, -2.0f, 0.75f, 0.125f, -1.0f};

enum class Overload { Copy, InPlace, Delayed };

// x is taken by value because two of the forms overwrite their input; the caller's signal stays
// intact for the next form.
std::vector<float> run(KivSOS& f, std::vector<float> x, Overload how)
{
    const int n = static_cast<int>(x.size());
    switch (how) {
    case Overload::Copy: {
        // The filler 99 is not an expected output, so a sample the call failed to write would
        // show.
        std::vector<float> y(x.size(), 99.0f);
        f.processaudio(x.data(), y.data(), n);
        return y;
    }
    case Overload::InPlace: f.processaudio(x.data(), n); break;
    case Overload::Delayed: f.processDelayed(x.data(), n); break;
    }
    return x;
}

KivSOS biquad(float b0, float b1, float b2, float a1, float a2)
{
    KivSOS f;
    f.b0 = b0;
    f.b1 = b1;
    f.b2 = b2;
    f.a1 = a1;
    f.a2 = a2;
    return f;
}

// The length stays the same and the last sample drops out: {1, -0.5, 0.25} becomes {0, 1, -0.5}. x
// must not be empty, since end() - 1 is taken.
std::vector<float> delayed(const std::vector<float>& x)
{
    std::vector<float> y = {0.0f};
    y.insert(y.end(), x.begin(), x.end() - 1);
    return y;
}

}  // namespace

TEST(KivSOS, ANewSectionPassesItsInputAndTheFlaggedFormDelaysItOneSample)
{
    for (Overload how : {Overload::Copy, Overload::InPlace}) {
        KivSOS f;
        EXPECT_EQ(run(f, kSignal, how), kSignal);
    }
    KivSOS f;
    EXPECT_EQ(run(f, kSignal, Overload::Delayed), delayed(kSignal));
}

TEST(KivSOS, AHalfGainHalvesEverySample)
{
    std::vector<float> half;
    for (float v : kSignal)
        half.push_back(v * 0.5f);
    for (Overload how : {Overload::Copy, Overload::InPlace, Overload::Delayed}) {
        KivSOS f;
        f.b0 = 0.5f;
        EXPECT_EQ(run(f, kSignal, how), how == Overload::Delayed ? delayed(half) : half);
    }
}

TEST(KivSOS, WithA1MinusOneAnImpulseIsIntegrated)
{
    std::vector<float> impulse(8, 0.0f);
    impulse[0] = 1.0f;
    for (Overload how : {Overload::Copy, Overload::InPlace, Overload::Delayed}) {
        KivSOS f;
        // Feedback is subtracted, so a1 = -1 gives y[n] = x[n] + y[n-1], and a single 1 is held
        // for good.
        f.a1 = -1.0f;
        const std::vector<float> y = run(f, impulse, how);
        const std::size_t first = how == Overload::Delayed ? 1 : 0;
        if (first == 1) {
            EXPECT_EQ(y[0], 0.0f);
        }
        for (std::size_t i = first; i < y.size(); ++i)
            EXPECT_EQ(y[i], 1.0f) << "sample " << i;
    }
}

// A full biquad carries its history across blocks, and resume clears it:
// after resume a block comes out as from a new section.
TEST(KivSOS, HistoryCarriesAcrossBlocksUntilResume)
{
    auto section = [] { return biquad(0.2f, 0.4f, 0.2f, -0.6f, 0.25f); };
    for (Overload how : {Overload::Copy, Overload::InPlace, Overload::Delayed}) {
        KivSOS whole = section();
        std::vector<float> twice = kSignal;
        twice.insert(twice.end(), kSignal.begin(), kSignal.end());
        const std::vector<float> joined = run(whole, twice, how);

        KivSOS f = section();
        std::vector<float> split = run(f, kSignal, how);
        const std::vector<float> second = run(f, kSignal, how);
        split.insert(split.end(), second.begin(), second.end());
        EXPECT_EQ(split, joined) << "blocks join seamlessly";

        KivSOS fresh = section();
        const std::vector<float> alone = run(fresh, kSignal, how);
        f.resume();
        EXPECT_EQ(run(f, kSignal, how), alone) << "resume forgets the first block";
        // Shows that the first block did alter the second; without that, the resume check above
        // would prove nothing.
        EXPECT_NE(second, alone);
        EXPECT_EQ(f.b1, 0.4f) << "resume keeps the coefficients";
    }
}

// The flagged form is the same filter one sample later.
TEST(KivSOS, TheFlaggedFormIsThePlainOneDelayed)
{
    KivSOS plain = biquad(0.3f, -0.1f, 0.05f, -0.9f, 0.2f);
    // Copied before either has run, so both start from the same empty history.
    KivSOS flagged = plain;
    EXPECT_EQ(run(flagged, kSignal, Overload::Delayed),
              delayed(run(plain, kSignal, Overload::Copy)));
}

// Settled gains at 0 Hz and at half the sample rate follow
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at z = 1 and -1.
TEST(KivSOS, SettledGainsAtDCAndNyquistFollowTheTransferFunction)
{
    KivSOS f = biquad(0.2f, 0.5f, 0.1f, -0.6f, 0.25f);
    for (float sign : {1.0f, -1.0f}) {
        f.resume();
        // The poles have radius sqrt(0.25) = 0.5, so the transient has vanished long before sample
        // 400.
        std::vector<float> x(400);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = i % 2 && sign < 0 ? -1.0f : 1.0f;
        f.processaudio(x.data(), static_cast<int>(x.size()));
        // z^-1 is the sign and z^-2 is 1 in both cases: 0.8 / 0.65 = 1.231 at 0 Hz and -0.2 / 1.85
        // = -0.108 at half the rate. Only magnitudes are compared, as the last input there is -1.
        const float expect = (0.2f + sign * 0.5f + 0.1f) / (1.0f + sign * -0.6f + 0.25f);
        EXPECT_NEAR(std::abs(x.back()), std::abs(expect), 1e-5f) << "sign " << sign;
    }
}
