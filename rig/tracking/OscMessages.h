// The OSC messages a head tracker sends, read into a rotation: the address
// forms trackers use (degrees throughout), bundles opened, everything else
// judged. Decoding is liblo's; which messages mean what is ours.
//   /SceneRotator/ypr f f f           yaw pitch roll
//   /ypr f f f                        yaw pitch roll
//   /rotation f f f                   pitch yaw roll
//   /SceneRotator/quaternions f f f f w x y z
//   /quaternion f f f f               w x y z
// Any numeric argument type (float, double, 32- or 64-bit integer) counts as
// a number. A bundle's time tag is not waited for: a tracker wants its
// latest pose now.
#pragma once

#include <cstddef>

#include "decode/HarmonicRotation.h"

namespace kivrig {

enum class OscVerdict {
    Pose,       // a pose was read into `pose`
    Unknown,    // a well-formed message to an address of nobody here
    Malformed,  // not OSC, or a known address with the wrong arguments or values
};

// Calls `onPose(angles)` for each pose in the packet (a message, or a bundle
// of them nested up to a few deep), `onOther(verdict)` for each message or
// part that is not one. data must be 4-byte aligned; it is not kept.
template <class Pose, class Other>
void readOscPacket(void* data, std::size_t size, Pose&& onPose, Other&& onOther);

// One message (not a bundle): its verdict, and the angles of a pose.
OscVerdict readOscMessage(void* data, std::size_t size, RotationAngles& pose);

// Whether a packet is an OSC bundle ("#bundle" and a time tag, then elements).
bool isOscBundle(const void* data, std::size_t size);

namespace osc_detail {
constexpr int kMaxBundleDepth = 4;
std::size_t bigEndian32(const unsigned char* p);
}  // namespace osc_detail

template <class Pose, class Other>
void readOscPacket(void* data, std::size_t size, Pose&& onPose, Other&& onOther)
{
    struct Walk {
        Pose& pose;
        Other& other;
        void packet(unsigned char* p, std::size_t n, int depth)
        {
            if (!isOscBundle(p, n)) {
                RotationAngles a;
                const OscVerdict v = readOscMessage(p, n, a);
                if (v == OscVerdict::Pose)
                    pose(a);
                else
                    other(v);
                return;
            }
            if (depth >= osc_detail::kMaxBundleDepth || n < 16) {
                other(OscVerdict::Malformed);
                return;
            }
            for (std::size_t at = 16; at < n;) {
                const std::size_t len = at + 4 <= n ? osc_detail::bigEndian32(p + at) : n;
                if (at + 4 > n || len == 0 || len % 4 != 0 || len > n - at - 4) {
                    other(OscVerdict::Malformed);
                    return;
                }
                packet(p + at + 4, len, depth + 1);
                at += 4 + len;
            }
        }
    };
    Walk{onPose, onOther}.packet(static_cast<unsigned char*>(data), size, 0);
}

}  // namespace kivrig
