// Our decoders as JSON, in the convention of the layout files: the layout
// under "LoudspeakerLayout", the decoder under "Decoder" with its matrices
// (one row per real speaker, (order+1)^2 columns in ACN order and the
// normalisation of "ExpectedInputNormalization", zeros in the columns a
// horizontal decoder does not use), the weights per order, the crossover,
// the per-speaker delays and gains and the near-field stage, and the
// decoder's latency at the usual rates.
#pragma once

#include <string>

#include "DecoderDescription.h"

namespace kivrig {

// The rates "LatencySamples" gives the decoder's latency at, in frames
// (at any other rate: rigDecodeLatency).
constexpr int kLatencyRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

std::string formatDecoderJson(const DecoderDescription& d);
void writeDecoderJson(const DecoderDescription& d, const std::string& path);

// RigError naming the file, the line (of a syntax error) or the key and the
// reason.
DecoderDescription parseDecoderJson(const std::string& text, const std::string& origin);
DecoderDescription readDecoderJson(const std::string& path);

}  // namespace kivrig
