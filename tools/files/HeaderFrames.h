// The number of frames a sound file's header promises, read from the header
// itself: libsndfile trims its own count to what the file holds, and so
// cannot tell a file cut short from a short file.
#pragma once

#include <sndfile.h>

#include <optional>

namespace kivrender {

// The frames the header of the regular file `fd` promises (its data chunk's
// size over the frame size, or the count a header states), for WAV, WAVE-EX,
// RF64, W64, AIFF, CAF and FLAC; nothing where the header promises no count
// or the format is another.
std::optional<sf_count_t> promisedFrames(int fd, const SF_INFO& info);

}  // namespace kivrender
