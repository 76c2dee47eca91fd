#include "KivSOS.h"

void KivSOS::resume()
{
    x0 = x1 = x2 = 0.0f;
    y1 = y2 = 0.0f;
}

// kDelayed forms each output from the history alone and only then shifts the
// input in.
template <bool kDelayed>
void KivSOS::run(const float* in, float* out, int n)
{
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float u0 = x0, u1 = x1, u2 = x2, v1 = y1, v2 = y2;
    for (int i = 0; i < n; ++i) {
        const float v = in[i] + 1e-20f;  // keeps the history out of the denormal range
        if constexpr (!kDelayed) {
            u2 = u1;
            u1 = u0;
            u0 = v;
        }
        const float y = c0 * u0 + c1 * u1 + c2 * u2 - d1 * v1 - d2 * v2;
        out[i] = y;
        if constexpr (kDelayed) {
            u2 = u1;
            u1 = u0;
            u0 = v;
        }
        v2 = v1;
        v1 = y;
    }
    x0 = u0;
    x1 = u1;
    x2 = u2;
    y1 = v1;
    y2 = v2;
}

void KivSOS::processaudio(const float* in, float* out, int n) { run<false>(in, out, n); }

void KivSOS::processDelayed(float* io, int n) { run<true>(io, io, n); }
