// Near-field compensation filters of orders 1 to 4: the bilinear transform
// (s = 2 (1 - z^-1) / (1 + z^-1), no pre-warping) of
//     gain * B(s / w1) w1^n / (B(s / w2) w2^n)
// with B the reverse Bessel polynomial of the order: zeros from the encoded
// distance (w1), poles from the loudspeaker distance (w2), w = 342 / (d fs).
// process() runs zeros and poles, process1() the poles over zeros at 0 Hz.
// Orders 1 and 2 glide to new designs through smoothers; orders 3 and 4
// take them at once and clear their state. The plug-in's engine uses order 1
// on every directional channel; orders 2 to 4 are the library's interface for
// decoders of higher orders.
#pragma once

#include <cmath>

#include "Dezipper.h"
#include "Lanes.h"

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
    // False once a non-finite input has reached the state.
    bool stateIsFinite() const { return std::isfinite(z); }

    // n samples step floats apart; in may be out.
    void process(int n, const float* in, float* out, int step);
    void process1(int n, const float* in, float* out, int step);

    // Whether every smoother of the filter (the zeros' too with zeros) has
    // come to rest: from here on it gives the same value every sample.
    bool smoothersSettled(bool zeros) const
    {
        return sg.settledOn(g) && sc.settledOn(c) && (!zeros || sd.settledOn(d));
    }

    // The filters f[0 .. W G - 1] (null: an empty lane; W lanes to a vector
    // V) as one step of lanes::runFrames: process (Zeros) or process1 in
    // every lane, with the smoothers beside them; give() hands state and
    // smoothers back. Settled: every filter's smoothers have come to rest
    // (smoothersSettled), so each is its resting value throughout, with
    // output bit for bit as though it ran.
    template <int G, bool Zeros, bool Settled = false, class V = lanes::f4>
    struct InLanes {
        static constexpr int kLanes = lanes::widthOf<V> * G;

        // One coefficient's smoothers: DeZipper::smooth in every lane.
        struct Smoothers {
            V state[G], a[G], b[G], target[G], rest[G];

            Smoothers(NF_filt1* const* f, DeZipper NF_filt1::*z, float NF_filt1::*t)
                : state{}, a{}, b{}, target{}, rest{}
            {
                for (int ch = 0; ch < kLanes; ++ch)
                    if (f[ch]) {
                        const DeZipper& smoother = f[ch]->*z;
                        constexpr int w = lanes::widthOf<V>;
                        state[ch / w][ch % w] = smoother.value();
                        a[ch / w][ch % w] = smoother.getA();
                        b[ch / w][ch % w] = smoother.getB();
                        target[ch / w][ch % w] = f[ch]->*t;
                        rest[ch / w][ch % w] = smoother.restingOn(f[ch]->*t);
                    }
            }
            // y = the smoothed value of group k for this sample.
            [[gnu::always_inline]] void smooth(V& y, int k)
            {
                if constexpr (Settled) {
                    y = rest[k];
                } else {
                    y = b[k] * target[k] + state[k] * a[k];
                    state[k] = y + 1e-30f;
                }
            }
        };

        V s[G];
        Smoothers zg, zc, zd;

        explicit InLanes(NF_filt1* const* f)
            : zg(f, &NF_filt1::sg, &NF_filt1::g), zc(f, &NF_filt1::sc, &NF_filt1::c),
              zd(f, &NF_filt1::sd, &NF_filt1::d)
        {
            lanes::gather(s, kLanes, [&](int ch) { return f[ch] ? f[ch]->z : 0.0f; });
        }
        void give(NF_filt1* const* f) const
        {
            for (int ch = 0; ch < kLanes; ++ch)
                if (f[ch]) {
                    f[ch]->z = lanes::lane(s, ch);
                    f[ch]->sg.init(lanes::lane(zg.state, ch));
                    f[ch]->sc.init(lanes::lane(zc.state, ch));
                    if (Zeros)  // process1 leaves the d smoother alone
                        f[ch]->sd.init(lanes::lane(zd.state, ch));
                }
        }
        [[gnu::always_inline]] void operator()(V* x)
        {
#pragma GCC unroll 4
            for (int k = 0; k < G; ++k) {
                V gain, pole;
                zg.smooth(gain, k);
                const V in = gain * x[k];
                zc.smooth(pole, k);
                if constexpr (Zeros) {
                    const V u = (in - pole * s[k]) + 1e-30f;
                    V zero;
                    zd.smooth(zero, k);
                    x[k] = zero * s[k] + u;
                    s[k] = s[k] + u;
                } else {
                    x[k] = in - (pole * s[k] + 1e-30f);
                    s[k] = s[k] + x[k];
                }
            }
        }
    };

    float getG() const { return g; }
    float getD() const { return d; }
    float getC() const { return c; }

private:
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
