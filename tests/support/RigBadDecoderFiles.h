// The rig parsers' table of decoder files that can't be used: each an
// AmbDec preset or a decoder JSON file spoilt in one place, with the words
// its refusal must hold (the file's name included). Made from a good pair:
// an .ambdec of a first-order square (0, 90, 180 and 270 degrees, 2 m, two
// bands) and the same decoder as JSON. The parsers' own test reads the table
// as it is; the plug-ins' tests set each file and hear the decoder before it
// play on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rigbadfiles {

struct BadDecoderFile {
    std::string name;  // "bad.ambdec" or "bad.json": the kind the text is read as
    std::string text;
    std::vector<std::string> expect;  // every one within the refusal
};

inline std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

inline std::vector<BadDecoderFile> badDecoderFiles(const std::string& goodAmbdec,
                                                   const std::string& goodJson,
                                                   const std::string& layoutJson)
{
    const std::string a = "bad.ambdec", j = "bad.json";
    return {
        {a, replaced(goodAmbdec, "/opt/xover_freq", "/opt/xover_frq"), {"bad.ambdec:", "unknown key \"/opt/xover_frq\""}},
        {a, replaced(goodAmbdec, "/dec/speakers     4", "/dec/speakers     5"), {"bad.ambdec:", "says 5", "has 4"}},
        {a, replaced(goodAmbdec, "add_spkr  1  2", "add_spkr  1  nan"), {"bad.ambdec:20:", "distance \"nan\" is not finite"}},
        {a, replaced(goodAmbdec, "/dec/chan_mask    b", "/dec/chan_mask    1b"), {"bad.ambdec:", "row 1 has 3 coefficients"}},
        {a, replaced(goodAmbdec, "/}\n\n/lfmatrix", "\n/lfmatrix"), {"bad.ambdec:", "unknown line \"/lfmatrix/{\" in a speaker block"}},
        {j, replaced(goodJson, "\"Bands\": 2", "\"Bands\": 3"), {"bad.json: Decoder", "Bands 3 is not 1 or 2"}},
        {j, replaced(goodJson, "\"Order\": 1", "\"Order\": 2"), {"bad.json: Decoder", "Matrix row 1", "not 9 numbers"}},
        {j, replaced(goodJson, "\"NearField\"", "\"NearFeild\""), {"Decoder", "unknown key \"NearFeild\""}},
        {j, replaced(goodJson, "\"CrossoverFrequency\": 400.0", "\"CrossoverFrequency\": 5.0"), {"CrossoverFrequency 5.0 Hz is outside 20..20000 Hz"}},
        {j, layoutJson, {"no \"Decoder\" object"}},
        {j, replaced(goodJson, "\"CrossoverForm\": \"phase-aligned\"", "\"CrossoverForm\": \"linear\""),
         {"bad.json: Decoder", "CrossoverForm \"linear\" is neither phase-aligned nor quadrature"}},
        {j, replaced(goodJson, "\"NearFieldForm\": \"input\"", "\"NearFieldForm\": 1"), {"NearFieldForm is number, not a string"}},
        {j, replaced(goodJson, "\"SpeedOfSound\": 340.0", "\"SpeedOfSound\": 34.0"), {"speed of sound 34 m/s is outside 300..400 m/s"}},
    };
}

}  // namespace rigbadfiles
