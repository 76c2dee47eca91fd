#include "BinSums.h"

#include "Lanes.h"
#include "RigKernels.h"

namespace kivrig {

namespace {

// W bins of one output's split sums (a vector of each), interleaved at `to`.
template <class V>
[[gnu::always_inline]] inline void join(float* to, const V& re, const V& im)
{
    if constexpr (sizeof(V) == 4 * sizeof(float)) {
        lanes::store(to, __builtin_shufflevector(re, im, 0, 4, 1, 5));
        lanes::store(to + 4, __builtin_shufflevector(re, im, 2, 6, 3, 7));
    } else {
        lanes::store(to, __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11));
        lanes::store(to + 8, __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15));
    }
}

// Bins b to b + N * W, every output's sum in registers over all the terms:
// each chunk's spectrum read once for all the outputs. Every bin's sum
// takes the terms one by one in their order, each lane as the plain loop
// would.
template <class V, int Outs, int N>
[[gnu::always_inline]] inline void sumBins(const SumTerms& s, int b)
{
    constexpr int W = sizeof(V) / sizeof(float);
    const int stride = s.stride;
    V re[Outs][N] = {}, im[Outs][N] = {};
    for (int t = 0; t < s.count; ++t) {
        const float* x = s.xs[t] + b;
        V xr[N], xi[N];
#pragma GCC unroll 4
        for (int v = 0; v < N; ++v) {
            lanes::load(xr[v], x + v * W);
            lanes::load(xi[v], x + stride + v * W);
        }
#pragma GCC unroll 2
        for (int o = 0; o < Outs; ++o) {
            const float* h = s.hs[o * s.count + t] + b;
#pragma GCC unroll 4
            for (int v = 0; v < N; ++v) {
                V hr, hi;
                lanes::load(hr, h + v * W);
                lanes::load(hi, h + stride + v * W);
                re[o][v] = re[o][v] + (xr[v] * hr - xi[v] * hi);
                im[o][v] = im[o][v] + (xr[v] * hi + xi[v] * hr);
            }
        }
    }
#pragma GCC unroll 2
    for (int o = 0; o < Outs; ++o)
#pragma GCC unroll 4
        for (int v = 0; v < N; ++v)
            join(s.acc + o * 2 * stride + 2 * (b + v * W), re[o][v], im[o][v]);
}

// Eight bins at a time (the stride is a whole number of eights).
template <class V, int Outs>
[[gnu::always_inline]] inline void sumTerms(const SumTerms& s)
{
    for (int b = 0; b < s.stride; b += 8)
        sumBins<V, Outs, 8 * sizeof(float) / sizeof(V)>(s, b);
}

template <int Outs>
void sumTerms4(const SumTerms& s)
{
    sumTerms<lanes::f4, Outs>(s);
}

#if defined(__x86_64__) || defined(__i386__)
template <int Outs>
__attribute__((target("avx"))) void sumTerms8(const SumTerms& s)
{
    sumTerms<lanes::f8, Outs>(s);
}
#else
template <int Outs>
void sumTerms8(const SumTerms& s)
{
    sumTerms<lanes::f4, Outs>(s);
}
#endif

}  // namespace

void sumSpectra(const SumTerms& s, int outs)
{
    const bool wide = rigkernels::width() >= 8;
    if (outs == 2)
        wide ? sumTerms8<2>(s) : sumTerms4<2>(s);
    else
        wide ? sumTerms8<1>(s) : sumTerms4<1>(s);
}

}  // namespace kivrig
