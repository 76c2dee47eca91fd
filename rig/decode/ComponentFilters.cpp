#include "ComponentFilters.h"

#include <cmath>
#include <cstring>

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
using lanes::load;
using lanes::store;
using lanes::transpose;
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
    for (int g = 0; g < kMaxGroups; ++g)
        for (int j = 0; j < kLanes; ++j) {
            const int c = g * kLanes + j;
            const bool used = c < plan.components;
            const Sections s = used && nearField ? sectionsFor(plan.order[static_cast<std::size_t>(c)], plan.nearFieldW)
                                                 : Sections{};
            state.gain[g][j] = s.gain;
            state.p1[g][j] = s.p1;
            state.p2[g][j] = s.p2;
            state.p3[g][j] = s.p3;
            state.tiny2[g][j] = s.second ? 1e-30f : 0.0f;
            state.tiny3[g][j] = s.first ? 1e-30f : 0.0f;
            state.k[g][j] = used && dual ? crossover.getK() : 0.0f;
        }
    reset();
}

void ComponentFilters::reset()
{
    for (int g = 0; g < kMaxGroups; ++g)
        state.s1[g] = state.s2[g] = state.s3[g] = state.z[g] = state.z2[g] = f4{};
}

void ComponentFilters::restartNonFinite()
{
    Lanes& l = state;
    for (int g = 0; g < groupCount; ++g)
        for (int j = 0; j < kLanes; ++j)
            if (!std::isfinite(l.s1[g][j]) || !std::isfinite(l.s2[g][j]) || !std::isfinite(l.s3[g][j]) ||
                !std::isfinite(l.z[g][j]) || !std::isfinite(l.z2[g][j]))
                l.s1[g][j] = l.s2[g][j] = l.s3[g][j] = l.z[g][j] = l.z2[g][j] = 0.0f;
}

namespace {

// One frame of a group: the sections as NF_filt2/3::process1 and
// NF_filt1::process1 order them, then AllPass::DoAllPass (twice for the
// phase-aligned split, the bands' inputs formed as the scalar decoder
// forms them). A lane without a
// section has its coefficients and offset at 0, so that the section passes
// its input unchanged; its states then run on unread (a sum of the input
// that a float's precision keeps finite) and feed nothing, multiplied by 0.
struct Step {
    f4 ga, c1, c2, c3, e2, e3, kk, t1, t2, t3, tz, tz2;

    Step() = default;
    Step(const Lanes& l, int g)
        : ga(l.gain[g]), c1(l.p1[g]), c2(l.p2[g]), c3(l.p3[g]), e2(l.tiny2[g]), e3(l.tiny3[g]), kk(l.k[g]),
          t1(l.s1[g]), t2(l.s2[g]), t3(l.s3[g]), tz(l.z[g]), tz2(l.z2[g])
    {
    }
    void give(Lanes& l, int g) const { l.s1[g] = t1, l.s2[g] = t2, l.s3[g] = t3, l.z[g] = tz, l.z2[g] = tz2; }

    template <bool NearField, bool Dual, bool Aligned>
    [[gnu::always_inline]] void operator()(f4& v, f4& ap)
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
            const f4 u = v - tz * kk;
            ap = tz + kk * u;
            tz = u + 1e-30f;
        }
        if constexpr (Dual && Aligned) {
            const f4 u = ap - tz2 * kk;
            const f4 twice = tz2 + kk * u;
            tz2 = u + 1e-30f;
            const f4 in = v;
            v = ap;
            ap = (in + twice) * 0.5f;
        }
    }
};

template <int G, bool NearField, bool Dual, bool Aligned>
[[gnu::always_inline]] inline void run(Lanes& l, const float* const* in, float* const* x, float* const* a, int n)
{
    constexpr int L = ComponentFilters::kLanes;
    Step st[G];
    for (int g = 0; g < G; ++g)
        st[g] = Step(l, g);
    int t = 0;
    for (; t + L <= n; t += L) {
        f4 f[G][L], b[G][L];
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
#pragma GCC unroll 4
            for (int j = 0; j < L; ++j)
                f[g][j] = load(in[g * L + j] + t);
            transpose(f[g][0], f[g][1], f[g][2], f[g][3]);
        }
#pragma GCC unroll 4
        for (int j = 0; j < L; ++j)
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                st[g].template operator()<NearField, Dual, Aligned>(f[g][j], b[g][j]);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            transpose(f[g][0], f[g][1], f[g][2], f[g][3]);
#pragma GCC unroll 4
            for (int j = 0; j < L; ++j)
                store(x[g * L + j] + t, f[g][j]);
            if constexpr (Dual) {
                transpose(b[g][0], b[g][1], b[g][2], b[g][3]);
#pragma GCC unroll 4
                for (int j = 0; j < L; ++j)
                    store(a[g * L + j] + t, b[g][j]);
            }
        }
    }
    for (; t < n; ++t)
        for (int g = 0; g < G; ++g) {
            f4 v, ap{};
            for (int j = 0; j < L; ++j)
                v[j] = in[g * L + j][t];
            st[g].template operator()<NearField, Dual, Aligned>(v, ap);
            for (int j = 0; j < L; ++j) {
                x[g * L + j][t] = v[j];
                if constexpr (Dual)
                    a[g * L + j][t] = ap[j];
            }
        }
    for (int g = 0; g < G; ++g)
        st[g].give(l, g);
}

template <bool NearField, bool Dual, bool Aligned>
[[gnu::always_inline]] inline void runGroups(int groups, Lanes& l, const float* const* in, float* const* x,
                                             float* const* a, int n)
{
    switch (groups) {
    case 1: run<1, NearField, Dual, Aligned>(l, in, x, a, n); break;
    case 2: run<2, NearField, Dual, Aligned>(l, in, x, a, n); break;
    case 3: run<3, NearField, Dual, Aligned>(l, in, x, a, n); break;
    case 4: run<4, NearField, Dual, Aligned>(l, in, x, a, n); break;
    default: break;
    }
}

// The forms: near-field stage or not, one band, two, or two phase-aligned.
enum Form { kNfOnly, kNfDual, kNfAligned, kDual, kAligned };

[[gnu::always_inline]] inline void runAny(int form, int groups, Lanes& l, const float* const* in, float* const* x,
                                          float* const* a, int n)
{
    switch (form) {
    case kNfOnly: runGroups<true, false, false>(groups, l, in, x, a, n); break;
    case kNfDual: runGroups<true, true, false>(groups, l, in, x, a, n); break;
    case kNfAligned: runGroups<true, true, true>(groups, l, in, x, a, n); break;
    case kDual: runGroups<false, true, false>(groups, l, in, x, a, n); break;
    default: runGroups<false, true, true>(groups, l, in, x, a, n); break;
    }
}

// The same operations compiled for the instruction sets the kernels use:
// the wider sets give the four-float vectors more registers and
// three-operand forms, not other arithmetic.
void runBase(int form, int groups, Lanes& l, const float* const* in, float* const* x, float* const* a, int n)
{
    runAny(form, groups, l, in, x, a, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void runAvx(int form, int groups, Lanes& l, const float* const* in,
                                           float* const* x, float* const* a, int n)
{
    runAny(form, groups, l, in, x, a, n);
}

__attribute__((target("avx512f,avx512vl"))) void runAvx512(int form, int groups, Lanes& l, const float* const* in,
                                                            float* const* x, float* const* a, int n)
{
    runAny(form, groups, l, in, x, a, n);
}
#else
void runAvx(int form, int groups, Lanes& l, const float* const* in, float* const* x, float* const* a, int n)
{
    runAny(form, groups, l, in, x, a, n);
}
void runAvx512(int form, int groups, Lanes& l, const float* const* in, float* const* x, float* const* a, int n)
{
    runAny(form, groups, l, in, x, a, n);
}
#endif

}  // namespace

void ComponentFilters::process(const float* const* in, float* const* x, float* const* a, int n)
{
    if (!nearField && !dual) {
        for (int c = 0; c < groupCount * kLanes; ++c)
            std::memcpy(x[c], in[c], sizeof(float) * static_cast<std::size_t>(n));
        return;
    }
    const int form = !dual ? kNfOnly : nearField ? (aligned ? kNfAligned : kNfDual) : (aligned ? kAligned : kDual);
    switch (rigkernels::width()) {
    case 16: runAvx512(form, groupCount, state, in, x, a, n); break;
    case 8: runAvx(form, groupCount, state, in, x, a, n); break;
    default: runBase(form, groupCount, state, in, x, a, n); break;
    }
}

}  // namespace kivrig
