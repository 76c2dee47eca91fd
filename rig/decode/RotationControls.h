// The settings of a scene rotation as the audio thread reads them: yaw,
// pitch and roll in degrees, which of them are inverted, and the order of
// the turns. Any thread sets them (a parameter change, a head tracker); the
// audio thread reads them once a block. Nothing here locks or allocates.
//
// The three angles travel together under a sequence number, so a reader
// never sees one message's yaw with another's pitch: a writer makes the
// number odd, stores, and makes it even again; a reader retries while it
// reads an odd number or sees it change, and after a few tries keeps the
// angles it had. This is exact for one writer at a time; two writing at once
// can at worst hand one block a mixed set, which the next block corrects.
#pragma once

#include <atomic>
#include <cstdint>

#include "HarmonicRotation.h"

namespace kivrig {

struct RotationSettings {
    RotationAngles angles;
    bool invertYaw = false, invertPitch = false, invertRoll = false;
    RotationOrder order = RotationOrder::YawPitchRoll;

    // The angles with the inversions applied: what the rotation turns by.
    RotationAngles effective() const;
    bool operator==(const RotationSettings&) const = default;
};

class RotationControls {
public:
    // False, and nothing changed, when an angle is not finite.
    bool setAngles(double yaw, double pitch, double roll);
    void setInversion(bool yaw, bool pitch, bool roll);
    void setOrder(RotationOrder order);

    // Wait-free: `last` is what the reader saw before, kept for the angles
    // when a writer is in the middle of a change for every try.
    RotationSettings read(const RotationSettings& last) const;

private:
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<float> yaw{0.0f}, pitch{0.0f}, roll{0.0f};
    std::atomic<unsigned> flags{0};  // bits: invert yaw, pitch, roll; roll-pitch-yaw order
};

}  // namespace kivrig
