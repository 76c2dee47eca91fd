#include "SARNSEQ.h"

#include <cmath>

#include "Lanes.h"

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
    b = std::fabs(c + r) < 0.001f ? 0.0f : (d - c * r) / (c + r);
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
    using lanes::f4;
    lanes::withGroups(lanes::groupsFor(count), [&]<int G>() {
        f4 a0[G], b0[G], g0[G], z0[G];
        lanes::gather(a0, count, [&](int c) { return f[c]->a; });
        lanes::gather(b0, count, [&](int c) { return f[c]->b; });
        lanes::gather(g0, count, [&](int c) { return f[c]->g; });
        lanes::gather(z0, count, [&](int c) { return f[c]->z; });
        const f4 tiny = lanes::splat(1e-20f);
        auto step = [&](f4* x) {
            for (int k = 0; k < G; ++k) {
                const f4 u = x[k] - b0[k] * z0[k];
                const f4 y = z0[k] + a0[k] * u;
                z0[k] = u + tiny;
                x[k] = g0[k] * y;
            }
        };
        lanes::runFrames<G>(src, dst, n, step);
        for (int c = 0; c < count; ++c)
            f[c]->z = z0[c / 4][c % 4];
    });
}
