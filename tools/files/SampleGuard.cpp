/*
 * Finds infinities and NaNs in float samples, sets them to 0 and records how many there were and
 * in which frame the first one came. Both zeroing functions let anyNonFinite scan the block first,
 * and rewrite and count only when it finds something. Counts add up over successive blocks in the
 * caller's NonFinite, and total merges the channels.
 */
#include "SampleGuard.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kivrender {

void NonFinite::add(long n, long first)
{
    // An empty count carries first = -1; without this return total would take that -1 for the
    // earliest frame.
    if (n == 0)
        return;
    if (count == 0 || first < firstFrame)
        firstFrame = first;
    count += n;
}

bool anyNonFinite(const float* samples, std::size_t n)
{
    // All exponent bits set: an infinity or a NaN. Four samples at a time
    // as integers, looked at once a piece so that a bad one stops it early.
    using u4 = std::uint32_t __attribute__((vector_size(16)));
    constexpr std::uint32_t e = 0x7f800000u;
    const u4 exponent = {e, e, e, e};
    constexpr std::size_t piece = 1024;
    std::size_t at = 0;
    while (at + 4 <= n) {
        // Stops at a multiple of 4: for n = 1030 the pieces end at 1024 and 1028, and the scalar
        // loop takes the last two samples.
        const std::size_t end = std::min(n - n % 4, at + piece);
        u4 bad = {0, 0, 0, 0};
        for (; at < end; at += 4) {
            u4 u;
            std::memcpy(&u, samples + at, sizeof u);
            bad |= (u4)((u & exponent) == exponent);
        }
        if ((bad[0] | bad[1] | bad[2] | bad[3]) != 0)
            return true;
    }
    for (; at < n; ++at)
        if (!std::isfinite(samples[at]))
            return true;
    return false;
}

void zeroNonFinite(float* interleaved, int frames, long frame, std::vector<NonFinite>& counts)
{
    const std::size_t channels = counts.size();
    // The sign test comes first: a negative frames cast to size_t would become a huge length.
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
