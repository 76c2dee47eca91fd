/*
 * Hands a scene rotation from the threads that set it to the audio thread through atomics alone.
 * Angles enter by setAngles() and leave by read() as one set, while the inversions and the turn
 * order share a flag word read separately, so a block may pair new angles with older flags. The
 * stored angles keep the sign they were given; effective() negates them on a copy.
 */
#include "RotationControls.h"

#include <cmath>

namespace kivrig {

namespace {

constexpr unsigned kInvertYaw = 1, kInvertPitch = 2, kInvertRoll = 4, kRollFirst = 8;
constexpr int kTries = 4;

}  // namespace

RotationAngles RotationSettings::effective() const
{
    RotationAngles a = angles;
    if (invertYaw)
        a.yaw = -a.yaw;
    if (invertPitch)
        a.pitch = -a.pitch;
    if (invertRoll)
        a.roll = -a.roll;
    return a;
}

bool RotationControls::setAngles(double y, double p, double r)
{
    // Narrowed before the check, so a double beyond float's range, such as 1e300, turns infinite
    // and is refused too.
    const float fy = static_cast<float>(y), fp = static_cast<float>(p), fr = static_cast<float>(r);
    if (!std::isfinite(fy) || !std::isfinite(fp) || !std::isfinite(fr))
        return false;
    sequence.fetch_add(1, std::memory_order_acq_rel);
    yaw.store(fy, std::memory_order_relaxed);
    pitch.store(fp, std::memory_order_relaxed);
    roll.store(fr, std::memory_order_relaxed);
    sequence.fetch_add(1, std::memory_order_release);
    return true;
}

void RotationControls::setInversion(bool y, bool p, bool r)
{
    unsigned f = flags.load(std::memory_order_relaxed);
    unsigned next;
    // A failed exchange reloads f, so the order bit is taken afresh and a setOrder() running at
    // the same time is not undone.
    do {
        next = (f & kRollFirst) | (y ? kInvertYaw : 0u) | (p ? kInvertPitch : 0u) |
               (r ? kInvertRoll : 0u);
    } while (!flags.compare_exchange_weak(f, next, std::memory_order_release,
                                          std::memory_order_relaxed));
}

void RotationControls::setOrder(RotationOrder order)
{
    if (order == RotationOrder::RollPitchYaw)
        flags.fetch_or(kRollFirst, std::memory_order_release);
    else
        flags.fetch_and(~kRollFirst, std::memory_order_release);
}

RotationSettings RotationControls::read(const RotationSettings& last) const
{
    RotationSettings s = last;
    for (int t = 0; t < kTries; ++t) {
        const std::uint32_t before = sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        const float y = yaw.load(std::memory_order_relaxed),
                    p = pitch.load(std::memory_order_relaxed),
                    r = roll.load(std::memory_order_relaxed);
        // Keeps the three relaxed loads ahead of the second look at the sequence; without it a
        // change made during them could go unnoticed.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before) {
            s.angles = {y, p, r};
            break;
        }
    }
    const unsigned f = flags.load(std::memory_order_acquire);
    s.invertYaw = f & kInvertYaw;
    s.invertPitch = f & kInvertPitch;
    s.invertRoll = f & kInvertRoll;
    s.order = (f & kRollFirst) ? RotationOrder::RollPitchYaw : RotationOrder::YawPitchRoll;
    return s;
}

}  // namespace kivrig
