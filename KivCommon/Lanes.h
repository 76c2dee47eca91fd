// Floats handled as one value, one per lane: four (f4), or eight (f8) where
// the processor has AVX. Each operator does in every lane exactly the
// single-precision operation that the scalar code does on one sample, so a
// loop over lanes gives bit for bit the scalar results. Plain C++ with the
// compilers' vector extension: SSE2 on x86-64, NEON on ARM; the eight-wide
// code is compiled for AVX in functions marked LANES_WIDE and run only where
// hasWide() says so (three AVX built-ins join and split its vectors, below).
#pragma once

#include <cstdint>
#include <cstring>

namespace lanes {

using f4 = float __attribute__((vector_size(16)));
using f8 = float __attribute__((vector_size(32)));
// Comparisons give masks: every bit of a lane set where it holds.
using i4 = std::int32_t __attribute__((vector_size(16)));
using i8 = std::int32_t __attribute__((vector_size(32)));
// The lanes of the widest vector, and every bit of a float but its sign.
constexpr int kWidest = sizeof(f8) / sizeof(float);
constexpr std::int32_t kMagnitudeBits = 0x7fffffff;

// The vector and mask types of W lanes.
template <int W>
struct Width;
template <>
struct Width<4> {
    using f = f4;
    using i = i4;
};
template <>
struct Width<8> {
    using f = f8;
    using i = i8;
};

#if defined(__x86_64__) || defined(__i386__)
#define LANES_WIDE __attribute__((target("avx")))
inline bool hasWide()
{
    __builtin_cpu_init();  // may run before the library's own initialisation
    return __builtin_cpu_supports("avx");
}
#else
#define LANES_WIDE
inline bool hasWide() { return false; }
#endif

inline f4 load(const float* p)
{
    f4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Any width. By reference, so that no eight-wide vector crosses a call
// boundary outside the code compiled for it (the calling convention differs).
template <class V>
[[gnu::always_inline]] inline void load(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline void store(float* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

inline f4 splat(float x) { return f4{x, x, x, x}; }

// |x| in every lane (the sign bit cleared; a NaN stays a NaN).
template <class V>
[[gnu::always_inline]] inline void magnitude(V& a, const V& x)
{
    using I = typename Width<static_cast<int>(sizeof(V) / sizeof(float))>::i;
    a = (V)((I)x & (I{} + kMagnitudeBits));
}

// x with +0 in the lanes where the mask m is set.
template <class V, class I>
[[gnu::always_inline]] inline void zeroWhere(V& x, const I& m)
{
    x = (V)((I)x & ~m);
}

// Whether the mask m has any lane set; in registers throughout.
[[gnu::always_inline]] inline bool any(const i4& m)
{
#if defined(__SSE__)
    return __builtin_ia32_movmskps((f4)m) != 0;
#else
    const i4 half = m | __builtin_shufflevector(m, m, 2, 3, 0, 1);
    return (half | __builtin_shufflevector(half, half, 1, 0, 3, 2))[0] != 0;
#endif
}

[[gnu::always_inline]] inline bool any(const i8& m)
{
    const i4 low = __builtin_shufflevector(m, m, 0, 1, 2, 3);
    return any(i4(low | __builtin_shufflevector(m, m, 4, 5, 6, 7)));
}

// Rows become columns: four channels of four frames turn into four frames of
// four channels, and back.
inline void transpose(f4& r0, f4& r1, f4& r2, f4& r3)
{
    const f4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const f4 t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const f4 t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const f4 t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Frames t to t + 3 of G groups of four channels: f[g][j] is frame t + j of
// group g's channels; and back.
template <int G>
[[gnu::always_inline]] inline void loadFrames(f4 (&f)[G][4], const float* const* src, int t)
{
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j)
            f[g][j] = load(src[4 * g + j] + t);
        transpose(f[g][0], f[g][1], f[g][2], f[g][3]);
    }
}

template <int G>
[[gnu::always_inline]] inline void storeFrames(f4 (&f)[G][4], float* const* dst, int t)
{
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        transpose(f[g][0], f[g][1], f[g][2], f[g][3]);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j)
            store(dst[4 * g + j] + t, f[g][j]);
    }
}

// Channels in lanes: groups of four channel buffers. The recursive filters
// run their channels side by side, one group per vector; step (a filter's
// state and coefficients, by value, so that they stay in registers) sees one
// frame of every group at a time, frames in order, and is returned with the
// state at the end. The last group is padded by the caller with a source that
// reads zeros and a spare destination.
template <int G, class Step>
[[gnu::always_inline]] inline Step runFrames(const float* const* src, float* const* dst, int n,
                                             Step step)
{
    int t = 0;
    for (; t + 4 <= n; t += 4) {
        f4 f[G][4];
        loadFrames(f, src, t);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            f4 frame[G];
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                frame[g] = f[g][j];
            step(frame);
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                f[g][j] = frame[g];
        }
        storeFrames(f, dst, t);
    }
    for (; t < n; ++t) {
        f4 frame[G];
        for (int g = 0; g < G; ++g)
            frame[g] = f4{src[4 * g][t], src[4 * g + 1][t], src[4 * g + 2][t], src[4 * g + 3][t]};
        step(frame);
        for (int g = 0; g < G; ++g)
            for (int j = 0; j < 4; ++j)
                dst[4 * g + j][t] = frame[g][j];
    }
    return step;
}

constexpr int kMaxChannels = 12;

// Calls body.template operator()<G>() with G = groups (1 to 3: up to
// kMaxChannels channels), the number of vectors a set of channels needs.
template <class Body>
void withGroups(int groups, Body&& body)
{
    switch (groups) {
    case 1: body.template operator()<1>(); break;
    case 2: body.template operator()<2>(); break;
    case 3: body.template operator()<3>(); break;
    default: break;
    }
}

constexpr int groupsFor(int channels) { return (channels + 3) / 4; }

// The lanes of a vector type.
template <class V>
constexpr int widthOf = static_cast<int>(sizeof(V) / sizeof(float));

// One value per channel into lanes (channel c in vector c / W, lane c % W,
// W lanes to a vector); the lanes past count hold 0.
template <class V, int G, class Get>
void gather(V (&v)[G], int count, Get get)
{
    constexpr int w = widthOf<V>;
    for (int g = 0; g < G; ++g)
        for (int j = 0; j < w; ++j)
            v[g][j] = w * g + j < count ? get(w * g + j) : 0.0f;
}

// Channel c's lane of v.
template <class V, int G>
float lane(const V (&v)[G], int c)
{
    constexpr int w = widthOf<V>;
    return v[c / w][c % w];
}

// The two groups of four channels that runFrames<2> passes to its step as
// two vectors, passed instead as one eight-wide vector (channel c in lane c):
// one instruction for what took two. For code compiled for AVX only (a
// LANES_WIDE function); step is taken and handed back by reference.
template <class Step>
[[gnu::always_inline]] inline void runFramesPacked(const float* const* src, float* const* dst,
                                                   int n, Step& state)
{
    Step step = state;
    int t = 0;
    for (; t + 4 <= n; t += 4) {
        f4 f[2][4];
        loadFrames(f, src, t);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            f8 frame = __builtin_shufflevector(f[0][j], f[1][j], 0, 1, 2, 3, 4, 5, 6, 7);
            step(&frame);
            f[0][j] = __builtin_shufflevector(frame, frame, 0, 1, 2, 3);
            f[1][j] = __builtin_shufflevector(frame, frame, 4, 5, 6, 7);
        }
        storeFrames(f, dst, t);
    }
    for (; t < n; ++t) {
        f8 frame;
        for (int c = 0; c < 8; ++c)
            frame[c] = src[c][t];
        step(&frame);
        for (int c = 0; c < 8; ++c)
            dst[c][t] = frame[c];
    }
    state = step;
}

// An eight-wide vector from two of four (lo in lanes 0-3), and its halves,
// in one instruction each in code compiled for AVX (a LANES_WIDE function).
// The vector extension's shuffles give the same lanes, but GCC leaves a
// move behind each of them that the processor has to execute (clang, which
// has not these built-ins, makes the one instruction of the shuffles).
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
[[gnu::always_inline]] LANES_WIDE inline f8 concat(const f4& lo, const f4& hi)
{
    return __builtin_ia32_vinsertf128_ps256(__builtin_ia32_ps256_ps(lo), hi, 1);
}
[[gnu::always_inline]] LANES_WIDE inline f4 lowHalf(const f8& v)
{
    return __builtin_ia32_ps_ps256(v);
}
[[gnu::always_inline]] LANES_WIDE inline f4 highHalf(const f8& v)
{
    return __builtin_ia32_vextractf128_ps256(v, 1);
}
#else
[[gnu::always_inline]] LANES_WIDE inline f8 concat(const f4& lo, const f4& hi)
{
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] LANES_WIDE inline f4 lowHalf(const f8& v)
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
[[gnu::always_inline]] LANES_WIDE inline f4 highHalf(const f8& v)
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
#endif

// out[t] = in[t] * gain; out may be in.
inline void scale(const float* in, float gain, float* out, int n)
{
    const f4 g = splat(gain);
    int t = 0;
    for (; t + 4 <= n; t += 4)
        store(out + t, load(in + t) * g);
    for (; t < n; ++t)
        out[t] = in[t] * gain;
}

}  // namespace lanes
