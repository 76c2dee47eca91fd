// The rig edition's VST 2.4 editor as a host opens it, in a real X server (a
// private Xvfb): the window of the rig editor over the effect, a decoder
// taken and one refused while it is open, opened and closed again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "EditorWindow.h"
#include "SyntheticPointer.h"
#include "ResidentPlugin.h"
#include "VstHost.h"
#include "XvfbServer.h"

// The plug-in file stays loaded for the leak checker (ResidentPlugin.h).
[[maybe_unused]] static void* const kResidentRigPlugin = residentWhenSanitized(KIV_RIG_PLUGIN_PATH);

namespace {

const char* kPreset = "/usr/share/ambdec/presets/cube.ambdec";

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
