// A delay of any length to a tenth of a sample for one speaker feed: whole
// samples through a history buffer, the fraction through a 32-tap
// Kaiser-windowed sinc. A speaker without a fraction takes the filter's
// latency as whole samples instead, so that every feed of a decoder stays
// aligned. prepare() allocates; process() does not.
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
    static constexpr int kTaps = 32;
    static constexpr int kLatency = kTaps / 2 - 1;  // samples, where a feed has a fraction

    // samples >= 0, rounded to 0.1; latency: whether the decoder's feeds
    // carry kLatency (some feed has a fraction).
    static DelaySplit split(double samples, bool latency);

    void prepare(const DelaySplit& delay, int maxBlock);
    void prepare(double samples, bool latency, int maxBlock) { prepare(split(samples, latency), maxBlock); }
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
