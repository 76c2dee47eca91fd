// Layouts as JSON in the convention of the common Ambisonic plug-in suites:
//   {"Name": ..., "Description": ...,
//    "LoudspeakerLayout": {"Name": ..., "Loudspeakers": [
//        {"Azimuth": 30, "Elevation": 0, "Radius": 2, "IsImaginary": false,
//         "Channel": 1, "Gain": 1}, ...]}}
// Angles in degrees, radius in metres, channels from 1, gains as factors.
// Unknown keys are refused, so that a misspelt one never passes unseen.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "SpeakerLayout.h"

namespace kivrig {

// The file's layout, validated; RigError naming the file, the line (of a
// syntax error) or the speaker and the reason.
Layout readLayoutJson(const std::string& path);
Layout parseLayoutJson(const std::string& text, const std::string& origin, bool forDesign = true);

// The "LoudspeakerLayout" object, both ways. `origin` begins messages.
nlohmann::json layoutToJson(const Layout& layout);
Layout layoutFromJson(const nlohmann::json& object, const std::string& origin, bool forDesign = true);

// The JSON of a text; RigError naming origin, the line and the reason.
nlohmann::json parseJsonText(const std::string& text, const std::string& origin);

// The whole text of a file, or RigError naming it and the system's reason.
std::string readTextFile(const std::string& path);
// Writes through a temporary file renamed into place, so that a failed
// write never leaves half a file; RigError naming it otherwise.
void writeTextFile(const std::string& path, const std::string& text);

// RigError naming origin, the place and the key when `object` (at `where`)
// holds a key outside `known`.
void refuseUnknownKeys(const nlohmann::json& object, std::initializer_list<const char*> known,
                       const std::string& origin, const std::string& where);

}  // namespace kivrig
