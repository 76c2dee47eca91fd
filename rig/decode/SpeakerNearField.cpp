/*
 * Runs recursive filters over each speaker's partial feeds in place, then adds the feeds up.
 * prepare() designs the sections and clears their states; after that a block goes through filter()
 * speaker by speaker or filterAll() for the whole rig, and then sum(). Both filter calls advance
 * the same states, so a block must pass through just one of them. Order 0 has no section and
 * reaches the sum unfiltered.
 */
#include "SpeakerNearField.h"

#include <cmath>

namespace kivrig {

namespace {

constexpr int kOrders = 3;  // the orders with a stage: 1 to 3

// One partial feed through its order's sections, as a lane of the
// input-side stage runs them.
template <bool Second, bool First>
void run(const Sections& c, SpeakerNearField::State& st, float* x, int n)
{
    float t1 = st.t1, t2 = st.t2, t3 = st.t3;
    for (int i = 0; i < n; ++i) {
        // The output is v itself; the t values are running sums fed back. t2 has to take t1 before
        // t1 takes v: with gain 1, p1 = 0.5 and p2 = 0.1, the input 1, 0, 0 gives 1, -0.5, -0.35.
        // The 1e-30f keeps the feedback of a silent feed from fading into slow subnormal numbers.
        float v = c.gain * x[i];
        if constexpr (Second) {
            v = v - ((c.p1 * t1 + c.p2 * t2) + 1e-30f);
            t2 = t2 + t1;
            t1 = t1 + v;
        }
        if constexpr (First) {
            v = v - (c.p3 * t3 + 1e-30f);
            t3 = t3 + v;
        }
        x[i] = v;
    }
    // A state once infinite or NaN stays non-finite, so one test after the loop catches it.
    // Samples already written stay as they are; the next block starts from rest.
    if (std::isfinite(t1) && std::isfinite(t2) && std::isfinite(t3))
        st = {t1, t2, t3};
    else
        st = {};
}

// Four partial feeds of one order side by side: the same operations per
// feed as run(), four chains of sums in flight in place of one.
template <bool Second, bool First>
void run4(const Sections* const* c, SpeakerNearField::State* const* st, float* const* x, int n)
{
    float g[4], p1[4], p2[4], p3[4], t1[4], t2[4], t3[4];
    for (int j = 0; j < 4; ++j) {
        g[j] = c[j]->gain, p1[j] = c[j]->p1, p2[j] = c[j]->p2, p3[j] = c[j]->p3;
        t1[j] = st[j]->t1, t2[j] = st[j]->t2, t3[j] = st[j]->t3;
    }
    for (int i = 0; i < n; ++i)
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            float v = g[j] * x[j][i];
            if constexpr (Second) {
                v = v - ((p1[j] * t1[j] + p2[j] * t2[j]) + 1e-30f);
                t2[j] = t2[j] + t1[j];
                t1[j] = t1[j] + v;
            }
            if constexpr (First) {
                v = v - (p3[j] * t3[j] + 1e-30f);
                t3[j] = t3[j] + v;
            }
            x[j][i] = v;
        }
    // Tested feed by feed, so a broken one does not reset its three neighbours.
    for (int j = 0; j < 4; ++j)
        *st[j] = std::isfinite(t1[j]) && std::isfinite(t2[j]) && std::isfinite(t3[j])
                     ? SpeakerNearField::State{t1[j], t2[j], t3[j]}
                     : SpeakerNearField::State{};
}

}  // namespace

void SpeakerNearField::prepare(const RigDecodePlan& plan)
{
    // maxOrder must not exceed kOrders, as it indexes the sections. All three orders are designed
    // even when fewer are used, which fixes the place at s * 3 + l - 1: speaker 2's order 3 is
    // entry 8.
    maxOrder = plan.maxOrder;
    sections.clear();
    for (float w : plan.speakerW)
        for (int l = 1; l <= kOrders; ++l)
            sections.push_back(sectionsFor(l, w));
    states.assign(sections.size(), State{});
}

void SpeakerNearField::reset() { std::fill(states.begin(), states.end(), State{}); }

void SpeakerNearField::filter(int s, float* const* rows, int n)
{
    const auto at = static_cast<std::size_t>(s * kOrders);
    for (int l = 1; l <= maxOrder; ++l) {
        const Sections& c = sections[at + static_cast<std::size_t>(l - 1)];
        State& st = states[at + static_cast<std::size_t>(l - 1)];
        switch (l) {
        case 1: run<false, true>(c, st, rows[1], n); break;
        case 2: run<true, false>(c, st, rows[2], n); break;
        default: run<true, true>(c, st, rows[3], n); break;
        }
    }
}

void SpeakerNearField::filterAll(float* const* rows, int n)
{
    // Sections and rows have different strides: with maxOrder = 2, speaker 5's order 1 is section
    // 15 but row 5 * 3 + 1 = 16.
    const int speakers = static_cast<int>(sections.size()) / kOrders, orders = maxOrder + 1;
    for (int l = 1; l <= maxOrder; ++l) {
        int s = 0;
        // Ten speakers make two groups of four, and the last two run singly. Orders form the outer
        // loop because the four lanes must share one kind of section.
        for (; s + 4 <= speakers; s += 4) {
            const Sections* c[4];
            State* st[4];
            float* x[4];
            for (int j = 0; j < 4; ++j) {
                const auto at = static_cast<std::size_t>((s + j) * kOrders + l - 1);
                c[j] = &sections[at];
                st[j] = &states[at];
                x[j] = rows[(s + j) * orders + l];
            }
            switch (l) {
            case 1: run4<false, true>(c, st, x, n); break;
            case 2: run4<true, false>(c, st, x, n); break;
            default: run4<true, true>(c, st, x, n); break;
            }
        }
        for (; s < speakers; ++s) {
            const auto at = static_cast<std::size_t>(s * kOrders + l - 1);
            float* x = rows[s * orders + l];
            switch (l) {
            case 1: run<false, true>(sections[at], states[at], x, n); break;
            case 2: run<true, false>(sections[at], states[at], x, n); break;
            default: run<true, true>(sections[at], states[at], x, n); break;
            }
        }
    }
}

void SpeakerNearField::sum(const float* const* rows, int from, float* out, int n) const
{
    for (int i = 0; i < n; ++i) {
        float acc = rows[0][from + i];
        for (int l = 1; l <= maxOrder; ++l)
            acc += rows[l][from + i];
        out[i] = acc;
    }
}

}  // namespace kivrig
