// Decoder files of the common Ambisonic plug-in suite (IEM's SimpleDecoder
// and AllRADecoder write and read them): under "Decoder" a "Matrix" of one
// row per output and (N+1)^2 columns in ACN order, "Routing" (each row's
// output channel from 1), "ExpectedInputNormalization" ("sn3d" or "n3d"),
// "Weights" ("maxrE", "inPhase", "none") with "WeightsAlreadyApplied", and
// "SubwooferChannel"; beside it a "LoudspeakerLayout" with "Loudspeakers"
// that places each row's speaker. Read as these plug-ins decode it: one
// band, no near-field stage, no delays or gains of its own (a speaker's
// "Gain" is the designer's, already in its row; imaginary speakers feed
// nothing, whatever their "Channel").
#pragma once

#include <string>
#include <vector>

#include "DecoderDescription.h"

namespace kivrig {

// The weights per order 0..order for the full sphere by their name in the
// file: "maxrE", "inPhase" or "none" (any case); empty for another name.
std::vector<double> iemWeights(const std::string& name, int order);

// RigError naming origin, the key (and row or speaker) and the reason.
DecoderDescription parseIemDecoderJson(const std::string& text, const std::string& origin);

}  // namespace kivrig
