// A delay of any length to a tenth of a sample for one speaker feed: whole
// samples through a history buffer, the fraction through a 14-tap
// least-squares interpolator (group delay within 0.01 sample and magnitude
// within 0.1 dB up to 16 kHz at 44.1 kHz and above). A speaker without a
// fraction takes the interpolator's latency as whole samples instead, so
// that every feed of a decoder stays aligned. prepare() allocates;
// process() does not.
#pragma once

#include <vector>

namespace kivrig {

// A delay as whole samples and a fractional kernel (empty: whole samples
// only).
struct DelaySplit {
    int whole = 0;
    std::vector<float> kernel;
    double total = 0.0;  // samples, the kernel's latency included
};

class FractionalDelay {
public:
    static constexpr int kTaps = 14;
    static constexpr int kLatency = kTaps / 2 - 1;  // samples, where a feed has a fraction
    // The band the interpolator is fitted to, as a fraction of the rate:
    // past 16 kHz at 44.1 kHz, where the fit is tightest for these taps.
    static constexpr double kBand = 0.38;

    // samples >= 0, rounded to 0.1; latency: whether the decoder's feeds
    // carry kLatency (some feed has a fraction).
    static DelaySplit split(double samples, bool latency);
    // The taps that delay by kLatency + tenths / 10 samples, tenths 1 to 9:
    // the least-squares fit to that delay over the band, unit gain at 0 Hz.
    static const std::vector<float>& kernelFor(int tenths);

    void prepare(const DelaySplit& delay, int maxBlock);
    void prepare(double samples, bool latency, int maxBlock)
    {
        prepare(split(samples, latency), maxBlock);
    }
    void reset();
    // In place, n <= maxBlock: y[i] = sum_k h[k] x[i - whole - k].
    void process(float* io, int n);

    double delay() const { return total; }  // samples, latency included

private:
    std::vector<float> history, work, kernel;  // kernel empty: whole samples only
    int whole = 0;
    double total = 0.0;
};

}  // namespace kivrig
