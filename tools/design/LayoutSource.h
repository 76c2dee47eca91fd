// Where a design's layout comes from: a layout file (.json: the layout of
// the common plug-in suites' files, or the layout of one of our decoder
// files), the speakers of an AmbDec preset (.ambdec), or the speakers of a
// command line (--speakers).
#pragma once

#include <optional>
#include <string>

#include "SpeakerLayout.h"

namespace kivdesign {

struct LayoutSource {
    std::string file;      // .json or .ambdec; empty: none
    std::string speakers;  // "AZ[/EL][@DIST],..."; empty: none
    double distance = 2.0; // metres, for the speakers of `speakers` that give none
};

struct LoadedLayout {
    kivrig::Layout layout;  // validated for a design
    std::string origin;     // the file's path, or "--speakers"
    std::string kind;       // "layout file", "AmbDec preset", "command line"
};

// Exactly one of file and speakers; nothing, with the reason naming the
// file (its line or speaker) in *error, when neither or both are given or
// the layout cannot be designed for.
std::optional<LoadedLayout> loadLayout(const LayoutSource& source, std::string* error);

}  // namespace kivdesign
