// The rig decoder written plainly, one channel and one sample after the
// other: the engine's near-field filters and crossover per component (its
// all-pass twice for the phase-aligned split), the matrices speaker by
// speaker, the per-speaker near-field stage, a FractionalDelay per speaker. The reference
// that the real-time decoder (RigDecoder) is held to; the same interface.
#pragma once

#include <memory>
#include <vector>

#include "FractionalDelay.h"
#include "RigDecodePlan.h"
#include "SpeakerNearField.h"
#include "sarnhoafilt.h"

class AllPass;

namespace kivrig {

class ScalarRigDecoder {
public:
    ScalarRigDecoder();
    ~ScalarRigDecoder();
    ScalarRigDecoder(const ScalarRigDecoder&) = delete;
    ScalarRigDecoder& operator=(const ScalarRigDecoder&) = delete;

    void prepare(const DecoderDescription& decoder, const RigDecoderSetup& setup);
    void reset();
    void process(const float* const* in, float* const* out, int n);

    int inputChannels() const { return plan.channels; }
    int speakerCount() const { return plan.speakers; }
    int latency() const { return plan.latency; }

private:
    void processBlock(const float* const* in, float* const* out, int n);
    void mixRow(int row, float* y, int n) const;  // the matrix's row into y

    RigDecodePlan plan;
    std::vector<float> x, a;                 // components x maxBlock
    std::vector<std::unique_ptr<AllPass>> crossovers, seconds;  // seconds: the phase-aligned split's
    std::vector<float> b;                    // the second all-pass's output, components x maxBlock
    SpeakerNearField speakerFilters;
    std::vector<float> rows;                 // a speaker's partial feeds, orders x maxBlock
    std::vector<NF_filt1> nf1;
    std::vector<NF_filt2> nf2;
    std::vector<NF_filt3> nf3;
    std::vector<int> nfSlot;                 // per component: index into its order's filters
    std::vector<FractionalDelay> delays;
};

}  // namespace kivrig
