// Feeds arbitrary bytes to the head tracker's reader as one UDP packet (a
// message, or bundles of them). Every packet is read to the end without a
// fault, and each pose it yields is finite and sets a scene rotation whose
// output stays finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decode/SceneRotation.h"
#include "tracking/OscHeadTracker.h"
#include "tracking/OscMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kivrig::OscHeadTracker::kMaxPacket)
        return 0;  // the receiver counts those without reading them
    alignas(8) static unsigned char packet[kivrig::OscHeadTracker::kMaxPacket];
    std::memcpy(packet, data, size);
    static kivrig::SceneRotation rotation;
    static bool prepared = false;
    if (!prepared) {
        rotation.prepare(kivrig::Convention::AmbiX, 16);
        prepared = true;
    }
    kivrig::readOscPacket(
        packet, size,
        [](const kivrig::RotationAngles& a) {
            if (!std::isfinite(a.yaw) || !std::isfinite(a.pitch) || !std::isfinite(a.roll))
                std::abort();
            rotation.controls().setAngles(a.yaw, a.pitch, a.roll);
            float frame[16][1];
            float* io[16];
            for (int c = 0; c < 16; ++c) {
                frame[c][0] = c == 0 ? 1.0f : 0.5f;
                io[c] = frame[c];
            }
            rotation.process(io, io, 1);
            for (int c = 0; c < 16; ++c)
                if (!std::isfinite(frame[c][0]))
                    std::abort();
        },
        [](kivrig::OscVerdict) {});
    return 0;
}
