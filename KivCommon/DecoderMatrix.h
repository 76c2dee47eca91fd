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

// A layout's matrix as the audio path uses it, prepared once: each
// coefficient rounded to float and repeated across a vector, for the
// near-zero ones the limit below which their products can only be zero, and
// the speakers that go as mirror images in pairs.
//
// Mirror images across the front-back axis have the same coefficients but
// for the sign of the components that go with the sine of the azimuth (Y, V,
// and T, Q where the format has them). Such a pair forms each product once:
// y + c * x for the one speaker, y - c * x for the other, which is bit for bit
// y + (-c) * x; and the two running sums are one up to the first sine
// component.
class Matrix {
public:
    // coef[i][s] for k components by m speakers (clamped to the maxima).
    void set(double* const* coef, int k, int m);
    int components() const { return k; }
    int speakers() const { return m; }

    static constexpr int kLanes = 8;
    struct alignas(32) Splat {
        float v[kLanes];
    };
    // Speaker s, component i at [s * kMaxComponents + i].
    Splat coef[kMaxSpeakers * kMaxComponents];
    Splat limit[kMaxSpeakers * kMaxComponents];
    unsigned quiet[kMaxSpeakers] = {};  // bit i: component i has a limit
    bool sharedFirst = false;           // the same W coefficient for every speaker

    // Speaker a alone (b < 0), or a with its mirror image b.
    struct Unit {
        int a = 0, b = -1;
    };
    Unit units[kMaxSpeakers];
    int nUnits = 0;

    // The layouts this product ships have routines of their own, the whole
    // matrix in one pass: which one (or -1), and the coefficients and limits
    // of each unit's first speaker, unit after unit.
    int layoutRoutine = -1;
    Splat unitCoef[kMaxSpeakers * kMaxComponents];
    Splat unitLimit[kMaxSpeakers * kMaxComponents];

    int k = 0;
    int m = 0;
};

// out[s] may be one of the src[i] (the same frames); no other overlap.
void apply(const float* const* src, const float* gain, const Matrix& matrix, float* const* out,
           int n);

// Whether the eight-frame vectors are in use: by default where the processor
// has them. useWideVectors(false) keeps to four (tests compare both).
bool wideVectors();
void useWideVectors(bool on);

}  // namespace decodermatrix
