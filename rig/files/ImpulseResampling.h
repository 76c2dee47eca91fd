// Impulse responses taken to another sample rate with libsoxr, one quality
// for all of them (very high, linear phase) and the resampler's own delay
// removed, so that a response keeps its onset in time: the HRTF sets read
// from SOFA files and the headphone equalisations of binaural decoders.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kivrig {

// The samples `n` input samples at `from` Hz take at `to` Hz, rounded up.
std::size_t resampledLength(std::size_t n, double from, double to);

// `n` samples of `in` at `from` Hz into `out`, resampledLength(n, from, to)
// samples at `to` Hz. RigError "WHAT: resampling to R Hz failed: reason"
// where libsoxr refuses.
void resampleImpulse(const float* in, std::size_t n, double from, double to, float* out,
                     const std::string& what);

// A filter's taps taken to `to` Hz with its frequency response kept: the
// resampled taps scaled by from / to, since resampling keeps the level of
// the samples (a signal's) and so would change a filter's gain by to / from.
std::vector<float> resampleFilter(const std::vector<float>& taps, double from, double to,
                                  const std::string& what);

}  // namespace kivrig
