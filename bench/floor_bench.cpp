// The floors that the audio path's figures are held to, measured in the same
// run as they are: the arithmetic floor (independent eight-wide multiplies
// each followed by an add, no fused multiply-add: ns per pair), the
// recurrence floor (the longest loop-carried chain of the filter stage, one
// frame after another: ns per frame) and the copy bandwidth (a buffer far
// larger than the caches copied: ns per byte).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Lanes.h"

namespace {

constexpr int kChains = 12;  // enough independent chains to fill the pipelines, all in registers

// x: kChains + 2 vectors of eight floats (the chains, the factor, the
// addend); the chains are written back.
LANES_WIDE void arithmetic(float* x, int rounds)
{
    lanes::f8 v[kChains], m, c;
    for (int j = 0; j < kChains; ++j)
        lanes::load(v[j], x + 8 * j);
    lanes::load(m, x + 8 * kChains);
    lanes::load(c, x + 8 * (kChains + 1));
    for (int r = 0; r < rounds; ++r)
#pragma GCC unroll 16
        for (int j = 0; j < kChains; ++j)
            v[j] = v[j] * m + c;
    for (int j = 0; j < kChains; ++j)
        lanes::store(x + 8 * j, v[j]);
}

void ArithmeticFloor(benchmark::State& state)
{
    constexpr int rounds = 1024;
    std::vector<float> x(8 * (kChains + 2), 0.5f);
    for (auto _ : state) {
        arithmetic(x.data(), rounds);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rounds * kChains);
}

// The near-field filter's state loop (Nfc, four dependent operations a
// frame: multiply, subtract, add, add) or the crossover's (three), in one
// eight-wide vector, each frame's input read from memory.
template <bool Nfc>
LANES_WIDE float recurrence(const float* in, int n, float c)
{
    lanes::f8 s{}, k;
    for (int j = 0; j < 8; ++j)
        k[j] = c;
    for (int t = 0; t < n; ++t) {
        lanes::f8 x;
        for (int j = 0; j < 8; ++j)
            x[j] = in[t];
        if constexpr (Nfc) {
            const lanes::f8 u = (x - k * s) + 1e-30f;
            s = s + u;
        } else {
            s = (x - s * k) + 1e-30f;
        }
    }
    return s[0] + s[7];
}

void RecurrenceFloor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> in(static_cast<std::size_t>(n), 0.25f);
    for (auto _ : state) {
        const float r = state.range(1) ? recurrence<true>(in.data(), n, 0.01f)
                                       : recurrence<false>(in.data(), n, 0.01f);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void CopyFloor(benchmark::State& state)
{
    const std::size_t bytes = std::size_t{64} << 20;
    std::vector<char> a(bytes, 1), b(bytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(bytes));
}

}  // namespace

BENCHMARK(ArithmeticFloor);
BENCHMARK(RecurrenceFloor)->ArgsProduct({{32, 64, 256, 1024}, {0, 1}});
BENCHMARK(CopyFloor)->Unit(benchmark::kMillisecond);
