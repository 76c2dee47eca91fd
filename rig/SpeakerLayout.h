// A loudspeaker rig: each speaker's direction, distance, output channel and
// trim, and whether it is imaginary (a point that a design uses to fill a
// hole, with no loudspeaker behind it).
#pragma once

#include <Eigen/Core>

#include <string>
#include <vector>

namespace kivrig {

struct Speaker {
    std::string name;         // "" for an unnamed speaker
    double azimuth = 0.0;     // degrees, anticlockwise from ahead (90 is hard left)
    double elevation = 0.0;   // degrees, upward
    double distance = 1.0;    // metres from the listening position
    bool imaginary = false;
    int channel = 0;          // output channel from 1, 0 for none
    double gain = 1.0;        // trim, a plain factor
    std::string port;         // the output port a decoder preset connects it to, if any

    Eigen::Vector3d direction() const;   // unit vector: x ahead, y left, z up
    std::string label(int index) const;  // `speaker 3 "SL"` for messages
};

struct Layout {
    std::string name;
    std::string description;
    std::vector<Speaker> speakers;

    int realCount() const;
    std::vector<int> realIndices() const;
    // Whether every speaker stands in the horizontal plane.
    bool horizontal() const;
    double farthest() const;  // largest distance of a real speaker
};

// Refuses a layout that no decoder can use: a non-finite or out-of-range
// number, a distance of 0 or less, no real speaker, an output channel given
// twice; and, for a layout to design a decoder for, two speakers in one
// direction (within 0.5°; a decoder file may feed a subwoofer from the
// centre's direction). `origin` begins each message (the file name, or
// "--speakers"). Channels left at 0 are numbered in order.
void validateLayout(Layout& layout, const std::string& origin, bool forDesign = true);

// For each speaker, the index of its mirror image about the median plane
// (azimuth negated, within `toleranceDeg`), itself on the plane; empty when
// some speaker has none.
std::vector<int> mirrorPairs(const Layout& layout, double toleranceDeg = 0.01);

}  // namespace kivrig
