#include "FractionalDelay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kivrig {

namespace {

double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

DelaySplit FractionalDelay::split(double samples, bool latency)
{
    DelaySplit d;
    const long tenths = std::lround(std::max(samples, 0.0) * 10.0);
    const int fraction = static_cast<int>(tenths % 10);
    d.whole = static_cast<int>(tenths / 10);
    if (fraction != 0) {
        // sinc centred on kLatency + fraction, Kaiser window (beta 7), unit gain at 0 Hz.
        const double centre = kLatency + fraction / 10.0, half = kTaps / 2.0, beta = 7.0;
        double sum = 0.0;
        for (int k = 0; k < kTaps; ++k) {
            const double x = k - centre;
            const double r = std::clamp(x / half, -1.0, 1.0);
            const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            d.kernel.push_back(static_cast<float>(sinc * besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta)));
            sum += d.kernel.back();
        }
        for (float& h : d.kernel)
            h = static_cast<float>(h / sum);
    } else if (latency) {
        d.whole += kLatency;
    }
    d.total = d.whole + (d.kernel.empty() ? 0.0 : kLatency + fraction / 10.0);
    return d;
}

void FractionalDelay::prepare(const DelaySplit& d, int maxBlock)
{
    whole = d.whole;
    kernel = d.kernel;
    total = d.total;
    const int span = whole + (kernel.empty() ? 0 : kTaps - 1);
    history.assign(static_cast<std::size_t>(span), 0.0f);
    work.assign(static_cast<std::size_t>(span + std::max(maxBlock, 1)), 0.0f);
}

void FractionalDelay::reset() { std::fill(history.begin(), history.end(), 0.0f); }

void FractionalDelay::process(float* io, int n)
{
    const int span = static_cast<int>(history.size());
    if (span == 0 || n <= 0)
        return;
    float* w = work.data();
    std::copy(history.begin(), history.end(), w);
    std::copy(io, io + n, w + span);
    if (kernel.empty()) {
        std::copy(w + span - whole, w + span - whole + n, io);
    } else {
        const float* h = kernel.data();
        // y[i] = sum_k h[k] x[i - whole - k], x[i] at w[span + i].
        const float* x0 = w + span - whole;
        for (int i = 0; i < n; ++i) {
            float acc = 0.0f;
            for (int k = 0; k < kTaps; ++k)
                acc += h[k] * x0[i - k];
            io[i] = acc;
        }
    }
    std::copy(w + n, w + n + span, history.begin());
}

}  // namespace kivrig
