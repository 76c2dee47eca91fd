// The real-time decoder of a rig: B-format in (FuMa or AmbiX, up to 16
// channels), one feed per real speaker out (up to 64). Per component the
// near-field stage at the reference radius and the engine's phase-matched
// crossover; the two bands' matrices; per speaker a gain and a delay to a
// tenth of a sample. prepare() allocates and may throw; process() neither
// allocates, locks nor throws.
#pragma once

#include <memory>
#include <vector>

#include "DecoderDescription.h"
#include "FractionalDelay.h"
#include "sarnhoafilt.h"

class AllPass;

namespace kivrig {

struct RigDecoderSetup {
    Convention input = Convention::AmbiX;
    int inputChannels = 0;      // 0: the fewest of the convention that hold every component
    double sampleRate = 48000.0;
    int maxBlock = 1024;
    bool nearField = true;      // false: the stage off whatever the description says
    bool compensation = true;   // false: no per-speaker delays and gains
};

class RigDecoder {
public:
    static constexpr int kMaxInputs = 16;
    static constexpr int kMaxSpeakers = 64;

    RigDecoder();
    ~RigDecoder();
    RigDecoder(const RigDecoder&) = delete;
    RigDecoder& operator=(const RigDecoder&) = delete;

    // RigError when the stream lacks a component the decoder needs, or the
    // decoder has more speakers or components than the limits.
    void prepare(const DecoderDescription& decoder, const RigDecoderSetup& setup);
    void reset();
    // in: inputChannels() buffers, out: speakerCount() buffers, n frames
    // (any n: longer blocks are taken in pieces of maxBlock). in and out may
    // share memory.
    void process(const float* const* in, float* const* out, int n);

    int inputChannels() const { return channels; }
    int speakerCount() const { return speakers; }
    int latency() const { return latencyFrames; }  // frames every feed is late by

private:
    void processBlock(const float* const* in, float* const* out, int n);

    int channels = 0, components = 0, speakers = 0, maxBlock = 0, latencyFrames = 0;
    bool dual = false, nearField = false;
    std::vector<int> source, order;          // per component: input channel, order
    std::vector<float> sum, diff;            // speakers x components, row-major
    std::vector<float> x, a;                 // components x maxBlock
    std::vector<std::unique_ptr<AllPass>> crossovers;
    std::vector<NF_filt1> nf1;
    std::vector<NF_filt2> nf2;
    std::vector<NF_filt3> nf3;
    float nfW = 0.0f;                        // the near-field stage's normalised frequency
    std::vector<int> nfSlot;                 // per component: index into its order's filters
    std::vector<FractionalDelay> delays;
};

}  // namespace kivrig
