#include "ComponentFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ALLPASS.h"
#include "Lanes.h"
#include "RigKernels.h"
#include "sarnhoafilt.h"

namespace kivrig {

namespace {

// The reverse Bessel polynomials' sections in t = w / 2, as the engine's
// near-field filters factor them: order 2 one quadratic, order 3 a
// quadratic and a linear one.
constexpr float kO2p = 3.0f, kO2q = 3.0f;
constexpr float kO3p = 3.6778f, kO3q = 6.4595f, kO3r = 2.3222f;

using lanes::f4;
using lanes::f8;
using Lanes = ComponentFilters::Lanes;

}  // namespace

Sections sectionsFor(int order, float w)
{
    Sections s;
    float norm = 0.0f;
    const float t = w * 0.5f;
    switch (order) {
    case 1:
        s.p3 = nfsection::first(1.0f, t, norm);
        s.gain = 1.0f / norm;
        s.first = true;
        break;
    case 2:
        nfsection::second(kO2p, kO2q, t, s.p1, s.p2, norm);
        s.gain = 1.0f / norm;
        s.second = true;
        break;
    case 3: {
        nfsection::second(kO3p, kO3q, t, s.p1, s.p2, norm);
        float run = 1.0f / norm;
        s.p3 = nfsection::first(kO3r, t, norm);
        s.gain = run / norm;
        s.second = s.first = true;
        break;
    }
    default: break;
    }
    return s;
}

void ComponentFilters::prepare(const RigDecodePlan& plan)
{
    groupCount = (plan.components + kLanes - 1) / kLanes;
    nearField = plan.nearField;
    dual = plan.dual;
    aligned = plan.phaseAligned;
    AllPass crossover(1);
    crossover.SetCutOff(plan.crossoverHz, plan.sampleRate);
    for (int c = 0; c < kMaxLanes; ++c) {
        const bool used = c < plan.components;
        const Sections s =
            used && nearField ? sectionsFor(plan.order[static_cast<std::size_t>(c)], plan.nearFieldW) : Sections{};
        state.gain[c] = s.gain;
        state.p1[c] = s.p1;
        state.p2[c] = s.p2;
        state.p3[c] = s.p3;
        state.tiny2[c] = s.second ? 1e-30f : 0.0f;
        state.tiny3[c] = s.first ? 1e-30f : 0.0f;
        state.k[c] = used && dual ? crossover.getK() : 0.0f;
    }
    reset();
}

void ComponentFilters::reset()
{
    for (float* s : {state.s1, state.s2, state.s3, state.z, state.z2})
        std::fill(s, s + kMaxLanes, 0.0f);
}

void ComponentFilters::restartNonFinite()
{
    Lanes& l = state;
    for (int c = 0; c < groupCount * kLanes; ++c)
        if (!std::isfinite(l.s1[c]) || !std::isfinite(l.s2[c]) || !std::isfinite(l.s3[c]) || !std::isfinite(l.z[c]) ||
            !std::isfinite(l.z2[c]))
            l.s1[c] = l.s2[c] = l.s3[c] = l.z[c] = l.z2[c] = 0.0f;
}

namespace {

// Rows become columns: L channels of L frames turn into L frames of L
// channels, and back.
[[gnu::always_inline]] inline void transpose(f4* r) { lanes::transpose(r[0], r[1], r[2], r[3]); }

[[gnu::always_inline]] inline void transpose(f8* r)
{
    f8 t[8], u[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
#pragma GCC unroll 2
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        r[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// One frame of a group of lanes: the sections as NF_filt2/3::process1 and
// NF_filt1::process1 order them, then AllPass::DoAllPass (twice for the
// phase-aligned split, the bands' inputs formed as the scalar decoder
// forms them). A lane without a section has its coefficients and offset at
// 0, so that the section passes its input unchanged; its states then run on
// unread (a sum of the input that a float's precision keeps finite) and
// feed nothing, multiplied by 0.
template <class V>
struct Step {
    static constexpr int L = sizeof(V) / sizeof(float);
    V ga, c1, c2, c3, e2, e3, kk, t1, t2, t3, tz, tz2;

    Step() = default;
    Step(const Lanes& l, int g)
    {
        const int o = g * L;
        using lanes::load;
        coefficients(l, g);
        load(t1, l.s1 + o), load(t2, l.s2 + o), load(t3, l.s3 + o), load(tz, l.z + o), load(tz2, l.z2 + o);
    }
    [[gnu::always_inline]] void coefficients(const Lanes& l, int g)
    {
        const int o = g * L;
        using lanes::load;
        load(ga, l.gain + o), load(c1, l.p1 + o), load(c2, l.p2 + o), load(c3, l.p3 + o);
        load(e2, l.tiny2 + o), load(e3, l.tiny3 + o), load(kk, l.k + o);
    }
    void keep(Lanes& l, int g) const
    {
        using lanes::store;
        const int o = g * L;
        store(l.s1 + o, t1), store(l.s2 + o, t2), store(l.s3 + o, t3), store(l.z + o, tz), store(l.z2 + o, tz2);
    }

    template <bool NearField, bool Dual, bool Aligned>
    [[gnu::always_inline]] void operator()(V& v, V& ap)
    {
        if constexpr (NearField) {
            v = ga * v;
            v = v - ((c1 * t1 + c2 * t2) + e2);
            t2 = t2 + t1;
            t1 = t1 + v;
            v = v - (c3 * t3 + e3);
            t3 = t3 + v;
        }
        if constexpr (Dual) {
            const V u = v - tz * kk;
            ap = tz + kk * u;
            tz = u + 1e-30f;
        }
        if constexpr (Dual && Aligned) {
            const V u = ap - tz2 * kk;
            const V twice = tz2 + kk * u;
            tz2 = u + 1e-30f;
            const V in = v;
            v = ap;
            ap = (in + twice) * 0.5f;
        }
    }
};

// The frames of a chunk side by side, lane c of frame t at [t * lanes + c]:
// the inputs turned L frames of a group at a time (single frames past the
// last whole L), and back into the outputs.
template <class V, int G>
[[gnu::always_inline]] inline void gather(const float* const* in, int from, int m, float* f)
{
    constexpr int L = Step<V>::L, W = G * L;
    int t = 0;
    for (; t + L <= m; t += L)
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            V r[L];
#pragma GCC unroll 8
            for (int j = 0; j < L; ++j)
                lanes::load(r[j], in[g * L + j] + from + t);
            transpose(r);
#pragma GCC unroll 8
            for (int j = 0; j < L; ++j)
                lanes::store(f + (t + j) * W + g * L, r[j]);
        }
    for (; t < m; ++t)
        for (int c = 0; c < W; ++c)
            f[t * W + c] = in[c][from + t];
}

template <class V, int G>
[[gnu::always_inline]] inline void scatter(const float* f, int from, int m, float* const* out)
{
    constexpr int L = Step<V>::L, W = G * L;
    int t = 0;
    for (; t + L <= m; t += L)
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            V r[L];
#pragma GCC unroll 8
            for (int j = 0; j < L; ++j)
                lanes::load(r[j], f + (t + j) * W + g * L);
            transpose(r);
#pragma GCC unroll 8
            for (int j = 0; j < L; ++j)
                lanes::store(out[g * L + j] + from + t, r[j]);
        }
    for (; t < m; ++t)
        for (int c = 0; c < W; ++c)
            out[c][from + t] = f[t * W + c];
}

// One frame of one group, turned: the coefficients are read anew every
// frame (operands of the arithmetic straight from memory), leaving the
// registers to the states that carry from frame to frame.
template <bool NearField, bool Dual, bool Aligned, class V>
[[gnu::always_inline]] inline void filterFrame(Step<V>& st, Lanes& l, int g, float* f, float* b)
{
    st.coefficients(l, g);
    V v, ap{};
    lanes::load(v, f);
    st.template operator()<NearField, Dual, Aligned>(v, ap);
    lanes::store(f, v);
    if constexpr (Dual)
        lanes::store(b, ap);
}

// m turned frames of every group, frame by frame with the groups'
// recurrences side by side (each group's state a set of values of its
// own, named at compile time, so that they may live in registers).
template <class V, bool NearField, bool Dual, bool Aligned, int... g>
[[gnu::always_inline]] inline void filterFrames(Lanes& l, float* frames, float* bands, int m,
                                                std::integer_sequence<int, g...>)
{
    constexpr int L = Step<V>::L, W = static_cast<int>(sizeof...(g)) * L;
    Step<V> st[sizeof...(g)] = {Step<V>(l, g)...};
    for (int t = 0; t < m; ++t) {
        Lanes* c = &l;
        asm("" : "+r"(c));
        (filterFrame<NearField, Dual, Aligned>(st[g], *c, g, frames + t * W + g * L, bands + t * W + g * L), ...);
    }
    (st[g].keep(l, g), ...);
}

// G groups of the vector's lanes, a chunk of frames at a time: turned so
// that each vector holds one frame of a group, filtered, turned back.
template <class V, int G, bool NearField, bool Dual, bool Aligned>
[[gnu::always_inline]] inline void run(Lanes& l, float* frames, float* bands, const float* const* in,
                                       float* const* x, float* const* a, int n)
{
    for (int from = 0; from < n; from += ComponentFilters::kChunk) {
        const int m = std::min(n - from, ComponentFilters::kChunk);
        gather<V, G>(in, from, m, frames);
        filterFrames<V, NearField, Dual, Aligned>(l, frames, bands, m, std::make_integer_sequence<int, G>{});
        scatter<V, G>(frames, from, m, x);
        if constexpr (Dual)
            scatter<V, G>(bands, from, m, a);
    }
}

template <class V, bool NearField, bool Dual, bool Aligned>
[[gnu::always_inline]] inline void runGroups(int lanes, Lanes& l, float* f, float* b, const float* const* in,
                                             float* const* x, float* const* a, int n)
{
    switch (lanes / Step<V>::L) {
    case 1: run<V, 1, NearField, Dual, Aligned>(l, f, b, in, x, a, n); break;
    case 2: run<V, 2, NearField, Dual, Aligned>(l, f, b, in, x, a, n); break;
    case 3: run<V, 3, NearField, Dual, Aligned>(l, f, b, in, x, a, n); break;
    case 4: run<V, 4, NearField, Dual, Aligned>(l, f, b, in, x, a, n); break;
    default: break;
    }
}

// The forms: near-field stage or not, one band, two, or two phase-aligned.
enum Form { kNfOnly, kNfDual, kNfAligned, kDual, kAligned };

template <class V>
[[gnu::always_inline]] inline void runAny(int form, int lanes, Lanes& l, float* f, float* b, const float* const* in,
                                          float* const* x, float* const* a, int n)
{
    switch (form) {
    case kNfOnly: runGroups<V, true, false, false>(lanes, l, f, b, in, x, a, n); break;
    case kNfDual: runGroups<V, true, true, false>(lanes, l, f, b, in, x, a, n); break;
    case kNfAligned: runGroups<V, true, true, true>(lanes, l, f, b, in, x, a, n); break;
    case kDual: runGroups<V, false, true, false>(lanes, l, f, b, in, x, a, n); break;
    default: runGroups<V, false, true, true>(lanes, l, f, b, in, x, a, n); break;
    }
}

// The same operations per lane compiled for the instruction sets the
// kernels use: four lanes to a vector, or eight with AVX (and AVX-512,
// whose wider registers the recurrences have no use for).
void runBase(int form, int lanes, Lanes& l, float* f, float* b, const float* const* in, float* const* x,
             float* const* a, int n)
{
    runAny<f4>(form, lanes, l, f, b, in, x, a, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void runAvx(int form, int lanes, Lanes& l, float* f, float* b, const float* const* in,
                                           float* const* x, float* const* a, int n)
{
    runAny<f8>(form, lanes, l, f, b, in, x, a, n);
}

__attribute__((target("avx512f,avx512vl"))) void runAvx512(int form, int lanes, Lanes& l, float* f, float* b,
                                                            const float* const* in, float* const* x, float* const* a,
                                                            int n)
{
    runAny<f8>(form, lanes, l, f, b, in, x, a, n);
}
#else
void runAvx(int form, int lanes, Lanes& l, float* f, float* b, const float* const* in, float* const* x,
            float* const* a, int n)
{
    runAny<f4>(form, lanes, l, f, b, in, x, a, n);
}
void runAvx512(int form, int lanes, Lanes& l, float* f, float* b, const float* const* in, float* const* x,
               float* const* a, int n)
{
    runAny<f4>(form, lanes, l, f, b, in, x, a, n);
}
#endif

}  // namespace

void ComponentFilters::process(const float* const* in, float* const* x, float* const* a, int n)
{
    const int lanes = groupCount * kLanes;
    if (!nearField && !dual) {
        for (int c = 0; c < lanes; ++c)
            std::memcpy(x[c], in[c], sizeof(float) * static_cast<std::size_t>(n));
        return;
    }
    const int form = !dual ? kNfOnly : nearField ? (aligned ? kNfAligned : kNfDual) : (aligned ? kAligned : kDual);
    switch (rigkernels::width()) {
    case 16: runAvx512(form, lanes, state, frames, bands, in, x, a, n); break;
    case 8: runAvx(form, lanes, state, frames, bands, in, x, a, n); break;
    default: runBase(form, lanes, state, frames, bands, in, x, a, n); break;
    }
}

}  // namespace kivrig
