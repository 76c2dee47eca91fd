// Decoder presets in the AmbDec format, versions 1 to 3: the speakers
// (id, distance, azimuth, elevation, port), one matrix or the low- and
// high-frequency matrices with their order gains, the coefficient scale, the
// channel mask (version 3; horizontal and vertical orders before), the
// crossover frequency and ratio, and the near-field, delay and level
// options. A preset read decodes as AmbDec decodes it: the phase-aligned
// split, the near-field stage per speaker at its own distance ("output") or
// on the inputs at the mean distance ("input"), 340 m/s, whole-sample delays.
#pragma once

#include <string>

#include "DecoderDescription.h"

namespace kivrig {

constexpr double kAmbdecSpeedOfSound = 340.0;  // m/s

// Makes d decode as AmbDec decodes a preset of it: the phase-aligned split,
// 340 m/s, whole-sample delays, the input-side near-field stage at the mean
// distance (the per-speaker one as it is); delays and gains computed again.
void decodeAsAmbdec(DecoderDescription& d);

// RigError naming the file, the line and the reason.
DecoderDescription readAmbdec(const std::string& path);
DecoderDescription parseAmbdec(const std::string& text, const std::string& origin);

// Version 3, the coefficients in d.normalisation, nine significant digits
// and more, so that a read gives back the matrices to 1e-6 and better.
std::string formatAmbdec(const DecoderDescription& d);
void writeAmbdec(const DecoderDescription& d, const std::string& path);

}  // namespace kivrig
