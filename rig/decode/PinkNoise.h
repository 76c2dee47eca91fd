// Pink test noise for setting up a room: white noise from a small
// linear-congruential generator through a bank of one-pole filters whose
// sum falls at 3 dB an octave within 0.5 dB from 10 Hz to the top of the
// band, scaled to kPinkRmsDb. generate() allocates nothing.
#pragma once

#include <cstdint>

namespace kivrig {

// dBFS: the noise's level (RMS over the whole band).
constexpr float kPinkRmsDb = -20.0f;

class PinkNoise {
public:
    void reset();
    void generate(float* out, int n);

private:
    std::uint32_t seed = 22222u;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

}  // namespace kivrig
