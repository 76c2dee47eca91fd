// Rig files and speaker strings written to go wrong, run through the real
// program: each number out of its range, a count that would make work grow,
// a byte-order mark, CR line ends, hexadecimal, escape codes in names, a
// FIFO, a Routing that disagrees; each refused with the exit code, the file,
// the line or speaker and the value as written, and nothing left behind, or
// read as the user meant. Signals end the reading and checking of a
// 100,000-speaker layout as they end a measurement.
#include "RendererTestKit.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numbers>
#include <regex>

#include "RigText.h"
#include "design/GerzonMeasure.h"

using namespace renderertest;
using nlohmann::json;

namespace {

// "%" in args and messages stands for the test's folder.
std::string at(std::string s, const TempDir& dir)
{
    for (std::size_t p; (p = s.find('%')) != std::string::npos;)
        s.replace(p, 1, dir.path.string());
    return s;
}

// The fixtures every case may use: an ITU 5.0 layout, a decoder designed
// for it in both formats (first order, horizontal), a five-channel input.
struct Fixtures {
    json layout = json::parse(R"({"LoudspeakerLayout": {"Name": "ITU 5.0", "Loudspeakers": [
        {"Azimuth": 30, "Radius": 2.0, "Name": "FL", "Channel": 1},
        {"Azimuth": -30, "Radius": 2.0, "Name": "FR", "Channel": 2},
        {"Azimuth": 110, "Radius": 1.7, "Name": "SL", "Channel": 4},
        {"Azimuth": -110, "Radius": 1.7, "Name": "SR", "Channel": 5},
        {"Azimuth": 0, "Radius": 2.2, "Name": "C", "Channel": 3}]}})");
    json decoder;
    std::string ambdec;

    Fixtures()
    {
        TempDir dir;
        std::ofstream(dir / "itu.json") << layout.dump(2);
        const Outcome a =
            runRenderer({"design", "-q", dir / "itu.json", "--order", "1", "-o", dir / "d.json"});
        const Outcome b =
            runRenderer({"design", "-q", dir / "itu.json", "--order", "1", "-o", dir / "d.ambdec"});
        EXPECT_EQ(a.exitCode, 0) << a.err;
        EXPECT_EQ(b.exitCode, 0) << b.err;
        decoder = json::parse(slurp(dir / "d.json"));
        ambdec = slurp(dir / "d.ambdec");
    }
};

const Fixtures& fixtures()
{
    static const Fixtures f;
    return f;
}

std::string layoutWith(const std::function<void(json&)>& change)
{
    json j = fixtures().layout;
    change(j);
    return j.dump(2);
}

std::string decoderWith(const std::function<void(json&)>& change)
{
    json j = fixtures().decoder;
    change(j);
    return j.dump(2);
}

json& speaker(json& file, int index) { return file["LoudspeakerLayout"]["Loudspeakers"][index]; }

// The preset with the first line that matches `pattern` replaced.
std::string ambdecWith(const std::string& pattern, const std::string& line)
{
    const std::regex match(pattern);
    EXPECT_TRUE(std::regex_search(fixtures().ambdec, match)) << pattern;
    return std::regex_replace(fixtures().ambdec, match, line,
                              std::regex_constants::format_first_only);
}

// n speakers spread evenly over the sphere (a Fibonacci lattice), so that
// no two stand in one direction: every check has all of them to go through.
std::string manySpeakers(int n)
{
    std::string text = R"({"LoudspeakerLayout": {"Loudspeakers": [)";
    char item[96];
    for (int i = 0; i < n; ++i) {
        const double elevation = std::asin(1.0 - (2.0 * i + 1.0) / n) * 180.0 / std::numbers::pi;
        std::snprintf(item, sizeof item, R"(%s{"Azimuth": %.6f, "Elevation": %.6f})", i ? "," : "",
                      std::remainder(i * 137.50776405003785, 360.0), elevation);
        text += item;
    }
    return text + "]}}";
}

// A first-order horizontal decoder file for n speakers.
std::string manySpeakerDecoder(int n)
{
    std::string rows, ones, zeros;
    for (int i = 0; i < n; ++i) {
        rows += std::string(i ? "," : "") + "[0.1, 0.1, 0, 0.1]";
        ones += std::string(i ? "," : "") + "1";
        zeros += std::string(i ? "," : "") + "0";
    }
    std::string layout = manySpeakers(n);
    layout = layout.substr(1, layout.size() - 2);  // "LoudspeakerLayout": {...}
    return R"({"Decoder": {"Order": 1, "Horizontal": true, "ExpectedInputNormalization": "sn3d", "Bands": 1,
        "Matrix": [)" +
           rows + R"(], "Weights": [1, 1], "NearField": false, "ReferenceRadius": 2,
        "DelayCompensation": false, "LevelCompensation": false, "Gains": [)" +
           ones + R"(],
        "DelaysMs": [)" +
           zeros + "]}, " + layout + "}";
}

struct Case {
    std::string name;               // the file the input is written to, in the test's folder
    std::string text;               // its content
    std::vector<std::string> args;  // "%" for the folder
    int exitCode;
    std::vector<std::string> words;  // in stderr (refused) or in stdout and stderr (done)
};

}  // namespace

// One row a hostile input: refused with exit 1 (2 for a command line the
// options refuse) and a message that holds the words, the folder as it was;
// or, where the input says what the user meant, done with exit 0.
TEST(RigHostileFiles, EachInputIsRefusedWithWhereAndWhyOrReadAsMeant)
{
    const std::vector<std::string> design = {"design", "-q", "%/in.json", "-o", "%/out.json"};
    const std::vector<std::string> render = {"render",    "-q",        "%/five.wav",
                                             "%/out.wav", "--decoder", "%/in.json"};
    const std::vector<std::string> renderAmbdec = {"render",    "-q",        "%/five.wav",
                                                   "%/out.wav", "--decoder", "%/in.ambdec"};
    auto speakers = [](const std::string& s) {
        return std::vector<std::string>{"design", "-q", "--speakers", s, "-o", "%/out.json"};
    };
    // clang-format off
    const std::vector<Case> cases = {
        // a distance typo: the speaker and the distance, not a delay
        {"in.json", layoutWith([](json& j) { speaker(j, 3)["Radius"] = 250; }), design, 1, {"%/in.json: speaker 4 \"SR\": Radius 250 m is outside 0.1..100 m"}},
        {"in.ambdec", ambdecWith("add_spkr  SR  [^ ]+", "add_spkr  SR  250"), renderAmbdec, 1, {"%/in.ambdec:", "distance 250 m is outside 0.1..100 m"}},
        {"in.json", layoutWith([](json& j) { speaker(j, 3)["Radius"] = 50; }), design, 1, {"speaker 3 \"SL\" at 1.7 m would wait 141 ms for speaker 4 \"SR\" at 50 m"}},
        // a byte-order mark, CR line ends: read as without them
        {"in.ambdec", "\xef\xbb\xbf" + fixtures().ambdec, renderAmbdec, 0, {}},
        {"in.ambdec", std::regex_replace(fixtures().ambdec, std::regex("\n"), "\r"), renderAmbdec, 0, {}},
        {"in.ambdec", std::regex_replace(fixtures().ambdec, std::regex("\n"), "\r\n"), renderAmbdec, 0, {}},
        // a preset's description in Latin-1 written into a decoder file
        {"in.ambdec", ambdecWith("/description .*", "/description  H\xf6he"), {"design", "-q", "%/in.ambdec", "-o", "%/out.json"}, 0, {}},
        // names with blanks and a comment sign, written into a preset as one word each
        {"in.json", layoutWith([](json& j) { speaker(j, 0)["Name"] = "Front Left"; speaker(j, 1)["Name"] = "R#1"; }), {"design", "-q", "%/in.json", "-o", "%/out.ambdec"}, 0, {}},
        // channels: the limit said; mostly silent outputs refused unless asked for
        {"in.json", layoutWith([](json& j) { speaker(j, 3)["Channel"] = 1000; }), design, 1, {"speaker 4 \"SR\" on channel 1000 makes 1000 output channels for 5 speakers, 995 of them silent", "--allow-unused-outputs"}},
        {"in.json", decoderWith([](json& j) { speaker(j, 3)["Channel"] = 1000; j["Decoder"]["Routing"][3] = 1000; }), render, 1, {"decoder %/in.json: speaker 4 \"SR\" on channel 1000", "--split", "--allow-unused-outputs"}},
        {"in.json", layoutWith([](json& j) { speaker(j, 3)["Channel"] = 100000; }), design, 1, {"speaker 4 \"SR\": Channel 100000 is not a whole number from 1 to 1024"}},
        // nothing read is ignored: an imaginary speaker's channel
        {"in.json", layoutWith([](json& j) { speaker(j, 4)["IsImaginary"] = true; }), design, 1, {"speaker 5 \"C\": an imaginary speaker feeds no output: Channel 3 would be ignored"}},
        {"in.ambdec", ambdecWith("/dec/speakers .*", "/dec/speakers 5 6"), renderAmbdec, 1, {"%/in.ambdec:", "/dec/speakers: \"6\" is one value more than it takes (1)"}},
        // trims: never silent, inverted or beyond +20 dB
        {"in.json", layoutWith([](json& j) { speaker(j, 0)["Gain"] = 0; }), design, 1, {"speaker 1 \"FL\": Gain 0 is outside 0.001..10"}},
        {"in.json", layoutWith([](json& j) { speaker(j, 0)["Gain"] = -1; }), design, 1, {"Gain -1 is outside"}},
        {"in.json", layoutWith([](json& j) { speaker(j, 0)["Gain"] = 1e308; }), design, 1, {"Gain 1e+308 is outside"}},
        // distances too near
        {"in.json", layoutWith([](json& j) { speaker(j, 1)["Radius"] = 0.001; }), design, 1, {"speaker 2 \"FR\": Radius 0.001 m is outside 0.1..100 m"}},
        {"in.ambdec", ambdecWith("add_spkr  FR  [^ ]+", "add_spkr  FR  1e-310"), renderAmbdec, 1, {"distance 1e-310 m is outside 0.1..100 m"}},
        // a decoder's gains beyond reason
        {"in.ambdec", ambdecWith("/opt/xover_ratio.*", "/opt/xover_ratio  1e30"), renderAmbdec, 1, {"%/in.ambdec:", "crossover ratio 1e30 dB is outside -20..20 dB"}},
        {"in.ambdec", ambdecWith("order_gain  [^ ]+", "order_gain  1e30"), renderAmbdec, 1, {"order gain 1e30 is outside -10..10"}},
        {"in.ambdec", ambdecWith("add_row  [^ ]+", "add_row  1e30"), renderAmbdec, 1, {"coefficient 1e30 is outside -100..100"}},
        {"in.json", decoderWith([](json& j) { j["Decoder"]["Weights"][0] = 1e30; }), render, 1, {"%/in.json: Decoder: Weights 1: value 1e+30 is outside -10..10"}},
        {"in.json", decoderWith([](json& j) { j["Decoder"]["CrossoverRatioDb"] = 1e30; }), render, 1, {"CrossoverRatioDb 1e+30 dB is outside -20..20 dB"}},
        {"in.json", decoderWith([](json& j) { j["Decoder"]["ReferenceRadius"] = 1e-30; }), render, 1, {"ReferenceRadius 1e-30 m is outside 0.1..100 m"}},
        {"in.json", decoderWith([](json& j) { j["Decoder"]["DelaysMs"][2] = 250; }), render, 1, {"DelaysMs of speaker 3 \"SL\": value 250 ms is outside 0..100 ms"}},
        // a huge azimuth, degrees just beyond the pole
        {"in.json", layoutWith([](json& j) { speaker(j, 2)["Azimuth"] = 5.8e307; }), design, 1, {"speaker 3 \"SL\": Azimuth 5.8e+307° is outside -360..360°"}},
        {"in.json", layoutWith([](json& j) { speaker(j, 2)["Elevation"] = 90.0000001; }), design, 1, {"Elevation 90.0000001° is outside -90..90°"}},
        // counts: before the work that grows with them, and before any cast
        {"in.json", manySpeakers(100000), design, 1, {"the layout has 100000 speakers; at most 256 (64 real)"}},
        {"in.json", manySpeakers(65), design, 1, {"the layout has 65 real speakers; a decoder feeds at most 64"}},
        {"in.ambdec", ambdecWith("/dec/speakers .*", "/dec/speakers 1e20"), renderAmbdec, 1, {"%/in.ambdec:", "speakers 1e20 is not a whole number from 1 to 64"}},
        {"in.ambdec", ambdecWith("/dec/speakers .*", "/dec/speakers -1"), renderAmbdec, 1, {"speakers -1 is not a whole number from 1 to 64"}},
        {"in.ambdec", ambdecWith("/version .*", "/version 1e20"), renderAmbdec, 1, {"version 1e20 is not a whole number from 1 to 3"}},
        // Routing read and held to the speakers' channels
        {"in.json", decoderWith([](json& j) { j["Decoder"]["Routing"] = {1, 2, 3, 4, 9}; }), render, 1, {"%/in.json: Decoder: Routing [1,2,3,4,9] is not the real speakers' channels [1, 2, 4, 5, 3]"}},
        {"in.json", decoderWith([](json& j) { j["Decoder"]["Routing"] = "all"; }), render, 1, {"Routing \"all\" is not"}},
        // decimal numbers only; names escaped on the terminal
        {"", "", speakers("0x10,90,180,270"), 1, {"azimuth \"0x10\" is not a decimal number"}},
        {"", "", speakers("30,-30,110,-110,infinity"), 1, {"azimuth \"infinity\" is not a decimal number"}},
        {"in.json", layoutWith([](json& j) { speaker(j, 3)["Name"] = "S\x1b[2J"; speaker(j, 3)["Radius"] = 0; }), design, 1, {"speaker 4 \"S\\x1b[2J\": Radius 0 m"}},
        // a rig that cannot surround anyone: designed, with a warning that says why
        {"", "", speakers("0,1,2,3"), 0, {"warning: --speakers: a degenerate rig: all 4 speakers lie within 3° of each other"}},
        // an optimiser that made a region worse says so
        {"", "", {"design", "-q", "--speakers", "45,135,-135,-45,45/60,135/60,-135/60,-45/60", "--method", "optimise", "-o", "%/out.json"}, 0, {"warning: --speakers: the optimiser lowered the mean |rE| of the region back from 0."}},
        // names and channels, a silent LFE between them
        {"", "", speakers("L:1@30,R:2@-30,C:3@0,LFE:4,Ls:5@110,Rs:6@-110"), 0, {}},
        {"", "", speakers("L:1@30,R:1@-30"), 1, {"speaker 2 \"R\": output channel 1 is taken by speaker 1 \"L\""}},
        {"", "", speakers("L:1@30,LFE:1,C:@0"), 1, {"silent channel \"LFE\": output channel 1 is taken"}},
    };
    // clang-format on
    TempDir source;
    writeAudio(source / "five.wav", fumaScene("WXYUV", {{30, 0}}, 2000),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const Case& c : cases) {
        TempDir dir;
        fs::copy_file(source / "five.wav", dir / "five.wav");
        if (!c.name.empty())
            std::ofstream(dir / c.name, std::ios::binary) << c.text;
        const auto before = dir.files();
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(at(a, dir));
        const Outcome r = runRenderer(args);
        const std::string what = ::testing::PrintToString(args) + " " + c.text.substr(0, 120);
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err;
        for (const std::string& w : c.words)
            EXPECT_NE((r.err + r.out).find(at(w, dir)), std::string::npos) << what << "\n" << r.err;
        const auto o = std::find(args.begin(), args.end(), "-o");
        const std::string output = o != args.end() ? *(o + 1) : args[3];  // design -o, render's OUT
        if (c.exitCode != 0) {
            EXPECT_EQ(dir.files(), before) << what;
        } else {
            EXPECT_TRUE(fs::exists(output)) << what;
            if (output.ends_with(".ambdec")) {  // as a preset we read back
                const Outcome back = runRenderer(
                    {"render", "-q", dir / "five.wav", dir / "back.wav", "--decoder", output});
                EXPECT_EQ(back.exitCode, 0) << what << "\n" << back.err;
            }
        }
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << what;
    }
}

// The silent channel keeps its place: 5.1 order, the LFE written silent,
// labelled by its name; a design that asks it of an AmbDec preset is told
// the preset cannot hold it.
TEST(RigHostileFiles, SilentChannelsKeepTheirPlace)
{
    TempDir dir;
    const Outcome d =
        runRenderer({"design", "-q", "--speakers", "L:1@30,R:2@-30,C:3@0,LFE:4,Ls:5@110,Rs:6@-110",
                     "--order", "1", "-o", dir / "d.json"});
    ASSERT_EQ(d.exitCode, 0) << d.err;
    writeAudio(dir / "in.wav", fumaScene("WXYUV", {{110, 0}}, 4000),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Outcome r =
        runRenderer({"render", dir / "in.wav", dir / "out.wav", "--decoder", dir / "d.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("LFE"), std::string::npos) << r.out;
    const Audio out = readAudio(dir / "out.wav");
    ASSERT_EQ(out.channels, 6);
    std::vector<double> energy(6, 0.0);
    for (long t = 0; t < out.frames(); ++t)
        for (int ch = 0; ch < 6; ++ch)
            energy[static_cast<std::size_t>(ch)] += out.at(t, ch) * out.at(t, ch);
    EXPECT_EQ(energy[3], 0.0);
    EXPECT_EQ(std::max_element(energy.begin(), energy.end()) - energy.begin(), 4) << "Ls loudest";

    const Outcome a = runRenderer({"design", "-q", "--speakers", "L:1@30,R:2@-30,LFE:3,S:4@180",
                                   "--order", "1", "-o", dir / "d.ambdec"});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_NE(a.err.find("silent channel \"LFE\" on channel 3"), std::string::npos) << a.err;
}

// A FIFO as the layout or the decoder file is refused at once (a read would
// wait for a writer that never comes).
TEST(RigHostileFiles, FifosAreRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    writeAudio(dir / "in.wav", fumaScene("WXYUV", {{0, 0}}, 100), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const auto& args : {std::vector<std::string>{"design", dir / "fifo.json"},
                             std::vector<std::string>{"render", dir / "in.wav", dir / "o.wav",
                                                      "--decoder", dir / "fifo.json"}}) {
        Running run(args);
        const auto outcome = run.wait(5.0);
        ASSERT_TRUE(outcome) << args[0] << ": still waiting on the FIFO";
        EXPECT_EQ(outcome->exitCode, 1);
        EXPECT_NE(outcome->err.find("cannot read " + dir / "fifo.json" +
                                    ": a FIFO (named pipe), not a file"),
                  std::string::npos)
            << outcome->err;
    }
}

// Half a second; more under the sanitizers, whose exit checks take longer.
#ifdef KIV_SANITIZED
constexpr double kSignalSeconds = 3.0;
#else
constexpr double kSignalSeconds = 0.5;
#endif

// Ctrl-C or SIGTERM while a 100,000-speaker layout or decoder file is read
// and checked: the program ends within half a second, as interrupted (or
// with the refusal of the count, where it got there first), leaving nothing.
TEST(RigHostileFiles, SignalsStopReadingAndChecking)
{
    TempDir source;
    std::ofstream(source / "many.json") << manySpeakers(100000);
    std::ofstream(source / "many-decoder.json") << manySpeakerDecoder(100000);
    std::string preset = "/version 3\n/dec/chan_mask b\n/dec/freq_bands 1\n/speakers/{\n";
    for (int i = 0; i < 100000; ++i)
        preset += "add_spkr S" + std::to_string(i) + " 2 " + std::to_string(i % 360) + " 0\n";
    std::ofstream(source / "many.ambdec") << preset + "/}\n/end\n";
    writeAudio(source / "in.wav", fumaScene("WXYUV", {{0, 0}}, 100),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<std::vector<std::string>> jobs = {
        {"design", source / "many.json", "-o", "%/d.json"},
        {"render", source / "in.wav", "%/o.wav", "--decoder", source / "many-decoder.json"},
        {"render", source / "in.wav", "%/o.wav", "--decoder", source / "many.ambdec"},
    };
    for (const auto& job : jobs)
        for (int signal : {SIGINT, SIGTERM}) {
            TempDir dir;
            std::vector<std::string> args;
            for (const std::string& a : job)
                args.push_back(at(a, dir));
            const std::string what = job[0] + " " + job[job.size() - 1] + ", " + strsignal(signal);
            Running run(args);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!run.catches(SIGINT) && std::chrono::steady_clock::now() < until)
                usleep(500);
            kill(run.pid(), signal);
            const auto outcome = run.wait(kSignalSeconds);
            ASSERT_TRUE(outcome) << what << ": still running " << kSignalSeconds << " s after the signal";
            if (outcome->exitCode != 1) {
                EXPECT_EQ(outcome->exitCode, 128 + signal) << what << "\n" << outcome->err;
                EXPECT_NE(outcome->err.find("interrupted"), std::string::npos)
                    << what << outcome->err;
            } else {
                EXPECT_NE(outcome->err.find("speakers"), std::string::npos) << what << outcome->err;
            }
            EXPECT_TRUE(dir.files().empty()) << what;
        }
}

// A region whose figures could not be measured prints as nan, not as the
// minimum's 300-digit start value.
TEST(RigHostileFiles, UnmeasuredFiguresPrintAsNan)
{
    kivrig::GerzonFigures f;
    kivrig::RegionFigures r;
    r.name = "all";
    r.count = 3;
    r.rVMin = r.rEMin = 1e300;
    r.energySpreadDb = -std::numeric_limits<double>::infinity();
    f.regions.push_back(r);
    const std::string table = kivrig::formatFigures(f);
    EXPECT_LT(table.size(), 400u) << table;
    EXPECT_NE(table.find("nan"), std::string::npos) << table;
}

// Numbers in decimal only, lines ended any way, names made safe to show.
TEST(RigHostileFiles, TextAsUsersWriteIt)
{
    struct Number {
        const char* text;
        std::optional<double> value;
    };
    for (const Number& n :
         {Number{"30", 30.0}, Number{"-110.5", -110.5}, Number{"+.5", 0.5}, Number{"2.", 2.0},
          Number{"1e-3", 1e-3}, Number{"1E+2", 100.0}, Number{"0x10", {}}, Number{"inf", {}},
          Number{"nan", {}}, Number{"1e", {}}, Number{".", {}}, Number{"-", {}}, Number{"", {}},
          Number{" 1", {}}, Number{"1,5", {}}, Number{"1e400", HUGE_VAL}})
        EXPECT_EQ(kivrig::decimalNumber(n.text), n.value) << n.text;
    EXPECT_EQ(kivrig::textLines("a\rb\r\nc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(kivrig::textLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(kivrig::withoutByteOrderMark("\xef\xbb\xbf/version 3"), "/version 3");
    EXPECT_EQ(kivrig::printable("L\x1b[31m\x07"), "L\\x1b[31m\\x07");
    EXPECT_EQ(kivrig::printable("S\xc2\x9b"
                                "2J"),
              "S\\xc2\\x9b2J");  // C1 CSI
    EXPECT_EQ(kivrig::printable("Höhe \xff"), "Höhe \\xff");
}
