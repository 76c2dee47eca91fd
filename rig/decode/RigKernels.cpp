#include "RigKernels.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace kivrig::rigkernels {

namespace {

template <int W>
struct Vec;
template <>
struct Vec<4> {
    using type = float __attribute__((vector_size(16)));
};
template <>
struct Vec<8> {
    using type = float __attribute__((vector_size(32)));
};
template <>
struct Vec<16> {
    using type = float __attribute__((vector_size(64)));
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

void mix4(const float* const* in, int inputs, const float* gains, float* const* out, int outputs, int n)
{
    mixFrames<4>(in, inputs, gains, out, outputs, n);
}

void interpolate4(const float* x, const float* h, float* out, int n) { interpolateFrames<4>(x, h, out, n); }

#if defined(__x86_64__) || defined(__i386__)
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
