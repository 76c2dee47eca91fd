#include "DelayLines.h"

#include <algorithm>
#include <cstring>

#include "RigKernels.h"

namespace kivrig {

static_assert(rigkernels::kTaps == FractionalDelay::kTaps, "one interpolation kernel");

void DelayLines::prepare(const std::vector<DelaySplit>& delays, int maxBlock)
{
    split = delays;
    int span = 0;
    for (const DelaySplit& d : delays)
        span = std::max(span, d.whole + (d.kernel.empty() ? 0 : kGuard));
    // A whole number of the longest blocks (rounded up to the widest
    // vectors), so that a stream of such blocks wraps where a block ends
    // and each block is written and read in one run of whole vectors.
    const int unit = (std::max(maxBlock, 1) + 15) / 16 * 16;
    capacity = (span + std::max(maxBlock, 1) + unit - 1) / unit * unit;
    mirrored = std::max(maxBlock, 1) - 1;
    rings.assign(delays.size(), {});
    starts.assign(delays.size(), nullptr);
    any = false;
    // Each ring from a 64-byte boundary, its copies just ahead of it.
    constexpr int kAhead = (kGuard + 15) / 16 * 16;
    for (std::size_t s = 0; s < delays.size(); ++s)
        if (delays[s].whole > 0 || !delays[s].kernel.empty()) {
            starts[s] =
                rigkernels::alignedRoom(rings[s], static_cast<std::size_t>(kAhead + capacity + mirrored)) + kAhead;
            any = true;
        }
    reset();
}

void DelayLines::reset()
{
    for (auto& r : rings)
        std::fill(r.begin(), r.end(), 0.0f);
    position = 0;
}

float* DelayLines::writeAt(int s, int offset)
{
    // position and offset are each below capacity: one wrap at most.
    const int at = position + offset;
    return starts[static_cast<std::size_t>(s)] + (at < capacity ? at : at - capacity);
}

void DelayLines::advance(int n)
{
    const int end = position + n;  // the write's end, unwrapped
    if (any && end > capacity - kGuard)  // the ring's last kGuard samples were written
        for (float* r : starts)
            if (r)
                std::memcpy(r - kGuard, r + capacity - kGuard, sizeof(float) * kGuard);
    // Of the first `mirrored` samples, those written: from the position to
    // the end, and from 0 where the write wrapped.
    if (any) {
        mirror(position, std::min(end, capacity));
        mirror(0, end - capacity);
    }
    position = end < capacity ? end : end - capacity;
}

void DelayLines::mirror(int from, int to)
{
    to = std::min(to, mirrored);
    if (from >= to)
        return;
    for (float* r : starts)
        if (r)
            std::memcpy(r + capacity + from, r + from, sizeof(float) * static_cast<std::size_t>(to - from));
}

void DelayLines::read(int s, float* out, int n) const
{
    const DelaySplit& d = split[static_cast<std::size_t>(s)];
    const float* ring = starts[static_cast<std::size_t>(s)];
    // capacity holds the longest delay and block: one wrap at most, and
    // what lies past it is in the copies after the end.
    int from = position - n - d.whole;
    if (from < 0)
        from += capacity;
    if (d.kernel.empty())
        std::memcpy(out, ring + from, sizeof(float) * static_cast<std::size_t>(n));
    else
        rigkernels::interpolate(ring + from, d.kernel.data(), out, n);
}

}  // namespace kivrig
