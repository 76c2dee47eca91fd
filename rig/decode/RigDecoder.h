// The real-time decoder of a rig: B-format in (FuMa or AmbiX, up to 16
// channels), one feed per real speaker out (up to 64). Per component the
// near-field stage at the reference radius and the crossover's all-pass
// (twice for the phase-aligned split), the components side by side in
// vector lanes; the two bands' matrices in one pass over frames in the
// widest vectors the processor has; where the decoder asks for it, the
// near-field stage per speaker after the matrix; per speaker a gain and a
// delay to a tenth of a sample, read in place from
// a ring buffer the matrix writes into. prepare() allocates and may throw;
// process() neither allocates, locks nor throws. ScalarRigDecoder is the
// same decoder written plainly.
#pragma once

#include <vector>

#include "ComponentFilters.h"
#include "DelayLines.h"
#include "RigDecodePlan.h"
#include "SpeakerNearField.h"

namespace kivrig {

class RigDecoder {
public:
    static constexpr int kMaxInputs = RigDecodePlan::kMaxInputs;
    static constexpr int kMaxSpeakers = RigDecodePlan::kMaxSpeakers;

    // RigError when the stream lacks a component the decoder needs, or the
    // decoder has more speakers or components than the limits.
    void prepare(const DecoderDescription& decoder, const RigDecoderSetup& setup);
    void reset();
    // in: inputChannels() buffers, out: speakerCount() buffers, n frames
    // (any n). in and out may share memory.
    void process(const float* const* in, float* const* out, int n);

    int inputChannels() const { return plan.channels; }
    int speakerCount() const { return plan.speakers; }
    int latency() const { return plan.latency; }  // frames every feed is late by

private:
    // Blocks are taken in pieces of at most this many frames, so that a
    // piece's signals stay in the processor's nearest cache.
    static constexpr int kPiece = 128;

    // separate: no output of the whole call overlaps an input.
    void processBlock(const float* const* in, float* const* out, int n, bool separate);
    void mixPerSpeaker(const float* const* mixIn, float* const* out, int n);
    bool apart(const float* const* in, float* const* out, int n) const;  // no output overlaps an input
    bool apartAsBefore(const float* const* in, float* const* out, int n);  // apart(), remembered
    float* lane(int which, int c) { return scratchStart + static_cast<std::size_t>(which * lanes + c) * stride; }

    RigDecodePlan plan;
    ComponentFilters filters;
    DelayLines delays;
    SpeakerNearField speakerFilters;
    std::vector<float> rowScratch;  // the per-order partial feeds, rows x stride
    struct Order {
        std::vector<int> inputs;   // the matrix's inputs of the order's components
        std::vector<float> gains;  // speakers x inputs
    };
    Order byOrder[kMaxOrder + 1];
    std::vector<float> gains;    // speakers x (components, then components again with two bands)
    std::vector<float> scratch;  // the filtered inputs, the all-passed ones, a zero lane, a spare lane
    float* scratchStart = nullptr;  // scratch's first float on a 64-byte boundary
    int lanes = 0, inputs = 0;   // lanes: components padded to whole groups; inputs of the matrix
    int piece = 1;
    std::size_t stride = 0;
    struct {  // the buffers apart() last judged, and its answer
        const float* in[kMaxInputs];
        float* out[kMaxSpeakers];
        int frames = -1;
        bool apart = false;
    } seen;
};

}  // namespace kivrig
