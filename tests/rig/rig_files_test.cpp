// Layouts and decoders in and out of their files: the three layout forms,
// our decoder as JSON and as an AmbDec preset (round trips to 1e-6), and
// bad input refused with the file, the line or the speaker and the reason.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "RigBadDecoderFiles.h"
#include "RigError.h"
#include "decode/RigDecodePlan.h"
#include "design/Design.h"
#include "files/AmbdecFile.h"
#include "files/DecoderJson.h"
#include "files/LayoutJson.h"
#include "files/SpeakerString.h"

using namespace kivrig;

namespace {

// Puts the text in a fixed folder under the system's temporary directory and returns the full
// path. The folder is made if it is missing, and a second call with the same name replaces the
// first text, so tests that must not disturb each other need different names.
std::string scratchFile(const std::string& name, const std::string& text)
{
    const auto dir = std::filesystem::temp_directory_path() / "kiv-rig-files-test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    // The stream has no name, so it is destroyed at the end of this statement. That flushes and
    // closes the file before the path reaches a reader.
    std::ofstream(path) << text;
    return path;
}

// b's delays scaled by delayScale: an .ambdec carries distances, its delays
// come at AmbDec's speed of sound.
double worstDifference(const DecoderDescription& a, const DecoderDescription& b, double delayScale = 1.0)
{
    // Gives one figure for two decoders: the largest absolute difference over matrices, weighted
    // matrices, delays and gains. Both must have the same number of speakers and components, since
    // Eigen subtracts only matrices of equal shape.
    double worst = (a.lf - b.lf).cwiseAbs().maxCoeff();
    // The high-band matrix is compared only for a two-band decoder. A single-band one may hold an
    // empty matrix there, and maxCoeff needs at least one coefficient.
    if (a.dualBand)
        worst = std::max(worst, (a.hf - b.hf).cwiseAbs().maxCoeff());
    // The weights are compared through their product with the matrix, which is what reaches the
    // speakers. Both bands are asked for, even of a single-band decoder.
    for (bool high : {false, true})
        worst = std::max(worst, (a.weighted(high) - b.weighted(high)).cwiseAbs().maxCoeff());
    // The count comes from a, so b must hold at least as many delays and gains. Only b's delays
    // are scaled, not its gains.
    for (std::size_t s = 0; s < a.delays.size(); ++s)
        worst = std::max({worst, std::fabs(a.delays[s] - b.delays[s] * delayScale), std::fabs(a.gains[s] - b.gains[s])});
    return worst;
}

const char* kLayoutJson = R"({
  "Name": "studio",
  "LoudspeakerLayout": {
    "Name": "7.0.4",
    "Loudspeakers": [
      {"Azimuth": 30, "Elevation": 0, "Radius": 2.1, "IsImaginary": false, "Channel": 1, "Gain": 1},
      {"Azimuth": -30, "Elevation": 0, "Radius": 2.0, "IsImaginary": false, "Channel": 2, "Gain": 1},
      {"Azimuth": 0, "Elevation": -90, "Radius": 1, "IsImaginary": true, "Channel": 0, "Gain": 1},
      {"Azimuth": 110, "Elevation": 0, "Radius": 1.8, "IsImaginary": false, "Channel": 5, "Gain": 0.9}
    ]
  }
})";

}  // namespace

TEST(RigFiles, SpeakerStringsGiveDirectionsAndDistances)
{
    // An item is azimuth, then optionally /elevation and @distance, with spaces around it ignored.
    // The second argument is the distance for items that name none: the first speaker gets 2.0 m,
    // the third keeps its own 2.5 m. Channels count from 1 in the order written.
    const Layout l = parseSpeakerString(" 0, 60 ,120/30@2.5, -45/-10 ", 2.0);
    ASSERT_EQ(l.speakers.size(), 4u);
    EXPECT_EQ(l.speakers[2].azimuth, 120.0);
    EXPECT_EQ(l.speakers[2].elevation, 30.0);
    EXPECT_EQ(l.speakers[2].distance, 2.5);
    EXPECT_EQ(l.speakers[3].elevation, -10.0);
    EXPECT_EQ(l.speakers[0].distance, 2.0);
    EXPECT_EQ(l.speakers[3].channel, 4);
    EXPECT_FALSE(l.horizontal());
}

TEST(RigFiles, JsonLayoutReadInTheSuitesConvention)
{
    const std::string path = scratchFile("studio.json", kLayoutJson);
    const Layout l = readLayoutJson(path);
    ASSERT_EQ(l.speakers.size(), 4u);
    // The layout's own name is expected, not the outer "studio".
    EXPECT_EQ(l.name, "7.0.4");
    EXPECT_TRUE(l.speakers[2].imaginary);
    // The imaginary speaker stays in the list of four but is left out of this count.
    EXPECT_EQ(l.realCount(), 3);
    EXPECT_EQ(l.speakers[3].channel, 5);
    EXPECT_DOUBLE_EQ(l.speakers[3].gain, 0.9);
    EXPECT_DOUBLE_EQ(l.farthest(), 2.1);
}

// Every decoder file form gives back what was written: dual and single
// band, full-sphere and horizontal, each normalisation, with imaginary
// speakers and uneven distances, designed or optimised.
TEST(RigFiles, DecodersRoundTripThroughJsonAndAmbdec)
{
    // The rows vary several settings at once instead of trying each combination. A distance
    // belongs to the one speaker it follows: in the third row only the last speaker stands at 1.5
    // m.
    struct Case { const char* speakers; int order; bool dual; Normalisation norm; Method method; };
    for (const Case c : {Case{"0,60,120,180,240,300", 2, true, Normalisation::FuMa, Method::Auto},
                         Case{"30@2.2,-30@2,110@1.7,-110@1.9,0@2.05", 2, false, Normalisation::SN3D, Method::AllRAD},
                         Case{"30,-30,0,90,-90,150,-150,45/45,-45/45,135/45,-135/45@1.5", 3, true, Normalisation::N3D,
                              Method::AllRAD},
                         Case{"30@2.2,-30@2.2,110@1.8,-110@1.8,0", 2, true, Normalisation::FuMa, Method::Optimise}}) {
        DesignRequest r;
        r.layout = parseSpeakerString(c.speakers);
        r.order = c.order;
        r.dualBand = c.dual;
        r.normalisation = c.norm;
        r.method = c.method;
        r.name = "round trip";
        const DecoderDescription d = design(r).decoder;
        // This trip stays in memory. The second argument is the name that error messages give for
        // the text, not a path to open.
        const DecoderDescription viaJson = parseDecoderJson(formatDecoderJson(d), "mem.json");
        EXPECT_LT(worstDifference(d, viaJson), 1e-6) << c.speakers;
        EXPECT_EQ(viaJson.layout.speakers.size(), d.layout.speakers.size());
        EXPECT_EQ(viaJson.components, d.components);
        // A single-band decoder has no split to describe, and it reads back as Quadrature whatever
        // its design; a two-band one must keep PhaseAligned.
        EXPECT_EQ(viaJson.crossoverForm, d.dualBand ? CrossoverForm::PhaseAligned : CrossoverForm::Quadrature);
        EXPECT_EQ(viaJson.speedOfSound, d.speedOfSound);
        EXPECT_EQ(viaJson.nearFieldPerSpeaker, d.nearFieldPerSpeaker);
        EXPECT_EQ(viaJson.wholeSampleDelays, d.wholeSampleDelays);
        const DecoderDescription viaAmbdec = parseAmbdec(formatAmbdec(d), "mem.ambdec");
        // A delay is a distance over a speed, so the delays read from the preset are distances
        // over AmbDec's speed. Multiplying by kAmbdecSpeedOfSound / kSpeedOfSound cancels that
        // speed and leaves the distance over ours.
        EXPECT_LT(worstDifference(d, viaAmbdec, kAmbdecSpeedOfSound / kSpeedOfSound), 1e-6) << c.speakers;
        EXPECT_EQ(viaAmbdec.components, d.components);
        EXPECT_EQ(viaAmbdec.dualBand, d.dualBand);
        EXPECT_DOUBLE_EQ(viaAmbdec.crossoverHz, d.crossoverHz);
    }
    // Through real files too, written whole.
    DesignRequest r;
    r.layout = parseSpeakerString("0,90,180,270");
    const DecoderDescription d = design(r).decoder;
    // The empty file is there first, so the writer has to replace an existing file. The check
    // below then shows that no ".partial" file stays beside the finished one.
    const std::string path = scratchFile("quad.json", "");
    writeDecoderJson(d, path);
    EXPECT_LT(worstDifference(d, readDecoderJson(path)), 1e-6);
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
}

// A decoder file written before the crossover form, the near-field form and
// the speed of sound were named reads as it decoded then: quadrature, the
// stage on the inputs at its reference radius (whatever
// NearFieldPerSpeaker asked for), 342 m/s, delays to a tenth of a sample.
TEST(RigFiles, OlderDecoderFilesDecodeAsTheyDid)
{
    DesignRequest r;
    r.layout = parseSpeakerString("30@2.2,-30@2.2,110@1.8,-110@1.7,0@2");
    r.order = 2;
    const DecoderDescription now = design(r).decoder;
    // Checks the premise: the new design is phase-aligned, so the Quadrature found further down
    // can only come from the missing key.
    EXPECT_EQ(now.crossoverForm, CrossoverForm::PhaseAligned);
    nlohmann::json old = nlohmann::json::parse(formatDecoderJson(now));
    for (const char* key : {"CrossoverForm", "NearFieldForm", "SpeedOfSound", "WholeSampleDelays", "LatencySamples"})
        old["Decoder"].erase(key);
    // Set to true on purpose. With no NearFieldForm beside it, the reader must still answer false.
    old["Decoder"]["NearFieldPerSpeaker"] = true;
    const DecoderDescription d = parseDecoderJson(old.dump(), "old.json");
    EXPECT_EQ(d.crossoverForm, CrossoverForm::Quadrature);
    EXPECT_FALSE(d.nearFieldPerSpeaker);
    EXPECT_EQ(d.speedOfSound, 342.0);
    EXPECT_FALSE(d.wholeSampleDelays);
    EXPECT_DOUBLE_EQ(d.referenceRadius, now.referenceRadius);
    EXPECT_LT(worstDifference(now, d), 1e-9);
    // What the file records of its latency is what the decoder has.
    const nlohmann::json written = nlohmann::json::parse(formatDecoderJson(now));
    // The latencies are keyed by the sample rate written as text, such as "48000".
    for (int rate : kLatencyRates)
        EXPECT_EQ(written["Decoder"]["LatencySamples"][std::to_string(rate)].get<int>(), rigDecodeLatency(now, rate));
}

// Bad input of every form, each refused with where and why.
TEST(RigFiles, BadInputIsRefusedWithWhereAndWhy)
{
    enum Kind { String, LayoutJson, Ambdec, DecoderFile };
    struct Case { Kind kind; std::string text; std::vector<std::string> expect; };
    // A square of four speakers, formatted as a preset, is the sound text that the bad ones are
    // made from. The JSON text comes from parsing this preset, so both forms describe the same
    // decoder.
    const std::string goodAmbdec = formatAmbdec(design([] {
                                                    DesignRequest r;
                                                    r.layout = parseSpeakerString("0,90,180,270");
                                                    return r;
                                                }())
                                                    .decoder);
    const std::string goodJson = formatDecoderJson(parseAmbdec(goodAmbdec, "x"));
    using rigbadfiles::replaced;
    // Each string in a row must occur somewhere in the message; an empty list means the text must
    // be accepted. Speakers count from 1 and an empty item takes a number, so "0,60,,180" fails at
    // speaker 3. Directions are compared around the circle: -359.8 is 0.2 degrees, too close to
    // speaker 1 at 0.
    std::vector<Case> cases = {
        {String, "0,60,,180", {"--speakers", "speaker 3", "empty"}},
        {String, "0,60,1x0", {"speaker 3", "azimuth \"1x0\" is not a decimal number"}},
        {String, "0,60/95,180", {"speaker 2", "elevation", "outside -90..90"}},
        {String, "0,60@0,180", {"speaker 2", "distance 0 m is outside 0.1..100 m"}},
        {String, "0,60,nan", {"speaker 3", "not finite"}},
        {String, "0,90,180,-359.8", {"speaker 4", "stands in the direction of speaker 1"}},
        {LayoutJson, replaced(kLayoutJson, "\"Gain\": 0.9", "\"Gian\": 0.9"), {"bad.json", "speaker 4", "unknown key \"Gian\""}},
        {LayoutJson, replaced(kLayoutJson, "\"Azimuth\": 110", "\"Azimuth\": \"110\""), {"speaker 4", "Azimuth is string, not a number"}},
        {LayoutJson, replaced(kLayoutJson, "\"Radius\": 1.8", "\"Radius\": 1e999"), {"bad.json", "line 9", "number overflow"}},
        {LayoutJson, replaced(kLayoutJson, "\"Channel\": 5", "\"Channel\": 2"), {"speaker 4", "channel 2 is taken by speaker 2"}},
        {LayoutJson, replaced(kLayoutJson, "\"Azimuth\": 110", "\"Azimuth\": -30"), {"speaker 4", "direction of speaker 2"}},
        {LayoutJson, replaced(kLayoutJson, "\"Name\": \"studio\",", "\"Name\": \"studio\""), {"bad.json", "not JSON", "line 3"}},
        {LayoutJson, replaced(kLayoutJson, "\"LoudspeakerLayout\"", "\"LoudspeakerLayouts\""), {"the file", "unknown key"}},
        {Ambdec, replaced(goodAmbdec, "/end", ""), {}},  // /end is optional
    };
    // The name decides the reader: "bad.ambdec" goes to the preset parser and any other name to
    // the decoder JSON parser.
    for (const auto& bad : rigbadfiles::badDecoderFiles(goodAmbdec, goodJson, kLayoutJson))
        cases.push_back({bad.name == "bad.ambdec" ? Ambdec : DecoderFile, bad.text, bad.expect});
    for (const Case& c : cases) {
        try {
            switch (c.kind) {
            case String: parseSpeakerString(c.text); break;
            case LayoutJson: parseLayoutJson(c.text, "bad.json"); break;
            case Ambdec: parseAmbdec(c.text, "bad.ambdec"); break;
            case DecoderFile: parseDecoderJson(c.text, "bad.json"); break;
            }
            // Reached only when the parser returned. That is right for a row with an empty list
            // and a failure for the rest; the text is cut to 200 characters to keep the report
            // short.
            EXPECT_TRUE(c.expect.empty()) << "accepted: " << c.text.substr(0, 200);
        } catch (const RigError& e) {
            EXPECT_FALSE(c.expect.empty()) << e.what();
            for (const std::string& part : c.expect)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << "\"" << part << "\" not in: " << e.what();
        }
    }
    // A missing file has no text to quote, so the message must carry the path and the system's own
    // reason.
    try {
        readLayoutJson("/nonexistent/rig.json");
        ADD_FAILURE();
    } catch (const RigError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/rig.json: cannot open: No such file"), std::string::npos) << e.what();
    }
}
