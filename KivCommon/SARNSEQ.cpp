/*
 * Designs a first-order shelf from its two end gains and runs it, one filter at a time or several
 * side by side in vector lanes. Both ways use the coefficients that init leaves and carry the
 * single state value z from one call to the next.
 */
#include "SARNSEQ.h"

#include <algorithm>
#include <cmath>

void sarnshelf::init(float fs, float f, float glf, float ghf)
{
    const float w = (f * 6.2831855f) / fs;
    const float c = static_cast<float>(std::cos(static_cast<double>(w)));
    const float s = static_cast<float>(std::sin(static_cast<double>(w)));
    float r = glf / ghf;
    r = (r - 1.0f) / (r + 1.0f);
    const float d = static_cast<float>(
        static_cast<double>(s) * std::sqrt(static_cast<double>(1.0f - r * r)) - 1.0);
    // A coefficient whose formula would divide by almost 0 becomes 0.
    a = std::fabs(c - r) < 0.001f ? 0.0f : (c * r + d) / (c - r);
    // Each numerator reaches 0 together with its denominator (at c = r, d is -c * c), so 0 is the
    // limit.
    b = std::fabs(c + r) < 0.001f ? 0.0f : (d - c * r) / (c + r);
    // Makes the gain at 0 Hz glf. Equal gains give r = 0 and a = b: an all-pass scaled by glf.
    g = (b + 1.0f) * glf / (a + 1.0f);
}

void sarnshelf::process(const float* in, float* out, int n)
{
    const float a0 = a, b0 = b, g0 = g;
    float z0 = z;
    for (int t = 0; t < n; ++t) {
        const float u = in[t] - b0 * z0;
        const float y = z0 + a0 * u;
        z0 = u + 1e-20f;
        out[t] = g0 * y;
    }
    z = z0;
}

void sarnshelf::processLanes(sarnshelf* const* f, int count, const float* const* src,
                             float* const* dst, int n)
{
    lanes::withGroups(lanes::groupsFor(count), [&]<int G>() {
        // Lanes past count stay null; InLanes loads them as zeros and give() skips them.
        sarnshelf* lane[4 * G] = {};
        std::copy(f, f + count, lane);
        InLanes<G> st(lane);
        st = lanes::runFrames<G>(src, dst, n, st);
        st.give(lane);
    });
}
