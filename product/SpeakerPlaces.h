// Where the loudspeakers of the offered layouts stand, and the names that
// hosts show for them on the output pins: what the editor's diagram draws.
#pragma once

#include <span>

namespace product {

struct SpeakerPlace {
    const char* name;  // the output pin's name
    float azimuth;     // degrees anticlockwise from ahead (90 is left), -180 up to 180
};

// The speakers of offered layout `layout` (0 .. kNumOfferedLayouts - 1,
// clamped) in output order.
std::span<const SpeakerPlace> speakersOf(int layout);

// The speaker of the layout nearest to straight ahead; of two as near, the
// first in output order.
int frontSpeaker(int layout);

}  // namespace product
