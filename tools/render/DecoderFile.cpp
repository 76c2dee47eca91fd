/*
 * Loads decoder descriptions from files and turns them into the wording that the command line
 * prints. Loading picks a parser by extension and, for JSON, by content, and converts a parser's
 * exception into an error text. The describing functions read a finished description without
 * changing it and build their sentences piece by piece, so the order of the appends is the order
 * of the text. They keep no state between calls.
 */
#include "DecoderFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "PathAccess.h"
#include "RigError.h"
#include "Wording.h"
#include "decode/PlayableDecoder.h"
#include "decode/RigDecodePlan.h"
#include "files/AmbdecFile.h"
#include "files/DecoderJson.h"
#include "files/DecoderText.h"
#include "files/IemDecoderJson.h"

namespace kivrender {

namespace {

// A slash after the last dot means that the dot belongs to a directory: "rigs.v2/hex" gives an
// empty string, "rigs/HEX.JSON" gives "json".
std::string lowerExtension(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return "";
    std::string ext = path.substr(dot + 1);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes outside ASCII.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Three significant digits without trailing zeros: 2.1963 becomes "2.2 m".
std::string metres(double m)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g m", m);
    return text;
}

}  // namespace

std::optional<DecoderFormat> decoderFormatOf(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    if (ext == "json")
        return DecoderFormat::Json;
    if (ext == "ambdec")
        return DecoderFormat::Ambdec;
    return std::nullopt;
}

const char* decoderFormatName(DecoderFormat f)
{
    return f == DecoderFormat::Json ? "decoder file" : "AmbDec preset";
}

// The extension is checked before the file is opened, so an unsupported name is reported without
// reading anything. In the failing returns the comma operator runs fail() for its message, drops
// its result and returns nullopt.
std::optional<kivrig::DecoderDescription> loadDecoder(const std::string& path, std::string* error)
{
    const auto format = decoderFormatOf(path);
    if (!format)
        return fail(error, path, ": a decoder is a .json decoder file or an .ambdec preset"), std::nullopt;
    std::string text;
    if (!readText(path, &text, error))
        return std::nullopt;
    // The parsers report by throwing RigError, which stops here and becomes *error. Exceptions of
    // other types pass through to the caller.
    try {
        // A .json file is ours or the plug-in suites' (told by its content).
        if (*format == DecoderFormat::Ambdec)
            return kivrig::parseAmbdec(text, path);
        return kivrig::decoderTextKind(text) == kivrig::DecoderTextKind::IemJson
                   ? kivrig::parseIemDecoderJson(text, path)
                   : kivrig::parseDecoderJson(text, path);
    } catch (const kivrig::RigError& e) {
        return fail(error, e.what()), std::nullopt;
    }
}

std::string formatDecoder(const kivrig::DecoderDescription& d, DecoderFormat f)
{
    return f == DecoderFormat::Json ? kivrig::formatDecoderJson(d) : kivrig::formatAmbdec(d);
}

std::vector<std::string> speakerLabels(const kivrig::DecoderDescription& d)
{
    std::vector<std::string> labels;
    // Goes through the real speakers only, so imaginary ones get no label. A nameless speaker on
    // channel 4 becomes "S4".
    for (int i : d.layout.realIndices()) {
        const kivrig::Speaker& s = d.layout.speakers[static_cast<std::size_t>(i)];
        labels.push_back(s.name.empty() ? "S" + std::to_string(s.channel) : s.name);
    }
    return labels;
}

std::string describeDecoder(const kivrig::DecoderDescription& d)
{
    std::string text = d.method == "ambdec" ? "AmbDec preset" + (d.description.empty() ? "" : " \"" + d.description + "\"")
                       : d.method.empty()   ? std::string("method not given")
                                            : d.method;
    text += ", order " + std::to_string(d.order) + (d.horizontal ? " horizontal" : " full sphere");
    if (d.dualBand) {
        char hz[32];
        std::snprintf(hz, sizeof hz, "%g", d.crossoverHz);
        text += std::string(", two bands crossing at ") + hz + " Hz";
    } else {
        text += ", one band";
    }
    text += ", " + counted(d.speakerCount(), "speaker");
    // The layout lists real and imaginary speakers together, so the difference is the imaginary
    // ones: 7 entries with a speaker count of 6 leave 1.
    const int imaginary = static_cast<int>(d.layout.speakers.size()) - d.speakerCount();
    if (imaginary > 0)
        text += " (" + counted(imaginary, "imaginary speaker") +
                (d.imaginary == kivrig::ImaginaryHandling::Drop ? " dropped)" : " shared)");
    // nearField is tested first, because the per-speaker flag and the reference radius matter only
    // when there is such a stage.
    text += !d.nearField           ? ", no near-field stage"
            : d.nearFieldPerSpeaker ? ", near-field stage per speaker at its distance"
                                    : ", near-field stage at " + metres(d.referenceRadius);
    // Both flags together are tested first; either single test would also match that case and hide
    // the other compensation.
    text += d.delayCompensation && d.levelCompensation ? ", delay and level compensation"
            : d.delayCompensation                      ? ", delay compensation"
            : d.levelCompensation                      ? ", level compensation"
                                                       : ", no distance compensation";
    return text;
}

std::string decodingDetails(const kivrig::DecoderDescription& d)
{
    std::string text = "near-field ";
    if (!d.nearField) {
        text += "none";
    } else if (d.nearFieldPerSpeaker) {
        // Starts from the farthest distance, so the minimum over the real speakers can only lower
        // it or leave it.
        double nearest = d.layout.farthest();
        for (int i : d.layout.realIndices())
            nearest = std::min(nearest, d.layout.speakers[static_cast<std::size_t>(i)].distance);
        text += "after the matrix, per speaker at its own distance (" + metres(nearest) + " to " +
                metres(d.layout.farthest()) + ")";
    } else {
        text += "on the inputs, reference distance " + metres(d.referenceRadius);
    }
    char line[96];
    std::snprintf(line, sizeof line, "; speed of sound %g m/s", d.speedOfSound);
    text += line;
    if (d.dualBand)
        text += std::string("; ") + kivrig::crossoverFormName(d.crossoverForm) + " crossover";
    if (d.delayCompensation)
        text += d.wholeSampleDelays ? "; delays in whole samples" : "; delays to a tenth of a sample";
    return text;
}

std::string latencyAt(const kivrig::DecoderDescription& d, const std::vector<int>& rates)
{
    std::vector<int> frames;
    for (int rate : rates)
        frames.push_back(kivrig::rigDecodeLatency(d, rate));
    // More than two equal results are folded into one range. The wording takes the first and last
    // rate as its ends, so rates should be in ascending order: 0 frames at 44100, 48000 and 96000
    // gives "0 frames at every rate from 44100 to 96000 Hz".
    if (rates.size() > 2 && std::all_of(frames.begin(), frames.end(), [&](int f) { return f == frames[0]; }))
        return counted(frames[0], "frame") + " at every rate from " + std::to_string(rates.front()) + " to " +
               std::to_string(rates.back()) + " Hz";
    std::string text;
    // Nothing goes before the first entry, " and " before the last and ", " before those between.
    // No rates give an empty text.
    for (std::size_t i = 0; i < rates.size(); ++i)
        text += (i == 0 ? "" : i + 1 == rates.size() ? " and " : ", ") + counted(frames[i], "frame") + " at " +
                std::to_string(rates[i]) + " Hz";
    return text;
}

std::string componentLetters(const std::vector<int>& acns)
{
    // The stream order of 16 components serves as the sorting key: each number is ranked by its
    // position here. ACN 1, 2, 3 are Y, Z, X and so come out as "X Y Z". Numbers not in the list
    // rank after all others.
    const std::vector<int> fuma = kivrig::streamComponents(kivrig::Convention::FuMa, 16);
    std::vector<int> sorted = acns;
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        return std::find(fuma.begin(), fuma.end(), a) < std::find(fuma.begin(), fuma.end(), b);
    });
    std::string text;
    for (int acn : sorted)
        text += (text.empty() ? "" : " ") + std::string(kivrig::fumaLetter(acn));
    return text;
}

std::string rateProblem(const kivrig::DecoderDescription& d, double sampleRate)
{
    // The kivrig:: is needed, since an unqualified call would find this function too.
    return kivrig::rateProblem(d, sampleRate);
}

std::string decoderTitle(const kivrig::DecoderDescription& d, const std::string& path)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // file name. A name equal to the file name is left out, as it would only repeat the path.
    const std::string file = path.substr(path.find_last_of('/') + 1);
    return d.name.empty() || d.name == file ? path : path + " \"" + d.name + "\"";
}

}  // namespace kivrender
