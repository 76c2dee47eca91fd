/*
 * Turns the one source a caller names, a file or a speaker string, into a named layout with its
 * origin and kind. A file's format is settled before its text is read and handed to the matching
 * parser. Refusals made here write *error directly, while those of the kivrig parsers arrive as
 * RigError, and both end in an empty result.
 */
#include "LayoutSource.h"

#include <filesystem>

#include "DecoderFile.h"
#include "PathAccess.h"
#include "RigError.h"
#include "Wording.h"
#include "files/AmbdecFile.h"
#include "files/LayoutJson.h"
#include "files/SpeakerString.h"

namespace kivdesign {

namespace {

using kivrender::fail;

kivrig::Layout fromFile(const std::string& path, kivrender::DecoderFormat format, const std::string& text)
{
    if (format == kivrender::DecoderFormat::Json)
        return kivrig::parseLayoutJson(text, path);
    kivrig::DecoderDescription preset = kivrig::parseAmbdec(text, path);
    kivrig::validateLayout(preset.layout, path);
    // A preset without a layout name takes its description; if that is empty too, loadLayout falls
    // back on the file's name.
    if (preset.layout.name.empty())
        preset.layout.name = preset.description;
    return preset.layout;
}

}  // namespace

std::optional<LoadedLayout> loadLayout(const LayoutSource& source, std::string* error)
{
    // The comma drops the value of fail(), which is called for its message, and leaves nullopt to
    // return.
    if (!source.file.empty() && !source.speakers.empty())
        return fail(error, "give the layout once: LAYOUT (", source.file, ") or --speakers, not both"),
               std::nullopt;
    if (source.file.empty() && source.speakers.empty())
        return fail(error, "no layout: give a LAYOUT file (.json or .ambdec) or --speakers "
                           "\"AZIMUTH[/ELEVATION][@DISTANCE],...\" (or NAME:CHANNEL@AZIMUTH...)"),
               std::nullopt;
    LoadedLayout out;
    try {
        if (!source.speakers.empty()) {
            out.layout = kivrig::parseSpeakerString(source.speakers, source.distance);
            // The name is the speaker string as given, so it is never empty here.
            out.layout.name = source.speakers;
            out.origin = "--speakers";
            out.kind = "command line";
            return out;
        }
        const auto format = kivrender::decoderFormatOf(source.file);
        if (!format)
            return fail(error, source.file, ": a layout is a .json layout file or the speakers of an "
                                            ".ambdec preset; give one of those or --speakers"),
                   std::nullopt;
        std::string text;
        if (!kivrender::readText(source.file, &text, error))
            return std::nullopt;
        out.layout = fromFile(source.file, *format, text);
        out.origin = source.file;
        out.kind = *format == kivrender::DecoderFormat::Json ? "layout file" : "AmbDec preset";
        // For example, "rigs/cube.ambdec" gives the name "cube".
        if (out.layout.name.empty())
            out.layout.name = std::filesystem::path(source.file).stem().string();
        return out;
    } catch (const kivrig::RigError& e) {
        return fail(error, e.what()), std::nullopt;
    }
}

}  // namespace kivdesign
