// Vector-base amplitude panning over a rig: the convex hull of the speakers'
// directions (qhull) cut into triangles, or the ring of a horizontal rig cut
// into pairs; imaginary speakers added where the hull or the ring leaves a
// hole.
#pragma once

#include <Eigen/Core>

#include <array>
#include <vector>

#include "SpeakerLayout.h"

namespace kivrig {

class Vbap {
public:
    // Triangles of the hull of every speaker of `layout` (full sphere) or
    // pairs of neighbours on the ring (horizontal). RigError when the
    // speakers lie in one plane (full sphere) or are fewer than 2 or 3.
    Vbap(const Layout& layout, bool horizontal);

    // Energy-normalised gains of every speaker for direction p (unit vector);
    // all 0 where no triangle or pair holds p (a hole left open).
    Eigen::VectorXd gains(const Eigen::Vector3d& p) const;
    // Speakers that share a triangle or a pair with speaker i.
    std::vector<int> neighbours(int i) const;
    // The angular radius, degrees, of the largest triangle or half the
    // largest gap, and the direction at its centre.
    double largestHole(Eigen::Vector3d* centre) const;

private:
    struct Base {
        std::array<int, 3> speakers;  // the last -1 for a pair
        Eigen::Matrix3d inverse;
        double radius;                // degrees
        Eigen::Vector3d centre;
        bool usable;
    };
    int count;
    bool ring;
    std::vector<Base> bases;
};

// Adds imaginary speakers (elevation ±90 for a rig in one plane, then the
// centre of the largest hole) until no hole is wider than `maxRadiusDeg`;
// returns how many it added. Each is named "imaginary N".
int addImaginarySpeakers(Layout& layout, bool horizontal, double maxRadiusDeg);

}  // namespace kivrig
