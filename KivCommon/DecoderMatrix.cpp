#include "DecoderMatrix.h"

#include <algorithm>

#include "Lanes.h"

namespace decodermatrix {
namespace {

using lanes::f4;

template <int K, bool Gain>
void run(const float* const* src, const float* gain, const float (*coef)[kMaxSpeakers], int m,
         float* const* out, int n)
{
    f4 c[K][kMaxSpeakers];
    for (int i = 0; i < K; ++i)
        for (int s = 0; s < m; ++s)
            c[i][s] = lanes::splat(coef[i][s]);
    float g[K] = {};
    if constexpr (Gain)
        std::copy(gain, gain + K, g);
    int t = 0;
    for (; t + 4 <= n; t += 4) {
        f4 x[K];
        for (int i = 0; i < K; ++i) {
            x[i] = lanes::load(src[i] + t);
            if constexpr (Gain)
                x[i] = x[i] * g[i];
        }
        for (int s = 0; s < m; ++s) {
            f4 y = f4{} + c[0][s] * x[0];
            for (int i = 1; i < K; ++i)
                y = y + c[i][s] * x[i];
            lanes::store(out[s] + t, y);
        }
    }
    for (; t < n; ++t) {
        float x[K];
        for (int i = 0; i < K; ++i) {
            x[i] = src[i][t];
            if constexpr (Gain)
                x[i] = x[i] * g[i];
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
