// Binaural decoders as our decoder JSON: under "Decoder", "Kind" "binaural",
// two outputs (left and right ear), the components (ACN, SN3D input), the
// rate and the taps, the HRTF set's name and credit, the method, one FIR
// per ear and component under "Filters", and the figures measured against
// the set. Read back into the plain form the real-time convolution takes.
#pragma once

#include <string>

#include "BinauralDecoder.h"

namespace kivrig {

constexpr const char* kBinauralKind = "binaural";
// The most taps a filter of a binaural decoder file may have.
constexpr int kMaxBinauralTaps = 1 << 16;

std::string formatBinauralJson(const BinauralDecoder& d);
void writeBinauralJson(const BinauralDecoder& d, const std::string& path);

// Whether a decoder file's text says it holds a binaural decoder (its
// Decoder's Kind), without checking the rest.
bool isBinauralJson(const std::string& text);

// RigError naming the file, the key (and the ear and component) and the
// reason: not binaural, a field missing or of the wrong type, a component
// outside the order or twice, a filter of the wrong length, a tap not
// finite or beyond ±100, a rate outside 8 kHz to 384 kHz.
BinauralDecoder parseBinauralJson(const std::string& text, const std::string& origin);
BinauralDecoder readBinauralJson(const std::string& path);

}  // namespace kivrig
