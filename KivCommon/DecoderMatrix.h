// The decoding matrix over a stretch of frames: for every frame t and speaker
// s, out[s][t] = 0, then out[s][t] += coef[i][s] * x[i][t] for i from 0 to
// k - 1, in float, where x[i][t] = src[i][t], or src[i][t] * gain[i] when
// gains are given. Frames go four at a time through the lanes of a vector
// (eight where the processor has AVX); every output sample still sums its
// components in order, so the result is bit for bit that of the loop above
// either way. How it is fast, and what was measured, is told in
// DecoderMatrix.cpp.
#pragma once

namespace decodermatrix {

constexpr int kMaxComponents = 9;
constexpr int kMaxSpeakers = 32;

class Matrix;

// out[s] may be one of the src[i] (the same frames); no other overlap.
void apply(const float* const* src, const float* gain, const Matrix& matrix, float* const* out,
           int n);

// Whether the eight-frame vectors are in use: by default where the processor
// has them. useWideVectors(false) keeps to four (tests compare both).
bool wideVectors();
void useWideVectors(bool on);

// How a matrix is decoded, speaker by speaker, for every stretch of frames.
// A residue coefficient is one of at most kResidueOfLargest times the
// matrix's largest: 0 itself, or what a maths library left of a 0 (such as
// 6e-17 for the cosine of a right angle). Residues are found by size alone,
// so that every library's rounding gives the same plan.
struct Plan {
    int pairs = 0;     // mirror images: each product formed once for both speakers
    int singles = 0;   // speakers without residues, alone
    int guarded = 0;   // speakers with residues, alone, guarded in quiet stretches
    bool commonW = false;  // every speaker's W term formed once for all
    unsigned watched = 0;  // bit i: component i's input is looked at for quiet stretches
    bool operator==(const Plan&) const = default;
};

constexpr double kResidueOfLargest = 0x1p-20;

class Matrix {
public:
    // coef[i][s] for k components by m speakers (clamped to the maxima).
    void set(double* const* coef, int k, int m);
    int components() const { return k_; }
    int speakers() const { return m_; }
    const Plan& plan() const { return plan_; }

private:
    friend struct Kernel;

    // Every value repeated across the widest vector (lanes::f8), ready to be
    // read as one.
    static constexpr int kLanes = 8;
    struct alignas(kLanes * sizeof(float)) Splat {
        float v[kLanes];
    };

    void order(const unsigned* residues);
    void watch(const unsigned* residues);

    int k_ = 0;
    int m_ = 0;
    Plan plan_;
    // The speaker of each output slot, in decoding order: the pairs (two
    // slots each, the speaker and its image), the singles, the guarded.
    int slot_[kMaxSpeakers] = {};
    // k_ coefficients for each unit (pair, single, guarded) in that order; a
    // pair's are its first speaker's.
    Splat coef_[kMaxSpeakers * kMaxComponents];
    // k_ for each guarded speaker: the limit below which an input's product
    // with the coefficient can only round to 0 (0 where there is none).
    Splat limit_[kMaxSpeakers * kMaxComponents];
    // For each watched component, the largest of its limits.
    Splat quietBelow_[kMaxComponents];
    // Speaker s, component i at [s * k_ + i], for the frames after the last
    // whole vector.
    float plain_[kMaxSpeakers * kMaxComponents] = {};
};

}  // namespace decodermatrix
