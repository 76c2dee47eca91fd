// What a rig decoder does, worked out once from a decoder description and
// the stream it is fed: which input channel each component reads, the
// matrices with the per-speaker gains and the input normalisation folded
// in, the crossover's and the near-field stage's coefficients, and each
// speaker's delay as whole samples and an interpolation kernel. The
// real-time decoder and its scalar reference both run from it.
#pragma once

#include <vector>

#include "DecoderDescription.h"
#include "FractionalDelay.h"
#include "RigLimits.h"

namespace kivrig {

struct RigDecoderSetup {
    Convention input = Convention::AmbiX;
    int inputChannels = 0;      // 0: the fewest of the convention that hold every component
    double sampleRate = 48000.0;
    int maxBlock = 1024;
    bool nearField = true;      // false: the stage off whatever the description says
    bool compensation = true;   // false: no per-speaker delays and gains
};

struct RigDecodePlan {
    static constexpr int kMaxInputs = 16;
    static constexpr int kMaxSpeakers = kMaxRealSpeakers;

    int channels = 0, components = 0, speakers = 0, maxBlock = 1, latency = 0;
    bool dual = false, nearField = false;
    std::vector<int> source, order;   // per component: input channel, order
    // Speakers x components, row-major: the bands as (lf + hf) / 2 on the
    // input and (lf - hf) / 2 on the crossover's all-pass.
    std::vector<float> sum, diff;
    float crossoverHz = 0.0f, sampleRate = 48000.0f;
    float nearFieldW = 0.0f;          // the near-field stage's normalised frequency
    std::vector<DelaySplit> delays;   // per speaker
};

// RigError when the stream lacks a component the decoder needs, or the
// decoder has more speakers or components than the limits.
RigDecodePlan planRigDecode(const DecoderDescription& decoder, const RigDecoderSetup& setup);

}  // namespace kivrig
