// The rig decoder's fractional delay measured from what it does to an
// impulse: its group delay and magnitude over the band at the usual rates
// and every tenth of a sample, and one latency everywhere a decoder reports
// it (the decoder, rigDecodeLatency, the decoder file), whatever an older
// file says of it. The decoder's rings give each speaker what its own
// delay line gives, bit for bit, wherever their wrap falls in a block.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>

#include "decode/DelayLines.h"
#include "decode/FractionalDelay.h"
#include "decode/RigKernels.h"
#include "decode/RigDecoder.h"
#include "design/Design.h"
#include "files/DecoderJson.h"
#include "files/SpeakerString.h"

using namespace kivrig;

namespace {

// The impulse response of a delay of `samples`, run as the decoder runs it.
std::vector<float> response(double samples, int length)
{
    FractionalDelay delay;
    delay.prepare(samples, true, 64);
    std::vector<float> y(static_cast<std::size_t>(length), 0.0f);
    y[0] = 1.0f;
    for (int done = 0; done < length; done += 64)
        delay.process(y.data() + done, std::min(64, length - done));
    return y;
}

// Group delay in samples of h at w (radians per sample): Re(DFT(n h) / DFT(h)).
double groupDelay(const std::vector<float>& h, double w, double* magnitude)
{
    std::complex<double> sum = 0.0, weighted = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        const std::complex<double> e =
            static_cast<double>(h[n]) * std::polar(1.0, -w * static_cast<double>(n));
        sum += e;
        weighted += static_cast<double>(n) * e;
    }
    *magnitude = std::abs(sum);
    return (weighted / sum).real();
}

DecoderDescription fractionalDecoder()
{
    DesignRequest r;
    r.layout = parseSpeakerString("30@2.2,-30@2.13,110@1.8,-110@1.71,0@2");
    r.order = 2;
    return design(r).decoder;
}

}  // namespace

// Every fraction at every usual rate: group delay within 0.01 sample and
// magnitude within 0.1 dB of 0 dB from 20 Hz to 16 kHz; the response no
// longer than the interpolator, so that its latency is all it adds.
TEST(RigInterpolator, GroupDelayAndMagnitudeHoldTo16kHzAtEveryRate)
{
    constexpr int kLength = 64;
    const int taps = FractionalDelay::kTaps;
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0})
        for (int tenths = 1; tenths <= 9; ++tenths) {
            const double expect = 2.0 + FractionalDelay::kLatency + tenths / 10.0;
            const std::vector<float> h = response(2.0 + tenths / 10.0, kLength);
            for (int n = 2 + taps; n < kLength; ++n)
                ASSERT_EQ(h[static_cast<std::size_t>(n)], 0.0f) << "tap " << n << " of " << tenths;
            double worstDelay = 0.0, worstDb = 0.0;
            for (double hz = 20.0; hz <= 16000.0; hz += 20.0) {
                double magnitude = 0.0;
                const double tau = groupDelay(h, 2.0 * std::numbers::pi * hz / rate, &magnitude);
                worstDelay = std::max(worstDelay, std::abs(tau - expect));
                worstDb = std::max(worstDb, std::abs(20.0 * std::log10(magnitude)));
            }
            EXPECT_LE(worstDelay, 0.01) << rate << " Hz, " << tenths << " tenths";
            EXPECT_LE(worstDb, 0.1) << rate << " Hz, " << tenths << " tenths";
        }
    // A feed without a fraction beside them is late by the same latency,
    // in whole samples.
    const std::vector<float> whole = response(3.0, kLength);
    EXPECT_EQ(whole[static_cast<std::size_t>(3 + FractionalDelay::kLatency)], 1.0f);
}

// The latency is the implementation's: the decoder, rigDecodeLatency and the
// file written agree on it; a file that records another (one written when
// the interpolator was longer) reads, decodes with this one's latency and
// is written again with it.
TEST(RigInterpolator, EveryReportOfTheLatencyAgreesWhateverTheFileSaid)
{
    const DecoderDescription d = fractionalDecoder();
    RigDecoder dec;
    RigDecoderSetup setup;
    setup.inputChannels = 9;
    dec.prepare(d, setup);
    EXPECT_EQ(dec.latency(), FractionalDelay::kLatency);
    nlohmann::json file = nlohmann::json::parse(formatDecoderJson(d));
    for (int rate : kLatencyRates)
        EXPECT_EQ(file["Decoder"]["LatencySamples"][std::to_string(rate)].get<int>(),
                  rigDecodeLatency(d, rate))
            << rate;
    EXPECT_EQ(file["Decoder"]["LatencySamples"]["48000"].get<int>(), FractionalDelay::kLatency);

    for (int rate : kLatencyRates)
        file["Decoder"]["LatencySamples"][std::to_string(rate)] = 15;
    const DecoderDescription old = parseDecoderJson(file.dump(), "old.json");
    EXPECT_EQ(rigDecodeLatency(old, 48000.0), FractionalDelay::kLatency);
    RigDecoder again;
    again.prepare(old, setup);
    EXPECT_EQ(again.latency(), FractionalDelay::kLatency);
    const nlohmann::json rewritten = nlohmann::json::parse(formatDecoderJson(old));
    EXPECT_EQ(rewritten["Decoder"]["LatencySamples"]["48000"].get<int>(),
              FractionalDelay::kLatency);
}

// Rings shared by speakers of whole, fractional and no delay, fed block by
// block as the decoder feeds them (written to the wrap, then on), against a
// delay line per speaker: the same samples bit for bit at every vector
// width. Blocks of every length up to the longest, the longest one just
// past a whole number of vectors, and delays short beside it, put the wrap
// anywhere in a block's reads and writes.
TEST(RigInterpolator, RingsGiveWhatEachSpeakersDelayLineGives)
{
    struct Case {
        const char* name;
        std::vector<double> delays;
        int maxBlock;
        std::vector<int> blocks;
    };
    const std::vector<Case> cases = {
        {"near-equal distances, odd longest block", {0.0, 0.3, 0.9, 1.0}, 97, {97, 50, 97, 13, 96}},
        {"spread distances, blocks of 128", {0.0, 12.4, 40.0, 101.7}, 128, {128}},
        {"spread distances, ragged blocks", {3.5, 0.0, 77.2, 20.0, 5.1}, 64, {64, 1, 63, 17, 40}},
    };
    struct WidthGuard {
        ~WidthGuard() { rigkernels::useWidth(rigkernels::widestWidth()); }
    } restore;
    constexpr int kFrames = 2000;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(kFrames);
    for (float& v : x)
        v = u(rng);
    for (int width : {4, 8, 16}) {
        if (width > rigkernels::widestWidth())
            continue;
        rigkernels::useWidth(width);
        for (const Case& c : cases) {
            std::vector<DelaySplit> splits;
            for (double d : c.delays)
                splits.push_back(FractionalDelay::split(d, true));
            DelayLines rings;
            rings.prepare(splits, c.maxBlock);
            const auto speakers = c.delays.size();
            std::vector<FractionalDelay> lines(speakers);
            for (std::size_t s = 0; s < speakers; ++s)
                lines[s].prepare(splits[s], c.maxBlock);
            int differing = 0;
            std::vector<float> got(static_cast<std::size_t>(c.maxBlock)), want(got.size());
            for (int done = 0, b = 0; done < kFrames; ++b) {
                const int n = std::min(c.blocks[static_cast<std::size_t>(b) % c.blocks.size()], kFrames - done);
                for (std::size_t s = 0; s < speakers; ++s) {
                    const int s32 = static_cast<int>(s);
                    if (!rings.delayed(s32))
                        continue;
                    const int run = std::min(n, rings.room());
                    std::memcpy(rings.writeAt(s32, 0), x.data() + done, sizeof(float) * static_cast<std::size_t>(run));
                    std::memcpy(rings.writeAt(s32, run), x.data() + done + run,
                                sizeof(float) * static_cast<std::size_t>(n - run));
                }
                rings.advance(n);
                for (std::size_t s = 0; s < speakers; ++s) {
                    std::copy(x.begin() + done, x.begin() + done + n, want.begin());
                    lines[s].process(want.data(), n);
                    if (rings.delayed(static_cast<int>(s)))
                        rings.read(static_cast<int>(s), got.data(), n);
                    else
                        std::copy(x.begin() + done, x.begin() + done + n, got.begin());
                    for (int t = 0; t < n; ++t)
                        differing += std::memcmp(&got[static_cast<std::size_t>(t)], &want[static_cast<std::size_t>(t)],
                                                 sizeof(float)) != 0;
                }
                done += n;
            }
            EXPECT_EQ(differing, 0) << c.name << ", width " << width;
        }
    }
}
