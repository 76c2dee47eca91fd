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

// The block's coefficients, and which speakers have near-zero ones.
struct Plan {
    float c[kMaxSpeakers][kMaxComponents];
    float limit[kMaxSpeakers][kMaxComponents];
    bool guarded[kMaxSpeakers];
    bool anyGuard;

    Plan(const float (*coef)[kMaxSpeakers], int k, int m) : guarded{}, anyGuard(false)
    {
        for (int s = 0; s < m; ++s)
            for (int i = 0; i < k; ++i) {
                c[s][i] = coef[i][s];
                limit[s][i] = quietLimit(coef[i][s]);
                guarded[s] = guarded[s] || limit[s][i] > 0.0f;
                anyGuard = anyGuard || guarded[s];
            }
    }
};

template <int W, int K, bool Gain>
[[gnu::always_inline]] inline void run(const float* const* src, const float* gain, const Plan& p,
                                       int m, float* const* out, int n)
{
    using f = typename Vec<W>::f;
    using iv = typename Vec<W>::i;
    f c[kMaxSpeakers][K], limit[kMaxSpeakers][K], g[K];
    for (int s = 0; s < m; ++s)
        for (int i = 0; i < K; ++i) {
            c[s][i] = f{} + p.c[s][i];
            limit[s][i] = f{} + p.limit[s][i];
        }
    for (int i = 0; i < K; ++i)
        g[i] = f{} + (Gain ? gain[i] : 1.0f);
    const iv magnitude = iv{} + 0x7fffffff;
    int t = 0;
    for (; t + W <= n; t += W) {
        f x[K], ax[K] = {};
#pragma GCC unroll 9
        for (int i = 0; i < K; ++i) {
            load(x[i], src[i] + t);
            if constexpr (Gain)
                x[i] = x[i] * g[i];
        }
        if (p.anyGuard) {
#pragma GCC unroll 9
            for (int i = 0; i < K; ++i)
                ax[i] = (f)((iv)x[i] & magnitude);  // bits reinterpreted
        }
        for (int s = 0; s < m; ++s) {
            f y = f{};
            if (!p.guarded[s]) {
#pragma GCC unroll 9
                for (int i = 0; i < K; ++i)
                    y = y + c[s][i] * x[i];
            } else {
                // x where |x| reaches the limit (or is not a number), else +0.
#pragma GCC unroll 9
                for (int i = 0; i < K; ++i) {
                    const iv quiet = ax[i] < limit[s][i];
                    y = y + c[s][i] * (f)((iv)x[i] & ~quiet);
                }
            }
            store(out[s] + t, y);
        }
    }
    for (; t < n; ++t) {
        float x[K];
        for (int i = 0; i < K; ++i) {
            x[i] = src[i][t];
            if constexpr (Gain)
                x[i] = x[i] * gain[i];
        }
        for (int s = 0; s < m; ++s) {
            float y = 0.0f;
            for (int i = 0; i < K; ++i)
                y += p.c[s][i] * x[i];
            out[s][t] = y;
        }
    }
}

template <int W, int K>
[[gnu::always_inline]] inline void runK(const float* const* src, const float* gain,
                                        const Plan& p, int m, float* const* out, int n)
{
    if (gain)
        run<W, K, true>(src, gain, p, m, out, n);
    else
        run<W, K, false>(src, gain, p, m, out, n);
}

// Everything inlined into the caller, so that the wide variant is compiled
// for the wide instructions throughout.
template <int W>
[[gnu::always_inline]] inline void dispatch(const float* const* src, const float* gain, int k,
                                            const Plan& p, int m, float* const* out, int n)
{
    switch (k) {
    case 1: runK<W, 1>(src, gain, p, m, out, n); break;
    case 2: runK<W, 2>(src, gain, p, m, out, n); break;
    case 3: runK<W, 3>(src, gain, p, m, out, n); break;
    case 4: runK<W, 4>(src, gain, p, m, out, n); break;
    case 5: runK<W, 5>(src, gain, p, m, out, n); break;
    case 6: runK<W, 6>(src, gain, p, m, out, n); break;
    case 7: runK<W, 7>(src, gain, p, m, out, n); break;
    case 8: runK<W, 8>(src, gain, p, m, out, n); break;
    case 9: runK<W, 9>(src, gain, p, m, out, n); break;
    default:
        for (int s = 0; s < m; ++s)
            std::fill(out[s], out[s] + n, 0.0f);
        break;
    }
}

void applyNarrow(const float* const* src, const float* gain, int k, const Plan& p, int m,
                 float* const* out, int n)
{
    dispatch<4>(src, gain, k, p, m, out, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void applyWide(const float* const* src, const float* gain, int k,
                                              const Plan& p, int m, float* const* out, int n)
{
    dispatch<8>(src, gain, k, p, m, out, n);
}

bool processorHasWide() { return __builtin_cpu_supports("avx"); }
#else
void applyWide(const float* const* src, const float* gain, int k, const Plan& p, int m,
               float* const* out, int n)
{
    dispatch<4>(src, gain, k, p, m, out, n);
}

bool processorHasWide() { return false; }
#endif

std::atomic<bool> wide{processorHasWide()};

}  // namespace

void apply(const float* const* src, const float* gain, int k,
           const float (*coef)[kMaxSpeakers], int m, float* const* out, int n)
{
    m = std::clamp(m, 0, kMaxSpeakers);
    k = std::clamp(k, 0, kMaxComponents);
    const Plan plan(coef, k, m);
    if (wide.load(std::memory_order_relaxed))
        applyWide(src, gain, k, plan, m, out, n);
    else
        applyNarrow(src, gain, k, plan, m, out, n);
}

bool wideVectors() { return wide.load(std::memory_order_relaxed); }

void useWideVectors(bool on) { wide.store(on && processorHasWide(), std::memory_order_relaxed); }

}  // namespace decodermatrix
