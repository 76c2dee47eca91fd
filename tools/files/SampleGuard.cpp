#include "SampleGuard.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kivrender {

void NonFinite::add(long n, long first)
{
    if (n == 0)
        return;
    if (count == 0 || first < firstFrame)
        firstFrame = first;
    count += n;
}

bool anyNonFinite(const float* samples, std::size_t n)
{
    // All exponent bits set: an infinity or a NaN. Integer work only, in
    // pieces, so that the compiler runs it in vectors and stops early.
    constexpr std::uint32_t exponent = 0x7f800000u;
    constexpr std::size_t piece = 256;
    for (std::size_t at = 0; at < n; at += piece) {
        const std::size_t m = std::min(piece, n - at);
        std::uint32_t bad = 0;
        for (std::size_t i = 0; i < m; ++i) {
            std::uint32_t u;
            std::memcpy(&u, samples + at + i, sizeof u);
            bad |= static_cast<std::uint32_t>((u & exponent) == exponent);
        }
        if (bad)
            return true;
    }
    return false;
}

void zeroNonFinite(float* interleaved, int frames, long frame, std::vector<NonFinite>& counts)
{
    const std::size_t channels = counts.size();
    if (frames <= 0 || !anyNonFinite(interleaved, static_cast<std::size_t>(frames) * channels))
        return;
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
    if (frames <= 0 || !anyNonFinite(samples, static_cast<std::size_t>(frames)))
        return;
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
