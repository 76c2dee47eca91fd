// The steps and runners that the decoder engine's filter stages are built
// from: plain gains in lanes, a first stage chained to the near-field
// filters, and the runners that take channels into eight-wide vectors in
// code compiled for AVX. Each does in every lane exactly what the scalar
// filters do, so the results are bit for bit theirs.
#pragma once

#include "Lanes.h"

namespace lanechains {

// Plain gains, one per lane.
template <int G>
struct ScaleLanes {
    lanes::f4 g[G];

    [[gnu::always_inline]] void operator()(lanes::f4* x)
    {
#pragma GCC unroll 4
        for (int k = 0; k < G; ++k)
            x[k] = x[k] * g[k];
    }
};

// The first stage, then the near-field filters on the first groups of lanes,
// frame by frame.
template <class First, class Near>
struct Chain {
    First first;
    Near near;

    [[gnu::always_inline]] void operator()(lanes::f4* x)
    {
        first(x);
        near(x);
    }

    // Packed (lanes::runFramesPacked): the four directional channels and W
    // in one eight-wide vector (lanes 0-3 and 4), the near-field filters on
    // its lower half, the directional lanes.
    [[gnu::always_inline]] void operator()(lanes::f8* x)
    {
        first(x);
        lanes::f4 directional = __builtin_shufflevector(*x, *x, 0, 1, 2, 3);
        near(&directional);
        *x = __builtin_shufflevector(directional, __builtin_shufflevector(*x, *x, 4, 5, 6, 7), 0,
                                     1, 2, 3, 4, 5, 6, 7);
    }
};

// lanes::runFramesPacked in code compiled for AVX.
template <class Step>
LANES_WIDE void runPacked(const float* const* src, float* const* dst, int n, Step& step)
{
    lanes::runFramesPacked(src, dst, n, step);
}

// Frame t of five channels through step, in one eight-wide vector.
template <class Step>
[[gnu::always_inline]] inline void fiveAlone(const float* const* src, float* const* dst, int t,
                                             Step& step)
{
    lanes::f8 frame{};
    for (int c = 0; c < 5; ++c)
        frame[c] = src[c][t];
    step(&frame);
    for (int c = 0; c < 5; ++c)
        dst[c][t] = frame[c];
}

// lanes::runFramesPacked for four channels and a fifth (src[0..3] and
// src[4], dst alike), compiled for AVX: the four go through the transposes,
// the fifth is read and written four frames at a time and moved into lane 4
// of each frame and back, its other lanes zero.
template <class Step>
LANES_WIDE void runFourAndOne(const float* const* src, float* const* dst, int n, Step& state)
{
    using lanes::f4;
    using lanes::f8;
    Step step = state;
    int t = 0;
    for (; t + 4 <= n; t += 4) {
        f4 f[1][4];
        lanes::loadFrames(f, src, t);
        const f4 w = lanes::load(src[4] + t);
        f4 out{};
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const f4 fifth{w[j], 0.0f, 0.0f, 0.0f};
            f8 frame = __builtin_shufflevector(f[0][j], fifth, 0, 1, 2, 3, 4, 5, 6, 7);
            step(&frame);
            f[0][j] = __builtin_shufflevector(frame, frame, 0, 1, 2, 3);
            out[j] = frame[4];
        }
        lanes::storeFrames(f, dst, t);
        lanes::store(dst[4] + t, out);
    }
    for (; t < n; ++t)
        fiveAlone(src, dst, t, step);
    state = step;
}

// runFourAndOne for the chain of a first stage and the near-field filters,
// each frame taken into lanes and out of them with fewer instructions: the
// two stages called in turn on the frame and its lower half, without the
// frame put together again in between, and W written from lane 4 straight
// to its buffer. Every value is what the step above computes, by the same
// operations. Crossovers with the near-field stage take about 8 % less time
// for it at blocks of 256 and 1024 (decoder_bench, BeforeAndOurs/N/2/1/0).
template <class First, class Near>
LANES_WIDE void runFourAndOne(const float* const* src, float* const* dst, int n,
                              Chain<First, Near>& state)
{
    using lanes::f4;
    using lanes::f8;
    Chain<First, Near> chain = state;
    int t = 0;
    for (; t + 4 <= n; t += 4) {
        f4 f[1][4];
        lanes::loadFrames(f, src, t);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            f8 frame = lanes::concat(f[0][j], f4{src[4][t + j], 0.0f, 0.0f, 0.0f});
            chain.first(&frame);
            f[0][j] = lanes::lowHalf(frame);
            chain.near(&f[0][j]);
            dst[4][t + j] = lanes::highHalf(frame)[0];
        }
        lanes::storeFrames(f, dst, t);
    }
    for (; t < n; ++t)
        fiveAlone(src, dst, t, chain);
    state = chain;
}

// Calls body.template operator()<A, B>() with the two flags as constants.
template <class Body>
void withFlags(bool a, bool b, Body&& body)
{
    if (a)
        b ? body.template operator()<true, true>() : body.template operator()<true, false>();
    else
        b ? body.template operator()<false, true>() : body.template operator()<false, false>();
}

}  // namespace lanechains
