// The filters a rig decoder runs on its inputs, up to 16 components side by
// side in the lanes of vectors (eight to a vector where the processor has
// AVX, else four): the near-field stage at the reference radius (the
// engine's pole sections of orders 1 to 3, each lane with the sections of
// its component's order and 1 for W) and the crossover's first-order
// all-pass, run twice for the phase-aligned split. The arithmetic of every
// lane is that of the engine's filters at rest on their design
// (NF_filt1..3::process1, AllPass::DoAllPass), whatever the vectors' width.
// process() neither allocates, locks nor throws.
#pragma once

#include "Lanes.h"
#include "RigDecodePlan.h"

namespace kivrig {

// The near-field stage of one order: the input gain and the pole
// coefficients of NF_filt1..3 designed for zeros at 0 and poles at w, unit
// gain; order 2 a second-order section (p1, p2), order 1 a first-order one
// (p3), order 3 both; order 0 none.
struct Sections {
    float gain = 1.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
    bool second = false, first = false;
};
Sections sectionsFor(int order, float w);

class ComponentFilters {
public:
    // The components are taken in groups of eight lanes (the last padded).
    static constexpr int kLanes = 8;
    static constexpr int kMaxLanes = RigDecodePlan::kMaxInputs;
    // The frames filtered at a time, turned so that a vector holds a frame.
    static constexpr int kChunk = 32;

    void prepare(const RigDecodePlan& plan);
    void reset();
    int groups() const { return groupCount; }

    // For c below kLanes * groups(): v = near-field(in[c]) (or in[c] with
    // the stage off); with two bands x[c] = v and a[c] = A v, or with the
    // phase-aligned split x[c] = A v and a[c] = (v + A A v) / 2; n frames.
    // The lanes past the components read zeros and write to spare buffers.
    void process(const float* const* in, float* const* x, float* const* a, int n);
    // A lane whose state turned non-finite starts again from rest.
    void restartNonFinite();

    // Per lane: input gain, the second-order section's and the first-order
    // section's coefficients and the offsets that keep their states out of
    // the denormal range (0 where a lane does without the section), the
    // all-pass coefficient; then the state.
    struct Lanes {
        alignas(32) float gain[kMaxLanes] = {}, p1[kMaxLanes] = {}, p2[kMaxLanes] = {}, p3[kMaxLanes] = {};
        alignas(32) float tiny2[kMaxLanes] = {}, tiny3[kMaxLanes] = {}, k[kMaxLanes] = {};
        alignas(32) float s1[kMaxLanes] = {}, s2[kMaxLanes] = {}, s3[kMaxLanes] = {}, z[kMaxLanes] = {},
                          z2[kMaxLanes] = {};
    };

private:
    int groupCount = 0;
    bool nearField = false, dual = false, aligned = false;
    Lanes state;
    // A chunk's frames side by side (lane c of frame t at [t * lanes + c]):
    // the inputs, then the filtered components; the other band.
    alignas(32) float frames[kChunk * kMaxLanes], bands[kChunk * kMaxLanes];
};

}  // namespace kivrig
