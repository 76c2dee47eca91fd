/*
 * Measures the frequency response of the decoding engine by feeding it a unit impulse and
 * transforming what comes out. measureChain fixes the rate, impulse length and frequencies, then
 * channelResponse runs channelImpulse for W and for X and calls transformAt at each frequency. A
 * channel is observed at the one speaker it feeds most strongly, with the matrix coefficient
 * divided out, so that the curve shows the rest of the chain.
 */
#include "ChainResponse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DecodeStage.h"
#include "LayoutInfo.h"

namespace kivrender {

namespace {

// The most samples handed to the stage in one call; longer impulses are run in several blocks.
constexpr int kBlock = 512;

// Rows of W and X in the layout's matrix.
int rowOf(const LayoutInfo& layout, Component c)
{
    for (std::size_t r = 0; r < layout.components.size(); ++r)
        if (layout.components[r] == c)
            return static_cast<int>(r);
    // The layout lacks this component; the result must be tested before it serves as an index.
    return -1;
}

ChannelResponse channelResponse(const DecodeSettings& settings, const LayoutInfo& layout,
                                Component c, const ChainResponse& chain)
{
    ChannelResponse r;
    r.channel = componentName(c);
    const int row = rowOf(layout, c);
    // The response then stays empty, so its length no longer matches chain.hz.
    if (row < 0)
        return r;
    const std::vector<double> h =
        channelImpulse(settings, chain.sampleRate, row, chain.impulseLength, &r.speaker, &r.matrixGain);
    for (double f : chain.hz)
        r.response.push_back(transformAt(h, f, chain.sampleRate));
    return r;
}

}  // namespace

std::vector<double> ChannelResponse::decibels() const
{
    std::vector<double> db;
    // The floor keeps log10 away from 0: silence reads as -300 dB instead of minus infinity.
    for (const auto& h : response)
        db.push_back(20.0 * std::log10(std::max(std::abs(h), 1e-15)));
    return db;
}

std::vector<double> logFrequencies(double lowest, double highest, int perOctave, double sampleRate)
{
    // Stays just below half the sample rate: at 32000 Hz a limit of 20000 becomes 15680.
    highest = std::min(highest, 0.49 * sampleRate);
    std::vector<double> hz;
    // The small addend saves a step that rounding would lose: 20 to 160 Hz at 3 per octave is
    // exactly 9 steps, but 8.9999999999 would be floored to 8.
    const int steps = static_cast<int>(std::floor(std::log2(highest / lowest) * perOctave + 1e-9));
    for (int i = 0; i <= steps; ++i)
        hz.push_back(lowest * std::exp2(static_cast<double>(i) / perOctave));
    // Adds the upper limit when the grid stops short of it: from 20 to 20000 Hz at 3 per octave
    // the last step is about 16255 Hz, and 20000 follows.
    if (hz.empty() || hz.back() < highest * (1.0 - 1e-9))
        hz.push_back(highest);
    return hz;
}

std::vector<double> channelImpulse(const DecodeSettings& settings, float sampleRate, int row,
                                   int length, std::string* speaker, double* gain)
{
    const DecShape shape = layoutOf(settings);
    const LayoutInfo layout = describeLayout(shape);
    // The speaker that the channel feeds most strongly; of equals (up to
    // rounding) the first.
    int best = 0;
    const auto& gains = layout.matrix[static_cast<std::size_t>(row)];
    for (int s = 1; s < layout.speakers; ++s)
        if (std::fabs(gains[static_cast<std::size_t>(s)]) >
            std::fabs(gains[static_cast<std::size_t>(best)]) * (1.0 + 1e-9))
            best = s;
    // The engine multiplies by the coefficient rounded to float.
    const double g = static_cast<float>(gains[static_cast<std::size_t>(best)]);
    if (speaker)
        *speaker = layout.labels[static_cast<std::size_t>(best)];
    if (gain)
        *gain = g;

    // A new stage for each measurement, so that no filter state is left over from another channel.
    auto stage = engineStage(shape, settings, sampleRate, kBlock);
    std::vector<std::vector<float>> in(static_cast<std::size_t>(stage->inputs()),
                                       std::vector<float>(kBlock, 0.0f));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(stage->outputs()),
                                        std::vector<float>(kBlock, 0.0f));
    std::vector<float*> ip, op;
    for (auto& c : in)
        ip.push_back(c.data());
    for (auto& c : out)
        op.push_back(c.data());
    std::vector<double> h;
    // The impulse is a single sample at time 0. It is cleared after the first block, or each
    // further block would start with another one.
    in[static_cast<std::size_t>(row)][0] = 1.0f;
    for (int done = 0; done < length; done += kBlock) {
        // The last block may be shorter: a length of 1000 runs as 512 and 488 samples, with the
        // stage keeping its state in between.
        const int n = std::min(kBlock, length - done);
        stage->process(ip.data(), op.data(), n);
        in[static_cast<std::size_t>(row)][0] = 0.0f;
        for (int t = 0; t < n; ++t)
            h.push_back(g != 0.0 ? out[static_cast<std::size_t>(best)][static_cast<std::size_t>(t)] / g : 0.0);
    }
    return h;
}

std::complex<double> transformAt(const std::vector<double>& h, double hz, double sampleRate)
{
    // A rotating phasor, set afresh every 1024 samples to keep it on the
    // unit circle.
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    // Multiplying by step turns the phasor by one sample's angle, which spares a sine and cosine
    // per sample; the rounding error this gathers is what the reset below removes.
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> sum = 0.0, phasor = 1.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        if (n % 1024 == 0)
            phasor = std::polar(1.0, -w * static_cast<double>(n));
        sum += h[n] * phasor;
        phasor *= step;
    }
    return sum;
}

ChainResponse measureChain(const DecodeSettings& settings, float sampleRate, int perOctave)
{
    ChainResponse chain;
    chain.sampleRate = sampleRate;
    // 1.5 s: the slowest pole (the near-field filter just below 8 m) has
    // decayed by far more than the float noise floor.
    chain.impulseLength = static_cast<int>(std::ceil(1.5 * sampleRate));
    // The rate, length and frequencies must be set before the two channelResponse calls, which
    // read them from chain.
    chain.hz = logFrequencies(20.0, 20000.0, perOctave, sampleRate);
    const LayoutInfo layout = describeLayout(layoutOf(settings));
    // Both channels share one frequency grid and impulse length, so their responses can be
    // compared entry by entry.
    chain.w = channelResponse(settings, layout, Component::W, chain);
    chain.first = channelResponse(settings, layout, Component::X, chain);
    return chain;
}

}  // namespace kivrender
