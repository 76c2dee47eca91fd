/*
 * Turns a decoder description into per-speaker matrices, filters and delay lines, then runs audio
 * through them block by block. prepare must succeed before process is called, because it sizes the
 * buffers and settles the channel map that processing relies on. A block is copied into x, passed
 * through the near-field filters in place, split by the crossover's all-pass into a when there are
 * two bands, mixed to the speakers through sum and diff, and finally delayed per speaker. Both
 * work buffers are planar, with maxBlock samples reserved per component.
 */
#include "RigDecoder.h"

#include <algorithm>
#include <cmath>

#include "ALLPASS.h"
#include "RigError.h"

namespace kivrig {

RigDecoder::RigDecoder() = default;
// Defined here, where ALLPASS.h is included, since destroying the unique_ptr elements of
// crossovers needs the complete AllPass type.
RigDecoder::~RigDecoder() = default;

namespace {

// Tries channel counts upwards and returns the first whose stream carries every needed component;
// counts with an empty component list are passed over. The result is 0 when none up to kMaxInputs
// fits.
int fewestChannels(Convention c, const std::vector<int>& needed)
{
    for (int n = 1; n <= RigDecoder::kMaxInputs; ++n) {
        const std::vector<int> have = streamComponents(c, n);
        if (!have.empty() && std::all_of(needed.begin(), needed.end(), [&](int acn) {
                return std::find(have.begin(), have.end(), acn) != have.end();
            }))
            return n;
    }
    return 0;
}

}  // namespace

void RigDecoder::prepare(const DecoderDescription& d, const RigDecoderSetup& setup)
{
    validateDescription(d, "decoder \"" + d.name + "\"");
    speakers = d.speakerCount();
    components = static_cast<int>(d.components.size());
    if (speakers > kMaxSpeakers)
        throw RigError("the decoder has " + std::to_string(speakers) + " speakers, more than " +
                       std::to_string(kMaxSpeakers));
    // Zero or a negative count asks for the smallest stream that fits; a positive count is taken
    // as given and checked below.
    channels = setup.inputChannels > 0 ? setup.inputChannels : fewestChannels(setup.input, d.components);
    const std::vector<int> stream = streamComponents(setup.input, channels);
    if (stream.empty())
        throw RigError(std::string("a ") + conventionName(setup.input) + " stream has " +
                       streamChannelCounts(setup.input) + " channels, not " + std::to_string(channels));
    const Normalisation norm = setup.input == Convention::FuMa ? Normalisation::FuMa : Normalisation::SN3D;
    source.assign(static_cast<std::size_t>(components), 0);
    order.assign(static_cast<std::size_t>(components), 0);
    std::vector<double> toSn3d(static_cast<std::size_t>(components));
    for (int c = 0; c < components; ++c) {
        const int acn = d.components[static_cast<std::size_t>(c)];
        const auto at = std::find(stream.begin(), stream.end(), acn);
        if (at == stream.end())
            throw RigError(std::string("the decoder needs component ") + fumaLetter(acn) + " (ACN " +
                           std::to_string(acn) + "), which a " + conventionName(setup.input) +
                           " stream of " + std::to_string(channels) + " channels does not carry");
        // The component's position in the stream is its input channel number.
        source[static_cast<std::size_t>(c)] = static_cast<int>(at - stream.begin());
        order[static_cast<std::size_t>(c)] = orderOf(acn);
        // fromSn3d scales SN3D to the stream's normalisation, so its reciprocal brings the input
        // back. It is folded into the matrix column, which spares processBlock a scaling pass.
        toSn3d[static_cast<std::size_t>(c)] = 1.0 / fromSn3d(acn, norm);
    }

    // Matrices of the whole decode: gains and input weights folded in; the
    // bands as (lf + hf) / 2 on the input and (lf - hf) / 2 on the all-pass.
    dual = d.dualBand;
    const Eigen::MatrixXd lf = d.weighted(false);
    // The high band's level offset in dB becomes an amplitude factor, 20 dB giving 10. With a
    // single band hf equals lf, so diff comes out zero and the all-pass path can be skipped.
    const Eigen::MatrixXd hf = dual ? Eigen::MatrixXd(d.weighted(true) * std::pow(10.0, d.crossoverRatioDb / 20.0))
                                    : lf;
    sum.assign(static_cast<std::size_t>(speakers * components), 0.0f);
    diff.assign(sum.size(), 0.0f);
    for (int s = 0; s < speakers; ++s)
        for (int c = 0; c < components; ++c) {
            const double g = (setup.compensation ? d.gains[static_cast<std::size_t>(s)] : 1.0) *
                             toSn3d[static_cast<std::size_t>(c)];
            // With lf 0.8, hf 0.4 and g 1, sum is 0.6 and diff 0.2. Where the all-pass returns its
            // input unchanged the speaker gets 0.6 + 0.2 = 0.8, the low-band gain; where it
            // inverts, 0.6 - 0.2 = 0.4, the high-band gain.
            sum[static_cast<std::size_t>(s * components + c)] = static_cast<float>(0.5 * (lf(s, c) + hf(s, c)) * g);
            diff[static_cast<std::size_t>(s * components + c)] = static_cast<float>(0.5 * (lf(s, c) - hf(s, c)) * g);
        }

    // At least 1, or the loop in process would never advance.
    maxBlock = std::max(setup.maxBlock, 1);
    x.assign(static_cast<std::size_t>(components * maxBlock), 0.0f);
    a.assign(dual ? x.size() : 0, 0.0f);
    crossovers.clear();
    if (dual)
        for (int c = 0; c < components; ++c) {
            crossovers.push_back(std::make_unique<AllPass>(maxBlock));
            crossovers.back()->SetCutOff(static_cast<float>(d.crossoverHz), static_cast<float>(setup.sampleRate));
        }

    nearField = setup.nearField && d.nearField;
    nf1.clear();
    nf2.clear();
    nf3.clear();
    // -1 marks a component without a near-field filter: order 0, or the stage switched off.
    nfSlot.assign(static_cast<std::size_t>(components), -1);
    nfW = NF_filt1::dist2w(static_cast<float>(d.referenceRadius), static_cast<float>(setup.sampleRate));
    const float w = nfW;
    for (int c = 0; nearField && c < components; ++c) {
        switch (order[static_cast<std::size_t>(c)]) {
        // The slot is the vector's size before the append, hence the index of the filter about to
        // be added.
        case 1: nfSlot[static_cast<std::size_t>(c)] = static_cast<int>(nf1.size()); nf1.emplace_back().init(0.0f, w, 1.0f); break;
        case 2: nfSlot[static_cast<std::size_t>(c)] = static_cast<int>(nf2.size()); nf2.emplace_back().init(0.0f, w, 1.0f); break;
        case 3: nfSlot[static_cast<std::size_t>(c)] = static_cast<int>(nf3.size()); nf3.emplace_back().init(0.0f, w, 1.0f); break;
        default: break;
        }
    }

    delays.assign(static_cast<std::size_t>(speakers), FractionalDelay());
    bool fraction = false;
    for (int s = 0; s < speakers && setup.compensation; ++s) {
        const double t = d.delays[static_cast<std::size_t>(s)] * setup.sampleRate;
        // Rounds to tenths of a sample: 12.3 gives 123, remainder 3, so fractional; 12.04 gives
        // 120, remainder 0, so whole. One fractional speaker sets the flag for all of them,
        // keeping the lines in one mode under a single latencyFrames.
        fraction = fraction || std::lround(t * 10.0) % 10 != 0;
    }
    for (int s = 0; s < speakers; ++s)
        delays[static_cast<std::size_t>(s)].prepare(
            setup.compensation ? d.delays[static_cast<std::size_t>(s)] * setup.sampleRate : 0.0, fraction, maxBlock);
    latencyFrames = fraction ? FractionalDelay::kLatency : 0;
    reset();
}

// Clears filter and delay state but keeps the design. x and a need no clearing, as processBlock
// writes them before reading.
void RigDecoder::reset()
{
    for (auto& f : crossovers)
        f->Reset();
    for (auto& f : nf1)
        f.reset();
    for (auto& f : nf2)
        f.reset();
    for (auto& f : nf3)
        f.init(0.0f, nfW, 1.0f);  // designs again and clears the state
    for (auto& dl : delays)
        dl.reset();
}

// Splits any length into pieces of at most maxBlock: 2500 frames at 1024 run as 1024, 1024 and
// 452. Zero frames do nothing.
void RigDecoder::process(const float* const* in, float* const* out, int n)
{
    const float* inPiece[kMaxInputs];
    float* outPiece[kMaxSpeakers];
    for (int done = 0; done < n; done += maxBlock) {
        const int m = std::min(maxBlock, n - done);
        for (int c = 0; c < channels; ++c)
            inPiece[c] = in[c] + done;
        for (int s = 0; s < speakers; ++s)
            outPiece[s] = out[s] + done;
        processBlock(inPiece, outPiece, m);
    }
}

// Needs n no greater than maxBlock, or one component's samples would run into the next one's.
void RigDecoder::processBlock(const float* const* in, float* const* out, int n)
{
    const std::size_t stride = static_cast<std::size_t>(maxBlock);
    // Inputs copied first: the outputs may overwrite them.
    for (int c = 0; c < components; ++c) {
        const float* src = in[source[static_cast<std::size_t>(c)]];
        std::copy(src, src + n, x.data() + static_cast<std::size_t>(c) * stride);
    }
    for (int c = 0; c < components; ++c) {
        float* xc = x.data() + static_cast<std::size_t>(c) * stride;
        const int slot = nfSlot[static_cast<std::size_t>(c)];
        if (slot >= 0) {
            switch (order[static_cast<std::size_t>(c)]) {
            case 1: nf1[static_cast<std::size_t>(slot)].process1(n, xc, xc, 1); break;
            case 2: nf2[static_cast<std::size_t>(slot)].process1(n, xc, xc, 1); break;
            default: nf3[static_cast<std::size_t>(slot)].process1(n, xc, xc, 1); break;
            }
        }
        // Runs after the near-field filter, so that x and a hold the same filtered signal and the
        // bands recombine as the matrices expect.
        if (dual)
            crossovers[static_cast<std::size_t>(c)]->DoAllPass(xc, a.data() + static_cast<std::size_t>(c) * stride, n,
                                                              crossovers[static_cast<std::size_t>(c)]->getK());
    }
    for (int s = 0; s < speakers; ++s) {
        float* y = out[s];
        // The mix accumulates, so the output must start from zero.
        std::fill(y, y + n, 0.0f);
        const float* gs = sum.data() + static_cast<std::size_t>(s * components);
        const float* gd = diff.data() + static_cast<std::size_t>(s * components);
        for (int c = 0; c < components; ++c) {
            const float g = gs[c];
            const float* xc = x.data() + static_cast<std::size_t>(c) * stride;
            for (int i = 0; i < n; ++i)
                y[i] += g * xc[i];
        }
        for (int c = 0; dual && c < components; ++c) {
            const float g = gd[c];
            const float* ac = a.data() + static_cast<std::size_t>(c) * stride;
            for (int i = 0; i < n; ++i)
                y[i] += g * ac[i];
        }
        delays[static_cast<std::size_t>(s)].process(y, n);
    }
    // A filter whose state turned non-finite starts again from rest.
    for (int c = 0; n > 0 && c < components; ++c) {
        // Judged by the block's last sample, the closest to the state carried onward; n > 0 keeps
        // this index from falling before the component's row. The block just mixed is left as it
        // is.
        const std::size_t last = static_cast<std::size_t>(c) * stride + static_cast<std::size_t>(n - 1);
        // a is empty with a single band, so dual has to be tested before it is indexed.
        if (std::isfinite(x[last]) && (!dual || std::isfinite(a[last])))
            continue;
        // Restarts this component's filters alone; the other components keep their state and run
        // on without a break.
        if (dual)
            crossovers[static_cast<std::size_t>(c)]->Reset();
        const int slot = nfSlot[static_cast<std::size_t>(c)];
        if (slot >= 0) {
            switch (order[static_cast<std::size_t>(c)]) {
            case 1: nf1[static_cast<std::size_t>(slot)].reset(); break;
            case 2: nf2[static_cast<std::size_t>(slot)].reset(); break;
            default: nf3[static_cast<std::size_t>(slot)].init(0.0f, nfW, 1.0f); break;
            }
        }
    }
}

}  // namespace kivrig
