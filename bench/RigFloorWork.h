// What the rig edition's processor adds to the rig decoder it plays, done
// in the tightest loops this machine allows, for the benchmarks to set the
// processor's own cost against: the level (largest magnitude, sum of
// squares) of each output the decoder wrote, the gain pass where the gain
// is not 1 (multiply and store in the same pass), and the check that the
// unused outputs' buffers are silent. Eight-wide with AVX2 (no fused
// multiply-add: the processor's sums are not fused either), four-wide
// elsewhere. Not the processor's code: a floor to measure it by.
#pragma once

namespace benchjob {

struct FloorLevel {
    float peak = 0.0f;
    float sumSquares = 0.0f;
};

// written[i] scaled by gain in place (where gain is not 1) and its level
// into into[i], for i below count; then whether the first n samples of the
// quietCount buffers quiet[i] are all +0.0f (all of them read). n a
// multiple of 8.
bool floorWork(float* const* written, int count, float gain, FloorLevel* into,
               const float* const* quiet, int quietCount, int n);

}  // namespace benchjob
