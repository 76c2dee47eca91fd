// The rig edition's VST 2.4 editor as a host opens it, in a real X server (a
// private Xvfb): the window of the rig editor over the effect, a decoder
// taken and one refused while it is open, opened and closed again; and its
// Load button end to end, from the click to the chosen decoder playing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "EditorWindow.h"
#include "SyntheticPointer.h"
#include "ResidentPlugin.h"
#include "VstHost.h"
#include "XvfbServer.h"
// Xlib's macros last: they clash with the names of the headers above.
#include "X11Capture.h"

// The plug-in file stays loaded for the leak checker (ResidentPlugin.h).
[[maybe_unused]] static void* const kResidentRigPlugin = residentWhenSanitized(KIV_RIG_PLUGIN_PATH);

namespace {

const char* kPreset = "/usr/share/ambdec/presets/cube.ambdec";
const char* kOtherPreset = "/usr/share/ambdec/presets/hexagon-2h0v.ambdec";

bool idleUntil(vsthost::EditorWindow& w, const std::function<bool()>& done)
{
    for (int tick = 0; tick < 500; ++tick) {
        w.idle();
        if (done())
            return true;
        usleep(2000);
    }
    return false;
}

}  // namespace

TEST(RigVstEditor, OpensOverTheEffectAndShowsDecodersTakenAndRefused)
{
    if (!std::filesystem::exists(kPreset))
        GTEST_SKIP() << kPreset << " is not installed (the ambdec package)";
    XvfbServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const auto data = std::filesystem::temp_directory_path() /
                      ("rig-vst-editor-" + std::to_string(getpid()));
    std::filesystem::create_directories(data / "kivambidec-rig" / "decoders");
    std::filesystem::copy_file(kPreset, data / "kivambidec-rig" / "decoders" / "cube.ambdec",
                               std::filesystem::copy_options::overwrite_existing);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", (data / "none").c_str(), 1);

    std::string error;
    auto plugin = vsthost::Plugin::load(KIV_RIG_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin) << error;
    plugin->start(48000.0f, 512);
    ASSERT_TRUE(plugin->hasEditor());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto window = vsthost::EditorWindow::open(*plugin, &error);
        ASSERT_TRUE(window) << error;
        EXPECT_GE(window->width(), 960);
        EXPECT_GE(window->height(), 600);
        if (round == 0) {
            plugin->setProgram(0);  // the installed preset, taken while the window shows
            EXPECT_EQ(plugin->programName(), "cube");
            std::vector<char> hostile = {'K', 'R', 'D', 'C', 1};
            EXPECT_EQ(plugin->dispatch(effSetChunk, 0, static_cast<intptr_t>(hostile.size()),
                                       hostile.data()),
                      0);
            plugin->setParameter(1, 0.25f);  // the host moves a control
            int ticks = 0;
            EXPECT_TRUE(idleUntil(*window, [&] { return ++ticks > 20; }));
            // The user steps the master gain up: one edit, as the host records it.
            SyntheticPointer pointer;
            ASSERT_TRUE(pointer.ok()) << "no XTest on " << server.display();
            {
                plugin->clearEvents();
                int ox = 0, oy = 0;
                pointer.origin(window->window(), ox, oy);
                pointer.click(ox + 933, oy + 245);  // its ">"
                EXPECT_TRUE(idleUntil(*window, [&] {
                    const auto events = plugin->events();
                    return !events.empty() && events.back().kind == vsthost::HostEvent::EndEdit;
                }));
                std::vector<vsthost::HostEvent::Kind> kinds;
                for (const vsthost::HostEvent& e : plugin->events()) {
                    EXPECT_EQ(e.index, 1);
                    if (e.kind != vsthost::HostEvent::UpdateDisplay)
                        kinds.push_back(e.kind);
                }
                EXPECT_EQ(kinds, (std::vector<vsthost::HostEvent::Kind>{
                                     vsthost::HostEvent::BeginEdit, vsthost::HostEvent::Automate,
                                     vsthost::HostEvent::EndEdit}));
                EXPECT_GT(plugin->getParameter(1), 0.25f);
            }
            const auto artifacts = std::filesystem::path(KIV_ARTIFACT_DIR);
            std::filesystem::create_directories(artifacts);
            EXPECT_TRUE(window->screenshot(artifacts / "rig-vst-editor.png"));
        }
        window->closeEditor();
    }
    std::filesystem::remove_all(data);
}

namespace {

using Feeds = std::vector<std::vector<float>>;

// Blocks of 256 frames through the plug-in, each on an audio thread as a
// host runs it: silence, or noise the same for every call.
Feeds play(vsthost::Plugin& p, int blocks, bool noise)
{
    Feeds in(16, std::vector<float>(256)), out(64, std::vector<float>(256 * blocks));
    unsigned s = 3u;
    for (auto& c : in)
        for (float& x : c) {
            s = s * 1664525u + 1013904223u;
            x = noise ? 0.25f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f) : 0.0f;
        }
    std::vector<float*> ip, op(64);
    for (auto& c : in)
        ip.push_back(c.data());
    for (int b = 0; b < blocks; ++b) {
        for (std::size_t k = 0; k < 64; ++k)
            op[k] = out[k].data() + 256 * b;
        std::thread audio([&] { p.processReplacing(ip.data(), op.data(), 256); });
        audio.join();
    }
    return out;
}

// The refusal's red in the window's picture, where the decoder's details are.
long refusalPixels(const vsthost::EditorWindow& w, const std::string& png)
{
    if (!w.screenshot(png))
        return -1;
    const x11capture::Picture p = x11capture::readPng(png);
    long n = 0;
    for (int y = 34; y < 180 && y < p.height; ++y)
        for (int x = 650; x < 950 && x < p.width; ++x) {
            const uint32_t c = p.at(x, y);
            const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xff),
                      b = static_cast<int>(c & 0xff);
            n += r > 0xc0 && g < 0x90 && b < 0x90;
        }
    return n;
}

}  // namespace

// A stand-in zenity first on PATH answers the chooser with a decoder file:
// the click on Load plays it in the effect (the output, once the crossfade
// is over, that of a twin given the same decoder as its program); answered
// with a file that can't be used, the reason shows in the editor and the
// host's log while the decoder before plays on.
TEST(RigVstEditor, TheLoadButtonsChooserPlaysTheChosenDecoder)
{
    if (!std::filesystem::exists(kPreset) || !std::filesystem::exists(kOtherPreset))
        GTEST_SKIP() << kPreset << " or " << kOtherPreset << " is not installed (the ambdec package)";
    XvfbServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const auto scratch = std::filesystem::temp_directory_path() /
                         ("rig-vst-load-" + std::to_string(getpid()));
    const auto folder = scratch / "kivambidec-rig" / "decoders";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(scratch / "bin");
    std::filesystem::copy_file(kPreset, folder / "cube.ambdec");
    std::filesystem::copy_file(kOtherPreset, folder / "hexagon.ambdec");
    const auto answer = scratch / "answer";
    const auto zenity = scratch / "bin" / "zenity";
    std::ofstream(zenity) << "#!/bin/sh\ncat '" << answer.string() << "'\n";
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", ((scratch / "bin").string() + ":" + path).c_str(), 1);
    const bool hadDesktop = getenv("XDG_CURRENT_DESKTOP") != nullptr;
    const std::string oldDesktop = hadDesktop ? getenv("XDG_CURRENT_DESKTOP") : "";
    unsetenv("XDG_CURRENT_DESKTOP");
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    setenv("XDG_DATA_DIRS", (scratch / "none").c_str(), 1);

    std::string error;
    auto plugin = vsthost::Plugin::load(KIV_RIG_PLUGIN_PATH, &error);
    auto twin = vsthost::Plugin::load(KIV_RIG_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin && twin) << error;
    plugin->start(48000.0f, 512);
    twin->start(48000.0f, 512);
    plugin->setProgram(0);  // cube
    twin->setProgram(1);    // hexagon
    ASSERT_EQ(twin->programName(), "hexagon");
    auto window = vsthost::EditorWindow::open(*plugin, &error);
    ASSERT_TRUE(window) << error;
    play(*plugin, 4, false);
    play(*twin, 4, false);
    SyntheticPointer pointer;
    ASSERT_TRUE(pointer.ok()) << "no XTest on " << server.display();
    int ox = 0, oy = 0;
    pointer.origin(window->window(), ox, oy);
    const auto chunkHas = [&](const std::string& text) {
        void* data = nullptr;
        const auto n = plugin->dispatch(effGetChunk, 0, 0, &data);
        const std::string saved =
            n > 0 ? std::string(static_cast<char*>(data), static_cast<std::size_t>(n)) : "";
        return saved.find(text) != std::string::npos;
    };

    std::ofstream(answer) << kOtherPreset << "\n";
    pointer.click(ox + 708, oy + 197);  // Load...
    ASSERT_TRUE(idleUntil(*window, [&] { return chunkHas(kOtherPreset); }))
        << "the chosen decoder was not loaded";
    play(*plugin, 20, false);  // the crossfade, over silence
    play(*twin, 20, false);
    const Feeds chosen = play(*plugin, 8, true);
    EXPECT_EQ(chosen, play(*twin, 8, true));
    EXPECT_GT(*std::max_element(chosen[0].begin(), chosen[0].end()), 0.0f);
    const auto artifacts = std::filesystem::path(KIV_ARTIFACT_DIR);
    std::filesystem::create_directories(artifacts);
    const std::string png = (artifacts / "rig-vst-load-refused.png").string();  // as last shown
    EXPECT_EQ(refusalPixels(*window, png), 0);

    const auto broken = scratch / "broken.json";
    std::ofstream(broken) << "{ \"Decoder\": [ not a decoder";
    std::ofstream(answer) << broken.string() << "\n";
    testing::internal::CaptureStderr();
    pointer.click(ox + 708, oy + 197);
    const bool shown = idleUntil(*window, [&] { return refusalPixels(*window, png) > 20; });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shown) << "no reason shown in the editor";
    EXPECT_NE(log.find(broken.string()), std::string::npos) << log;
    EXPECT_EQ(play(*plugin, 8, true), play(*twin, 8, true)) << "the decoder before plays on";
    window.reset();

    setenv("PATH", path.c_str(), 1);
    if (hadDesktop)
        setenv("XDG_CURRENT_DESKTOP", oldDesktop.c_str(), 1);
    std::filesystem::remove_all(scratch);
}
