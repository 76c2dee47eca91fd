// The rig edition in a DAW: Ardour (Debian's ardour, headless through its Lua
// interpreter on the None (Dummy) back end) loads the bundle by URI on a
// 16-channel track, records a second of noise from the back end's inputs,
// sets a decoder and bounces the recording through the plug-in
// (tests/ardour_rig_bounce.lua). Ardour 7's Lua reaches a plug-in's presets
// and controls, not its patch properties, so the decoder comes as one of
// the bundle's presets (a shipped decoder), or as a file of the user's
// decoder folder picked by the "decoder" control, which the plug-in's worker
// loads as it loads the file property. The bounce is `bformat-decode render
// --decoder` of the same recording and decoder file, bit for bit but for a
// residue of the near-field filters' bias where the render is silent
// (expectRendered). The
// session is saved, the preset or the file taken away, the session opened
// again in a new Ardour and bounced once more: the decoder comes back from
// the session alone, and plays the same.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

#include "ArdourRun.h"
#include "ChildProcess.h"
#include "RigLv2Description.h"
#include "RigLv2Ports.h"
#include "RigPlayerKit.h"
#include "RigPrograms.h"
#include "RigRenderMatch.h"

using namespace rigplayertest;
using namespace ardourrun;
using namespace rigrendermatch;

namespace {

// The line "kiv-KEY VALUE" the script printed, or "".
std::string reported(const std::string& out, const std::string& key)
{
    std::smatch m;
    const std::regex line("(^|\n)kiv-" + key + " ([^\n]*)");
    return std::regex_search(out, m, line) ? std::string(m[2]) : std::string();
}

// The bundle as it would be without its presets: the plug-in alone.
void removePresets(const std::filesystem::path& bundle)
{
    std::filesystem::remove(bundle / lv2rig::kPresetsFile);
    std::ifstream in(bundle / lv2rig::kManifestFile);
    std::stringstream text;
    text << in.rdbuf();
    const std::string manifest = text.str();
    const std::size_t plugin = manifest.find(std::string("<") + lv2rig::kPluginUri + ">");
    const std::size_t end = manifest.find(" .\n", plugin);
    ASSERT_NE(end, std::string::npos) << manifest;
    std::ofstream(bundle / lv2rig::kManifestFile) << manifest.substr(0, end + 3);
}

// Ardour's two runs around a decoder: `set` is the script's way to set it
// (a preset's label, or "decoder=N"), `file` the decoder file the render
// reads, and takeAway() what goes before the session is opened again.
void bounceAndReopen(const std::string& lua, const TempDir& dir, const std::string& set,
                     const std::string& file, const std::function<void()>& takeAway)
{
    auto ardour = [&](const std::string& mode) {
        const auto run = childprocess::run(
            {lua, std::string(KIV_SOURCE_DIR) + "/tests/ardour_rig_bounce.lua", dir / "session",
             lv2rig::kPluginUri, mode, set},
            {{"HOME", dir / "home"},
             {"LV2_PATH", dir / "lv2"},
             {"XDG_DATA_HOME", dir / "data"},
             {"XDG_DATA_DIRS", dir / "system"}},
            "", 120.0);
        EXPECT_FALSE(run.timedOut) << mode;
        EXPECT_EQ(run.exitCode, 0) << mode << "\n" << run.out << run.err;
        return run.out;
    };
    const std::string first = ardour("new");
    const Session made = filesOf(first);
    ASSERT_EQ(made.inputs.size(), static_cast<std::size_t>(productrig::kNumInputs)) << first;
    const Audio recording = interleave(made.inputs);
    ASSERT_GT(recording.frames(), 24000);
    writeAudio(dir / "in.wav", recording, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Outcome render = runRenderer({"render", "-q", dir / "in.wav", dir / "out.wav", "--input",
                                        "ambix", "--decoder", file, "--bits", "32f"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const Audio want = readAudio(dir / "out.wav");

    const int latency = std::stoi("0" + reported(first, "latency"));
    ASSERT_EQ(made.bounces.count("first"), 1u) << first;
    const Audio bounced = interleave(made.bounces.at("first"));
    ASSERT_EQ(bounced.channels, productrig::kNumOutputs);
    ASSERT_EQ(bounced.frames(), recording.frames());
    expectRendered(bounced, want, latency, set + ", first bounce");

    takeAway();
    const std::string second = ardour("reopen");
    EXPECT_EQ(reported(second, "latency"), reported(first, "latency"));
    const Session reopened = filesOf(second);
    EXPECT_EQ(reopened.inputs, made.inputs);
    ASSERT_EQ(reopened.bounces.count("reopened"), 1u) << second;
    expectRendered(interleave(reopened.bounces.at("reopened")), want, latency,
                   set + ", reopened");
    // The reopened session plays exactly what the first one played.
    const Comparison again = compare(interleave(reopened.bounces.at("reopened")), bounced, 0);
    EXPECT_EQ(again.differing, 0) << set;
    if (set.find('=') == std::string::npos) {
        EXPECT_EQ(reported(second, "preset"), "unlisted") << second;
    }
}

// A private home, decoder folders and LV2 path with a copy of the bundle
// alone on it: Ardour finds no other build of it (an installed package's,
// say), and no installed decoders.
std::filesystem::path prepare(const TempDir& dir)
{
    for (const char* d : {"home", "system", "lv2"})
        std::filesystem::create_directories(dir.path / d);
    std::filesystem::create_directories(dir.path / "data" / productrig::kDecoderFolder);
    const std::filesystem::path bundle = dir.path / "lv2" / lv2rig::kBundleName;
    std::filesystem::copy(KIV_LV2_RIG_BUNDLE, bundle, std::filesystem::copy_options::recursive);
    return bundle;
}

}  // namespace

// The 24-speaker dome (3rd order, two bands) as Ardour lists it among the
// bundle's presets; the session reopened with the presets gone.
TEST(Lv2RigArdour, AShippedPresetBouncesAsTheRendererAndTheSessionKeepsIt)
{
    ARDOUR_LUA_OR_SKIP(lua);
    TempDir dir;
    const std::filesystem::path bundle = prepare(dir);
    bounceAndReopen(lua, dir, "dome24", std::string(KIV_RIG_DECODER_DIR) + "/dome24.json",
                    [&] { removePresets(bundle); });
}

// A decoder of the user's (an AmbDec preset, 2nd order, unequal distances)
// picked as program 1; the session reopened with the file deleted.
TEST(Lv2RigArdour, AUserDecoderBouncesAsTheRendererAndTheSessionKeepsItWithoutTheFile)
{
    ARDOUR_LUA_OR_SKIP(lua);
    TempDir dir;
    prepare(dir);
    const std::string file =
        designed(dir, std::string("data/") + productrig::kDecoderFolder + "/room.ambdec",
                 {"--speakers", "30@2.2,110@1.6,180@2,-110@1.8,-30@2.4,0/45@1.5", "--order", "2"});
    // The render reads a copy: the session must do without the file.
    std::filesystem::copy_file(file, dir.path / "room.ambdec");
    bounceAndReopen(lua, dir, "decoder=1", dir / "room.ambdec",
                    [&] { std::filesystem::remove(file); });
}
