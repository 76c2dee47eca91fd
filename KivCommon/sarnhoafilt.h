// Near-field compensation filters of orders 1 to 4: the bilinear transform
// (s = 2 (1 - z^-1) / (1 + z^-1), no pre-warping) of
//     gain * B(s / w1) w1^n / (B(s / w2) w2^n)
// with B the reverse Bessel polynomial of the order: zeros from the encoded
// distance (w1), poles from the loudspeaker distance (w2), w = 342 / (d fs).
// process() runs zeros and poles, process1() the poles over zeros at 0 Hz.
// Orders 1 and 2 glide to new designs through smoothers; orders 3 and 4
// take them at once and clear their state.
#pragma once

#include "Dezipper.h"

namespace nfsection {

// Section 1 + p t: the coefficient (2 e) / N with e = p t, N = e + 1.
inline float first(float p, float t, float& norm)
{
    const float e = p * t;
    norm = e + 1.0f;
    return (e * 2.0f) / norm;
}

// Section 1 + p t + q t^2.
inline void second(float p, float q, float t, float& k1, float& k2, float& norm)
{
    const float e = p * t;
    const float f = q * (t * t);
    norm = (e + 1.0f) + f;
    k1 = (e * 2.0f + f * 4.0f) / norm;
    k2 = (f * 4.0f) / norm;
}

}  // namespace nfsection

class NF_filt1 {
public:
    NF_filt1() = default;

    static float dist2w(float dist, float fs) { return 342.0f / (dist * fs); }

    // Designs; state and smoothers are kept, so the coefficients glide.
    void init(float w1, float w2, float gain);
    void init(const NF_filt1& other);
    // Clears the state; the smoothers jump to the design.
    void reset();

    // n samples step floats apart; in may be out.
    void process(int n, const float* in, float* out, int step);
    void process1(int n, const float* in, float* out, int step);

    // f[c]->process(n, src[c], dst[c], 1) (process1Lanes: process1) for every c
    // below count, the channels side by side in the lanes of a vector; dst[c]
    // may be src[c]. src and dst hold lanes::groupsFor(count) * 4 pointers:
    // the ones past count pad the last group (n floats readable as zeros, n
    // floats to spare).
    static void processLanes(NF_filt1* const* f, int count, const float* const* src,
                             float* const* dst, int n);
    static void process1Lanes(NF_filt1* const* f, int count, const float* const* src,
                              float* const* dst, int n);

    float getG() const { return g; }
    float getD() const { return d; }
    float getC() const { return c; }

private:
    template <bool Zeros>
    static void runLanes(NF_filt1* const* f, int count, const float* const* src,
                         float* const* dst, int n);

    float g = 0.0f;
    float d = 0.0f;
    float c = 0.0f;
    float z = 0.0f;
    DeZipper sg, sd, sc;
};

class NF_filt2 {
public:
    NF_filt2() = default;

    void init(float w1, float w2, float gain);
    void init(const NF_filt2& other);
    // Clears the state; the smoothers jump to the design.
    void reset();

    void process(int n, const float* in, float* out, int step);
    void process1(int n, const float* in, float* out, int step);

    float getG() const { return g; }

private:
    float g = 0.0f;
    float d1 = 0.0f, d2 = 0.0f;
    float c1 = 0.0f, c2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
    DeZipper sg, sd1, sd2, sc1, sc2;
};

class NF_filt3 {
public:
    NF_filt3() = default;

    // Designs and clears the state.
    void init(float w1, float w2, float gain);
    void init(const NF_filt3& other);

    void process(int n, const float* in, float* out, int step);
    void process1(int n, const float* in, float* out, int step);

    float getG() const { return g; }

private:
    float g = 0.0f;
    float d1 = 0.0f, d2 = 0.0f, d3 = 0.0f;
    float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f, z3 = 0.0f;
};

class NF_filt4 {
public:
    NF_filt4() = default;

    // Designs and clears the state.
    void init(float w1, float w2, float gain);
    void init(const NF_filt4& other);

    void process(int n, const float* in, float* out, int step);
    void process1(int n, const float* in, float* out, int step);

    float getG() const { return g; }

private:
    float g = 0.0f;
    float d1 = 0.0f, d2 = 0.0f, d3 = 0.0f, d4 = 0.0f;
    float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f, z3 = 0.0f, z4 = 0.0f;
};
