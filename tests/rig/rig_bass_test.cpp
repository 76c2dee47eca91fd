// Bass management measured at the listener: a source ahead through the
// player, every main speaker's feed plus the subwoofer's summed (the
// pressure at the centre), against the same with bass management off: flat
// within 0.5 dB from 20 Hz to 1 kHz at every crossover, the subwoofer
// carrying the bass and the mains the rest; the decoder's own subwoofer
// channel chosen, a channel a speaker feeds refused.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "decode/BassManagement.h"
#include "decode/RigPlayer.h"
#include "design/Design.h"
#include "files/SpeakerString.h"

namespace {

constexpr int kRate = 48000, kFrames = 16384;

// The outputs' impulse responses to a plane wave from ahead (AmbiX).
std::vector<std::vector<float>> responses(kivrig::RigPlayer& player)
{
    double y[kivrig::kMaxComponents];
    kivrig::sn3dAll(3, 0.0, 0.0, y);
    std::vector<std::vector<float>> in(kivrig::kRigInputs, std::vector<float>(kFrames, 0.0f));
    std::vector<std::vector<float>> out(kivrig::kRigOutputs, std::vector<float>(kFrames, 0.0f));
    for (int c = 0; c < kivrig::kRigInputs; ++c)
        in[static_cast<std::size_t>(c)][0] = static_cast<float>(y[c]);
    const float* ip[kivrig::kRigInputs];
    float* op[kivrig::kRigOutputs];
    for (int t = 0; t < kFrames; t += 512) {
        for (int c = 0; c < kivrig::kRigInputs; ++c)
            ip[c] = in[static_cast<std::size_t>(c)].data() + t;
        for (int k = 0; k < kivrig::kRigOutputs; ++k)
            op[k] = out[static_cast<std::size_t>(k)].data() + t;
        player.process(ip, op, 512);
    }
    return out;
}

double magnitudeDb(const std::vector<double>& h, double hz)
{
    std::complex<double> sum = 0.0;
    for (std::size_t t = 0; t < h.size(); ++t)
        sum +=
            h[t] * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(t) / kRate);
    return 20.0 * std::log10(std::abs(sum));
}

std::vector<double> summed(const std::vector<std::vector<float>>& out, int count)
{
    std::vector<double> h(kFrames, 0.0);
    for (int k = 0; k < count; ++k)
        for (int t = 0; t < kFrames; ++t)
            h[static_cast<std::size_t>(t)] +=
                out[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)];
    return h;
}

kivrig::DecoderDescription designed(const char* speakers, int order)
{
    kivrig::DesignRequest r;
    r.layout = kivrig::parseSpeakerString(speakers);
    r.order = order;
    return kivrig::design(r).decoder;
}

}  // namespace

TEST(RigBass, MainsAndSubwooferSumFlatAtTheListener)
{
    // 5.1 with its LFE named in the layout: the decoder's subwoofer channel.
    const kivrig::DecoderDescription d =
        designed("L:1@30,R:2@-30,C:3@0,LFE:4,SL:5@110,SR:6@-110", 1);
    EXPECT_EQ(kivrig::decoderSubChannel(d), 4);
    kivrig::RigPlayer off(kRate, 512);
    ASSERT_EQ(off.load(d, "", "5.1"), "");
    const std::vector<double> reference = summed(responses(off), kivrig::kRigOutputs);
    for (float hz : {40.0f, 80.0f, 200.0f}) {
        kivrig::RigPlayer on(kRate, 512);
        ASSERT_EQ(on.load(d, "", "5.1"), "");
        on.setBass(true);
        on.setBassCrossover(hz);
        const auto out = responses(on);
        const std::vector<double> all = summed(out, kivrig::kRigOutputs);
        std::vector<double> mains = all, sub(kFrames);
        for (int t = 0; t < kFrames; ++t) {
            sub[static_cast<std::size_t>(t)] = out[3][static_cast<std::size_t>(t)];
            mains[static_cast<std::size_t>(t)] -= sub[static_cast<std::size_t>(t)];
        }
        double worst = 0.0;
        for (double f = 20.0; f <= 1000.0; f *= std::pow(2.0, 1.0 / 12.0))
            worst = std::max(worst, std::fabs(magnitudeDb(all, f) - magnitudeDb(reference, f)));
        EXPECT_LT(worst, 0.5) << hz << " Hz";
        std::printf(
            "crossover %g Hz: mains + sub within %.3f dB of the decoder alone, 20 Hz to 1 kHz\n",
            hz, worst);
        // An octave and a half below, the subwoofer; above, the mains.
        EXPECT_GT(magnitudeDb(sub, hz / 3.0) - magnitudeDb(mains, hz / 3.0), 20.0) << hz;
        EXPECT_GT(magnitudeDb(mains, hz * 3.0) - magnitudeDb(sub, hz * 3.0), 20.0) << hz;
        EXPECT_EQ(on.meters().outputsInUse.load(), 6);
    }
}

TEST(RigBass, TheSubwooferChannelIsTheDecodersOrTheUsersButNeverASpeakers)
{
    const kivrig::DecoderDescription d =
        designed("30,-30,110,-110,0", 1);  // channels 1 to 5, no LFE
    EXPECT_EQ(kivrig::decoderSubChannel(d), 0);
    struct Case {
        int channel;   // asked; 0: the decoder's
        int sounding;  // the output the bass comes from, or -1 for bass management off
    };
    for (const Case c : {Case{0, -1}, Case{3, -1}, Case{8, 7}}) {
        kivrig::RigPlayer p(kRate, 512);
        ASSERT_EQ(p.load(d, "", "five"), "");
        p.setBass(true);
        p.setSubChannel(c.channel);
        const auto out = responses(p);
        for (int k = 5; k < kivrig::kRigOutputs; ++k) {
            double energy = 0.0;
            for (float x : out[static_cast<std::size_t>(k)])
                energy += static_cast<double>(x) * x;
            EXPECT_EQ(energy > 0.0, k == c.sounding)
                << "asked " << c.channel << ", output " << k + 1;
        }
    }
}
