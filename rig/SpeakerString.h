// The layout of a command line: speakers separated by commas, each
// AZIMUTH[/ELEVATION][@DISTANCE] in degrees and metres, e.g.
// "30,-30,110,-110,0" or "0,90,180,270,45/35@2.5".
#pragma once

#include <string>

#include "SpeakerLayout.h"

namespace kivrig {

// A validated layout; RigError naming the speaker (its place and its text)
// and the reason otherwise. Distances default to `defaultDistance`.
Layout parseSpeakerString(const std::string& text, double defaultDistance = 2.0);

}  // namespace kivrig
