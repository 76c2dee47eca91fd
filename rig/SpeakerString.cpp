/*
 * Parses a comma-separated speaker list into a layout and hands it to validateLayout, which checks
 * the ranges and numbers the channels. Each item is cut from the right, distance first, then
 * elevation, and what remains is the azimuth. The first bad item ends the parse with an error that
 * gives its place and text.
 */
#include "SpeakerString.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "RigError.h"

namespace kivrig {

namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The whole of `field` as a finite number, or RigError naming `what`.
double number(const std::string& field, const char* what, const std::string& where)
{
    const std::string t = trimmed(field);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    // An empty field needs its own test because strtod then stops at the end, just as after a full
    // number. The end check refuses "30x" and ERANGE refuses "1e999"; "inf" and "nan" convert
    // without complaint and fall to the next check.
    if (t.empty() || end != t.c_str() + t.size() || errno == ERANGE)
        throw RigError(where + ": " + what + " \"" + t + "\" is not a number");
    if (!std::isfinite(v))
        throw RigError(where + ": " + what + " \"" + t + "\" is not finite");
    return v;
}

}  // namespace

Layout parseSpeakerString(const std::string& text, double defaultDistance)
{
    Layout layout;
    layout.name = "--speakers " + text;
    std::size_t start = 0;
    for (int index = 0;; ++index) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                : comma - start);
        const std::string where = "--speakers: speaker " + std::to_string(index + 1) + " (\"" +
                                  trimmed(item) + "\")";
        // Catches "30,,110" and also a trailing comma, which leaves one last empty item.
        if (trimmed(item).empty())
            throw RigError(where + ": empty; give AZIMUTH[/ELEVATION][@DISTANCE]");
        Speaker s;
        s.distance = defaultDistance;
        std::string angles = item;
        if (const auto at = item.find('@'); at != std::string::npos) {
            s.distance = number(item.substr(at + 1), "distance", where);
            angles = item.substr(0, at);
        }
        if (const auto slash = angles.find('/'); slash != std::string::npos) {
            s.elevation = number(angles.substr(slash + 1), "elevation", where);
            angles = angles.substr(0, slash);
        }
        s.azimuth = number(angles, "azimuth", where);
        layout.speakers.push_back(s);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // No speaker has a channel yet, so they are numbered from 1 in the order written.
    validateLayout(layout, "--speakers");
    return layout;
}

}  // namespace kivrig
