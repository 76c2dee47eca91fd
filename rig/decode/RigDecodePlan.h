// What a rig decoder does, worked out once from a decoder description and
// the stream it is fed: which input channel each component reads, the
// matrices with the per-speaker gains and the input normalisation folded
// in, the crossover's form and coefficient, the near-field stage's (on the
// inputs, or per speaker after the matrix), and each speaker's delay as
// whole samples and an interpolation kernel. The real-time decoder and its
// scalar reference both run from it.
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
    // With two bands, the phase-aligned split: the matrix's inputs are then
    // the all-pass A x and (x + A A x) / 2 in place of x and A x.
    bool phaseAligned = false;
    // The near-field stage after the matrix, per speaker and order, in
    // place of the one on the inputs.
    bool speakerNearField = false;
    int maxOrder = 0;
    std::vector<int> source, order;   // per component: input channel, order
    // Rows x components, row-major, a row per speaker (speakerNearField: a
    // row per speaker and order 0..maxOrder, holding that order's
    // components only): the bands as (lf + hf) / 2 on the first of the
    // matrix's inputs and (lf - hf) / 2 on the second.
    std::vector<float> sum, diff;
    float crossoverHz = 0.0f, sampleRate = 48000.0f;
    float nearFieldW = 0.0f;          // the input-side stage's normalised frequency
    std::vector<float> speakerW;      // speakerNearField: per speaker, its stage's
    std::vector<DelaySplit> delays;   // per speaker

    int rows() const { return speakerNearField ? speakers * (maxOrder + 1) : speakers; }
};

// RigError when the stream lacks a component the decoder needs, or the
// decoder has more speakers or components than the limits.
RigDecodePlan planRigDecode(const DecoderDescription& decoder, const RigDecoderSetup& setup);

// A delay of `samples` rounded to whole samples, as decoders with whole-sample
// delays take it.
double wholeSamples(double samples);

// The frames every feed of the decoder is late by at sampleRate (with
// compensation on): the interpolator's latency where a delay has a fraction
// of a sample at that rate, else 0.
int rigDecodeLatency(const DecoderDescription& decoder, double sampleRate);

}  // namespace kivrig
