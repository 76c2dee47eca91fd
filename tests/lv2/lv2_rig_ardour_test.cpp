// The rig edition in a DAW: Ardour (Debian's ardour, headless through its Lua
// interpreter on the None (Dummy) back end) loads the bundle by URI on a
// 16-channel track, records a second of noise from the back end's inputs,
// loads one of the shipped decoders as the bundle's preset (Ardour 7's Lua
// reaches a plug-in's presets, not its patch properties) and bounces the
// recording through the plug-in (tests/ardour_rig_bounce.lua). The bounce is
// `bformat-decode render --decoder` of the same recording and decoder file,
// bit for bit. The session is saved, the presets taken out of the bundle,
// the session opened again in a new Ardour and bounced once more: the
// decoder comes back from the session alone, and plays the same.
#include <bit>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ArdourRun.h"
#include "ChildProcess.h"
#include "RigLv2Description.h"
#include "RigLv2Ports.h"
#include "RigPlayerKit.h"

using namespace rigplayertest;
using namespace ardourrun;

namespace {

constexpr const char* kDecoder = "dome24";  // 3rd order, two bands, 24 speakers

// The line "kiv-KEY VALUE" the script printed, or "".
std::string reported(const std::string& out, const std::string& key)
{
    std::smatch m;
    const std::regex line("(^|\n)kiv-" + key + " ([^\n]*)");
    return std::regex_search(out, m, line) ? std::string(m[2]) : std::string();
}

// Samples of the bounce (one file per plug-in output, `latency` late) that
// differ from the render; the outputs the decoder leaves unused are silent.
long differences(const Audio& ours, const Audio& want, int latency)
{
    long n = 0;
    for (long t = 0; t + latency < ours.frames(); ++t)
        for (int k = 0; k < ours.channels; ++k) {
            const float w = k < want.channels && t < want.frames() ? want.at(t, k) : 0.0f;
            n += std::bit_cast<uint32_t>(ours.at(t + latency, k)) != std::bit_cast<uint32_t>(w);
        }
    return n;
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

}  // namespace

TEST(Lv2RigArdour, APresetBouncedAsTheRendererAndTheSessionReopensWithoutIt)
{
    ARDOUR_LUA_OR_SKIP(lua);
    TempDir dir;
    std::filesystem::create_directories(dir.path / "home");
    // A copy of the bundle of our own, alone on the path: Ardour finds no
    // other build of it (an installed package's, say) and the test may take
    // its presets away.
    const std::filesystem::path bundle = dir.path / "lv2" / lv2rig::kBundleName;
    std::filesystem::create_directories(bundle.parent_path());
    std::filesystem::copy(KIV_LV2_RIG_BUNDLE, bundle, std::filesystem::copy_options::recursive);
    auto ardour = [&](const std::string& mode) {
        const auto run = childprocess::run(
            {lua, std::string(KIV_SOURCE_DIR) + "/tests/ardour_rig_bounce.lua", dir / "session",
             lv2rig::kPluginUri, mode, kDecoder},
            {{"HOME", dir / "home"}, {"LV2_PATH", bundle.parent_path().string()}}, "", 120.0);
        EXPECT_FALSE(run.timedOut) << mode;
        EXPECT_EQ(run.exitCode, 0) << mode << "\n" << run.out << run.err;
        return run.out;
    };

    const std::string first = ardour("new");
    ASSERT_EQ(reported(first, "preset"), "listed") << first;
    const Session made = filesOf(first);
    ASSERT_EQ(made.inputs.size(), static_cast<std::size_t>(productrig::kNumInputs)) << first;
    const Audio recording = interleave(made.inputs);
    ASSERT_GT(recording.frames(), 24000);
    writeAudio(dir / "in.wav", recording, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::string decoder = std::string(KIV_RIG_DECODER_DIR) + "/" + kDecoder + ".json";
    const Outcome render = runRenderer({"render", "-q", dir / "in.wav", dir / "out.wav", "--input",
                                        "ambix", "--decoder", decoder, "--bits", "32f"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const Audio want = readAudio(dir / "out.wav");

    const int latency = std::stoi("0" + reported(first, "latency"));
    const Audio bounced = interleave(made.bounces.at("first"));
    ASSERT_EQ(bounced.channels, productrig::kNumOutputs);
    ASSERT_EQ(bounced.frames(), recording.frames());
    EXPECT_EQ(differences(bounced, want, latency), 0) << "latency " << latency;

    removePresets(bundle);
    const std::string second = ardour("reopen");
    EXPECT_EQ(reported(second, "preset"), "unlisted") << second;
    EXPECT_EQ(reported(second, "latency"), reported(first, "latency"));
    const Session reopened = filesOf(second);
    EXPECT_EQ(reopened.inputs, made.inputs);
    ASSERT_EQ(reopened.bounces.count("reopened"), 1u) << second;
    EXPECT_EQ(differences(interleave(reopened.bounces.at("reopened")), want, latency), 0);
}
