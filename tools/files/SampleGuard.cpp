#include "SampleGuard.h"

#include <cmath>
#include <cstddef>

namespace kivrender {

void NonFinite::add(long n, long first)
{
    if (n == 0)
        return;
    if (count == 0 || first < firstFrame)
        firstFrame = first;
    count += n;
}

void zeroNonFinite(float* interleaved, int frames, long frame, std::vector<NonFinite>& counts)
{
    const std::size_t channels = counts.size();
    for (int t = 0; t < frames; ++t) {
        float* x = interleaved + static_cast<std::size_t>(t) * channels;
        for (std::size_t c = 0; c < channels; ++c)
            if (!std::isfinite(x[c])) {
                x[c] = 0.0f;
                counts[c].add(1, frame + t);
            }
    }
}

void zeroNonFinite(float* samples, int frames, long frame, NonFinite& count)
{
    for (int t = 0; t < frames; ++t)
        if (!std::isfinite(samples[t])) {
            samples[t] = 0.0f;
            count.add(1, frame + t);
        }
}

NonFinite total(const std::vector<NonFinite>& counts)
{
    NonFinite all;
    for (const NonFinite& c : counts)
        all.add(c.count, c.firstFrame);
    return all;
}

}  // namespace kivrender
