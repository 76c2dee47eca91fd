// How a decode points: the gain with which a plane wave from a horizontal
// direction reaches one loudspeaker of an offered layout, at a directivity
// pattern p, with the plain gains (W weighted by 2 - p, every directional
// component by p) and the layout's matrix. The editor draws it; the
// renderer's plot measures the same by decoding through the engine.
#pragma once

#include <array>

namespace product {

class Directivity {
public:
    // Offered layout `layout` (0 .. kNumOfferedLayouts - 1, clamped).
    explicit Directivity(int layout);

    int speakers() const { return speakerCount; }
    // The gain of speaker (0 .. speakers() - 1) for a Furse-Malham plane wave
    // (W = 1/sqrt 2, X = cos a, Y = sin a, U = cos 2a, V = sin 2a, ...) from
    // azimuth a in degrees, anticlockwise from ahead; pattern 0 .. 2.
    double gain(int speaker, float pattern, double azimuthDegrees) const;

private:
    static constexpr int kMaxComponents = 7;  // horizontal sets up to third order
    static constexpr int kMaxSpeakers = 8;

    int components = 0;
    int speakerCount = 0;
    std::array<std::array<double, kMaxSpeakers>, kMaxComponents> matrix{};  // [component][speaker]
};

}  // namespace product
