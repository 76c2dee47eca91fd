// The layout of a command line: speakers separated by commas, each
//   AZIMUTH[/ELEVATION][@DISTANCE]                 e.g. "30,-30,110,-110,0"
//   NAME:[CHANNEL]@AZIMUTH[/ELEVATION][@DISTANCE]  e.g. "L:1@30,R:2@-30,C:3@0"
// and silent output channels NAME:CHANNEL (e.g. "LFE:4"), kept in their
// place and fed nothing. Degrees (anticlockwise from ahead, upward) and
// metres in decimal; channels from 1, the next free one where none is given.
#pragma once

#include <string>

#include "SpeakerLayout.h"

namespace kivrig {

// A validated layout; RigError naming the speaker (its place and its text)
// and the reason otherwise. Distances default to `defaultDistance`.
Layout parseSpeakerString(const std::string& text, double defaultDistance = 2.0);

// How the option is written, for help texts and messages.
inline constexpr const char* kSpeakerStringForm =
    "[NAME:[CHANNEL]@]AZIMUTH[/ELEVATION][@DISTANCE] or NAME:CHANNEL";

}  // namespace kivrig
