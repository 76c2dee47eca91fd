// The near-field stage after a rig decoder's matrix: per speaker, its feed
// taken as one partial feed per order, each order's filter (the engine's
// NF_filt1..3 pole sections over zeros at 0 Hz) designed for the speaker's
// own distance, and the partial feeds summed again. The real-time decoder
// and its scalar reference both run it. filter() and sum() neither
// allocate, lock nor throw.
#pragma once

#include <vector>

#include "RigDecodePlan.h"
#include "sarnhoafilt.h"

namespace kivrig {

class SpeakerNearField {
public:
    void prepare(const RigDecodePlan& plan);
    void reset();
    int orders() const { return maxOrder + 1; }  // partial feeds per speaker

    // Speaker s's partial feeds rows[0..orders()), order 1 and up filtered
    // in place over n frames; a filter whose state turned non-finite starts
    // again from rest.
    void filter(int s, float* const* rows, int n);
    // out[i] = rows[0][from + i] + rows[1][from + i] + ..., orders in turn.
    void sum(const float* const* rows, int from, float* out, int n) const;

private:
    struct Speaker {
        NF_filt1 first;
        NF_filt2 second;
        NF_filt3 third;
        float w = 0.0f;
    };
    std::vector<Speaker> speakers;
    int maxOrder = 0;
};

}  // namespace kivrig
