// One instance of the LV2 edition: the engine behind the ports. The host
// connects buffers, activates, and runs blocks; control ports carry
// physical values, and each one that changed since the last block reaches
// the engine through the parameter table's setter before the block is
// decoded, in index order, as the VST edition's setParameter calls would.
#pragma once

#include <lv2/core/lv2.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "Identity.h"
#include "Lv2Ports.h"
#include "Parameters.h"

class KivAmbisonicDecoder;

namespace lv2shell {

class Lv2Decoder {
public:
    // Scratch for blocks of this length when the host announces none; and
    // the longest scratch taken whatever it announces (longer blocks are
    // decoded in pieces).
    static constexpr int kDefaultBlockLength = KivAmbisonicDecoder::kDefaultScratchFrames;
    static constexpr int kMaxScratchFrames = KivAmbisonicDecoder::kMaxScratchFrames;

    // Whether an instance can run at this rate: a finite number above 0.
    static bool usableRate(double sampleRate);

    // At program 0's settings, which are the ports' defaults; sampleRate is
    // a usable one.
    Lv2Decoder(double sampleRate, int blockLength);
    ~Lv2Decoder();
    Lv2Decoder(const Lv2Decoder&) = delete;
    Lv2Decoder& operator=(const Lv2Decoder&) = delete;

    // The block length to prepare for from the host's options (the maximum,
    // else the nominal length), or kDefaultBlockLength.
    static int blockLengthOf(const LV2_Feature* const* features);

    void connect(uint32_t port, void* data);
    void activate();
    void deactivate();
    // Silence on every connected output while deactivated or while an
    // audio port has no buffer; otherwise the controls, then (after
    // activation, the engine's resume) the block.
    void run(uint32_t frames);

    // The control values of the last block, for the UI (Lv2PortMirror.h).
    float ranWith(int parameter) const;

private:
    void takeControls();
    void silence(uint32_t frames);

    std::unique_ptr<KivAmbisonicDecoder> decoder;
    float* inputs[product::kNumInputs] = {};
    float* outputs[product::kNumOutputs] = {};
    const float* controls[product::kNumParams] = {};
    // The bits of each control's value as last taken.
    uint32_t taken[product::kNumParams] = {};
    // The same values for the UI's thread; not a number before the first block.
    std::atomic<float> ran[product::kNumParams];
    static_assert(std::atomic<float>::is_always_lock_free);
    bool active = false;
    bool starting = false;  // activated, no block decoded since
};

}  // namespace lv2shell
