/*
 * Delays a signal by whole samples plus tenths of a sample. split() rounds a delay to tenths and
 * picks its kernel from a table solved by least squares. prepare() sizes the buffers from that
 * split and must precede process(), which joins the kept history to each block and filters or
 * copies from there.
 */
#include "FractionalDelay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <Eigen/Dense>

namespace kivrig {

namespace {

// The taps h minimising the integral over 0 to w of |H(w) - e^(-i w D)|^2:
// the normal equations sum_m h[m] S(k - m) = S(k - D), with S(x) the
// integral of cos(w x) over the band.
std::vector<float> leastSquares(double centre)
{
    constexpr int N = FractionalDelay::kTaps;
    const double band = 2.0 * std::numbers::pi * FractionalDelay::kBand;
    // sin(band * x) / x tends to band as x goes to 0, which avoids 0 / 0 on the diagonal.
    auto s = [&](double x) { return std::abs(x) < 1e-12 ? band : std::sin(band * x) / x; };
    Eigen::MatrixXd a(N, N);
    Eigen::VectorXd b(N);
    for (int k = 0; k < N; ++k) {
        for (int m = 0; m < N; ++m)
            a(k, m) = s(k - m);
        b(k) = s(k - centre);
    }
    const Eigen::VectorXd h = a.ldlt().solve(b);
    // Dividing by the sum makes the taps add up to 1, so a constant signal keeps its level.
    const double sum = h.sum();
    std::vector<float> taps;
    for (int k = 0; k < N; ++k)
        taps.push_back(static_cast<float>(h(k) / sum));
    return taps;
}

}  // namespace

const std::vector<float>& FractionalDelay::kernelFor(int tenths)
{
    static const std::vector<std::vector<float>> kernels = [] {
        std::vector<std::vector<float>> k(10);
        for (int t = 1; t < 10; ++t)
            k[static_cast<std::size_t>(t)] = leastSquares(kLatency + t / 10.0);
        return k;
    }();
    return kernels[static_cast<std::size_t>(std::clamp(tenths, 1, 9))];
}

DelaySplit FractionalDelay::split(double samples, bool latency)
{
    DelaySplit d;
    // 12.34 samples round to 123 tenths: whole 12, fraction 3. 9.96 rounds to 100, so whole 10 and
    // no kernel.
    const long tenths = std::lround(std::max(samples, 0.0) * 10.0);
    const int fraction = static_cast<int>(tenths % 10);
    d.whole = static_cast<int>(tenths / 10);
    if (fraction != 0)
        d.kernel = kernelFor(fraction);
    else if (latency)
        d.whole += kLatency;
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
    // Room for the history and one block: process() must not be given more than maxBlock frames.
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
    // Keeps the newest span samples, even from a block shorter than span: with span 5 and n 2,
    // three old samples and two new ones.
    std::copy(w + n, w + n + span, history.begin());
}

}  // namespace kivrig
