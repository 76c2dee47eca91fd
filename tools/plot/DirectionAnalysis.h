// What a decode does to a plane wave from each horizontal direction: every
// speaker's gain at the low- and the high-frequency pattern, measured by
// running the encoded wave through the engine, and the velocity (rV, from
// the low-frequency decode) and energy (rE, from the high-frequency decode)
// vectors those gains make.
#pragma once

#include <string>
#include <vector>

#include "DecodeSettings.h"
#include "LayoutInfo.h"

namespace kivrender {

// A Furse-Malham plane wave from azimuth (radians) in the horizontal plane:
// the value of component c.
double planeWave(Component c, double azimuth);

// Length of a vector and its angle to the source in degrees: positive where
// the vector lies anticlockwise of the source (the angle in space, signed by
// the side in the horizontal plane). Both NaN where the gains sum to 0.
struct GerzonVector {
    double length;
    double error;
};

// Velocity vector (weights = gains) or energy vector (weights = squared
// gains) of the gains of one source direction. gains[s] feeds speaker s,
// which stands in direction speakers[s].
GerzonVector velocityVector(const std::vector<double>& gains,
                            const std::vector<Direction>& speakers, double sourceAzimuth);
GerzonVector energyVector(const std::vector<double>& gains,
                          const std::vector<Direction>& speakers, double sourceAzimuth);

struct DirectionAnalysis {
    DecShape shape{};
    std::vector<std::string> labels;      // one per speaker
    std::vector<Direction> speakers;      // one per speaker
    std::vector<double> azimuths;         // source directions, degrees, 0 up to 360
    float lfPattern = 0.0f, hfPattern = 0.0f;
    std::vector<std::vector<double>> lfGains, hfGains;  // [speaker][azimuth]
    std::vector<GerzonVector> rV, rE;     // one per azimuth

    // Largest |error| of a vector over all azimuths (NaN entries skipped).
    static double worstError(const std::vector<GerzonVector>& v);
    // Whether a vector exists at any azimuth (not where the gains sum to 0
    // everywhere, as at pattern 2 on a ring).
    static bool defined(const std::vector<GerzonVector>& v);
};

// `points` source directions equally spaced from 0°, decoded with the
// layout and patterns of `settings`. The pattern alone shapes these gains:
// each decode is the engine's plain-gain stage at that pattern, without the
// near-field and distance stages (those are frequency responses; see
// ChainResponse.h).
DirectionAnalysis analyseDirections(const DecodeSettings& settings, int points = 360);

}  // namespace kivrender
