// First-order shelving filter for one channel: gain glf at 0 Hz, ghf at half
// the sample rate, their geometric mean at the transition frequency.
// H(z) = g (a + z^-1) / (1 + b z^-1). Undesigned (g = 0) it is silent.
#pragma once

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

    void reset() { z = 0.0f; }

    float getA() const { return a; }
    float getB() const { return b; }
    float getG() const { return g; }

private:
    float a = 0.0f;
    float b = 0.0f;
    float g = 0.0f;
    float z = 0.0f;
};
