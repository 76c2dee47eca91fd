#include "PinkNoise.h"

namespace kivrig {

namespace {

// The filter bank's sum for white input of RMS 1/sqrt(3) has an RMS of 1.764
// (measured over 100 s); this brings it to kPinkRmsDb.
constexpr float kScale = 0.1f / 1.764f;

}  // namespace

void PinkNoise::reset() { *this = PinkNoise{}; }

void PinkNoise::generate(float* out, int n)
{
    std::uint32_t s = seed;
    float c0 = b0, c1 = b1, c2 = b2, c3 = b3, c4 = b4, c5 = b5, c6 = b6;
    for (int i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        const float white =
            static_cast<float>(static_cast<std::int32_t>(s)) * (1.0f / 2147483648.0f);
        c0 = 0.99886f * c0 + white * 0.0555179f;
        c1 = 0.99332f * c1 + white * 0.0750759f;
        c2 = 0.96900f * c2 + white * 0.1538520f;
        c3 = 0.86650f * c3 + white * 0.3104856f;
        c4 = 0.55000f * c4 + white * 0.5329522f;
        c5 = -0.7616f * c5 - white * 0.0168980f;
        out[i] = (c0 + c1 + c2 + c3 + c4 + c5 + c6 + white * 0.5362f) * kScale;
        c6 = white * 0.115926f;
    }
    seed = s;
    b0 = c0, b1 = c1, b2 = c2, b3 = c3, b4 = c4, b5 = c5, b6 = c6;
}

}  // namespace kivrig
