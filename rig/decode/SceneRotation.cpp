/*
 * Holds one gain matrix, made of a square block per harmonic order along its diagonal, and
 * multiplies a stream's frames by it. prepare() has to come first: it lays out the blocks and ends
 * in reset(), which fills them from the current settings. process() then reads the settings once
 * per call. Unchanged ones lead to a copy or a plain mix; changed ones are built into a target,
 * mix() ramps in its difference from the matrix, and the matrix is rebuilt for the next call. The
 * mixing runs in templates on block size and vector width.
 */
#include "SceneRotation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FloatLanes4.h"
#include "RigError.h"
#include "RigKernels.h"

namespace kivrig {

void SceneRotation::prepare(Convention convention, int channels)
{
    // Looked up before any member changes, so a refused channel count leaves the previous layout
    // in place.
    const std::vector<int> components = streamComponents(convention, channels);
    if (components.empty())
        throw RigError("scene rotation: a " + std::string(conventionName(convention)) +
                       " stream has " + streamChannelCounts(convention) + " channels, not " +
                       std::to_string(channels));
    count = channels;
    maxOrder = 0;
    const Normalisation n =
        convention == Convention::FuMa ? Normalisation::FuMa : Normalisation::SN3D;
    for (int c = 0; c < count; ++c) {
        acn[c] = components[static_cast<std::size_t>(c)];
        weight[c] = fromSn3d(acn[c], n);
        maxOrder = std::max(maxOrder, orderOf(acn[c]));
    }
    // A complete order has 2l + 1 channels. FuMa's W X Y U V brings 1, 2 and 2 where 1, 3 and 5
    // are needed, so it counts as horizontal. Orders above maxOrder get an empty range, firstOf
    // equal to upTo: loops over them do nothing, and upTo[kMaxOrder] is the whole channel count.
    horizontal = false;
    for (int l = 0; l <= kMaxOrder; ++l) {
        const auto inOrder = std::count_if(components.begin(), components.end(),
                                           [l](int a) { return orderOf(a) == l; });
        horizontal = horizontal || (l <= maxOrder && inOrder != 2 * l + 1);
        firstOf[l] = l == 0 ? 0 : upTo[l - 1];
        upTo[l] = firstOf[l] + static_cast<int>(inOrder);
    }
    limit = built = kMaxOrder;
    reset();
}

// Lowering the limit leaves `built` alone, since the higher blocks still match `applied` until the
// settings change. Raising it past `built` makes the next process() fill in the missing blocks.
void SceneRotation::limitOrder(int order) { limit = std::clamp(order, 0, kMaxOrder); }

void SceneRotation::reset()
{
    applied = settings.read(RotationSettings{});
    build(applied, current, limit);
    built = limit;
    std::memset(step, 0, sizeof step);
    identity = isIdentity(applied);
}

bool SceneRotation::isIdentity(const RotationSettings& s) const
{
    // Exact comparisons: an angle however small takes the mixing path. On a horizontal stream
    // pitch and roll are ignored, as build() zeroes them too.
    const RotationAngles a = s.effective();
    return a.yaw == 0.0 && (horizontal || (a.pitch == 0.0 && a.roll == 0.0));
}

// Writes the entries inside the orders' blocks and leaves the rest of m as it was, so whoever
// reads m must keep to the same ranges. An order above the stream's own is cut to maxOrder.
void SceneRotation::build(const RotationSettings& s, float (*m)[kMaxChannels], int order) const
{
    RotationAngles a = s.effective();
    if (horizontal)
        a.pitch = a.roll = 0.0;
    double r[3][3], h[kMaxComponents * kMaxComponents];
    cartesianRotation(a, s.order, r);
    const int top = std::min(order, maxOrder);
    harmonicRotation(r, top, h);
    // Dividing by weight[k] takes the input to SN3D, in which h is given, and weight[c] takes the
    // output back to the stream's scale: with h = 0.6, weight[k] = 0.5 and weight[c] = 1 the entry
    // is 1.2.
    for (int l = 0; l <= top; ++l)
        for (int c = firstOf[l]; c < upTo[l]; ++c)
            for (int k = firstOf[l]; k < upTo[l]; ++k)
                m[c][k] =
                    static_cast<float>(weight[c] * h[acn[c] * kMaxComponents + acn[k]] / weight[k]);
}

void SceneRotation::process(const float* const* in, float* const* out, int n)
{
    if (n <= 0 || count == 0)
        return;
    if (limit > built) {  // the orders taken back up start where the others are
        // Built from `applied`, not from the newest settings, so that a change arriving in this
        // same block ramps all orders from one common rotation.
        build(applied, current, limit);
        built = limit;
    }
    const int turned = turnedChannels();
    // One read serves the whole block: the target, the ramp and `applied` must come from the same
    // settings.
    const RotationSettings s = settings.read(applied);
    const bool changed = !(s == applied);
    if (changed) {
        float target[kMaxChannels][kMaxChannels];
        build(s, target, limit);
        // target is unset outside the blocks and above maxOrder; the ranges of those higher orders
        // are empty, so no unset value gets into step.
        for (int l = 0; l <= limit; ++l)
            for (int c = firstOf[l]; c < upTo[l]; ++c)
                for (int k = firstOf[l]; k < upTo[l]; ++k)
                    step[c][k] = target[c][k] - current[c][k];
        applied = s;
        identity = false;
    } else if (identity) {
        for (int c = 0; c < turned; ++c)
            if (out[c] != in[c])
                std::memmove(out[c], in[c], sizeof(float) * static_cast<std::size_t>(n));
        return;
    }
    mix(in, out, n, changed);
    // mix() leaves `current` at the ramp's start. Building it afresh, instead of adding step,
    // keeps rounding errors from piling up over many changes. Setting `built` to the limit marks
    // the blocks above it as outdated, which the check at the top relies on.
    if (changed) {
        build(applied, current, limit);
        built = limit;
        identity = isIdentity(applied);
    }
}

namespace {

using Lanes8 = float __attribute__((vector_size(32)));
using Rows = float[SceneRotation::kMaxChannels][SceneRotation::kMaxChannels];

// By reference: a vector of AVX's width is never passed by value outside
// the functions built for it.
template <class V>
[[gnu::always_inline]] inline void loadLanes(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}

// One order's N channels from `first` on, over a piece: each output its row
// of the order's block times the order's inputs, and while ramping the
// step's row times the ramp on top. The order's inputs are loaded once for
// all its outputs, whose sums then run side by side; each output's sum is
// taken term by term in the order of its inputs, so every lane computes
// what the plain loop of the tail computes.
// x: the inputs, read from frame `from` on.
template <class V, int N>
[[gnu::always_inline]] inline void mixOrder(const Rows& rows, const Rows& steps, int first,
                                            const float* const* x, int from, const float* g,
                                            int m, bool ramp, float* const* y, int at)
{
    constexpr int width = static_cast<int>(sizeof(V) / sizeof(float));
    int j = 0;
    // Whole vectors first: with four lanes and m = 10, frames 0 to 7 go here and frames 8 and 9 to
    // the tail.
    for (; j + width <= m; j += width) {
        V v[N];
#pragma GCC unroll 8
        for (int k = 0; k < N; ++k)
            loadLanes(v[k], x[first + k] + from + j);
        V gain = {};
        if (ramp)
            loadLanes(gain, g + j);
#pragma GCC unroll 8
        for (int o = 0; o < N; ++o) {
            const float* row = rows[first + o] + first;
            V sum = {};
#pragma GCC unroll 8
            for (int k = 0; k < N; ++k)
                sum += row[k] * v[k];
            if (ramp) {
                const float* stepRow = steps[first + o] + first;
                V delta = {};
#pragma GCC unroll 8
                for (int k = 0; k < N; ++k)
                    delta += stepRow[k] * v[k];
                sum += gain * delta;
            }
            std::memcpy(y[first + o] + at + j, &sum, sizeof sum);
        }
    }
    // An output is stored before the next one reads the same frame's inputs, so x must not overlap
    // y here; mix() passes copies when it would.
    for (; j < m; ++j)
        for (int o = 0; o < N; ++o) {
            const float* row = rows[first + o] + first;
            float sum = 0.0f, delta = 0.0f;
            for (int k = 0; k < N; ++k)
                sum += row[k] * x[first + k][from + j];
            if (ramp) {
                const float* stepRow = steps[first + o] + first;
                for (int k = 0; k < N; ++k)
                    delta += stepRow[k] * x[first + k][from + j];
                sum += g[j] * delta;
            }
            y[first + o][at + j] = sum;
        }
}

// An order's block of any size a stream has (1 to 7 channels).
template <class V>
[[gnu::always_inline]] inline void mixBlock(const Rows& rows, const Rows& steps, int first,
                                            int size, const float* const* x, int from, const float* g,
                                            int m, bool ramp, float* const* y, int at)
{
    // The size becomes a template argument, so the loops over channels have a fixed count and can
    // be unrolled. An empty order writes nothing.
    switch (size) {
    case 1: mixOrder<V, 1>(rows, steps, first, x, from, g, m, ramp, y, at); break;
    case 2: mixOrder<V, 2>(rows, steps, first, x, from, g, m, ramp, y, at); break;
    case 3: mixOrder<V, 3>(rows, steps, first, x, from, g, m, ramp, y, at); break;
    case 4: mixOrder<V, 4>(rows, steps, first, x, from, g, m, ramp, y, at); break;
    case 5: mixOrder<V, 5>(rows, steps, first, x, from, g, m, ramp, y, at); break;
    case 6: mixOrder<V, 6>(rows, steps, first, x, from, g, m, ramp, y, at); break;
    case 7: mixOrder<V, 7>(rows, steps, first, x, from, g, m, ramp, y, at); break;
    default: break;
    }
}

// Four lanes to a vector, or eight where the processor has AVX.
void mixBlockBase(const Rows& rows, const Rows& steps, int first, int size, const float* const* x,
                  int from, const float* g, int m, bool ramp, float* const* y, int at)
{
    mixBlock<Lanes4>(rows, steps, first, size, x, from, g, m, ramp, y, at);
}

#if defined(__x86_64__) || defined(__i386__)
// The attribute allows AVX instructions in this function alone, and the always-inlined templates
// are compiled under it. On a processor without AVX the call would fault, hence the width check in
// mix().
__attribute__((target("avx"))) void mixBlockAvx(const Rows& rows, const Rows& steps, int first,
                                                int size, const float* const* x, int from,
                                                const float* g, int m, bool ramp,
                                                float* const* y, int at)
{
    mixBlock<Lanes8>(rows, steps, first, size, x, from, g, m, ramp, y, at);
}
#else
// Under the same name with four lanes, so that mix() needs no platform test of its own.
void mixBlockAvx(const Rows& rows, const Rows& steps, int first, int size, const float* const* x,
                 int from, const float* g, int m, bool ramp, float* const* y, int at)
{
    mixBlock<Lanes4>(rows, steps, first, size, x, from, g, m, ramp, y, at);
}
#endif

// Whether any of the first `channels` outputs overlaps any of their inputs.
bool overlapping(const float* const* in, float* const* out, int channels, int n)
{
    // Compared as integers, because ordering pointers into different arrays is unspecified. The
    // ranges are half open: with n = 64, an output starting 256 bytes after an input only touches
    // it and does not count. Each output is held against every input, since it may lie on another
    // channel's.
    const auto at = [](const float* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t bytes = sizeof(float) * static_cast<std::size_t>(n);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < channels; ++k)
            if (at(out[c]) < at(in[k]) + bytes && at(in[k]) < at(out[c]) + bytes)
                return true;
    return false;
}

}  // namespace

void SceneRotation::mix(const float* const* in, float* const* out, int n, bool ramp)
{
    const int turned = turnedChannels();
    const int top = std::min(limit, maxOrder);
    const bool wide = rigkernels::width() >= 8;
    // Outputs that overlap the inputs (in place) mix from a copy of each
    // piece's inputs, taken before any output of the piece is written.
    const bool copied = overlapping(in, out, turned, n);
    const float inv = 1.0f / static_cast<float>(n);
    float x[kMaxChannels][kPiece];
    const float* pieceIn[kMaxChannels];
    for (int c = 0; c < turned; ++c)
        pieceIn[c] = copied ? x[c] : in[c];
    float g[kPiece];
    for (int at = 0; at < n; at += kPiece) {
        const int m = std::min(kPiece, n - at);
        if (copied)
            for (int c = 0; c < turned; ++c)
                std::memcpy(x[c], in[c] + at, sizeof(float) * static_cast<std::size_t>(m));
        // The ramp counts from the block's start, not the piece's: with n = 128 the second piece
        // begins at 65/128 and ends at 128/128, the full step. The first frame already moves by
        // 1/n.
        for (int j = 0; j < m; ++j)
            g[j] = ramp ? static_cast<float>(at + j + 1) * inv : 0.0f;
        // Copies start at frame 0 of x, direct inputs at the piece's place in the block; outputs
        // are placed by `at` either way.
        const int from = copied ? 0 : at;
        for (int l = 0; l <= top; ++l) {
            const int size = upTo[l] - firstOf[l];
            if (wide)
                mixBlockAvx(current, step, firstOf[l], size, pieceIn, from, g, m, ramp, out, at);
            else
                mixBlockBase(current, step, firstOf[l], size, pieceIn, from, g, m, ramp, out, at);
        }
    }
}

}  // namespace kivrig
