/*
 * Runs each speaker's partial feeds of orders 1 to 3 through filters designed for that speaker,
 * then adds the orders up; order 0 passes unfiltered. prepare must come first, as it sizes the
 * list and has reset design the filters from the stored frequencies. For each block filter works
 * in place, and sum then reads the same rows.
 */
#include "SpeakerNearField.h"

#include <cmath>

namespace kivrig {

void SpeakerNearField::prepare(const RigDecodePlan& plan)
{
    maxOrder = plan.maxOrder;
    speakers.assign(plan.speakerW.size(), Speaker{});
    for (std::size_t s = 0; s < speakers.size(); ++s)
        speakers[s].w = plan.speakerW[s];
    reset();
}

void SpeakerNearField::reset()
{
    for (Speaker& s : speakers) {
        s.first.init(0.0f, s.w, 1.0f);
        s.first.reset();
        s.second.init(0.0f, s.w, 1.0f);
        s.second.reset();
        s.third.init(0.0f, s.w, 1.0f);  // designs again and clears the state
    }
}

void SpeakerNearField::filter(int s, float* const* rows, int n)
{
    if (n <= 0)
        return;
    Speaker& f = speakers[static_cast<std::size_t>(s)];
    const auto last = static_cast<std::size_t>(n - 1);
    if (maxOrder >= 1) {
        f.first.process1(n, rows[1], rows[1], 1);
        // A non-finite value in a recursive filter's state would spoil later blocks as well, so
        // the state is cleared for the next one. The samples already written to this block stay as
        // they are.
        if (!std::isfinite(rows[1][last]))
            f.first.reset();
    }
    if (maxOrder >= 2) {
        f.second.process1(n, rows[2], rows[2], 1);
        if (!std::isfinite(rows[2][last]))
            f.second.reset();
    }
    if (maxOrder >= 3) {
        f.third.process1(n, rows[3], rows[3], 1);
        if (!std::isfinite(rows[3][last]))
            f.third.init(0.0f, f.w, 1.0f);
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
