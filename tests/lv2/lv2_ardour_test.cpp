// A DAW: Ardour (Debian's ardour, headless through its Lua interpreter on
// the None (Dummy) back end) loads the bundle by URI on a track, records a
// second of noise from the back end's inputs and bounces it through the
// plug-in, as the plug-in starts and with each program's preset, which
// Ardour finds by name (tests/ardour_bounce.lua). Every bounced sample is
// lv2apply's for the same recording and port values, bit for bit.
#include "ArdourRun.h"
#include "ChildProcess.h"
#include "Lv2Host.h"
#include "Programs.h"
#include "RendererTestKit.h"

using namespace product;
using namespace ardourrun;

namespace {

std::string firstDifference(const renderertest::Audio& ours, const renderertest::Audio& want)
{
    if (ours.channels != want.channels || ours.frames() != want.frames())
        return std::to_string(ours.channels) + " channels of " + std::to_string(ours.frames()) +
               " frames where " + "lv2apply gives " + std::to_string(want.channels) + " of " +
               std::to_string(want.frames());
    for (long t = 0; t < ours.frames(); ++t)
        for (int c = 0; c < ours.channels; ++c)
            if (std::bit_cast<uint32_t>(ours.at(t, c)) != std::bit_cast<uint32_t>(want.at(t, c)))
                return "frame " + std::to_string(t) + ", output " + std::to_string(c) + ": " +
                       std::to_string(ours.at(t, c)) + " where lv2apply gives " +
                       std::to_string(want.at(t, c));
    return "";
}

}  // namespace

TEST(Lv2Ardour, BouncesThroughThePluginAsLv2applyRenders)
{
    ARDOUR_LUA_OR_SKIP(lua);
    if (!childprocess::onPath("lv2apply"))
        GTEST_SKIP() << "lv2apply is not installed (Debian package lilv-utils)";
    renderertest::TempDir dir;
    std::filesystem::create_directories(dir.path / "home");
    std::vector<std::string> argv = {lua, std::string(KIV_SOURCE_DIR) + "/tests/ardour_bounce.lua",
                                     dir / "session", lv2host::kPluginUri};
    for (int p = 0; p < kNumPrograms; ++p)
        argv.push_back(initialProgram(p).name);
    const auto ardour = childprocess::run(
        argv, {{"HOME", dir / "home"}, {"LV2_PATH", std::string(KIV_LV2_PATH) + ":/usr/lib/lv2"}},
        "", 120.0);
    ASSERT_EQ(ardour.exitCode, 0) << ardour.out << ardour.err;
    ASSERT_FALSE(ardour.timedOut);
    const Session session = filesOf(ardour.out);
    ASSERT_EQ(session.inputs.size(), static_cast<std::size_t>(kNumInputs)) << ardour.out;
    ASSERT_EQ(session.bounces.size(), static_cast<std::size_t>(1 + kNumPrograms)) << ardour.out;

    const renderertest::Audio recording = interleave(session.inputs);
    ASSERT_GT(recording.frames(), 24000);
    renderertest::writeAudio(dir / "recording.wav", recording, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    lv2host::World world;
    ASSERT_TRUE(world.plugin());
    for (const auto& [name, files] : session.bounces) {
        ASSERT_EQ(files.size(), static_cast<std::size_t>(kNumOutputs)) << name;
        // The port values: the defaults, or those of the preset bounced.
        lv2host::Instance ports(world);
        if (name != "defaults") {
            const int program = std::stoi(name.substr(std::string("preset").size())) - 1;
            LilvState* preset = lv2host::presetState(world, program);
            ASSERT_TRUE(preset) << name;
            ports.restore(preset);
            lilv_state_free(preset);
        }
        std::vector<std::string> apply = {"lv2apply", "-i", dir / "recording.wav", "-o",
                                          dir / (name + ".wav")};
        for (const ParameterInfo& p : parameters()) {
            char value[32];
            std::snprintf(value, sizeof value, "%.9g",
                          static_cast<double>(ports.controls[p.index]));
            apply.insert(apply.end(), {"-c", p.symbol, value});
        }
        apply.push_back(lv2host::kPluginUri);
        const auto rendered = childprocess::run(apply, {{"LV2_PATH", KIV_LV2_PATH}});
        ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
        EXPECT_EQ(
            firstDifference(interleave(files), renderertest::readAudio(dir / (name + ".wav"))), "")
            << name;
    }
}
