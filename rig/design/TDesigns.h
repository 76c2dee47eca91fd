// Spherical t-designs: point sets on which the mean of every polynomial of
// degree t or less equals its mean over the sphere. Tabulated in
// TDesigns.cpp with their source.
#pragma once

#include <span>

namespace kivrig {

struct TDesign {
    int degree;                            // t
    std::span<const double[3]> points;     // unit vectors x (ahead), y (left), z (up)
};

TDesign tDesign7();    // 24 points: a third-order rig, every direction alike
TDesign tDesign21();   // 264 points: the virtual loudspeakers of AllRAD

}  // namespace kivrig
