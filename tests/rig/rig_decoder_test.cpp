// The real-time rig decoder measured from its signals: per-speaker delays
// to a tenth of a sample, distance compensation heard at the listener, the
// near-field stage, both stream conventions, blocks and buffers in any
// arrangement, and non-finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "RigError.h"
#include "SignalMeasure.h"
#include "decode/RigDecoder.h"
#include "design/Design.h"
#include "design/GerzonMeasure.h"
#include "files/SpeakerString.h"

using namespace kivrig;

namespace {

DecoderDescription designed(const std::string& speakers, int order, bool dual = true)
{
    DesignRequest r;
    r.layout = parseSpeakerString(speakers);
    r.order = order;
    r.dualBand = dual;
    return design(r).decoder;
}

struct Buffers {
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> ip;
    std::vector<float*> op;
    Buffers(int channels, int speakers, int frames)
        : in(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames))),
          out(static_cast<std::size_t>(speakers), std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (auto& c : in)
            ip.push_back(c.data());
        for (auto& s : out)
            op.push_back(s.data());
    }
};

}  // namespace

// A unit impulse on W reaches each speaker after its delay: the phase of
// its spectrum gives the delay, to a hundredth of a sample; the magnitude
// stays flat to 0.1 dB up to 16 kHz.
TEST(RigDecoder, DelaysAlignEverySpeakerToATenthOfASample)
{
    DecoderDescription d = designed("0@2,90@1.9,180@1.83,270@1.6", 1, false);
    d.delays = {0.0, 2.3 / 48000.0, 7.0 / 48000.0, 0.05 / 48000.0};  // the last rounds to 0.1
    RigDecoder dec;
    RigDecoderSetup setup;
    setup.maxBlock = 256;
    dec.prepare(d, setup);
    EXPECT_EQ(dec.latency(), FractionalDelay::kLatency);
    Buffers b(dec.inputChannels(), 4, 512);
    b.in[0][0] = 1.0f;
    dec.process(b.ip.data(), b.op.data(), 512);
    const double expect[] = {0.0, 2.3, 7.0, 0.1};
    for (int s = 0; s < 4; ++s) {
        const double hz = 1000.0, w = 2.0 * std::numbers::pi * hz / 48000.0;
        const double phase = -std::arg(measure::dftAt(b.out[static_cast<std::size_t>(s)], hz, 48000.0));
        EXPECT_NEAR(phase / w, expect[s] + dec.latency(), 0.01) << "speaker " << s;
        const double dc = measure::magnitudeAt(b.out[static_cast<std::size_t>(s)], 0.0, 48000.0);
        for (double f : {1000.0, 8000.0, 16000.0})
            EXPECT_NEAR(20.0 * std::log10(measure::magnitudeAt(b.out[static_cast<std::size_t>(s)], f, 48000.0) / dc),
                        0.0, 0.1) << "speaker " << s << " at " << f;
    }
}

// A hexagon whose speakers stand at uneven distances, compensated, sounds
// at the listener as the even one does; uncompensated it does not.
TEST(RigDecoder, DistanceCompensationRestoresTheFiguresAtTheListener)
{
    const DecoderDescription uneven = designed("0@2.5,60@1.7,120@2.2,180@1.9,240@2.45,300@1.55", 2);
    MeasureOptions m;
    m.stepDegrees = 5.0;
    const GerzonFigures f = measureGerzon(uneven, m);
    EXPECT_NEAR(f.region("all").rVMin, 1.0, 0.005);
    EXPECT_NEAR(f.region("all").rEMin, 0.866, 0.005);
    EXPECT_LT(f.region("all").energySpreadDb, 0.1);
    DecoderDescription off = uneven;
    off.delayCompensation = off.levelCompensation = false;
    applyCompensation(off);
    const GerzonFigures g = measureGerzon(off, m);
    EXPECT_GT(g.region("all").energySpreadDb, 1.0);
    EXPECT_GT(g.region("all").rVErrorMax, 2.0);
}

// The near-field stage at the reference radius: W untouched, each order's
// components cut below c / (2 pi r), flat above.
TEST(RigDecoder, NearFieldStageCutsTheDirectionalComponentsAtLowFrequencies)
{
    DecoderDescription d = designed("0,45,90,135,180,225,270,315", 3, false);
    d.referenceRadius = 2.0;
    RigDecoder dec;
    RigDecoderSetup setup;
    setup.compensation = false;
    dec.prepare(d, setup);
    auto gain = [&](int acn, double hz) {
        const int frames = 48000;
        Buffers b(dec.inputChannels(), dec.speakerCount(), frames);
        const std::vector<float> x = measure::sine(hz, 48000.0, frames);
        std::copy(x.begin(), x.end(), b.in[static_cast<std::size_t>(acn)].begin());
        dec.reset();
        dec.process(b.ip.data(), b.op.data(), frames);
        return measure::amplitudeAt(b.out[0], hz, 48000.0, 24000);
    };
    for (int acn : {0, 3, 8, 15}) {
        const double ref = std::fabs(d.weighted(false)(0, static_cast<Eigen::Index>(
                                          std::find(d.components.begin(), d.components.end(), acn) - d.components.begin())));
        const double low = gain(acn, 10.0) / ref, high = gain(acn, 4000.0) / ref;
        EXPECT_NEAR(20.0 * std::log10(high), 0.0, 0.1) << acn;
        if (acn == 0)
            EXPECT_NEAR(20.0 * std::log10(low), 0.0, 0.01);
        else
            EXPECT_LT(20.0 * std::log10(low), -3.0 * orderOf(acn)) << acn;
    }
}

// Each crossover form splits as it says, measured from an impulse's
// spectrum at every speaker: the phase-aligned bands ((1 + A) / 2)^2 and
// -((1 - A) / 2)^2 of the all-pass A, the quadrature ones (1 + A) / 2 and
// (1 - A) / 2, each on its band's matrix.
TEST(RigDecoder, BandsSplitInTheDecodersCrossoverForm)
{
    DecoderDescription d = designed("0,72,144,216,288", 1);
    d.crossoverHz = 500.0;
    const Eigen::MatrixXd lf = d.weighted(false), hf = d.weighted(true);
    const auto x = static_cast<Eigen::Index>(std::find(d.components.begin(), d.components.end(), 3) -
                                             d.components.begin());
    for (CrossoverForm form : {CrossoverForm::Quadrature, CrossoverForm::PhaseAligned}) {
        d.crossoverForm = form;
        RigDecoder dec;
        RigDecoderSetup setup;
        setup.compensation = false;
        setup.nearField = false;
        setup.input = Convention::AmbiX;
        dec.prepare(d, setup);
        const int frames = 8192;
        Buffers b(dec.inputChannels(), dec.speakerCount(), frames);
        b.in[3][0] = 1.0f;
        dec.process(b.ip.data(), b.op.data(), frames);
        for (int s = 0; s < dec.speakerCount(); ++s)
            for (double hz : {60.0, 250.0, 500.0, 1000.0, 2000.0}) {
                const BandGains g = crossoverBandGains(form, hz, d.crossoverHz);
                const std::complex<double> expected = g.low * lf(s, x) + g.high * hf(s, x);
                const std::complex<double> measured = measure::dftAt(b.out[static_cast<std::size_t>(s)], hz, 48000.0);
                EXPECT_LT(std::abs(measured - expected), 0.01 * std::abs(expected))
                    << crossoverFormName(form) << ", speaker " << s + 1 << " at " << hz << " Hz";
            }
    }
}

// The same sound field in FuMa and in AmbiX decodes to the same feeds; a
// stream without a needed component is refused by name.
TEST(RigDecoder, FumaAndAmbixStreamsDecodeAlike)
{
    const DecoderDescription d = designed("0,72,144,216,288,36/45,108/45,180/45,252/45,324/45,0/90", 2);
    const int frames = 600;
    const std::vector<float> x = measure::noise(frames, 7);
    std::vector<std::vector<float>> results;
    for (Convention c : {Convention::AmbiX, Convention::FuMa}) {
        RigDecoder dec;
        RigDecoderSetup setup;
        setup.input = c;
        dec.prepare(d, setup);
        ASSERT_EQ(dec.inputChannels(), 9);
        Buffers b(9, dec.speakerCount(), frames);
        const std::vector<int> acn = streamComponents(c, 9);
        for (int ch = 0; ch < 9; ++ch)
            for (int n = 0; n < frames; ++n)
                b.in[static_cast<std::size_t>(ch)][static_cast<std::size_t>(n)] = static_cast<float>(
                    x[static_cast<std::size_t>(n)] * sn3d(acn[static_cast<std::size_t>(ch)], 0.4, 0.3) *
                    fromSn3d(acn[static_cast<std::size_t>(ch)], c == Convention::FuMa ? Normalisation::FuMa : Normalisation::SN3D));
        dec.process(b.ip.data(), b.op.data(), frames);
        results.push_back(b.out[3]);
    }
    for (int n = 0; n < frames; ++n)
        EXPECT_NEAR(results[0][static_cast<std::size_t>(n)], results[1][static_cast<std::size_t>(n)], 1e-6);
    RigDecoder dec;
    RigDecoderSetup setup;
    setup.input = Convention::FuMa;
    setup.inputChannels = 5;
    try {
        dec.prepare(d, setup);
        ADD_FAILURE();
    } catch (const RigError& e) {
        EXPECT_NE(std::string(e.what()).find("needs component Z (ACN 2), which a FuMa stream of 5 channels"),
                  std::string::npos) << e.what();
    }
}

// Odd block sizes, one long block and outputs written over the inputs all
// give the same feeds; a NaN block passes and the decoder recovers.
TEST(RigDecoder, BlocksBuffersAndNonFiniteInput)
{
    DecoderDescription d = designed("0@2,60@1.7,120,180,240,300", 2);
    const int frames = 3000;
    RigDecoderSetup setup;
    setup.maxBlock = 512;
    auto run = [&](const std::vector<int>& blocks, bool inPlace, bool poison) {
        RigDecoder dec;
        dec.prepare(d, setup);
        Buffers b(std::max(dec.inputChannels(), 6), 6, frames);
        for (int c = 0; c < dec.inputChannels(); ++c)
        {
            const std::vector<float> x = measure::noise(frames, 11u + static_cast<unsigned>(c));
            std::copy(x.begin(), x.end(), b.in[static_cast<std::size_t>(c)].begin());
        }
        if (poison)
            b.in[1][100] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float*> outs = inPlace ? std::vector<float*>{b.in[0].data(), b.in[1].data(), b.in[2].data(),
                                                                 b.in[3].data(), b.in[4].data(), b.in[5].data()}
                                           : b.op;
        int done = 0;
        for (std::size_t k = 0; done < frames; ++k) {
            const int n = std::min(blocks[k % blocks.size()], frames - done);
            std::vector<const float*> ip;
            std::vector<float*> op;
            for (int c = 0; c < dec.inputChannels(); ++c)
                ip.push_back(b.in[static_cast<std::size_t>(c)].data() + done);
            for (float* o : outs)
                op.push_back(o + done);
            dec.process(ip.data(), op.data(), n);
            done += n;
        }
        std::vector<float> feed0(outs[0], outs[0] + frames);
        return feed0;
    };
    const std::vector<float> whole = run({frames}, false, false);
    EXPECT_EQ(run({1, 7, 64, 513, 300}, false, false), whole);
    EXPECT_EQ(run({128}, true, false), whole);
    const std::vector<float> poisoned = run({128}, false, true);
    EXPECT_TRUE(std::isfinite(poisoned.back()));
    EXPECT_FALSE(std::isfinite(poisoned[130]));
}
