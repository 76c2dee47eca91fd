#include "DecoderMatrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "Lanes.h"

namespace decodermatrix {
namespace {

using lanes::f4;
using i4 = std::int32_t __attribute__((vector_size(16)));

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

// x where |x| is at least the limit (or not a number), else +0.
[[gnu::always_inline]] inline f4 guard(f4 x, f4 ax, f4 limit)
{
    return std::bit_cast<f4>(std::bit_cast<i4>(x) & ~(ax < limit));
}

template <int K, bool Gain>
void run(const float* const* src, const float* gain, const float (*coef)[kMaxSpeakers], int m,
         float* const* out, int n)
{
    f4 c[kMaxSpeakers][K], limit[kMaxSpeakers][K];
    bool guarded[kMaxSpeakers] = {};
    bool anyGuard = false;
    for (int s = 0; s < m; ++s)
        for (int i = 0; i < K; ++i) {
            c[s][i] = lanes::splat(coef[i][s]);
            limit[s][i] = lanes::splat(quietLimit(coef[i][s]));
            guarded[s] = guarded[s] || limit[s][i][0] > 0.0f;
        }
    for (int s = 0; s < m; ++s)
        anyGuard = anyGuard || guarded[s];
    f4 g[K];
    for (int i = 0; i < K; ++i)
        g[i] = lanes::splat(Gain ? gain[i] : 1.0f);
    const f4 magnitude = std::bit_cast<f4>(i4{} + 0x7fffffff);
    int t = 0;
    for (; t + 4 <= n; t += 4) {
        f4 x[K], ax[K] = {};
#pragma GCC unroll 9
        for (int i = 0; i < K; ++i) {
            x[i] = lanes::load(src[i] + t);
            if constexpr (Gain)
                x[i] = x[i] * g[i];
        }
        if (anyGuard) {
#pragma GCC unroll 9
            for (int i = 0; i < K; ++i)
                ax[i] = std::bit_cast<f4>(std::bit_cast<i4>(x[i]) & std::bit_cast<i4>(magnitude));
        }
        for (int s = 0; s < m; ++s) {
            f4 y = f4{};
            if (!guarded[s]) {
#pragma GCC unroll 9
                for (int i = 0; i < K; ++i)
                    y = y + c[s][i] * x[i];
            } else {
#pragma GCC unroll 9
                for (int i = 0; i < K; ++i)
                    y = y + c[s][i] * guard(x[i], ax[i], limit[s][i]);
            }
            lanes::store(out[s] + t, y);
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
                y += coef[i][s] * x[i];
            out[s][t] = y;
        }
    }
}

template <int K>
void runK(const float* const* src, const float* gain, const float (*coef)[kMaxSpeakers], int m,
          float* const* out, int n)
{
    if (gain)
        run<K, true>(src, gain, coef, m, out, n);
    else
        run<K, false>(src, gain, coef, m, out, n);
}

}  // namespace

void apply(const float* const* src, const float* gain, int k,
           const float (*coef)[kMaxSpeakers], int m, float* const* out, int n)
{
    m = std::clamp(m, 0, kMaxSpeakers);
    switch (k) {
    case 1: runK<1>(src, gain, coef, m, out, n); break;
    case 2: runK<2>(src, gain, coef, m, out, n); break;
    case 3: runK<3>(src, gain, coef, m, out, n); break;
    case 4: runK<4>(src, gain, coef, m, out, n); break;
    case 5: runK<5>(src, gain, coef, m, out, n); break;
    case 6: runK<6>(src, gain, coef, m, out, n); break;
    case 7: runK<7>(src, gain, coef, m, out, n); break;
    case 8: runK<8>(src, gain, coef, m, out, n); break;
    case 9: runK<9>(src, gain, coef, m, out, n); break;
    default:
        for (int s = 0; s < m; ++s)
            std::fill(out[s], out[s] + n, 0.0f);
        break;
    }
}

}  // namespace decodermatrix
