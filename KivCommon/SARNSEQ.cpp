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

namespace {

using lanes::f4;

template <int G>
struct ShelfLanes {
    f4 a[G], b[G], g[G], z[G];

    [[gnu::always_inline]] void operator()(f4* x)
    {
#pragma GCC unroll 4
        for (int k = 0; k < G; ++k) {
            const f4 u = x[k] - b[k] * z[k];
            const f4 y = z[k] + a[k] * u;
            z[k] = u + 1e-20f;
            x[k] = g[k] * y;
        }
    }
};

}  // namespace

void sarnshelf::processLanes(sarnshelf* const* f, int count, const float* const* src,
                             float* const* dst, int n)
{
    lanes::withGroups(lanes::groupsFor(count), [&]<int G>() {
        ShelfLanes<G> st;
        lanes::gather(st.a, count, [&](int c) { return f[c]->a; });
        lanes::gather(st.b, count, [&](int c) { return f[c]->b; });
        lanes::gather(st.g, count, [&](int c) { return f[c]->g; });
        lanes::gather(st.z, count, [&](int c) { return f[c]->z; });
        st = lanes::runFrames<G>(src, dst, n, st);
        for (int c = 0; c < count; ++c)
            f[c]->z = lanes::lane(st.z, c);
    });
}
