/*
 * Decides which reader a decoder text belongs to and runs it. decoderTextKind parses JSON just to
 * look at its keys, and the chosen reader then parses the same text again from the start.
 * parseDecoderText and readDecoderText let a reader's exceptions through; loadDecoderText turns
 * them into a refusal on the player and a returned reason.
 */
#include "DecoderText.h"

#include <nlohmann/json.hpp>

#include "AmbdecFile.h"
#include "BinauralJson.h"
#include "DecoderJson.h"
#include "IemDecoderJson.h"
#include "LayoutJson.h"
#include "RigError.h"
#include "WatchedJson.h"
#include "decode/RigPlayer.h"

namespace kivrig {

DecoderTextKind decoderTextKind(const std::string& text)
{
    std::size_t at = text.rfind("\xef\xbb\xbf", 0) == 0 ? 3 : 0;
    at = text.find_first_not_of(" \t\r\n", at);
    // An empty or blank text lands here too and goes to the AmbDec reader.
    if (at == std::string::npos || text[at] != '{')
        return DecoderTextKind::Ambdec;
    nlohmann::json j;
    try {
        j = parseWatchedJson(text);  // a large file stops at Ctrl-C here too
    } catch (const nlohmann::json::exception&) {
        return DecoderTextKind::OurJson;  // whose reader names the fault
    }
    const bool iem = j.is_object() && j.contains("Decoder") && j["Decoder"].is_object() &&
                     !j["Decoder"].contains("Bands");
    return iem ? DecoderTextKind::IemJson : DecoderTextKind::OurJson;
}

DecoderDescription parseDecoderText(const std::string& text, const std::string& origin)
{
    switch (decoderTextKind(text)) {
    case DecoderTextKind::Ambdec: return parseAmbdec(text, origin);
    case DecoderTextKind::IemJson: return parseIemDecoderJson(text, origin);
    case DecoderTextKind::OurJson: break;
    }
    return parseDecoderJson(text, origin);
}

// *text is filled before parsing, so the caller holds the file's content even when the parse
// throws.
DecoderDescription readDecoderText(const std::string& path, std::string* text)
{
    *text = readTextFile(path);
    return parseDecoderText(*text, path);
}

std::string loadDecoderText(RigPlayer& player, std::string text, const std::string& origin)
{
    DecoderDescription d;
    BinauralDecoder binaural;
    bool isBinaural = false;
    try {
        isBinaural = isBinauralJson(text);
        if (isBinaural)
            binaural = parseBinauralJson(text, origin);
        else
            d = parseDecoderText(text, origin);
    } catch (const std::exception& e) {  // RigError, or memory a hostile file asked for
        // A RigError already names origin in its message; other exceptions get it put in front.
        const std::string why =
            dynamic_cast<const RigError*>(&e) ? e.what() : origin + ": " + e.what();
        player.refuse(why);
        return why;
    }
    return isBinaural ? player.load(binaural, std::move(text), origin)
                      : player.load(d, std::move(text), origin);
}

}  // namespace kivrig
