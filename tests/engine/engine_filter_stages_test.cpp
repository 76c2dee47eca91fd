// The decoder engine's spatial-equalisation and near-field stages, measured
// through processReplacing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "ALLPASS.h"
#include "AmbiDecoderClass.h"
#include "EngineRig.h"
#include "SARNSEQ.h"
#include "SignalMeasure.h"
#include "sarnhoafilt.h"

using namespace enginerig;

// Each selector value is checked by result as well as by display name: the engine decodes noise,
// the test rebuilds the first stage from stand-alone filters and the layout's matrix, and the two
// must agree exactly. A change to the order of float operations in the engine or in those filters
// can fail this test even when the sound is the same.
TEST(EngineFilterStages, SelectorThresholdsChooseTheMethods)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float seq;
        Method method;
    };
    // Both thresholds are probed from each side, and a value exactly on one belongs to the upper
    // method: 0.2499999 is still plain, 0.25 is the crossover, 0.75 the shelves. NaN has to land
    // on plain gains.
    for (auto c : {Case{0.0f, Method::Plain}, Case{0.2499999f, Method::Plain},
                   Case{0.25f, Method::Crossover}, Case{0.5f, Method::Crossover},
                   Case{0.7499999f, Method::Crossover}, Case{0.75f, Method::Shelves},
                   Case{1.0f, Method::Shelves}, Case{nan, Method::Plain}}) {
        Patch s;
        s.lp = 0.6f;
        s.hp = 1.6f;
        s.fCut = 395.0f;
        s.seq = c.seq;
        auto e = started(s);
        EXPECT_STREQ(e->getSEQDisplay(), nameOf(c.method)) << c.seq;

        const int n = 1000;
        const Signals in = noiseIn(n, 10);
        const Signals out = decode(*e, in);

        // The same first stage from separate filters; W mirrored.
        const float fc = e->getFCutDisplay(), lp = e->getLPGainDisplay(),
                    hp = e->getHPGainDisplay();
        Signals stage = silence(n);
        for (int i = 0; i < kIn; ++i) {
            // The omnidirectional channel takes its gain mirrored about 1, so patterns 0.6 and 1.6
            // give it 1.4 and 0.4. The patterns are read back from the engine, not taken from the
            // patch, because an exact comparison cannot absorb a last-bit change on the way
            // through a setter.
            const float gl = i == 0 ? 2.0f - lp : lp, gh = i == 0 ? 2.0f - hp : hp;
            const auto& x = in[static_cast<std::size_t>(i)];
            auto& y = stage[static_cast<std::size_t>(i)];
            if (c.method == Method::Shelves) {
                sarnshelf f;
                f.init(s.fs, fc, gl, gh);
                y = measure::runBlocks([&](const float* a, float* b, int m) { f.process(a, b, m); },
                                       x, 256);
            } else if (c.method == Method::Crossover) {
                // The filter is built for 256 frames, the same figure that runBlocks gets below;
                // change the two together.
                AllPass f(256);
                f.SetCutOff(fc, s.fs);
                y = measure::runBlocks(
                    [&](const float* a, float* b, int m) { f.ProcessAudio(a, b, gl, gh, m); }, x,
                    256);
            } else {
                for (int t = 0; t < n; ++t)
                    y[static_cast<std::size_t>(t)] = x[static_cast<std::size_t>(t)] * gl;
            }
        }
        // The expected outputs use the matrix of layout 0, so the patch has to leave that layout
        // selected.
        const Signals want = matrix(e->getCoefs(0), stage);
        EXPECT_EQ(worstDifference(out, want), 0.0) << c.seq;
    }
}

// With both patterns at 1 the mirrored gain is also 2 - 1 = 1, so every method should have a flat
// magnitude and only the matrix coefficient remains. Phase is left unchecked, since the
// crossover's bands may sum to an all-pass. The level is read from the impulse response at several
// frequencies, from 0 Hz up.
TEST(EngineFilterStages, PatternsAtOnePassEveryChannelAtUnitLevel)
{
    constexpr int kLen = 1 << 13;
    for (Method m : kMethods) {
        for (int layout = 0; layout < 3; ++layout) {
            Patch s;
            s.seq = seqOf(m);
            s.layout = layout;
            const auto probe = started(s);
            const KivDecoderCoefs& c = probe->getCoefs(layout);
            for (int i = 0; i < kIn; ++i) {
                // A fresh engine for each channel keeps the filter tail of one impulse out of the
                // next response.
                auto e = started(s);
                const Signals out = decode(*e, impulseOn(i, kLen));
                for (int sp = 0; sp < kOut; ++sp) {
                    const auto& h = out[static_cast<std::size_t>(sp)];
                    // A layout may feed fewer loudspeakers than there are output buffers. The
                    // spare outputs must be exactly zero, and the coefficient table is not
                    // consulted for them.
                    if (sp >= c.getOutChannels()) {
                        EXPECT_EQ(measure::maxAbs(h), 0.0);
                        continue;
                    }
                    // A magnitude carries no sign, so the coefficient is compared by its absolute
                    // value.
                    const double want = std::fabs(static_cast<float>(c.getCoef()[i][sp]));
                    for (double hz : {0.0, 30.0, 380.0, 2000.0, 15000.0, 24000.0})
                        EXPECT_NEAR(measure::magnitudeAt(h, hz, s.fs), want, 2e-6 + 1e-5 * want)
                            << nameOf(m) << " layout " << layout << " channel " << i
                            << " speaker " << sp << " at " << hz;
                }
            }
        }
    }
}

TEST(EngineFilterStages, PatternsAtTheEndsKeepTheShelvesAndWeightTheCrossoverBands)
{
    // The shelves keep their design for 0.6/1.6 when the low pattern goes to 0.
    Patch s;
    s.lp = 0.6f;
    s.hp = 1.6f;
    s.fCut = 380.0f;
    auto e = started(s);
    const Signals in = noiseIn(600, 20);
    // The output is dropped: this block is here so that the engine takes up the 0.6/1.6 design
    // before the low pattern moves to 0. With a low gain of 0 the shelf formula below would give 0
    // at every finite frequency.
    decode(*e, in);
    e->setLPGain(0.0f);
    // Clears the tail of the noise, which would otherwise be added to the impulse response
    // measured next.
    e->resume();
    const Signals shelved = decode(*e, impulseOn(1, 1 << 13));
    for (double hz : {0.0, 380.0, 24000.0}) {
        // x is the frequency relative to the split after the bilinear transform's tangent warping.
        // The level is 0.6 at 0 Hz, sqrt(0.6 * 1.6) = 0.98 at 380 Hz where x is 1, and tends to
        // 1.6 as x grows.
        const double x =
            std::tan(std::numbers::pi * hz / s.fs) / std::tan(std::numbers::pi * 380.0 / s.fs);
        // At half the sample rate the tangent has its pole, so the limit is written out instead of
        // computed.
        const double level =
            hz == 24000.0 ? 1.6 : std::sqrt(0.6 * 1.6 * (0.6 + 1.6 * x * x) / (1.6 + 0.6 * x * x));
        EXPECT_NEAR(measure::magnitudeAt(shelved[0], hz, s.fs),
                    level * std::fabs(static_cast<float>(e->getCoefs(0).getCoef()[1][0])), 2e-4)
            << hz;
    }

    // The crossover takes the patterns as they are: W's low band doubled,
    // the directional channels' low band muted.
    s.lp = 0.0f;
    s.seq = 0.5f;
    for (int channel : {0, 1}) {
        auto x = started(s);
        const Signals out = decode(*x, impulseOn(channel, 1 << 14));
        // Channel 0 gets 2 - 0 = 2 below the split and 2 - 1.6 = 0.4 above it; channel 1 gets 0
        // and 1.6.
        const double gl = channel == 0 ? 2.0 : 0.0, gh = channel == 0 ? 2.0 - 1.6 : 1.6;
        const double coef = std::fabs(static_cast<float>(x->getCoefs(0).getCoef()[channel][0]));
        for (double hz : {0.0, 20.0, 380.0, 5000.0}) {
            const double r =
                std::tan(std::numbers::pi * hz / s.fs) / std::tan(std::numbers::pi * 380.0 / s.fs);
            // The bands are a quarter turn apart, so their levels add as squares. At 380 Hz, where
            // r is 1, channel 0 comes to sqrt((4 + 0.16) / 2) = 1.44 and channel 1 to sqrt(2.56 /
            // 2) = 1.13, each times the coefficient.
            const double want = coef * std::sqrt((gl * gl + gh * gh * r * r) / (1.0 + r * r));
            EXPECT_NEAR(measure::magnitudeAt(out[0], hz, s.fs), want, 3e-4)
                << channel << " at " << hz;
        }
    }
}

TEST(EngineFilterStages, NearFieldStageFiltersTheDirectionalChannelsOnly)
{
    // The near-field poles lie at low frequencies and ring for long, so the response needs many
    // more frames than the shelves do before it can be cut off.
    constexpr int kLen = 1 << 17;
    for (NearField nf : kNearFields) {
        Patch s;
        s.seq = 0.0f;  // plain gains at pattern 1: the stage alone
        s.distComp = nf.distComp;
        s.nfc = nf.nfc;
        auto probe = started(s);
        const float fs = probe->getFS();
        const float dc = probe->getDistCompDisplay(), nfc = probe->getNFCDisplay();
        // A displayed distance of 8 m means off. For the zeros that puts w1 at 0, which leaves a
        // pure high-pass whose gain at 0 Hz is 0; otherwise the gain there is w1 / w2.
        const double w1 = nfc == 8.0f ? 0.0 : NF_filt1::dist2w(nfc, fs);
        const double w2 = NF_filt1::dist2w(dc, fs);
        const auto& c = probe->getCoefs(0);
        for (int i : {0, 1, 4}) {
            auto e = started(s);
            const Signals out = decode(*e, impulseOn(i, kLen));
            const double coef = std::fabs(static_cast<float>(c.getCoef()[i][1]));
            for (double hz : {0.0, 20.0, 100.0, 1000.0, 10000.0}) {
                double want = coef;  // W, and every channel without the stage
                // The loudspeaker distance switches the whole stage: at 8 m the channels pass
                // unfiltered, whatever the other distance says.
                if (i > 0 && dc < 8.0f) {
                    const std::complex<double> sw(0.0, tanWarp(hz, fs));
                    want *= std::abs((sw + w1) / (sw + w2));
                }
                // The fixed 1e-6 leaves some tolerance when the matrix coefficient itself is 0.
                EXPECT_NEAR(measure::magnitudeAt(out[1], hz, fs), want, 2e-4 * coef + 1e-6)
                    << "dc " << dc << " nfc " << nfc << " channel " << i << " at " << hz;
            }
        }
    }
}

TEST(EngineFilterStages, SampleRateAndBlockSizeRedesignEveryStage)
{
    // Patterns 1.5 and 0.5 split at 380 Hz; then a new rate, taken by the
    // next block without a resume, and a new block size.
    for (Method m : {Method::Crossover, Method::Shelves}) {
        Patch s;
        s.lp = 1.5f;
        s.hp = 0.5f;
        s.seq = seqOf(m);
        s.fs = 44100.0f;
        auto e = started(s);
        // Runs blocks at 44100 Hz first, so that the new rate has to replace a design already in
        // use.
        decode(*e, silence(1024));
        e->setFS(96000.0f);
        // Pass 0 tests the rate change alone, with filter state carried over; pass 1 adds the new
        // block size and a resume.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                e->setBlockSize(512);
                e->resume();
            }
            Signals in = silence(96000);
            // The sine sits on the split, where a stale design shows clearly. Shelves still
            // designed for 44100 Hz would have their split near 827 Hz at the new rate and give
            // about 1.21 here instead of sqrt(0.75) = 0.87.
            in[1] = measure::sine(380.0, 96000.0, 96000);
            const Signals out = decode(*e, in, {512});
            const double coef = std::fabs(static_cast<float>(e->getCoefs(0).getCoef()[1][0]));
            // At the split: the geometric mean, or the bands in quadrature.
            const double level = m == Method::Shelves ? std::sqrt(1.5 * 0.5)
                                                      : std::sqrt((1.5 * 1.5 + 0.5 * 0.5) / 2.0);
            EXPECT_NEAR(measure::amplitudeAt(out[0], 380.0, 96000.0, 48000), level * coef,
                        3e-4 * coef)
                << nameOf(m) << " pass " << pass;
        }
    }

    // The near-field filters glide to the design for the new rate.
    Patch s;
    s.seq = 0.0f;
    s.distComp = 2.0f;
    s.nfc = 1.0f;
    s.fs = 44100.0f;
    auto e = started(s);
    decode(*e, silence(1024));
    e->setFS(96000.0f);
    // An impulse response describes a filter only while its coefficients stand still, so the glide
    // has to end before the impulse goes in. Silence lets it end without leaving a signal in the
    // filters.
    decode(*e, silence(1 << 15));  // the smoothers settle
    const Signals out = decode(*e, impulseOn(1, 1 << 17));
    const double coef = std::fabs(static_cast<float>(e->getCoefs(0).getCoef()[1][0]));
    const double w1 = NF_filt1::dist2w(e->getNFCDisplay(), 96000.0f);
    const double w2 = NF_filt1::dist2w(e->getDistCompDisplay(), 96000.0f);
    for (double hz : {0.0, 50.0, 300.0}) {
        const std::complex<double> sw(0.0, tanWarp(hz, 96000.0));
        EXPECT_NEAR(measure::magnitudeAt(out[0], hz, 96000.0),
                    coef * std::abs((sw + w1) / (sw + w2)), 2e-4 * coef)
            << hz;
    }
}

TEST(EngineFilterStages, EachSetterRedesignsWhatItFeedsFromTheNextBlock)
{
    // One setter at a time between blocks, no resume; a settled 150 Hz sine
    // on X then shows the new design.
    constexpr double kHz = 150.0, kFs = 48000.0;
    // Low gain, high gain and split all matter at 150 Hz, so each setter moves the result well
    // beyond the tolerance. Moving the split from 300 to 900 Hz with gains 0.5 and 1.5, for
    // example, takes the level from 0.64 to 0.52.
    auto shelf = [](double glf, double ghf, double fc) {
        const double u = std::pow(
            std::tan(std::numbers::pi * kHz / kFs) / std::tan(std::numbers::pi * fc / kFs), 2.0);
        return std::sqrt(glf * ghf * (glf + ghf * u) / (ghf + glf * u));
    };
    auto bands = [](double glf, double ghf, double fc) {
        const double x =
            std::tan(std::numbers::pi * kHz / kFs) / std::tan(std::numbers::pi * fc / kFs);
        return std::sqrt((glf * glf + ghf * ghf * x * x) / (1.0 + x * x));
    };
    // The first distance places the zero, the second the pole; swapping the arguments inverts the
    // gain.
    auto nearField = [](double nfc, double dc) {
        const std::complex<double> sw(0.0, tanWarp(kHz, kFs));
        const double w1 = NF_filt1::dist2w(static_cast<float>(nfc), static_cast<float>(kFs));
        const double w2 = NF_filt1::dist2w(static_cast<float>(dc), static_cast<float>(kFs));
        return std::abs((sw + w1) / (sw + w2));
    };
    struct Case {
        const char* what;
        Method method;
        std::function<void(D&)> change;
        double level;
    };
    // The gain setters take normalised values that map to twice the figure, so 0.8 stands for
    // pattern 1.6 and 0.7 for 1.4. The factor 0.5 in the plain cases is the low pattern, which is
    // the whole first stage there.
    const Case cases[] = {
        {"setLPGain", Method::Shelves, [](D& e) { e.setLPGain(0.8f); }, shelf(1.6, 1.5, 300)},
        {"setHPGain", Method::Shelves, [](D& e) { e.setHPGain(0.7f); }, shelf(0.5, 1.4, 300)},
        {"setFCut shelves", Method::Shelves, [](D& e) { e.setFCut(D::HzToFloat(900)); },
         shelf(0.5, 1.5, 900)},
        {"setFCut crossover", Method::Crossover, [](D& e) { e.setFCut(D::HzToFloat(900)); },
         bands(0.5, 1.5, 900)},
        {"setDistComp", Method::Plain, [](D& e) { e.setDistComp(D::DistToFloat(0.8f)); },
         0.5 * nearField(1.0, 0.8)},
        {"setNFC", Method::Plain, [](D& e) { e.setNFC(D::DistToFloat(3.0f)); },
         0.5 * nearField(3.0, 2.0)},
    };
    for (const Case& c : cases) {
        Patch s;
        s.lp = 0.5f;
        s.hp = 1.5f;
        s.fCut = 300.0f;
        s.seq = seqOf(c.method);
        // The shelf and crossover cases switch the near-field stage off with 8 m, so their
        // expected levels need no factor for it.
        s.distComp = c.method == Method::Plain ? 2.0f : 8.0f;
        s.nfc = 1.0f;
        auto e = started(s);
        // Puts the old design to work before the setter is called; without this block the change
        // could pass as part of the first design.
        decode(*e, noiseIn(512, 95));
        c.change(*e);
        Signals in = silence(48000 * 2);
        in[1] = measure::sine(kHz, kFs, 48000 * 2);
        const Signals out = decode(*e, in);
        const double coef = std::fabs(static_cast<float>(e->getCoefs(0).getCoef()[1][0]));
        EXPECT_NEAR(measure::amplitudeAt(out[0], kHz, kFs, 48000), c.level * coef, 3e-4 * coef)
            << c.what;
    }
}

TEST(EngineFilterStages, BlockBoundariesDoNotShow)
{
    // One block, uneven blocks, and a block longer than the scratch give the
    // same output, for every method and near-field mode; also while the
    // near-field smoothers are still fading in (no resume).
    const Signals in = noiseIn(1500, 30);
    for (Method m : kMethods) {
        for (NearField nf : kNearFields) {
            for (bool resume : {true, false}) {
                Patch s;
                s.lp = 0.7f;
                s.hp = 1.4f;
                s.seq = seqOf(m);
                s.distComp = nf.distComp;
                s.nfc = nf.nfc;
                s.block = 1500;
                auto whole = started(s, resume);
                auto uneven = started(s, resume);
                // Only the third engine gets the small size. It is then handed all 1500 frames in
                // one call, which it must split internally.
                s.block = 128;
                auto pieces = started(s, resume);
                const Signals a = decode(*whole, in, {1500});
                const Signals b = decode(*uneven, in, {1, 200, 77, 511});
                const Signals c = decode(*pieces, in, {1500});
                // Equality is exact, so filter state and smoothers have to advance by frames and
                // not by calls: anything updated once per block would differ between these runs.
                EXPECT_EQ(a, b) << nameOf(m) << " dc " << nf.distComp << " nfc " << nf.nfc;
                EXPECT_EQ(a, c) << nameOf(m) << " dc " << nf.distComp << " nfc " << nf.nfc;
            }
        }
    }
}

TEST(EngineFilterStages, ResumeThenSilenceIsFarBelowAudibility)
{
    for (Method m : kMethods) {
        for (NearField nf : kNearFields) {
            Patch s;
            s.lp = 0.6f;
            s.hp = 1.5f;
            s.seq = seqOf(m);
            s.distComp = nf.distComp;
            s.nfc = nf.nfc;
            auto e = started(s);
            decode(*e, noiseIn(3000, 40));
            e->resume();
            const Signals out = decode(*e, silence(4096));
            // The bound is 1e-15, some 300 dB below full scale, and not zero, so a tiny residue in
            // the filters is allowed.
            EXPECT_LT(peak(out), 1e-15) << nameOf(m) << " dc " << nf.distComp << " nfc " << nf.nfc;
        }
    }
}

TEST(EngineFilterStages, SwitchingMethodsAndBackResumesTheOldState)
{
    // Away for a while and back gives what staying would have given with
    // the time away cut out.
    const Signals first = noiseIn(700, 50), away = noiseIn(300, 60), back = noiseIn(700, 70);
    for (Method m : {Method::Crossover, Method::Shelves}) {
        for (Method other : kMethods) {
            if (other == m)
                continue;
            Patch s;
            s.lp = 0.5f;
            s.hp = 1.7f;
            s.seq = seqOf(m);
            auto switching = started(s), staying = started(s);
            decode(*switching, first);
            decode(*staying, first);
            // A method that is not selected must keep its filter state frozen. If it were cleared,
            // or run on the 300 frames away, the exact comparison after the return would fail.
            switching->setSEQ(seqOf(other));
            decode(*switching, away);
            switching->setSEQ(seqOf(m));
            EXPECT_EQ(decode(*switching, back), decode(*staying, back))
                << nameOf(m) << " via " << nameOf(other);
        }
    }
}

TEST(EngineFilterStages, ValuesNoHostShouldSendKeepEveryOutputFinite)
{
    // Rates and normalised values outside the contract: the stored values
    // stay as given, the filters stay stable.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Signals in = noiseIn(256, 90);
    // Besides the values that are no rate at all, the low ones crowd the 1200 Hz split: at 2000 Hz
    // it lies above half the rate, and at 4800 Hz it is exactly a quarter of it.
    for (float rate : {0.0f, -44100.0f, nan, inf, 1.0f, 2000.0f, 4800.0f}) {
        for (Method m : kMethods) {
            Patch s;
            s.seq = seqOf(m);
            s.fCut = 1200.0f;
            s.distComp = 0.5f;
            s.nfc = 1.0f;
            s.fs = rate;
            auto e = started(s);
            // The same engine runs on for 40 * 256 = 10240 frames, which gives an unstable filter
            // time to grow past the bound.
            for (int b = 0; b < 40; ++b)
                EXPECT_LT(peak(decode(*e, in)), 64.0) << "rate " << rate << " " << nameOf(m);
        }
    }
    for (float v : {-1.0f, 2.0f, nan, inf, -inf, 1e30f}) {
        for (Method m : kMethods) {
            Patch s;
            s.seq = seqOf(m);
            s.distComp = 1.0f;
            s.nfc = 2.0f;
            auto e = started(s);
            e->setLPGain(v);
            e->setHPGain(v);
            e->setFCut(v);
            e->setDistComp(v);
            e->setNFC(v);
            for (int b = 0; b < 40; ++b)
                EXPECT_LT(peak(decode(*e, in)), 64.0) << "value " << v << " " << nameOf(m);
            // Shows that the stored value is not clamped to 1. NaN could not be checked this way,
            // as it never equals itself.
            if (v == 2.0f) {
                EXPECT_EQ(e->getFCutDisplay(), D::FloatToHz(2.0f));
            }
        }
    }
}

TEST(EngineFilterStages, SettersFromOtherThreadsWhileBlocksRun)
{
    // Automation on one thread, the editor on another, blocks on a third:
    // every sample finite and within what the settings allow (ThreadSanitizer
    // checks the hand-over in the sanitizer build).
    Patch s;
    auto e = started(s);
    std::atomic<bool> done{false};
    // Each thread has its own generator, since std::mt19937 must not be shared without a lock. The
    // lambda holds the engine and the flag by reference, so both threads must be joined before
    // those go out of scope.
    auto turn = [&](unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> v(0.0f, 1.0f);
        // Relaxed order is enough because the flag only ends the loop and publishes no other data.
        while (!done.load(std::memory_order_relaxed)) {
            switch (rng() % 7) {
            case 0: e->setLPGain(v(rng)); break;
            case 1: e->setHPGain(v(rng)); break;
            case 2: e->setFCut(v(rng)); break;
            case 3: e->setDistComp(v(rng)); break;
            case 4: e->setNFC(v(rng)); break;
            case 5: e->setSEQ(v(rng)); break;
            default: e->setDec(v(rng)); break;
            }
        }
    };
    std::thread a(turn, 1u), b(turn, 2u);
    const Signals in = noiseIn(64, 80);
    double worst = 0.0;
    bool finite = true;
    for (int block = 0; block < 3000; ++block) {
        const Signals out = decode(*e, in, {64});
        for (const auto& ch : out)
            for (float x : ch)
                finite = finite && std::isfinite(x);
        // std::max(worst, x) returns worst when x is NaN, so a NaN peak would vanish here; the
        // finite flag catches it instead.
        worst = std::max(worst, peak(out));
    }
    // The flag has to be set before the joins or the loops never end. Until then nothing may
    // return early, as an ASSERT would: destroying a joinable std::thread calls std::terminate.
    done = true;
    a.join();
    b.join();
    EXPECT_TRUE(finite);
    // Components of at most 1, gains of at most 2, distance compensation of
    // at most 16, matrices of a few tenths.
    EXPECT_LT(worst, 64.0);
}
