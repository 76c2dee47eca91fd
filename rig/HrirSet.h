// A set of head-related impulse responses: one pair (left ear, right ear)
// per measured direction, all of one length at one rate, the directions in
// our convention (azimuth anticlockwise from ahead, elevation upward,
// radians).
#pragma once

#include <string>
#include <vector>

namespace kivrig {

enum class Ear { Left = 0, Right = 1 };

struct HrirSet {
    std::string name;    // as the set calls itself ("MIT KEMAR normal pinna", ...)
    std::string origin;  // the file it came from, for messages
    std::string credit;  // whom the set's licence asks to be cited; may be empty
    double rate = 0.0;   // Hz
    int length = 0;      // samples per impulse response
    std::vector<double> azimuth, elevation;  // radians, one per direction
    // length samples per ear per direction: direction d, ear e at
    // (2 * d + e) * length.
    std::vector<float> samples;

    int directions() const { return static_cast<int>(azimuth.size()); }
    const float* ir(int direction, Ear ear) const
    {
        return samples.data() +
               (2 * static_cast<std::size_t>(direction) + static_cast<std::size_t>(ear)) *
                   static_cast<std::size_t>(length);
    }
};

// The directions of `set` listed in `keep` (indices, each once), in that order.
HrirSet subset(const HrirSet& set, const std::vector<int>& keep);

// The taps within which the set's responses together hold `share` of
// their energy: the shortest filter that keeps them, onsets and far ears
// included, but for their faint tails.
int energyLength(const HrirSet& set, double share);

// "azimuth 35°, elevation -10°": a direction as messages name it.
std::string directionText(double azimuth, double elevation);

}  // namespace kivrig
