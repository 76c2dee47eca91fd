// Measuring filters by running signals through them: impulse responses with
// a DFT at any frequency, and the gain of a settled sine.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "SineFit.h"

namespace measure {

// run(const float* in, float* out, int n) processes one block.
template <class Run>
std::vector<float> runBlocks(Run&& run, const std::vector<float>& x, int block = 4096)
{
    std::vector<float> y(x.size());
    const int total = static_cast<int>(x.size());
    for (int done = 0; done < total; done += block)
        run(x.data() + done, y.data() + done, std::min(block, total - done));
    return y;
}

template <class Run>
std::vector<float> impulseResponse(Run&& run, int length, int block = 4096)
{
    std::vector<float> x(static_cast<std::size_t>(length), 0.0f);
    x[0] = 1.0f;
    return runBlocks(run, x, block);
}

// The DFT of h at hz, in double.
inline std::complex<double> dftAt(const std::vector<float>& h, double hz, double fs)
{
    const double w = 2.0 * std::numbers::pi * hz / fs;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

inline double magnitudeAt(const std::vector<float>& h, double hz, double fs)
{
    return std::abs(dftAt(h, hz, fs));
}

inline std::vector<float> sine(double hz, double fs, int length)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
        x[static_cast<std::size_t>(n)] =
            static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * n / fs));
    return x;
}

// Amplitude of the sinusoid at hz in y[from..], by a least-squares fit of
// sin and cos (exact for a pure sinusoid over any window).
inline double amplitudeAt(const std::vector<float>& y, double hz, double fs, std::size_t from)
{
    const double w = 2.0 * std::numbers::pi * hz / fs;
    const std::complex<double> ab = sinefit::fit(y.data(), from, y.size(), w);
    return std::hypot(ab.real(), ab.imag());
}

// Gain of a unit sine after settle samples, fitted over measure samples.
template <class Run>
double settledSineGain(Run&& run, double hz, double fs, int settle, int measure)
{
    const auto y = runBlocks(run, sine(hz, fs, settle + measure));
    return amplitudeAt(y, hz, fs, static_cast<std::size_t>(settle));
}

// Uniform noise in -1..1, the same for the same seed.
inline std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (float& v : x)
        v = u(rng);
    return x;
}

inline double maxAbs(const std::vector<float>& x)
{
    double m = 0.0;
    for (float v : x)
        m = std::max(m, static_cast<double>(std::fabs(v)));
    return m;
}

// Largest |a - b| relative to max(|b|, floor).
inline double worstRelative(double measured, double expected, double floor = 1e-12)
{
    return std::fabs(measured - expected) / std::max(std::fabs(expected), floor);
}

}  // namespace measure
