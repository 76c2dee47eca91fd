// The floor of the plug-in's plain-gain job's own work, timed beside it by
// decoder_bench: what the matrix forms a vector of frames for a layout (its
// multiplies and adds), and a loop that does as many, between the same reads
// of the five inputs and writes of the eight outputs, as tightly as it can.
#pragma once

#include <cstddef>
#include <utility>

#include "DecoderMatrix.h"
#include "Lanes.h"

namespace benchjob {

// The floor of the plain-gain job's own work: the floor job's reads and
// writes and, in between, as many eight-wide (or four-wide) multiplies and
// adds a vector of frames as our decode forms for the layout, in the
// tightest loop: Mul products of an input and one of four factors held in
// registers, each added once or more into the eight sums, Add adds in all,
// no fused multiply-add.
struct PlainWork {
    int mul = 0, add = 0;
    bool operator==(const PlainWork&) const = default;
};

// What our decode forms a vector of frames: with gains (not all of them 1),
// a multiply for each input's; the common W term once (a multiply, and the
// add to 0); each mirror-image pair one product a component for both
// speakers, one add for the one speaker and one more for the other from the
// first sine component on; each speaker alone a multiply and an add a
// component. The plug-in's plain job has gains of 1 (both patterns 1).
inline PlainWork plainWork(const decodermatrix::Matrix& m, bool gains)
{
    const decodermatrix::Plan& p = m.plan();
    const int k = m.components(), terms = k - (p.commonW ? 1 : 0);
    const int alone = p.singles + p.guarded, w = p.commonW ? 1 : 0;
    return {(gains ? k : 0) + w + (p.pairs + alone) * terms,
            w + p.pairs * (terms + k - 2) + alone * terms};
}

template <class V, int Mul, int Add>
[[gnu::always_inline]] inline void workFloorPass(const float* const* in, float* const* out, int n)
{
    static_assert(Mul <= 20, "each product of its own input and factor");
    constexpr int w = sizeof(V) / sizeof(float);
    const V c[4] = {V{} + 0.3f, V{} - 0.2f, V{} + 0.6f, V{} - 0.4f};
    // The channels' addresses in locals, which no store can change, so that
    // they stay in registers.
    const float* src[5];
    float* dst[8];
#pragma GCC unroll 8
    for (int s = 0; s < 8; ++s) {
        dst[s] = out[s];
        if (s < 5)
            src[s] = in[s];
    }
    for (int t = 0; t + w <= n; t += w) {
        V x[5], q[Mul], y[8] = {};
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i)
            lanes::load(x[i], src[i] + t);
#pragma GCC unroll 20
        for (int j = 0; j < Mul; ++j)
            q[j] = c[j % 4] * x[j % 5];
#pragma GCC unroll 32
        for (int a = 0; a < Add; ++a)
            y[a % 8] = y[a % 8] + q[a % Mul];
#pragma GCC unroll 8
        for (int s = 0; s < 8; ++s)
            lanes::store(dst[s] + t, y[s]);
    }
}

// The works of the plug-in's three layouts.
inline constexpr PlainWork kPlainWorks[] = {{17, 23}, {15, 21}};

template <int Mul, int Add>
void workFloorNarrow(const float* const* in, float* const* out, int n)
{
    workFloorPass<lanes::f4, Mul, Add>(in, out, n);
}

template <int Mul, int Add>
LANES_WIDE void workFloorWide(const float* const* in, float* const* out, int n)
{
    workFloorPass<lanes::f8, Mul, Add>(in, out, n);
}

using FloorJob = void (*)(const float* const*, float* const*, int);

template <std::size_t... J>
FloorJob workFloorFor(PlainWork work, bool wide, std::index_sequence<J...>)
{
    FloorJob job = nullptr;
    ((job = !job && work == kPlainWorks[J]
                ? (wide ? workFloorWide<kPlainWorks[J].mul, kPlainWorks[J].add>
                        : workFloorNarrow<kPlainWorks[J].mul, kPlainWorks[J].add>)
                : job),
     ...);
    return job;
}

}  // namespace benchjob
