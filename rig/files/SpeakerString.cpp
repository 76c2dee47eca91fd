/*
 * Turns a comma-separated speaker list into a validated Layout. parseSpeakerString cuts the text
 * at the commas and hands each piece to item, which tells the forms apart by the order of ':' and
 * '@' and leaves the angles and distance to direction. Each helper receives a prefix with the
 * item's place and text, so an error deep inside still points at the right speaker. The layout is
 * validated once, after the last item.
 */
#include "SpeakerString.h"

#include <cmath>

#include "RigError.h"
#include "RigLimits.h"
#include "RigText.h"

namespace kivrig {

namespace {

// Strips blanks and tabs only; text of nothing else gives "".
std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The whole of `field` as a decimal number in `range`, or RigError naming it.
double number(const std::string& field, const Range& range, const std::string& where)
{
    const std::string t = trimmed(field);
    const auto v = decimalNumber(t);
    // "inf" and "nan" get a wording of their own, since calling them not decimal would mislead.
    if (!v)
        throw RigError(where + ": " + range.what + " \"" + t + "\" is not " +
                       (t == "inf" || t == "-inf" || t == "nan" ? "finite" : "a decimal number"));
    checkRange(range, *v, t, where);
    return *v;
}

// Read as a decimal number first, then held to whole values: 4.5 differs from its floor 4 and is
// refused. The range test comes before the cast, so the cast to int cannot overflow.
int channel(const std::string& field, const std::string& where)
{
    const std::string t = trimmed(field);
    const auto v = decimalNumber(t);
    if (!v || *v != std::floor(*v) || *v < 1 || *v > kMaxOutputChannels)
        throw RigError(where + ": channel \"" + t + "\" is not a whole number from 1 to " +
                       std::to_string(kMaxOutputChannels) +
                       " (the most channels a sound file holds)");
    return static_cast<int>(*v);
}

// AZIMUTH[/ELEVATION][@DISTANCE] into s.
void direction(const std::string& text, Speaker& s, const std::string& where)
{
    std::string angles = text;
    if (const auto at = text.find('@'); at != std::string::npos) {
        s.distance = number(text.substr(at + 1), kDistanceRange, where);
        angles = text.substr(0, at);
    }
    if (const auto slash = angles.find('/'); slash != std::string::npos) {
        s.elevation = number(angles.substr(slash + 1), kElevationRange, where);
        angles = angles.substr(0, slash);
    }
    s.azimuth = number(angles, kAzimuthRange, where);
}

// One item: a speaker, or (NAME:CHANNEL) a silent channel.
void item(const std::string& text, double defaultDistance, Layout& layout, const std::string& where)
{
    const auto colon = text.find(':');
    const auto at = text.find('@');
    // A colon counts as a name's only when it stands before the first '@'. "30@2:1" is therefore
    // taken as a bare direction, and "2:1" as its distance.
    if (colon == std::string::npos || (at != std::string::npos && at < colon)) {
        Speaker s;
        s.distance = defaultDistance;
        direction(text, s, where);
        layout.speakers.push_back(s);
        return;
    }
    const std::string name = trimmed(text.substr(0, colon));
    // The text between colon and '@': for "L:1@30" these are at 1 and 3, which leaves one
    // character, "1".
    const std::string number =
        text.substr(colon + 1, at == std::string::npos ? std::string::npos : at - colon - 1);
    if (at == std::string::npos) {
        if (name.empty())
            throw RigError(where + ": a silent channel needs a name: NAME:CHANNEL, e.g. LFE:4");
        layout.silent.push_back({name, channel(number, where)});
        return;
    }
    Speaker s;
    s.name = name;
    s.distance = defaultDistance;
    // 0 stands for no channel given, as in "L:@30"; it cannot clash with a given one, since
    // channel() refuses anything below 1.
    s.channel = trimmed(number).empty() ? 0 : channel(number, where);
    // Starts after the first '@', so in "L:1@30@2" the second one still introduces the distance.
    direction(text.substr(at + 1), s, where);
    layout.speakers.push_back(s);
}

}  // namespace

Layout parseSpeakerString(const std::string& text, double defaultDistance)
{
    Layout layout;
    layout.name = "--speakers " + text;
    std::size_t start = 0;
    for (int index = 0;; ++index) {
        const std::size_t comma = text.find(',', start);
        const std::string raw =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::string where = "--speakers: speaker " + std::to_string(index + 1) + " (\"" +
                                  printable(trimmed(raw)) + "\")";
        // An empty text, a doubled comma and a trailing comma all end here: "30,-30," has an empty
        // third item.
        if (trimmed(raw).empty())
            throw RigError(where + ": empty; give " + kSpeakerStringForm);
        // Silent channels count towards the limit too. Tested before the item is added, so the
        // total never passes it.
        if (static_cast<int>(layout.speakers.size() + layout.silent.size()) >= kMaxLayoutSpeakers)
            throw RigError("--speakers: more than " + std::to_string(kMaxLayoutSpeakers) +
                           " speakers");
        item(raw, defaultDistance, layout, where);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    validateLayout(layout, "--speakers");
    return layout;
}

}  // namespace kivrig
