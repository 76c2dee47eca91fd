/*
 * Runs the input components through an optional near-field stage and then an optional first-order
 * all-pass, four components at a time in vector lanes. prepare turns a plan into coefficients per
 * lane and clears the state, so it has to come before process. process picks the run specialised
 * for the number of groups and the stages in use; run carries the filter state from one call to
 * the next in s1, s2, s3 and z. x receives the signal before the all-pass, a the signal after it.
 */
#include "ComponentFilters.h"

#include <cmath>
#include <cstring>

#include "ALLPASS.h"
#include "Lanes.h"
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

// One lane's near-field stage: the input gain and the pole coefficients of
// NF_filt1..3 designed for zeros at 0 and poles at w, unit gain.
struct Sections {
    // The defaults describe a stage that changes nothing: gain 1 and both sections switched off.
    float gain = 1.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
    bool second = false, first = false;
};

// An order outside 1 to 3, such as W's order 0, keeps those defaults and passes unfiltered.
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
        // The quadratic section's norm has to be used before the next call puts the linear
        // section's into the same variable; the total gain is 1 over the product of the two.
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

}  // namespace

void ComponentFilters::prepare(const RigDecodePlan& plan)
{
    // Rounds up to whole groups: 9 components give (9 + 3) / 4 = 3 groups with three idle lanes.
    // process still reads and writes the channels of idle lanes, so in and x need groupCount *
    // kLanes valid buffers.
    groupCount = (plan.components + kLanes - 1) / kLanes;
    nearField = plan.nearField;
    dual = plan.dual;
    AllPass crossover(1);
    crossover.SetCutOff(plan.crossoverHz, plan.sampleRate);
    for (int g = 0; g < kMaxGroups; ++g)
        for (int j = 0; j < kLanes; ++j) {
            const int c = g * kLanes + j;
            const bool used = c < plan.components;
            // Testing used first keeps plan.order from being indexed past the plan's components.
            const Sections s = used && nearField ? sectionsFor(plan.order[static_cast<std::size_t>(c)], plan.nearFieldW)
                                                 : Sections{};
            gain[g][j] = s.gain;
            p1[g][j] = s.p1;
            p2[g][j] = s.p2;
            p3[g][j] = s.p3;
            // The switches are stored as 1 or 0 so that lanes of different orders can share one
            // instruction stream, multiplying by the switch where scalar code would branch.
            use2[g][j] = s.second ? 1.0f : 0.0f;
            use3[g][j] = s.first ? 1.0f : 0.0f;
            k[g][j] = used && dual ? crossover.getK() : 0.0f;
        }
    reset();
}

void ComponentFilters::reset()
{
    for (int g = 0; g < kMaxGroups; ++g)
        s1[g] = s2[g] = s3[g] = z[g] = f4{};
}

// A NaN or infinity in a feedback state would feed itself forever. One bad value clears all four
// states of its lane, since they feed each other, while the other lanes play on undisturbed.
void ComponentFilters::restartNonFinite()
{
    for (int g = 0; g < groupCount; ++g)
        for (int j = 0; j < kLanes; ++j)
            if (!std::isfinite(s1[g][j]) || !std::isfinite(s2[g][j]) || !std::isfinite(s3[g][j]) ||
                !std::isfinite(z[g][j]))
                s1[g][j] = s2[g][j] = s3[g][j] = z[g][j] = 0.0f;
}

template <int G, bool NearField, bool Dual>
void ComponentFilters::run(const float* const* in, float* const* x, float* const* a, int n)
{
    // Coefficients and state are worked on as local copies; the state goes back to the members
    // only after the last frame.
    f4 ga[G], c1[G], c2[G], c3[G], m2[G], m3[G], kk[G], t1[G], t2[G], t3[G], tz[G];
    for (int g = 0; g < G; ++g) {
        ga[g] = gain[g], c1[g] = p1[g], c2[g] = p2[g], c3[g] = p3[g], m2[g] = use2[g], m3[g] = use3[g];
        kk[g] = k[g], t1[g] = s1[g], t2[g] = s2[g], t3[g] = s3[g], tz[g] = z[g];
    }
    // One frame of a group: the sections as NF_filt2/3::process1 and
    // NF_filt1::process1 order them, then AllPass::DoAllPass.
    auto step = [&](int g, f4& v, f4& ap) [[gnu::always_inline]] {
        if constexpr (NearField) {
            v = ga[g] * v;
            // A switch of 0 removes the whole correction and leaves v as it was. The 1e-30 keeps
            // decaying states out of the slow denormal range.
            v = v - m2[g] * ((c1[g] * t1[g] + c2[g] * t2[g]) + 1e-30f);
            // t2 must take the old t1, so this comes before t1 is updated. The switch also holds
            // both states at 0 in lanes without a quadratic section.
            t2[g] = (t2[g] + t1[g]) * m2[g];
            t1[g] = (t1[g] + v) * m2[g];
            v = v - m3[g] * (c3[g] * t3[g] + 1e-30f);
            t3[g] = (t3[g] + v) * m3[g];
        }
        if constexpr (Dual) {
            // v is only read here, so x keeps the near-field output. With k at 0, as in idle
            // lanes, ap is simply the previous frame's v.
            const f4 u = v - tz[g] * kk[g];
            ap = tz[g] + kk[g] * u;
            tz[g] = u + 1e-30f;
        }
    };
    int t = 0;
    for (; t + kLanes <= n; t += kLanes) {
        f4 f[G][kLanes], b[G][kLanes];
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
#pragma GCC unroll 4
            for (int j = 0; j < kLanes; ++j)
                f[g][j] = load(in[g * kLanes + j] + t);
            // Before this, f[g][j] holds four successive frames of channel j; afterwards it holds
            // frame t + j of the group's four channels, which is what step takes.
            transpose(f[g][0], f[g][1], f[g][2], f[g][3]);
        }
#pragma GCC unroll 4
        // Frames have to go in order because each needs the state the last one left; the groups
        // are independent of each other within a frame.
        for (int j = 0; j < kLanes; ++j)
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                step(g, f[g][j], b[g][j]);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            transpose(f[g][0], f[g][1], f[g][2], f[g][3]);
#pragma GCC unroll 4
            for (int j = 0; j < kLanes; ++j)
                store(x[g * kLanes + j] + t, f[g][j]);
            if constexpr (Dual) {
                transpose(b[g][0], b[g][1], b[g][2], b[g][3]);
#pragma GCC unroll 4
                for (int j = 0; j < kLanes; ++j)
                    store(a[g * kLanes + j] + t, b[g][j]);
            }
        }
    }
    // The last 0 to 3 frames go one by one through the same step: with n = 10, two blocks cover
    // frames 0 to 7 and this loop does 8 and 9.
    for (; t < n; ++t)
        for (int g = 0; g < G; ++g) {
            f4 v, ap{};
            for (int j = 0; j < kLanes; ++j)
                v[j] = in[g * kLanes + j][t];
            step(g, v, ap);
            for (int j = 0; j < kLanes; ++j) {
                x[g * kLanes + j][t] = v[j];
                if constexpr (Dual)
                    a[g * kLanes + j][t] = ap[j];
            }
        }
    for (int g = 0; g < G; ++g)
        s1[g] = t1[g], s2[g] = t2[g], s3[g] = t3[g], z[g] = tz[g];
}

void ComponentFilters::process(const float* const* in, float* const* x, float* const* a, int n)
{
    // Without either stage the input is copied and a is left untouched. memcpy requires that in[c]
    // and x[c] do not overlap.
    if (!nearField && !dual) {
        for (int c = 0; c < groupCount * kLanes; ++c)
            std::memcpy(x[c], in[c], sizeof(float) * static_cast<std::size_t>(n));
        return;
    }
    // Turns the run-time flags into template arguments, so that the stages not in use vanish from
    // the inner loop. The last branch is dual alone, since the case of neither has returned above.
    auto go = [&]<int G>() {
        if (nearField && dual)
            run<G, true, true>(in, x, a, n);
        else if (nearField)
            run<G, true, false>(in, x, a, n);
        else
            run<G, false, true>(in, x, a, n);
    };
    // Any other count, such as 0 for a plan without components, writes nothing.
    switch (groupCount) {
    case 1: go.template operator()<1>(); break;
    case 2: go.template operator()<2>(); break;
    case 3: go.template operator()<3>(); break;
    case 4: go.template operator()<4>(); break;
    default: break;
    }
}

}  // namespace kivrig
