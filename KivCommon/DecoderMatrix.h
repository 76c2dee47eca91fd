// The decoding matrix over a stretch of frames: for every frame t and speaker
// s, out[s][t] = 0, then out[s][t] += coef[i][s] * x[i][t] for i from 0 to
// k - 1, in float, where x[i][t] = src[i][t], or src[i][t] * gain[i] when
// gains are given. Frames go four at a time through the lanes of a vector
// (eight where the processor has AVX); every output sample still sums its
// components in order, so the result is bit for bit that of the loop above
// either way.
#pragma once

namespace decodermatrix {

constexpr int kMaxComponents = 9;
constexpr int kMaxSpeakers = 32;

// k up to kMaxComponents, m up to kMaxSpeakers. out[s] may be one of the
// src[i] (the same frames); no other overlap.
void apply(const float* const* src, const float* gain, int k,
           const float (*coef)[kMaxSpeakers], int m, float* const* out, int n);

// Whether the eight-frame vectors are in use: by default where the processor
// has them. useWideVectors(false) keeps to four (tests compare both).
bool wideVectors();
void useWideVectors(bool on);

}  // namespace decodermatrix
