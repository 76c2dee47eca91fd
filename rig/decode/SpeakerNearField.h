// The near-field stage after a rig decoder's matrix: per speaker, its feed
// taken as one partial feed per order, each order's pole sections (those of
// the engine's NF_filt1..3 over zeros at 0 Hz, in the arithmetic of the
// input-side stage, ComponentFilters) designed for the speaker's own
// distance, and the partial feeds summed again. The real-time decoder and
// its scalar reference both run it. filter() and sum() neither allocate,
// lock nor throw.
#pragma once

#include <vector>

#include "ComponentFilters.h"
#include "RigDecodePlan.h"

namespace kivrig {

class SpeakerNearField {
public:
    void prepare(const RigDecodePlan& plan);
    void reset();
    int orders() const { return maxOrder + 1; }  // partial feeds per speaker

    // Speaker s's partial feeds rows[0..orders()), order 1 and up filtered
    // in place over n frames; a section whose state turned non-finite
    // starts again from rest.
    void filter(int s, float* const* rows, int n);
    // The same for every speaker at once, rows[s * orders() + l] speaker s's
    // partial feed of order l, four speakers side by side.
    void filterAll(float* const* rows, int n);
    // out[i] = rows[0][from + i] + rows[1][from + i] + ..., orders in turn.
    void sum(const float* const* rows, int from, float* out, int n) const;

    struct State {
        float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;  // the second-order section's, the first-order one's
    };

private:
    std::vector<Sections> sections;  // speakers x orders 1..3
    std::vector<State> states;       // likewise
    int maxOrder = 0;
};

}  // namespace kivrig
