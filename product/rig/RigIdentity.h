// Who the rig edition is, as every format declares it: a second product
// beside the 2nd-order decoder, decoding to any loudspeaker rig.
#pragma once

#include <cstdint>

#include "decode/PlayableDecoder.h"

namespace productrig {

constexpr const char* kVendor = "Quelmar";
constexpr const char* kProductName = "Rig Decoder for Zorvex";
// Four characters packed big-end first: 'QRRD'.
constexpr std::int32_t kUniqueId = ('Q' << 24) | ('R' << 16) | ('R' << 8) | 'D';
constexpr const char* kLv2Uri = "urn:quelmar:KivAmbiDecRig";
// Third-order B-format in, one feed per output channel of the rig out.
constexpr int kNumInputs = kivrig::kRigInputs;
constexpr int kNumOutputs = kivrig::kRigOutputs;

}  // namespace productrig
