// The headphone equalisation of `design --binaural`: an impulse response
// read from a sound file (WAV, or any other libsndfile reads), one channel
// for both ears or two, the left ear's and the right ear's, taken to the
// decoder's rate (libsoxr, as the HRTF sets are) where the file's differs.
#pragma once

#include <string>
#include <vector>

namespace kivdesign {

// The longest headphone equalisation taken, in taps at the decoder's rate.
constexpr int kMaxHeadphoneEqTaps = 16384;

struct HeadphoneEq {
    std::vector<float> left, right;  // at the decoder's rate; right empty: left for both ears
    int channels = 0;
    double fileRate = 0.0;  // the file's own
    double rate = 0.0;      // the decoder's
    bool resampled() const { return fileRate != rate; }
};

// RigError "FILE: reason" for a file that cannot be opened or is no sound
// file, one of more than two channels, no samples, more than
// kMaxHeadphoneEqTaps at `rate`, a rate a set could not be resampled from,
// a sample that is not a finite number, or silence only.
HeadphoneEq readHeadphoneEq(const std::string& path, double rate);

}  // namespace kivdesign
