// HRTF sets read from SOFA files (AES69) of the SimpleFreeFieldHRIR
// convention, through libmysofa: the directions turned into ours, the
// measurement delays applied, and every file that cannot make a binaural
// decoder refused with the file and the reason.
#pragma once

#include <string>

#include "HrirSet.h"
#include "RigLimits.h"

namespace kivrig {

// The set Debian's libmysofa ships: the MIT KEMAR dummy head, normal pinna.
constexpr const char* kDefaultSofaPath = "/usr/share/libmysofa/default.sofa";
// The citation its licence asks of every use of the MIT KEMAR data.
constexpr const char* kMitKemarCredit =
    "HRTF measurements of a KEMAR dummy head, Bill Gardner and Keith Martin, MIT Media Lab "
    "Machine Listening Group, 1994 (the data is Copyright 1994 by the MIT Media Laboratory)";

// Fewer directions than this cannot make even a first-order horizontal decoder.
constexpr int kMinHrirDirections = 3;

// RigError "FILE: reason" for a file that cannot be opened, is not SOFA or is
// damaged (truncated), holds another convention than SimpleFreeFieldHRIR,
// not two receivers, fewer than kMinHrirDirections measurements, a rate
// outside kHrirRateRange, or a sample, position, rate or delay that is not a
// finite number.
HrirSet readSofa(const std::string& path);

// `set` at `rate`: every impulse response resampled (resampleImpulse);
// unchanged where the rates agree. RigError for a rate outside kHrirRateRange.
HrirSet resampleHrirs(const HrirSet& set, double rate);

}  // namespace kivrig
