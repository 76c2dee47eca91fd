/*
 * Runs recursive filters of order 1 to 4 over strided samples, with a numerator designed from w1
 * and a denominator from w2. init turns these into section coefficients and one gain g, or copies
 * them from another filter; process applies g and then the sections, which are built on running
 * sums, and process1 does the same without the numerator terms. Orders 1 and 2 pass every
 * coefficient they use through a smoother at each sample, and reset gives the smoothers their
 * start. Orders 3 and 4 use the coefficients directly.
 */
#include "sarnhoafilt.h"

#include <algorithm>

using nfsection::first;
using nfsection::second;

// Sections of the reverse Bessel polynomials in t = w / 2.
namespace {
constexpr float kO2p = 3.0f, kO2q = 3.0f;                 // 1 + 3t + 3t^2
// Orders 3 and 4 are split into real factors, one per section. This pair multiplies out to about 1
// + 6t + 15t^2 + 15t^3.
constexpr float kO3p = 3.6778f, kO3q = 6.4595f;           // 1 + 3.6778t + 6.4595t^2
constexpr float kO3r = 2.3222f;                           // 1 + 2.3222t
// Together about 1 + 10t + 45t^2 + 105t^3 + 105t^4.
constexpr float kO4p = 4.2076f, kO4q = 11.4877f;          // 1 + 4.2076t + 11.4877t^2
constexpr float kO4r = 5.7924f, kO4s = 9.1401f;           // 1 + 5.7924t + 9.1401t^2
}  // namespace

// ---- order 1 ----

void NF_filt1::init(float w1, float w2, float gain)
{
    // Each section call overwrites norm, so it must go into run before the next call: multiplied
    // in for w1, divided out for w2. With w1 = w2 the norms cancel, d equals c and the filter only
    // scales by gain.
    float norm = 0.0f;
    float run = gain;
    d = first(1.0f, w1 * 0.5f, norm);
    run = run * norm;
    c = first(1.0f, w2 * 0.5f, norm);
    run = run / norm;
    g = run;
}

void NF_filt1::init(const NF_filt1& other)
{
    // Copies the design alone. The running sum and the smoothers stay, so the next block moves on
    // from where the last one ended.
    g = other.g;
    d = other.d;
    c = other.c;
}

void NF_filt1::reset()
{
    // Hands the smoothers the present coefficients, so it belongs after init; called before, it
    // would give them the old ones.
    z = 0.0f;
    sg.init(g);
    sd.init(d);
    sc.init(c);
}

void NF_filt1::process(int n, const float* in, float* out, int step)
{
    const float gt = g, dt = d, ct = c;
    // Local copies, stored back after the loop so that the smoothing carries on across blocks.
    DeZipper zg = sg, zd = sd, zc = sc;
    float s = z;
    while (n-- > 0) {
        // The input is read before the output is written, so in and out may be the same buffer.
        const float x = zg.smooth(gt) * *in;
        in += step;
        // In silence the 1e-30 holds the sum near 1e-30 / c instead of letting it decay into the
        // denormal range. Example with g = 1, c = 0.5, d = 0.25: an input of 1 gives y = 1 and s =
        // 1; a following 0 gives u = -0.5, y = -0.25 and s = 0.5.
        const float u = (x - zc.smooth(ct) * s) + 1e-30f;
        const float y = zd.smooth(dt) * s + u;
        s = s + u;
        *out = y;
        out += step;
    }
    z = s;
    sg = zg;
    sd = zd;
    sc = zc;
}

void NF_filt1::process1(int n, const float* in, float* out, int step)
{
    // Equals process with d at 0, which puts a zero of the response at 0 Hz. The smoother of d
    // stands still meanwhile.
    const float gt = g, ct = c;
    DeZipper zg = sg, zc = sc;
    float s = z;
    while (n-- > 0) {
        const float x = zg.smooth(gt) * *in;
        in += step;
        const float y = x - (zc.smooth(ct) * s + 1e-30f);
        s = s + y;
        *out = y;
        out += step;
    }
    z = s;
    sg = zg;
    sc = zc;
}

// ---- order 2 ----

void NF_filt2::init(float w1, float w2, float gain)
{
    // The same scheme as order 1, with one second-order section for each of w1 and w2.
    float norm = 0.0f;
    float run = gain;
    second(kO2p, kO2q, w1 * 0.5f, d1, d2, norm);
    run = run * norm;
    second(kO2p, kO2q, w2 * 0.5f, c1, c2, norm);
    run = run / norm;
    g = run;
}

void NF_filt2::init(const NF_filt2& other)
{
    g = other.g;
    d1 = other.d1;
    d2 = other.d2;
    c1 = other.c1;
    c2 = other.c2;
}

void NF_filt2::reset()
{
    z1 = z2 = 0.0f;
    sg.init(g);
    sd1.init(d1);
    sd2.init(d2);
    sc1.init(c1);
    sc2.init(c2);
}

void NF_filt2::process(int n, const float* in, float* out, int step)
{
    const float gt = g, d1t = d1, d2t = d2, c1t = c1, c2t = c2;
    DeZipper zg = sg, zd1 = sd1, zd2 = sd2, zc1 = sc1, zc2 = sc2;
    float s1 = z1, s2 = z2;
    while (n-- > 0) {
        const float x = zg.smooth(gt) * *in;
        in += step;
        const float u = ((x - zc1.smooth(c1t) * s1) - zc2.smooth(c2t) * s2) + 1e-30f;
        const float y = (zd1.smooth(d1t) * s1 + u) + zd2.smooth(d2t) * s2;
        // s2 must take in s1 before s1 takes in this sample; swapping the two lines would change
        // the response.
        s2 = s2 + s1;
        s1 = s1 + u;
        *out = y;
        out += step;
    }
    z1 = s1;
    z2 = s2;
    sg = zg;
    sd1 = zd1;
    sd2 = zd2;
    sc1 = zc1;
    sc2 = zc2;
}

void NF_filt2::process1(int n, const float* in, float* out, int step)
{
    // Without d1 and d2 a constant input dies away, through a double zero at 0 Hz.
    const float gt = g, c1t = c1, c2t = c2;
    DeZipper zg = sg, zc1 = sc1, zc2 = sc2;
    float s1 = z1, s2 = z2;
    while (n-- > 0) {
        const float x = zg.smooth(gt) * *in;
        in += step;
        const float y = x - ((zc1.smooth(c1t) * s1 + zc2.smooth(c2t) * s2) + 1e-30f);
        // Here the output itself feeds the sums, as it equals u when there are no numerator terms.
        s2 = s2 + s1;
        s1 = s1 + y;
        *out = y;
        out += step;
    }
    z1 = s1;
    z2 = s2;
    sg = zg;
    sc1 = zc1;
    sc2 = zc2;
}

// ---- order 3 ----

void NF_filt3::init(float w1, float w2, float gain)
{
    float norm = 0.0f;
    float run = gain;
    // A second-order and a first-order section in series; all four norms end up in the one gain g.
    const float t1 = w1 * 0.5f;
    second(kO3p, kO3q, t1, d1, d2, norm);
    run = run * norm;
    d3 = first(kO3r, t1, norm);
    run = run * norm;
    const float t2 = w2 * 0.5f;
    second(kO3p, kO3q, t2, c1, c2, norm);
    run = run / norm;
    c3 = first(kO3r, t2, norm);
    run = run / norm;
    g = run;
    // A new design starts from silence, whereas init(other) below keeps the sums and only swaps
    // the coefficients.
    z1 = z2 = z3 = 0.0f;
}

void NF_filt3::init(const NF_filt3& other)
{
    g = other.g;
    d1 = other.d1;
    d2 = other.d2;
    d3 = other.d3;
    c1 = other.c1;
    c2 = other.c2;
    c3 = other.c3;
}

void NF_filt3::process(int n, const float* in, float* out, int step)
{
    const float gg = g, e1 = d1, e2 = d2, e3 = d3, p1 = c1, p2 = c2, p3 = c3;
    float s1 = z1, s2 = z2, s3 = z3;
    while (n-- > 0) {
        float x = gg * *in;
        in += step;
        float u = ((x - p1 * s1) - p2 * s2) + 1e-30f;
        // x becomes the first section's output and the input of the first-order section, which
        // reuses u.
        x = (e1 * s1 + u) + e2 * s2;
        s2 = s2 + s1;
        s1 = s1 + u;
        u = (x - p3 * s3) + 1e-30f;
        const float y = e3 * s3 + u;
        s3 = s3 + u;
        *out = y;
        out += step;
    }
    z1 = s1;
    z2 = s2;
    z3 = s3;
}

void NF_filt3::process1(int n, const float* in, float* out, int step)
{
    const float gg = g, p1 = c1, p2 = c2, p3 = c3;
    float s1 = z1, s2 = z2, s3 = z3;
    while (n-- > 0) {
        float x = gg * *in;
        in += step;
        // x is now the second-order section's output, which s1 must take in before the last
        // section runs.
        x = x - ((p1 * s1 + p2 * s2) + 1e-30f);
        s2 = s2 + s1;
        s1 = s1 + x;
        const float y = x - (p3 * s3 + 1e-30f);
        s3 = s3 + y;
        *out = y;
        out += step;
    }
    z1 = s1;
    z2 = s2;
    z3 = s3;
}

// ---- order 4 ----

void NF_filt4::init(float w1, float w2, float gain)
{
    float norm = 0.0f;
    float run = gain;
    const float t1 = w1 * 0.5f;
    // The numerator and denominator of a section use the same factor, so with w1 = w2 each section
    // cancels by itself.
    second(kO4p, kO4q, t1, d1, d2, norm);
    run = run * norm;
    second(kO4r, kO4s, t1, d3, d4, norm);
    run = run * norm;
    const float t2 = w2 * 0.5f;
    second(kO4p, kO4q, t2, c1, c2, norm);
    run = run / norm;
    second(kO4r, kO4s, t2, c3, c4, norm);
    run = run / norm;
    g = run;
    z1 = z2 = z3 = z4 = 0.0f;
}

void NF_filt4::init(const NF_filt4& other)
{
    // The sums z1 to z4 are not copied; this filter goes on with its own.
    g = other.g;
    d1 = other.d1;
    d2 = other.d2;
    d3 = other.d3;
    d4 = other.d4;
    c1 = other.c1;
    c2 = other.c2;
    c3 = other.c3;
    c4 = other.c4;
}

void NF_filt4::process(int n, const float* in, float* out, int step)
{
    const float gg = g, e1 = d1, e2 = d2, e3 = d3, e4 = d4;
    const float p1 = c1, p2 = c2, p3 = c3, p4 = c4;
    float s1 = z1, s2 = z2, s3 = z3, s4 = z4;
    while (n-- > 0) {
        float x = gg * *in;
        in += step;
        // First section, on s1 and s2; its output x drives the second, on s3 and s4.
        float u = ((x - p1 * s1) - p2 * s2) + 1e-30f;
        x = (e1 * s1 + u) + e2 * s2;
        s2 = s2 + s1;
        s1 = s1 + u;
        u = ((x - p3 * s3) - p4 * s4) + 1e-30f;
        const float y = (e3 * s3 + u) + e4 * s4;
        // As in the first section, the second sum is updated before the first.
        s4 = s4 + s3;
        s3 = s3 + u;
        *out = y;
        out += step;
    }
    z1 = s1;
    z2 = s2;
    z3 = s3;
    z4 = s4;
}

void NF_filt4::process1(int n, const float* in, float* out, int step)
{
    const float gg = g, p1 = c1, p2 = c2, p3 = c3, p4 = c4;
    float s1 = z1, s2 = z2, s3 = z3, s4 = z4;
    while (n-- > 0) {
        float x = gg * *in;
        in += step;
        // Both sections run without numerator terms, giving four zeros at 0 Hz in all.
        x = x - ((p1 * s1 + p2 * s2) + 1e-30f);
        s2 = s2 + s1;
        s1 = s1 + x;
        const float y = x - ((p3 * s3 + p4 * s4) + 1e-30f);
        s4 = s4 + s3;
        s3 = s3 + y;
        *out = y;
        out += step;
    }
    z1 = s1;
    z2 = s2;
    z3 = s3;
    z4 = s4;
}
