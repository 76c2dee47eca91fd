#include "RigDecoder.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "RigKernels.h"

namespace kivrig {

void RigDecoder::prepare(const DecoderDescription& d, const RigDecoderSetup& setup)
{
    plan = planRigDecode(d, setup);
    seen.frames = -1;
    piece = std::min(plan.maxBlock, kPiece);
    filters.prepare(plan);
    delays.prepare(plan.delays, piece);
    const int k = plan.components;
    inputs = plan.dual ? 2 * k : k;
    gains.assign(static_cast<std::size_t>(plan.rows() * inputs), 0.0f);
    for (int s = 0; s < plan.rows(); ++s)
        for (int c = 0; c < k; ++c) {
            const auto from = static_cast<std::size_t>(s * k + c);
            gains[static_cast<std::size_t>(s * inputs + c)] = plan.sum[from];
            if (plan.dual)
                gains[static_cast<std::size_t>(s * inputs + k + c)] = plan.diff[from];
        }
    // With the stage per speaker, a matrix per order over that order's
    // inputs only: the partial feeds of every speaker at the cost of one.
    for (int l = 0; l <= kMaxOrder; ++l) {
        byOrder[l].inputs.clear();
        byOrder[l].gains.clear();
    }
    for (int l = 0; plan.speakerNearField && l <= plan.maxOrder; ++l) {
        Order& o = byOrder[l];
        for (int j = 0; j < inputs; ++j)
            if (plan.order[static_cast<std::size_t>(j % k)] == l)
                o.inputs.push_back(j);
        for (int s = 0; s < plan.speakers; ++s)
            for (int j : o.inputs)
                o.gains.push_back(gains[static_cast<std::size_t>((s * (plan.maxOrder + 1) + l) * inputs + j)]);
    }
    lanes = std::max(filters.groups(), 1) * ComponentFilters::kLanes;
    stride = static_cast<std::size_t>((piece + 15) / 16 * 16);
    scratchStart = rigkernels::alignedRoom(scratch, static_cast<std::size_t>(2 * lanes + 2) * stride);
    speakerFilters.prepare(plan);
    rowScratch.assign(plan.speakerNearField ? static_cast<std::size_t>(plan.rows()) * stride : 0, 0.0f);
    reset();
}

void RigDecoder::reset()
{
    filters.reset();
    delays.reset();
    speakerFilters.reset();
}

void RigDecoder::process(const float* const* in, float* const* out, int n)
{
    const float* inPiece[kMaxInputs];
    float* outPiece[kMaxSpeakers];
    const bool separate = n > 0 && apartAsBefore(in, out, n);
    for (int done = 0; done < n; done += piece) {
        const int m = std::min(piece, n - done);
        for (int c = 0; c < plan.channels; ++c)
            inPiece[c] = in[c] + done;
        for (int s = 0; s < plan.speakers; ++s)
            outPiece[s] = out[s] + done;
        processBlock(inPiece, outPiece, m, separate);
    }
}

bool RigDecoder::apartAsBefore(const float* const* in, float* const* out, int n)
{
    // Hosts hand the same buffers block after block: the answer for them
    // stands while they and the block's length do.
    const auto channels = static_cast<std::size_t>(plan.channels);
    const auto speakers = static_cast<std::size_t>(plan.speakers);
    if (n == seen.frames && std::equal(in, in + channels, seen.in) && std::equal(out, out + speakers, seen.out))
        return seen.apart;
    std::copy(in, in + channels, seen.in);
    std::copy(out, out + speakers, seen.out);
    seen.frames = n;
    seen.apart = apart(in, out, n);
    return seen.apart;
}

bool RigDecoder::apart(const float* const* in, float* const* out, int n) const
{
    // Outputs wholly below or above the span of all the inputs are apart
    // from every one; only where some output falls inside it are the pairs
    // compared.
    const float* low = in[0];
    const float* high = in[0];
    for (int c = 1; c < plan.channels; ++c) {
        low = std::min(low, in[c], std::less<>());
        high = std::max(high, in[c], std::less<>());
    }
    for (int s = 0; s < plan.speakers; ++s) {
        if (std::less<>()(out[s] + n - 1, low) || std::less<>()(high + n - 1, out[s]))
            continue;
        for (int c = 0; c < plan.channels; ++c)
            if (out[s] < in[c] + n && in[c] < out[s] + n)
                return false;
    }
    return true;
}

void RigDecoder::processBlock(const float* const* in, float* const* out, int n, bool separate)
{
    if (n <= 0)
        return;
    // The inputs are all read into the scratch first: the outputs may
    // overwrite them. Lanes past the components read the zero lane and
    // write to the spare one.
    const float* src[kMaxInputs];
    float* x[kMaxInputs];
    float* a[kMaxInputs];
    const float* zero = lane(2, 0);
    float* spare = lane(2, 1);
    for (int c = 0; c < lanes; ++c) {
        const bool used = c < plan.components;
        src[c] = used ? in[plan.source[static_cast<std::size_t>(c)]] : zero;
        x[c] = used ? lane(0, c) : spare;
        a[c] = used ? lane(1, c) : spare;
    }
    // The matrix's inputs: the filtered components, then the all-passed
    // ones; the inputs themselves where there is no filter and no output
    // overwrites them. Its outputs: each delayed speaker's ring, else the
    // output.
    const float* mixIn[2 * kMaxInputs];
    const bool direct = !plan.nearField && !plan.dual && separate;
    if (!direct)
        filters.process(src, x, a, n);
    for (int c = 0; c < plan.components; ++c) {
        mixIn[c] = direct ? src[c] : lane(0, c);
        mixIn[plan.components + c] = lane(1, c);
    }
    if (plan.speakerNearField)
        mixPerSpeaker(mixIn, out, n);
    float* mixOut[kMaxSpeakers];
    for (int done = 0; done < n && !plan.speakerNearField;) {
        const int run = done == 0 ? std::min(n, delays.room()) : n - done;  // to the ring's wrap, then on
        for (int s = 0; s < plan.speakers; ++s)
            mixOut[s] = delays.delayed(s) ? delays.writeAt(s, done) : out[s] + done;
        const float* runIn[2 * kMaxInputs];
        for (int j = 0; j < inputs; ++j)
            runIn[j] = mixIn[j] + done;
        rigkernels::mix(runIn, inputs, gains.data(), mixOut, plan.speakers, run);
        done += run;
    }
    delays.advance(n);
    for (int s = 0; s < plan.speakers; ++s)
        if (delays.delayed(s))
            delays.read(s, out[s], n);
    if (!direct)
        filters.restartNonFinite();
}

void RigDecoder::mixPerSpeaker(const float* const* mixIn, float* const* out, int n)
{
    // Each order's matrix into every speaker's partial feed of that order;
    // the feeds filtered per order, then summed into the speaker's ring (to
    // its wrap, then on) or output.
    const int orders = speakerFilters.orders();
    float* rows[kMaxSpeakers * (kMaxOrder + 1)];
    for (int r = 0; r < plan.rows(); ++r)
        rows[r] = rowScratch.data() + static_cast<std::size_t>(r) * stride;
    for (int l = 0; l < orders; ++l) {
        const Order& o = byOrder[l];
        const float* runIn[2 * kMaxInputs];
        float* runOut[kMaxSpeakers];
        for (std::size_t j = 0; j < o.inputs.size(); ++j)
            runIn[j] = mixIn[o.inputs[j]];
        for (int s = 0; s < plan.speakers; ++s)
            runOut[s] = rows[s * orders + l];
        rigkernels::mix(runIn, static_cast<int>(o.inputs.size()), o.gains.data(), runOut, plan.speakers, n);
    }
    speakerFilters.filterAll(rows, n);
    for (int s = 0; s < plan.speakers; ++s) {
        float* const* own = rows + s * orders;
        for (int done = 0; done < n;) {
            const int run = done == 0 ? std::min(n, delays.room()) : n - done;
            float* to = delays.delayed(s) ? delays.writeAt(s, done) : out[s] + done;
            speakerFilters.sum(own, done, to, run);
            done += run;
        }
    }
}

}  // namespace kivrig
