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

// One frame through step, its lower half handed out as low: the step
// whole, or a Chain's two stages in turn, the near-field filters on the
// lower half alone, without the frame put together again in between.
template <class Step>
[[gnu::always_inline]] LANES_WIDE inline void stepAndLow(Step& step, lanes::f8& frame,
                                                         lanes::f4& low)
{
    step(&frame);
    low = lanes::lowHalf(frame);
}

template <class First, class Near>
[[gnu::always_inline]] LANES_WIDE inline void stepAndLow(Chain<First, Near>& chain,
                                                         lanes::f8& frame, lanes::f4& low)
{
    chain.first(&frame);
    low = lanes::lowHalf(frame);
    chain.near(&low);
}

// lanes::runFramesPacked for four channels and a fifth (src[0..3] and
// src[4], dst alike), compiled for AVX: the four go through the transposes,
// the fifth is read and written frame by frame, moved into lane 4 of each
// frame (its other lanes zero) and stored from there. Every value is what
// the step computes frame by frame; the frames go into the lanes and out of
// them with as few instructions as the processor needs (lanes::concat,
// stepAndLow): crossovers with the near-field stage take about 8 % less
// time for it than with a whole frame put together after each step, at
// blocks of 256 and 1024 (decoder_bench, BeforeAndOurs/N/2/1/0).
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
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            f8 frame = lanes::concat(f[0][j], f4{src[4][t + j], 0.0f, 0.0f, 0.0f});
            stepAndLow(step, frame, f[0][j]);
            dst[4][t + j] = lanes::highHalf(frame)[0];
        }
        lanes::storeFrames(f, dst, t);
    }
    for (; t < n; ++t)
        fiveAlone(src, dst, t, step);
    state = step;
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
