// First-order shelving filter for one channel: gain glf at 0 Hz, ghf at half
// the sample rate, their geometric mean at the transition frequency.
// H(z) = g (a + z^-1) / (1 + b z^-1). Undesigned (g = 0) it is silent.
#pragma once

#include <cmath>

#include "Lanes.h"

class sarnshelf {
public:
    sarnshelf() = default;

    // Re-designs the filter; the state is kept. Needs glf, ghf > 0 and
    // f below half of fs.
    void init(float fs, float f, float glf, float ghf);

    float process(float x)
    {
        const float u = x - b * z;
        const float y = z + a * u;
        z = u + 1e-20f;  // keeps the state out of the denormal range
        return g * y;
    }

    // The same as process() on every sample of in, into out (may be in).
    void process(const float* in, float* out, int n);

    // f[c]->process(src[c], dst[c], n) for every c below count, the channels
    // side by side in the lanes of a vector; dst[c] may be src[c]. src and dst
    // hold lanes::groupsFor(count) * 4 pointers: the ones past count pad the
    // last group (n floats readable as zeros, n floats to spare).
    static void processLanes(sarnshelf* const* f, int count, const float* const* src,
                             float* const* dst, int n);

    // The filters f[0 .. W G - 1] (null: an empty lane; W lanes to a vector
    // V) as one step of lanes::runFrames; give() hands the state back.
    template <int G, class V = lanes::f4>
    struct InLanes {
        static constexpr int kLanes = lanes::widthOf<V> * G;
        V a[G], b[G], g[G], z[G];

        explicit InLanes(sarnshelf* const* f)
        {
            lanes::gather(a, kLanes, [&](int c) { return f[c] ? f[c]->a : 0.0f; });
            lanes::gather(b, kLanes, [&](int c) { return f[c] ? f[c]->b : 0.0f; });
            lanes::gather(g, kLanes, [&](int c) { return f[c] ? f[c]->g : 0.0f; });
            lanes::gather(z, kLanes, [&](int c) { return f[c] ? f[c]->z : 0.0f; });
        }
        void give(sarnshelf* const* f) const
        {
            for (int c = 0; c < kLanes; ++c)
                if (f[c])
                    f[c]->z = lanes::lane(z, c);
        }
        [[gnu::always_inline]] void operator()(V* x)
        {
#pragma GCC unroll 4
            for (int k = 0; k < G; ++k) {
                const V u = x[k] - b[k] * z[k];
                const V y = z[k] + a[k] * u;
                z[k] = u + 1e-20f;
                x[k] = g[k] * y;
            }
        }
    };

    void reset() { z = 0.0f; }
    // False once a non-finite input has reached the state.
    bool stateIsFinite() const { return std::isfinite(z); }

    float getA() const { return a; }
    float getB() const { return b; }
    float getG() const { return g; }

private:
    float a = 0.0f;
    float b = 0.0f;
    float g = 0.0f;
    float z = 0.0f;
};
