/*
 * Reads and writes loudspeaker layouts as JSON and holds the file and parsing helpers for it. On
 * reading, text passes through parseJsonText, parseLayoutJson checks the outer object, and
 * layoutFromJson builds the speakers and silent channels before validateLayout gets the whole. An
 * object's keys are checked before its values, so a misspelt key is an error and not a silent
 * default. Error texts grow on the way down, from origin to speaker to key.
 */
#include "LayoutJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "RigError.h"
#include "RigLimits.h"
#include "RigText.h"
#include "WatchedJson.h"

namespace kivrig {

namespace {

// The fallback serves only a missing key; a null or a string is an error.
double numberAt(const nlohmann::json& o, const char* key, double fallback, const std::string& where)
{
    if (!o.contains(key))
        return fallback;
    const nlohmann::json& v = o.at(key);
    if (!v.is_number())
        throw RigError(where + ": " + key + " is " + v.type_name() + ", not a number");
    return v.get<double>();
}

// A number of a speaker in its range, named by its key and shown as written.
double speakerNumber(const nlohmann::json& o, const char* key, double fallback, const Range& range,
                     const std::string& where)
{
    const double v = numberAt(o, key, fallback, where);
    // Checked only when the key is present, since dump needs the written value; a fallback is
    // returned unchecked.
    if (o.contains(key))
        checkRange(Range{key, range.lo, range.hi, range.unit}, v, o.at(key).dump(), where);
    return v;
}

// "Channel": an output channel from 1 (0 or none: the next in order).
int channelAt(const nlohmann::json& o, const std::string& where)
{
    const double channel = numberAt(o, "Channel", 0.0, where);
    // A missing Channel and a written 0 both come back as 0, so callers cannot tell them apart.
    if (channel == 0.0)
        return 0;
    if (channel != std::floor(channel) || channel < 1 || channel > kMaxOutputChannels)
        throw RigError(where + ": Channel " + o.at("Channel").dump() +
                       " is not a whole number from 1 to " + std::to_string(kMaxOutputChannels) +
                       " (the most channels a sound file holds)");
    return static_cast<int>(channel);
}

std::string textAt(const nlohmann::json& o, const char* key, const std::string& where)
{
    if (!o.contains(key))
        return "";
    if (!o.at(key).is_string())
        throw RigError(where + ": " + key + " is " + o.at(key).type_name() + ", not a string");
    return o.at(key).get<std::string>();
}

std::string nameAt(const nlohmann::json& o, const std::string& where)
{
    return textAt(o, "Name", where);
}

// "SilentChannels": [{"Name": "LFE", "Channel": 4}, ...], outputs kept silent.
std::vector<SilentChannel> silentFromJson(const nlohmann::json& object, const std::string& origin)
{
    std::vector<SilentChannel> out;
    if (!object.contains("SilentChannels"))
        return out;
    const nlohmann::json& list = object.at("SilentChannels");
    if (!list.is_array() || list.size() > kMaxOutputChannels)
        throw RigError(origin + ": SilentChannels is not an array of at most " +
                       std::to_string(kMaxOutputChannels) + " channels");
    int index = 0;
    for (const nlohmann::json& j : list) {
        const std::string where = "silent channel " + std::to_string(++index);
        refuseUnknownKeys(j, {"Name", "Channel"}, origin, where);
        SilentChannel c;
        c.name = nameAt(j, origin + ": " + where);
        c.channel = channelAt(j, origin + ": " + where);
        // Unlike a speaker, a silent channel cannot leave its output to be worked out, so 0 is
        // refused here.
        if (c.channel == 0)
            throw RigError(origin + ": " + where + ": no Channel");
        out.push_back(c);
    }
    return out;
}

}  // namespace

void refuseUnknownKeys(const nlohmann::json& object, std::initializer_list<const char*> known,
                       const std::string& origin, const std::string& where)
{
    // This test also serves the callers, which go on to look up keys without checking the type
    // themselves.
    if (!object.is_object())
        throw RigError(origin + ": " + where + " is " + object.type_name() + ", not an object");
    for (const auto& item : object.items()) {
        bool ok = false;
        for (const char* k : known)
            ok = ok || item.key() == k;
        if (!ok) {
            std::string list;
            for (const char* k : known)
                list += std::string(list.empty() ? "" : ", ") + k;
            throw RigError(origin + ": " + where + ": unknown key \"" + item.key() + "\" (known: " + list + ")");
        }
    }
}

std::string readTextFile(const std::string& path)
{
    // Binary mode keeps the bytes as stored. An empty file gives an empty string: copying nothing
    // marks the stream text as failed, not in.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw RigError(path + ": cannot open: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw RigError(path + ": cannot read: " + std::strerror(errno));
    return text.str();
}

void writeTextFile(const std::string& path, const std::string& text)
{
    // The text goes to a neighbouring file that is renamed over path at the end, so a failed write
    // leaves the old file as it was. Both lie in one directory, which keeps the rename within one
    // file system.
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw RigError(path + ": cannot write: " + std::strerror(errno));
        out << text;
        // Output is buffered, so without the flush a full disk might show up only when the stream
        // is destroyed, after the check.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            throw RigError(path + ": cannot write: " + std::strerror(errno));
        }
    }
    // The block above has closed the stream by now, so the file is complete before it takes its
    // final name.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Taken before remove, which can change errno.
        const std::string why = std::strerror(errno);
        std::remove(temporary.c_str());
        throw RigError(path + ": cannot write: " + why);
    }
}

// Writes only keys that layoutFromJson accepts; a key added here has to join the lists there too,
// or the output can no longer be read back. Empty speaker names, an empty description and an empty
// silent list are left out.
nlohmann::json layoutToJson(const Layout& layout)
{
    nlohmann::json speakers = nlohmann::json::array();
    for (const Speaker& s : layout.speakers) {
        nlohmann::json j = {{"Azimuth", s.azimuth},      {"Elevation", s.elevation},
                            {"Radius", s.distance},      {"IsImaginary", s.imaginary},
                            {"Channel", s.channel},      {"Gain", s.gain}};
        if (!s.name.empty())
            j["Name"] = s.name;
        speakers.push_back(j);
    }
    nlohmann::json out = {{"Name", layout.name}, {"Loudspeakers", speakers}};
    if (!layout.description.empty())
        out["Description"] = layout.description;
    if (!layout.silent.empty()) {
        nlohmann::json silent = nlohmann::json::array();
        for (const SilentChannel& c : layout.silent)
            silent.push_back({{"Name", c.name}, {"Channel", c.channel}});
        out["SilentChannels"] = silent;
    }
    return out;
}

Layout layoutFromJson(const nlohmann::json& object, const std::string& origin, bool forDesign)
{
    refuseUnknownKeys(object, {"Name", "Description", "Loudspeakers", "SilentChannels"}, origin,
                      "LoudspeakerLayout");
    Layout layout;
    layout.name = textAt(object, "Name", origin + ": LoudspeakerLayout");
    layout.description = textAt(object, "Description", origin + ": LoudspeakerLayout");
    if (!object.contains("Loudspeakers") || !object.at("Loudspeakers").is_array())
        throw RigError(origin + ": LoudspeakerLayout has no array \"Loudspeakers\"");
    const nlohmann::json& list = object.at("Loudspeakers");
    // Checked before the loop, so an oversized list is refused without building a single speaker.
    if (list.size() > static_cast<std::size_t>(kMaxLayoutSpeakers))
        throw RigError(origin + ": the layout has " + std::to_string(list.size()) +
                       " speakers; at most " + std::to_string(kMaxLayoutSpeakers) + " (" +
                       std::to_string(kMaxRealSpeakers) + " real) are taken");
    int index = 0;
    for (const nlohmann::json& j : list) {
        const std::string where = "speaker " + std::to_string(++index);
        refuseUnknownKeys(j, {"Azimuth", "Elevation", "Radius", "IsImaginary", "Channel", "Gain", "Name"},
                          origin, where);
        Speaker s;
        s.name = nameAt(j, origin + ": " + where);
        // index has already been raised for the message, so label gets index - 1, the position in
        // the list counted from 0.
        const std::string at = origin + ": " + s.label(index - 1);
        if (!j.contains("Azimuth"))
            throw RigError(at + ": no Azimuth");
        s.azimuth = speakerNumber(j, "Azimuth", 0.0, kAzimuthRange, at);
        s.elevation = speakerNumber(j, "Elevation", 0.0, kElevationRange, at);
        s.distance = speakerNumber(j, "Radius", 1.0, kDistanceRange, at);
        if (j.contains("IsImaginary")) {
            if (!j.at("IsImaginary").is_boolean())
                throw RigError(at + ": IsImaginary is " + j.at("IsImaginary").type_name() + ", not true or false");
            s.imaginary = j.at("IsImaginary").get<bool>();
        }
        s.gain = speakerNumber(j, "Gain", 1.0, kTrimRange, at);
        s.channel = channelAt(j, at);
        // A written 0 passes, so an imaginary speaker that layoutToJson wrote with channel 0 can
        // be read back.
        if (s.imaginary && s.channel != 0)
            throw RigError(at + ": an imaginary speaker feeds no output: Channel " +
                           j.at("Channel").dump() + " would be ignored (give 0 or none)");
        layout.speakers.push_back(s);
    }
    layout.silent = silentFromJson(object, origin);
    // Comes after both lists are filled, so that it is given the whole layout.
    validateLayout(layout, origin, forDesign);
    return layout;
}

nlohmann::json parseJsonText(const std::string& text, const std::string& origin)
{
    try {
        return parseWatchedJson(withoutByteOrderMark(text));
    } catch (const nlohmann::json::parse_error& e) {
        // parse_error derives from exception, so its handler has to stand first.
        throw RigError(origin + ": not JSON: " + e.what());  // names the line and column
    } catch (const nlohmann::json::exception& e) {
        // A number out of range names only itself: find its line.
        std::string where;
        const std::string what = e.what();
        // For a message containing parsing '1e999', q + 9 skips the nine characters up to the
        // number and the token is 1e999. Its line is one more than the line breaks before the
        // token's first occurrence in the text; without a match the message goes out with no line.
        if (const auto q = what.find("parsing '"); q != std::string::npos) {
            const std::string token = what.substr(q + 9, what.find('\'', q + 9) - q - 9);
            if (const auto at = text.find(token); at != std::string::npos)
                where = "line " + std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1) + ": ";
        }
        throw RigError(origin + ": not JSON: " + where + what);
    }
}

Layout parseLayoutJson(const std::string& text, const std::string& origin, bool forDesign)
{
    const nlohmann::json j = parseJsonText(text, origin);
    // "Decoder" is accepted but not looked into, so a layout can be read out of a decoder file.
    refuseUnknownKeys(j, {"Name", "Description", "LoudspeakerLayout", "Decoder"}, origin, "the file");
    if (!j.contains("LoudspeakerLayout"))
        throw RigError(origin + ": no \"LoudspeakerLayout\" object");
    Layout layout = layoutFromJson(j.at("LoudspeakerLayout"), origin, forDesign);
    // Called for its type check alone: the result is dropped and the layout keeps its own
    // Description.
    textAt(j, "Description", origin);
    // The name inside LoudspeakerLayout wins; the outer one fills in when that is empty.
    if (layout.name.empty())
        layout.name = textAt(j, "Name", origin);
    return layout;
}

// The path doubles as origin, so errors name the file.
Layout readLayoutJson(const std::string& path) { return parseLayoutJson(readTextFile(path), path); }

}  // namespace kivrig
