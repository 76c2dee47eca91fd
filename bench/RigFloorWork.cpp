/*
 * Scales and measures the written buffers in one pass over each, then ORs together the bits of the
 * quiet ones. The choice between scaling and only reading is made once, outside the loops. Running
 * peaks and sums stay in vectors and are folded to single floats after the last frame. Vectors
 * move through memcpy, so the buffers need no alignment.
 */
#include "RigFloorWork.h"

#include <cstdint>
#include <cstring>

namespace benchjob {

namespace {

using v8 = float __attribute__((vector_size(32)));
using b8 = std::int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline float lanesMax(const v8& v)
{
    v8 x = v;
    for (int i = 1; i < 8; ++i)
        x[0] = x[i] > x[0] ? x[i] : x[0];
    return x[0];
}

// Folds halves, then pairs: h[0] is x0+x4, q[0] is x0+x4+x2+x6 and q[1] the same for the odd
// lanes.
[[gnu::always_inline]] inline float lanesSum(const v8& x)
{
    const v8 h = x + __builtin_shufflevector(x, x, 4, 5, 6, 7, 0, 1, 2, 3);
    const v8 q = h + __builtin_shufflevector(h, h, 2, 3, 0, 1, 6, 7, 4, 5);
    return q[0] + q[1];
}

// Four outputs side by side: four independent chains of sums and of
// maxima, each vector of frames loaded once (and stored once where scaled).
template <int R, bool Scaled>
[[gnu::always_inline]] inline void levelTile(float* const* x, float gain, FloorLevel* into, int n)
{
    // Subtracting zero spreads the scalar over all eight lanes.
    const v8 g = gain - v8{};
    // Every bit but the sign, so the AND below yields the absolute value.
    const b8 magnitude = b8{} + 0x7fffffff;
    v8 top[R] = {}, sum[R] = {};
    for (int t = 0; t < n; t += 8) {
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            v8 s;
            std::memcpy(&s, x[r] + t, sizeof s);
            if constexpr (Scaled) {
                s = s * g;
                std::memcpy(x[r] + t, &s, sizeof s);
            }
            sum[r] = sum[r] + s * s;
            const v8 m = (v8)((b8)s & magnitude);
            top[r] = m > top[r] ? m : top[r];
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        into[r].peak = lanesMax(top[r]);
        into[r].sumSquares = lanesSum(sum[r]);
    }
}

template <bool Scaled>
[[gnu::always_inline]] inline void levelAll(float* const* x, int count, float gain, FloorLevel* into, int n)
{
    int i = 0;
    // Six buffers make one tile of four and two of one.
    for (; i + 4 <= count; i += 4)
        levelTile<4, Scaled>(x + i, gain, into + i, n);
    for (; i < count; ++i)
        levelTile<1, Scaled>(x + i, gain, into + i, n);
}

[[gnu::always_inline]] inline bool clearAll(const float* const* x, int count, int n)
{
    // Compares bits, not float values, so a -0.0f counts as not silent.
    b8 any[4] = {};
    for (int i = 0; i < count; ++i) {
        int t = 0;
        // With n = 40, one round takes 32 samples and the next loop the last 8.
        for (; t + 32 <= n; t += 32)
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                b8 v;
                std::memcpy(&v, x[i] + t + 8 * q, sizeof v);
                any[q] = any[q] | v;
            }
        for (; t < n; t += 8) {
            b8 v;
            std::memcpy(&v, x[i] + t, sizeof v);
            any[0] = any[0] | v;
        }
    }
    const b8 all = (any[0] | any[1]) | (any[2] | any[3]);
    std::int32_t folded = 0;
    for (int k = 0; k < 8; ++k)
        folded |= all[k];
    return folded == 0;
}

}  // namespace

#if defined(__x86_64__)
__attribute__((target("avx2")))
#endif
bool floorWork(float* const* written, int count, float gain, FloorLevel* into,
               const float* const* quiet, int quietCount, int n)
{
    if (gain != 1.0f)
        levelAll<true>(written, count, gain, into, n);
    else
        levelAll<false>(written, count, gain, into, n);
    return clearAll(quiet, quietCount, n);
}

}  // namespace benchjob
