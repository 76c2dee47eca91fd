// How near a binaural decoder comes to an HRTF set: the ear signals it
// makes of a plane wave from each of the set's directions (those of the
// horizontal plane, for a horizontal decoder) against the set's own HRIRs,
// in magnitude per third-octave band from 100 Hz to 16 kHz, in broadband
// level difference between the ears, and in time difference between the
// ears below 1.5 kHz (the lag of the interaural cross-correlation's peak).
#pragma once

#include <vector>

#include "BinauralDecoder.h"
#include "HrirSet.h"

namespace kivrig {

// The third-octave bands' centres measured, 100 Hz to 16 kHz.
std::vector<double> thirdOctaveCentres();
// The upper limit of the time differences measured.
constexpr double kItdBandHz = 1500.0;
// The split of the magnitude figures into low and high.
constexpr double kMagnitudeSplitHz = 2000.0;

// Per direction: the decoder's figures against the set's.
struct BinauralDirectionError {
    double azimuth = 0.0, elevation = 0.0;  // radians
    std::vector<double> bandErrorDb;        // per band, decoder minus set, both ears' mean of |.|
    double ildDb = 0.0, ildSetDb = 0.0;     // left over right
    double itdUs = 0.0, itdSetUs = 0.0;     // left before right positive
};

// RigError when the rates differ.
std::vector<BinauralDirectionError> measureBinaural(const BinauralDecoder& d,
                                                    const HrirSet& reference);
BinauralFigures evaluateBinaural(const BinauralDecoder& d, const HrirSet& reference);

// The interaural time difference of a pair of ear signals (left before
// right positive), in seconds, from the lag of the peak of their
// cross-correlation below kItdBandHz, within ±1 ms.
double interauralTimeDifference(const std::vector<double>& left, const std::vector<double>& right,
                                double rate);

}  // namespace kivrig
