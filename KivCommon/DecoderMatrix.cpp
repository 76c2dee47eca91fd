#include "DecoderMatrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace decodermatrix {
namespace {

// W floats as one value: four (SSE2, every x86-64) or eight (AVX, where the
// processor has it). Either way each lane does the scalar code's operation.
template <int W>
struct Vec;
template <>
struct Vec<4> {
    using f = float __attribute__((vector_size(16)));
    using i = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct Vec<8> {
    using f = float __attribute__((vector_size(32)));
    using i = std::int32_t __attribute__((vector_size(32)));
};

// By reference, so that no vector crosses a call boundary (the wide ones
// have their own calling convention).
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

// A coefficient this small (a rounding residue where the layout means 0)
// times a signal as quiet as the filters' anti-denormal offsets leaves the
// normal range, and the processor takes its slow path for every such
// product. Below the limit returned here the product rounds to a zero, and
// adding a zero leaves the running sum as it is (which is never -0): such
// products are skipped, every sum stays bit for bit the same. 0 for
// coefficients that need no guard.
float quietLimit(float c)
{
    if (c == 0.0f || !(std::fabs(c) < 0x1p-16f))
        return 0.0f;
    const double limit = 0x1p-150 / std::fabs(static_cast<double>(c)) * 0.999;
    float t = static_cast<float>(limit);
    if (static_cast<double>(t) > limit)
        t = std::nextafter(t, 0.0f);
    return t;
}

// U vectors of frames at a time (U * W frames), the coefficients loaded once
// for all U. Shared: every speaker has the same W coefficient, so every
// running sum starts with the same first term, formed once.
template <int W, int U, int K, bool Gain, bool Shared>
[[gnu::always_inline]] inline int runVectors(const float* const* src, const typename Vec<W>::f* g,
                                             const Matrix& p, float* const* out, int t, int n)
{
    constexpr int first = Shared ? 1 : 0;
    using f = typename Vec<W>::f;
    using iv = typename Vec<W>::i;
    const int m = p.m;
    const iv magnitude = iv{} + 0x7fffffff;
    for (; t + U * W <= n; t += U * W) {
        f x[U][K];
#pragma GCC unroll 9
        for (int i = 0; i < K; ++i)
#pragma GCC unroll 2
            for (int u = 0; u < U; ++u) {
                load(x[u][i], src[i] + t + u * W);
                if constexpr (Gain)
                    x[u][i] = x[u][i] * g[i];
            }
        f y0[U] = {}, ci;
        if constexpr (Shared) {
            load(ci, p.coef[0].v);
#pragma GCC unroll 2
            for (int u = 0; u < U; ++u)
                y0[u] = y0[u] + ci * x[u][0];
        }
        for (int s = 0; s < m; ++s) {
            const Matrix::Splat* c = p.coef + s * kMaxComponents;
            const unsigned quiet = p.quiet[s];
            f y[U];
#pragma GCC unroll 2
            for (int u = 0; u < U; ++u)
                y[u] = y0[u];
            if (!quiet) {
#pragma GCC unroll 9
                for (int i = first; i < K; ++i) {
                    load(ci, c[i].v);
#pragma GCC unroll 2
                    for (int u = 0; u < U; ++u)
                        y[u] = y[u] + ci * x[u][i];
                }
            } else {
#pragma GCC unroll 9
                for (int i = first; i < K; ++i) {
                    load(ci, c[i].v);
                    if (quiet >> i & 1u) {
                        // x where |x| reaches the limit (or is not a number), else +0.
                        f limit;
                        load(limit, p.limit[s * kMaxComponents + i].v);
#pragma GCC unroll 2
                        for (int u = 0; u < U; ++u) {
                            const iv below = (f)((iv)x[u][i] & magnitude) < limit;
                            y[u] = y[u] + ci * (f)((iv)x[u][i] & ~below);
                        }
                    } else {
#pragma GCC unroll 2
                        for (int u = 0; u < U; ++u)
                            y[u] = y[u] + ci * x[u][i];
                    }
                }
            }
#pragma GCC unroll 2
            for (int u = 0; u < U; ++u)
                store(out[s] + t + u * W, y[u]);
        }
    }
    return t;
}

template <int W, int K, bool Gain>
[[gnu::always_inline]] inline void run(const float* const* src, const float* gain,
                                       const Matrix& p, float* const* out, int n)
{
    using f = typename Vec<W>::f;
    f g[K];
    for (int i = 0; i < K; ++i)
        g[i] = f{} + (Gain ? gain[i] : 1.0f);
    int t = 0;
    if (p.sharedFirst) {
        if constexpr (K <= 5)  // two vectors of every component fit in the registers
            t = runVectors<W, 2, K, Gain, true>(src, g, p, out, t, n);
        t = runVectors<W, 1, K, Gain, true>(src, g, p, out, t, n);
    } else {
        if constexpr (K <= 5)
            t = runVectors<W, 2, K, Gain, false>(src, g, p, out, t, n);
        t = runVectors<W, 1, K, Gain, false>(src, g, p, out, t, n);
    }
    for (; t < n; ++t) {
        float x[K];
        for (int i = 0; i < K; ++i) {
            x[i] = src[i][t];
            if constexpr (Gain)
                x[i] = x[i] * gain[i];
        }
        for (int s = 0; s < p.m; ++s) {
            float y = 0.0f;
            for (int i = 0; i < K; ++i)
                y += p.coef[s * kMaxComponents + i].v[0] * x[i];
            out[s][t] = y;
        }
    }
}

template <int W, int K>
[[gnu::always_inline]] inline void runK(const float* const* src, const float* gain,
                                        const Matrix& p, float* const* out, int n)
{
    if (gain)
        run<W, K, true>(src, gain, p, out, n);
    else
        run<W, K, false>(src, gain, p, out, n);
}

// Everything inlined into the caller, so that the wide variant is compiled
// for the wide instructions throughout.
template <int W>
[[gnu::always_inline]] inline void dispatch(const float* const* src, const float* gain, int k,
                                            const Matrix& p, int m, float* const* out, int n)
{
    switch (k) {
    case 1: runK<W, 1>(src, gain, p, out, n); break;
    case 2: runK<W, 2>(src, gain, p, out, n); break;
    case 3: runK<W, 3>(src, gain, p, out, n); break;
    case 4: runK<W, 4>(src, gain, p, out, n); break;
    case 5: runK<W, 5>(src, gain, p, out, n); break;
    case 6: runK<W, 6>(src, gain, p, out, n); break;
    case 7: runK<W, 7>(src, gain, p, out, n); break;
    case 8: runK<W, 8>(src, gain, p, out, n); break;
    case 9: runK<W, 9>(src, gain, p, out, n); break;
    default:
        for (int s = 0; s < m; ++s)
            std::fill(out[s], out[s] + n, 0.0f);
        break;
    }
}

void applyNarrow(const float* const* src, const float* gain, int k, const Matrix& p, int m,
                 float* const* out, int n)
{
    dispatch<4>(src, gain, k, p, m, out, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void applyWide(const float* const* src, const float* gain, int k,
                                              const Matrix& p, int m, float* const* out, int n)
{
    dispatch<8>(src, gain, k, p, m, out, n);
}

bool processorHasWide()
{
    __builtin_cpu_init();  // may run before the library's own initialisation
    return __builtin_cpu_supports("avx");
}
#else
void applyWide(const float* const* src, const float* gain, int k, const Matrix& p, int m,
               float* const* out, int n)
{
    dispatch<4>(src, gain, k, p, m, out, n);
}

bool processorHasWide() { return false; }
#endif

std::atomic<bool> wide{processorHasWide()};

}  // namespace

void Matrix::set(double* const* c, int components, int speakers)
{
    k = std::clamp(components, 0, kMaxComponents);
    m = std::clamp(speakers, 0, kMaxSpeakers);
    for (int s = 0; s < m; ++s) {
        quiet[s] = 0;
        for (int i = 0; i < k; ++i) {
            const float x = static_cast<float>(c[i][s]);
            const float q = quietLimit(x);
            std::fill(coef[s * kMaxComponents + i].v, coef[s * kMaxComponents + i].v + kLanes, x);
            std::fill(limit[s * kMaxComponents + i].v, limit[s * kMaxComponents + i].v + kLanes, q);
            if (q > 0.0f)
                quiet[s] |= 1u << i;
        }
    }
    sharedFirst = k > 0 && m > 1;
    for (int s = 0; s < m && sharedFirst; ++s)
        sharedFirst = std::memcmp(coef[s * kMaxComponents].v, coef[0].v, sizeof(float)) == 0 &&
                      !(quiet[s] & 1u);
}

void apply(const float* const* src, const float* gain, const Matrix& matrix, float* const* out,
           int n)
{
    if (wide.load(std::memory_order_relaxed))
        applyWide(src, gain, matrix.k, matrix, matrix.m, out, n);
    else
        applyNarrow(src, gain, matrix.k, matrix, matrix.m, out, n);
}

bool wideVectors() { return wide.load(std::memory_order_relaxed); }

void useWideVectors(bool on) { wide.store(on && processorHasWide(), std::memory_order_relaxed); }

}  // namespace decodermatrix
