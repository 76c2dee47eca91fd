#include "RigKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kivrig::rigkernels {

namespace {

template <int W>
struct Vec;
template <>
struct Vec<4> {
    using type = float __attribute__((vector_size(16)));
    using bits = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct Vec<8> {
    using type = float __attribute__((vector_size(32)));
    using bits = std::int32_t __attribute__((vector_size(32)));
};
template <>
struct Vec<16> {
    using type = float __attribute__((vector_size(64)));
    using bits = std::int32_t __attribute__((vector_size(64)));
};

// A vector's lanes folded into one by op (a = a op b), halving the width
// each step.
template <class Op>
[[gnu::always_inline]] inline float fold(const Vec<4>::type& x, Op op)
{
    Vec<4>::type h = x;
    op(h, __builtin_shufflevector(x, x, 2, 3, 0, 1));
    Vec<4>::type q = h;
    op(q, __builtin_shufflevector(h, h, 1, 0, 3, 2));
    return q[0];
}

template <class Op>
[[gnu::always_inline]] inline float fold(const Vec<8>::type& x, Op op)
{
    Vec<4>::type h = __builtin_shufflevector(x, x, 0, 1, 2, 3);
    op(h, __builtin_shufflevector(x, x, 4, 5, 6, 7));
    return fold(h, op);
}

template <class Op>
[[gnu::always_inline]] inline float fold(const Vec<16>::type& x, Op op)
{
    Vec<8>::type h = __builtin_shufflevector(x, x, 0, 1, 2, 3, 4, 5, 6, 7);
    op(h, __builtin_shufflevector(x, x, 8, 9, 10, 11, 12, 13, 14, 15));
    return fold(h, op);
}

struct Larger {
    template <class V>
    [[gnu::always_inline]] void operator()(V& a, const V& b) const
    {
        a = b > a ? b : a;
    }
};
struct Sum {
    template <class V>
    [[gnu::always_inline]] void operator()(V& a, const V& b) const
    {
        a = a + b;
    }
};
struct Either {
    template <class V>
    [[gnu::always_inline]] void operator()(V& a, const V& b) const
    {
        using bits = typename Vec<static_cast<int>(sizeof(V) / sizeof(float))>::bits;
        a = (V)((bits)a | (bits)b);
    }
};

// R outputs by V vectors of frames from frame t, the inputs in order.
template <int W, int R, int V>
[[gnu::always_inline]] inline void mixTile(const float* const* in, int inputs, const float* gains,
                                           float* const* out, int t)
{
    using v = typename Vec<W>::type;
    v acc[R][V];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (int q = 0; q < V; ++q)
            acc[r][q] = v{};
    for (int j = 0; j < inputs; ++j) {
        v x[V];
#pragma GCC unroll 4
        for (int q = 0; q < V; ++q)
            std::memcpy(&x[q], in[j] + t + q * W, sizeof(v));
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const v g = gains[r * inputs + j] - v{};  // x - 0 is x: a broadcast
#pragma GCC unroll 4
            for (int q = 0; q < V; ++q)
                acc[r][q] = acc[r][q] + g * x[q];
        }
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (int q = 0; q < V; ++q)
            std::memcpy(out[r] + t + q * W, &acc[r][q], sizeof(v));
}

template <int W, int V>
[[gnu::always_inline]] inline void mixColumn(const float* const* in, int inputs, const float* gains,
                                             float* const* out, int outputs, int t)
{
    // Outputs six at a time (twelve in the 32 registers of the widest): with
    // two vectors of frames, twelve sums, the two inputs' vectors and a
    // broadcast gain fill the sixteen registers. Each input's vectors are
    // loaded once for the tile's outputs, each gain once for its vectors.
    constexpr int R = W == 16 ? 12 : 6;
    int s = 0;
    for (; s + R <= outputs; s += R)
        mixTile<W, R, V>(in, inputs, gains + s * inputs, out + s, t);
    if constexpr (R > 6)
        for (; s + 6 <= outputs; s += 6)
            mixTile<W, 6, V>(in, inputs, gains + s * inputs, out + s, t);
    for (; s + 4 <= outputs; s += 4)
        mixTile<W, 4, V>(in, inputs, gains + s * inputs, out + s, t);
    for (; s + 2 <= outputs; s += 2)
        mixTile<W, 2, V>(in, inputs, gains + s * inputs, out + s, t);
    for (; s < outputs; ++s)
        mixTile<W, 1, V>(in, inputs, gains + s * inputs, out + s, t);
}

// Frames from t on: in tiles of two vectors, then one; what is left in
// vectors of half the width, down to single frames.
template <int W>
[[gnu::always_inline]] inline void mixFrames(const float* const* in, int inputs, const float* gains,
                                             float* const* out, int outputs, int n, int t = 0)
{
    for (; t + 2 * W <= n; t += 2 * W)
        mixColumn<W, 2>(in, inputs, gains, out, outputs, t);
    for (; t + W <= n; t += W)
        mixColumn<W, 1>(in, inputs, gains, out, outputs, t);
    if constexpr (W > 4) {
        mixFrames<W / 2>(in, inputs, gains, out, outputs, n, t);
    } else {
        for (; t < n; ++t)
            for (int s = 0; s < outputs; ++s) {
                float acc = 0.0f;
                for (int j = 0; j < inputs; ++j)
                    acc += gains[s * inputs + j] * in[j][t];
                out[s][t] = acc;
            }
    }
}

// V vectors of output from frame i, the taps in order.
template <int W, int V>
[[gnu::always_inline]] inline void interpolateTile(const float* x, const float* h, float* out, int i)
{
    using v = typename Vec<W>::type;
    v acc[V];
#pragma GCC unroll 8
    for (int q = 0; q < V; ++q)
        acc[q] = v{};
#pragma GCC unroll 2
    for (int k = 0; k < kTaps; ++k) {
        const v hk = h[k] - v{};
#pragma GCC unroll 8
        for (int q = 0; q < V; ++q) {
            v xs;
            std::memcpy(&xs, x + i + q * W - k, sizeof xs);
            acc[q] = acc[q] + hk * xs;
        }
    }
#pragma GCC unroll 8
    for (int q = 0; q < V; ++q)
        std::memcpy(out + i + q * W, &acc[q], sizeof(v));
}

template <int W>
[[gnu::always_inline]] inline void interpolateFrames(const float* x, const float* h, float* out, int n, int i = 0)
{
    // Eight chains of sums side by side (four of the widest), enough to
    // keep the adders busy through each one's latency.
    constexpr int V = W == 16 ? 4 : 8;
    for (; i + V * W <= n; i += V * W)
        interpolateTile<W, V>(x, h, out, i);
    for (; i + W <= n; i += W)
        interpolateTile<W, 1>(x, h, out, i);
    if constexpr (W > 4) {
        interpolateFrames<W / 2>(x, h, out, n, i);
    } else {
        for (; i < n; ++i) {
            float acc = 0.0f;
            for (int k = 0; k < kTaps; ++k)
                acc += h[k] * x[i - k];
            out[i] = acc;
        }
    }
}

// One vector of frames from frame t into a largest magnitude and a sum of
// squares; scaled by g into out first where Scaled.
template <int W, bool Scaled>
[[gnu::always_inline]] inline void levelVector(const float* in, const typename Vec<W>::type& g, float* out, int t,
                                               typename Vec<W>::type& top, typename Vec<W>::type& sum)
{
    using v = typename Vec<W>::type;
    using bits = typename Vec<W>::bits;
    v x;
    std::memcpy(&x, in + t, sizeof x);
    if constexpr (Scaled) {
        x = x * g;
        std::memcpy(out + t, &x, sizeof x);
    }
    sum = sum + x * x;
    const v m = (v)((bits)x & (bits{} + 0x7fffffff));
    top = m > top ? m : top;
}

// What is left of a level after its pairs of vectors up to frame t (each
// pair's sums and maxima in sum0 and top0, sum1 and top1): single vectors,
// the lanes folded, then sample by sample.
template <int W, bool Scaled>
[[gnu::always_inline]] inline Level levelRest(const float* in, float gain, float* out, int n, int t,
                                              const typename Vec<W>::type& topFirst, const typename Vec<W>::type& top1,
                                              const typename Vec<W>::type& sum0, const typename Vec<W>::type& sum1)
{
    using v = typename Vec<W>::type;
    const v g = gain - v{};
    v top0 = topFirst, first = sum0;
    for (; t + W <= n; t += W)
        levelVector<W, Scaled>(in, g, out, t, top0, first);
    Level r;
    top0 = top1 > top0 ? top1 : top0;
    r.peak = fold(top0, Larger{});
    r.sumSquares = fold(first + sum1, Sum{});
    for (; t < n; ++t) {
        const float x = Scaled ? in[t] * gain : in[t];
        if constexpr (Scaled)
            out[t] = x;
        r.sumSquares += x * x;
        const float m = std::fabs(x);
        r.peak = m > r.peak ? m : r.peak;
    }
    return r;
}

// Two vectors of frames at a time, each with its own largest magnitude and
// sum of squares, so that no chain of dependent operations holds the loop
// up; the lanes folded together at the end, what is left sample by sample.
template <int W, bool Scaled>
[[gnu::always_inline]] inline Level levelFrames(const float* in, float gain, float* out, int n)
{
    using v = typename Vec<W>::type;
    const v g = gain - v{};
    v top0{}, top1{}, sum0{}, sum1{};
    int t = 0;
    for (; t + 2 * W <= n; t += 2 * W) {
        levelVector<W, Scaled>(in, g, out, t, top0, sum0);
        levelVector<W, Scaled>(in, g, out, t + W, top1, sum1);
    }
    return levelRest<W, Scaled>(in, gain, out, n, t, top0, top1, sum0, sum1);
}

// Whether every bit of the first n samples of the count buffers x[i] is
// clear: all of them read (silent buffers are the common case), four
// vectors side by side, and the lanes folded once at the end.
template <int W>
[[gnu::always_inline]] inline bool clearFrames(const float* const* x, int count, int n)
{
    using bits = typename Vec<W>::bits;
    bits any[4] = {};
    std::uint32_t rest = 0;
    for (int i = 0; i < count; ++i) {
        const float* b = x[i];
        int t = 0;
        for (; t + 4 * W <= n; t += 4 * W) {
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                bits v;
                std::memcpy(&v, b + t + q * W, sizeof v);
                any[q] = any[q] | v;
            }
        }
        for (; t < n; ++t) {
            std::uint32_t u;
            std::memcpy(&u, b + t, sizeof u);
            rest |= u;
        }
    }
    using v = typename Vec<W>::type;
    const float folded = fold((v)((any[0] | any[1]) | (any[2] | any[3])), Either{});
    std::uint32_t lanes;
    std::memcpy(&lanes, &folded, sizeof lanes);
    return (rest | lanes) == 0;
}

// The levels of R buffers side by side, each summed exactly as levelFrames
// sums it alone: more independent chains in flight, each vector loaded once.
template <int W, int R>
[[gnu::always_inline]] inline void levelTile(const float* const* x, int n, Level* into)
{
    using v = typename Vec<W>::type;
    const v one = 1.0f - v{};
    v top0[R], top1[R], sum0[R], sum1[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r)
        top0[r] = top1[r] = sum0[r] = sum1[r] = v{};
    int t = 0;
    for (; t + 2 * W <= n; t += 2 * W)
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            levelVector<W, false>(x[r], one, nullptr, t, top0[r], sum0[r]);
            levelVector<W, false>(x[r], one, nullptr, t + W, top1[r], sum1[r]);
        }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r)
        into[r] = levelRest<W, false>(x[r], 1.0f, nullptr, n, t, top0[r], top1[r], sum0[r], sum1[r]);
}

void mix4(const float* const* in, int inputs, const float* gains, float* const* out, int outputs, int n)
{
    mixFrames<4>(in, inputs, gains, out, outputs, n);
}

void interpolate4(const float* x, const float* h, float* out, int n) { interpolateFrames<4>(x, h, out, n); }

// The level of each buffer, or (where in is null) the scaled copy's of one.
template <int W>
[[gnu::always_inline]] inline void levelsOf(const float* const* x, int count, int n, Level* into,
                                            const float* in, float gain, float* out)
{
    if (in != nullptr)
        *into = levelFrames<W, true>(in, gain, out, n);
    else {
        // Two buffers at a time fill the sixteen registers (four the 32 of the widest).
        constexpr int R = W == 16 ? 4 : 2;
        int i = 0;
        for (; i + R <= count; i += R)
            levelTile<W, R>(x + i, n, into + i);
        for (; i < count; ++i)
            into[i] = levelFrames<W, false>(x[i], 1.0f, nullptr, n);
    }
}

template <int W>
[[gnu::always_inline]] inline void silenceAll(float* const* out, int count, int n)
{
    // All read at once; where a host left something in any, all written:
    // never more than one read and one write of each.
    if (clearFrames<W>(out, count, n))
        return;
    for (int i = 0; i < count; ++i)
        std::memset(out[i], 0, sizeof(float) * static_cast<std::size_t>(n));
}

void levels4(const float* const* x, int count, int n, Level* into, const float* in, float gain, float* out)
{
    levelsOf<4>(x, count, n, into, in, gain, out);
}

void silence4(float* const* out, int count, int n) { silenceAll<4>(out, count, n); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void levels8(const float* const* x, int count, int n, Level* into,
                                            const float* in, float gain, float* out)
{
    levelsOf<8>(x, count, n, into, in, gain, out);
}

__attribute__((target("avx"))) void silence8(float* const* out, int count, int n) { silenceAll<8>(out, count, n); }

__attribute__((target("avx512f"))) void levels16(const float* const* x, int count, int n, Level* into,
                                                 const float* in, float gain, float* out)
{
    levelsOf<16>(x, count, n, into, in, gain, out);
}

__attribute__((target("avx512f"))) void silence16(float* const* out, int count, int n)
{
    silenceAll<16>(out, count, n);
}

__attribute__((target("avx"))) void mix8(const float* const* in, int inputs, const float* gains,
                                         float* const* out, int outputs, int n)
{
    mixFrames<8>(in, inputs, gains, out, outputs, n);
}

__attribute__((target("avx"))) void interpolate8(const float* x, const float* h, float* out, int n)
{
    interpolateFrames<8>(x, h, out, n);
}

__attribute__((target("avx512f"))) void mix16(const float* const* in, int inputs, const float* gains,
                                              float* const* out, int outputs, int n)
{
    mixFrames<16>(in, inputs, gains, out, outputs, n);
}

__attribute__((target("avx512f"))) void interpolate16(const float* x, const float* h, float* out, int n)
{
    interpolateFrames<16>(x, h, out, n);
}

int widest()
{
    __builtin_cpu_init();  // may run before the library's own initialisation
    return __builtin_cpu_supports("avx512f") ? 16 : __builtin_cpu_supports("avx") ? 8 : 4;
}
#else
void mix8(const float* const* in, int inputs, const float* gains, float* const* out, int outputs, int n)
{
    mix4(in, inputs, gains, out, outputs, n);
}
void interpolate8(const float* x, const float* h, float* out, int n) { interpolate4(x, h, out, n); }
void mix16(const float* const* in, int inputs, const float* gains, float* const* out, int outputs, int n)
{
    mix4(in, inputs, gains, out, outputs, n);
}
void interpolate16(const float* x, const float* h, float* out, int n) { interpolate4(x, h, out, n); }
void levels8(const float* const* x, int count, int n, Level* into, const float* in, float gain, float* out)
{
    levels4(x, count, n, into, in, gain, out);
}
void levels16(const float* const* x, int count, int n, Level* into, const float* in, float gain, float* out)
{
    levels4(x, count, n, into, in, gain, out);
}
void silence8(float* const* out, int count, int n) { silence4(out, count, n); }
void silence16(float* const* out, int count, int n) { silence4(out, count, n); }
int widest() { return 4; }
#endif

const int kWidest = widest();
std::atomic<int> chosen{kWidest};

}  // namespace

void mix(const float* const* in, int inputs, const float* gains, float* const* out, int outputs, int n)
{
    switch (chosen.load(std::memory_order_relaxed)) {
    case 16: mix16(in, inputs, gains, out, outputs, n); break;
    case 8: mix8(in, inputs, gains, out, outputs, n); break;
    default: mix4(in, inputs, gains, out, outputs, n); break;
    }
}

void interpolate(const float* x, const float* h, float* out, int n)
{
    switch (chosen.load(std::memory_order_relaxed)) {
    case 16: interpolate16(x, h, out, n); break;
    case 8: interpolate8(x, h, out, n); break;
    default: interpolate4(x, h, out, n); break;
    }
}

namespace {

void levelsAt(const float* const* x, int count, int n, Level* into, const float* in, float gain, float* out)
{
    switch (chosen.load(std::memory_order_relaxed)) {
    case 16: levels16(x, count, n, into, in, gain, out); break;
    case 8: levels8(x, count, n, into, in, gain, out); break;
    default: levels4(x, count, n, into, in, gain, out); break;
    }
}

}  // namespace

Level level(const float* x, int n)
{
    Level r;
    levelsAt(&x, 1, n, &r, nullptr, 1.0f, nullptr);
    return r;
}

void levels(const float* const* x, int count, int n, Level* into) { levelsAt(x, count, n, into, nullptr, 1.0f, nullptr); }

Level scaleWithLevel(const float* in, float gain, float* out, int n)
{
    Level r;
    levelsAt(nullptr, 1, n, &r, in, gain, out);
    return r;
}

void silence(float* const* out, int count, int n)
{
    if (n <= 0)
        return;
    switch (chosen.load(std::memory_order_relaxed)) {
    case 16: silence16(out, count, n); break;
    case 8: silence8(out, count, n); break;
    default: silence4(out, count, n); break;
    }
}

float* alignedRoom(std::vector<float>& storage, std::size_t n)
{
    constexpr std::size_t kLine = 64 / sizeof(float);
    storage.assign(n + kLine - 1, 0.0f);
    float* p = storage.data();
    while (reinterpret_cast<std::uintptr_t>(p) % 64 != 0)
        ++p;
    return p;
}

int width() { return chosen.load(std::memory_order_relaxed); }

int widestWidth() { return kWidest; }

void useWidth(int floats)
{
    const int w = floats >= 16 ? 16 : floats >= 8 ? 8 : 4;
    chosen.store(std::min(w, kWidest), std::memory_order_relaxed);
}

}  // namespace kivrig::rigkernels
