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

// An output channel that a file keeps in its place and that no speaker of
// the decoder feeds, so it stays silent: the LFE of a 5.1 or a 7.1.4 file
// (this decoder does no bass management).
struct SilentChannel {
    std::string name;
    int channel = 0;  // from 1
};

struct Layout {
    std::string name;
    std::string description;
    std::vector<Speaker> speakers;
    std::vector<SilentChannel> silent;

    int realCount() const;
    std::vector<int> realIndices() const;
    // Whether every speaker stands in the horizontal plane.
    bool horizontal() const;
    double farthest() const;  // largest distance of a real speaker
};

// Refuses a layout that no decoder can use: more speakers than
// kMaxRealSpeakers real or kMaxLayoutSpeakers in all (before any work that
// grows with them), a number outside its range (RigLimits.h), no real
// speaker, an output channel given twice; and, for a layout to design a
// decoder for, two speakers in one direction (within 0.5°; a decoder file
// may feed a subwoofer from the centre's direction). `origin` begins each
// message (the file name, or "--speakers"). Channels left at 0 are numbered
// in order. Watches for an interruption (Interruption.h) as it goes.
void validateLayout(Layout& layout, const std::string& origin, bool forDesign = true);

// Why the layout's outputs would be mostly silent (more than twice as many
// channels that nothing feeds, and that no silent channel names, as real
// speakers): "speaker 5 "SR" on channel 1000 makes 1000 output channels for
// 5 speakers, 995 of them silent"; empty where they are not.
std::string unusedOutputsProblem(const Layout& layout);

// What is wrong with a rig for a design that its figures will show: every
// speaker within 90° of every other ("all 4 speakers lie within 3° of each
// other ..."), or, for a horizontal design, a gap of more than 180° between
// neighbours; empty otherwise.
std::string degenerateRigProblem(const Layout& layout, bool horizontal);

// For each speaker, the index of its mirror image about the median plane
// (azimuth negated, within `toleranceDeg`), itself on the plane; empty when
// some speaker has none.
std::vector<int> mirrorPairs(const Layout& layout, double toleranceDeg = 0.01);

}  // namespace kivrig
