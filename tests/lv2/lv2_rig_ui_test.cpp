// The rig edition's LV2 UI in a private X server, hosted as an LV2 host
// hosts it (RigUiHost.h) beside a plug-in instance run by lilv, and in
// jalv. The user's clicks come through XTest, at the places a twin of the
// editor shows them.
#include <dlfcn.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "CFrame.h"
#include "ChildProcess.h"
#include "JackServer.h"
#include "RigEditor.h"
#include "RigEditorFake.h"
#include "RigEditorStyle.h"
#include "RigInfoPanel.h"
#include "RigLv2Host.h"
#include "RigLv2UiAccess.h"
#include "RigMeterBridge.h"
#include "RigParameterControl.h"
#include "RigPlayerKit.h"
#include "RigSpeakerMap.h"
#include "RigTextButton.h"
#include "XvfbServer.h"
// Xlib's macros last: they clash with the names of the headers above.
#include "HostWindows.h"
#include "RigUiHost.h"
#include "SyntheticPointer.h"
#include "X11Capture.h"

using namespace rigplayertest;
using rigl2host::RigInstance;
using rigl2host::RigWorld;
using rigl2ui::RigUiHost;
using rigl2ui::Twin;
using x11capture::Picture;

namespace {

// The energy of a block's tail of a decoder's filters, far under any signal's.
constexpr float kQuiet = 1e-10f;

uint32_t rgb(const CColor& c) { return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue; }

// The refusal's colour, or text drawn in it (its edges blend with the panel).
bool reddish(uint32_t pixel)
{
    const int r = static_cast<int>(pixel >> 16 & 0xff), g = static_cast<int>(pixel >> 8 & 0xff),
              b = static_cast<int>(pixel & 0xff);
    return r - g > 80 && r - b > 80;
}

CPoint middle(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

float level(const Feeds& out, int k, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t t = from; t < out[static_cast<std::size_t>(k)].size(); ++t)
        sum += out[static_cast<std::size_t>(k)][t] * out[static_cast<std::size_t>(k)][t];
    return static_cast<float>(sum);
}

// PATH with a stand-in desktop chooser that answers what the file `answer` holds.
class StandInChooser {
public:
    StandInChooser() : oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        std::ofstream(dir / "zenity") << "#!/bin/sh\ncat " << dir / "answer" << "\n";
        std::filesystem::permissions(dir / "zenity", std::filesystem::perms::owner_all);
        setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
    }
    ~StandInChooser() { setenv("PATH", oldPath.c_str(), 1); }
    void answer(const std::string& path) { std::ofstream(dir / "answer") << path << "\n"; }

private:
    TempDir dir;
    std::string oldPath;
};

class RigLv2UiOnX : public XvfbSuite {
protected:
    void SetUp() override
    {
        if (!server()->ok())
            GTEST_SKIP() << server()->error();
        ASSERT_TRUE(world.plugin) << "no plug-in " << lv2rig::kPluginUri;
        quad = designed(dir, "quad.json", {"--speakers", "45,135,-135,-45", "--order", "1", "--2d"});
        hexagon = designed(dir, "hexagon.json",
                           {"--speakers", "0,60,120,180,-120,-60", "--order", "2", "--2d"});
        host = std::make_unique<RigInstance>(world);
        host->setFile(quad);
        Feeds out;
        for (int b = 0; b < 4; ++b)
            host->runBlock(in, 0, out);
        ASSERT_EQ(host->notified, std::vector<std::string>{quad});
    }

    RigWorld world;
    TempDir dir;
    std::string quad, hexagon;
    const Feeds in = diffuseStream(RigInstance::kBlock);
    const Feeds silence = Feeds(productrig::kNumInputs, std::vector<float>(RigInstance::kBlock));
    std::unique_ptr<RigInstance> host;
};

}  // namespace

// At open the UI asks the plug-in what plays and shows its speakers; a
// click on a speaker mutes its output in the plug-in (a patch:Set on its
// control port), a click on a control's arrow is a port write between the
// host's touches; a UI opened at the host's scale factor is that much larger.
TEST_F(RigLv2UiOnX, ShowsThePluginsDecoderAndSendsTheUsersClicksToIt)
{
    Twin twin(quad);
    ASSERT_TRUE(twin.opened);
    RigUiHost ui(*host, true);
    ASSERT_TRUE(ui.open());
    EXPECT_GE(ui.atomsSent, 1) << "no patch:Get at open";
    const CPoint front = twin.editor.planView()->speakerPoint(0);
    auto colourAt = [&](CPoint p) { return ui.picture().at(static_cast<int>(p.x), static_cast<int>(p.y)); };
    ASSERT_TRUE(ui.runUntil(in, [&] { return colourAt(front) == rgb(rigstyle::kSpeaker); }))
        << "the quad's first speaker is not drawn";

    SyntheticPointer pointer;
    if (!pointer.ok())
        GTEST_SKIP() << "the X server has no XTest extension";
    int x = 0, y = 0;
    pointer.origin(ui.widget(), x, y);
    pointer.click(x + static_cast<int>(front.x), y + static_cast<int>(front.y));
    Feeds out;
    ASSERT_TRUE(ui.runUntil(in, [&] { return colourAt(front) == rgb(rigstyle::kMuted); }, &out))
        << "the click did not come back from the plug-in as a mute";
    out.clear();
    ui.runFor(in, 10, out);  // the mute fades in over the first blocks
    EXPECT_EQ(level(out, 0, 6 * RigInstance::kBlock), 0.0f) << "the muted output plays";
    EXPECT_GT(level(out, 1, 6 * RigInstance::kBlock), 0.0f);

    const CRect up = twin.editor.controlOf(RigParameter::InputConvention)->upArrow();
    pointer.click(x + static_cast<int>(middle(up).x), y + static_cast<int>(middle(up).y));
    ASSERT_TRUE(ui.runUntil(in, [&] { return !ui.writes.empty(); }));
    const uint32_t port = lv2rig::controlPort(productrig::kParamInput);
    EXPECT_EQ(ui.writes, (std::vector<std::pair<uint32_t, float>>{{port, 1.0f}}));
    EXPECT_EQ(ui.touches, (std::vector<std::pair<uint32_t, bool>>{{port, true}, {port, false}}));

    // A second UI (it takes the plug-in's events from here on), at the host's scale factor.
    RigUiHost twice(*host, true, 2.0f);
    ASSERT_TRUE(twice.open());
    EXPECT_EQ(twice.widgetSize(), std::make_pair(static_cast<int>(2 * RigEditor::kWidth),
                                                static_cast<int>(2 * RigEditor::kHeight)));
}

// A file chosen with the Load button (the desktop's chooser, a stand-in
// here) reaches the plug-in as a patch:Set of its file property: a file it
// cannot use is refused with the reason shown in red, the decoder before
// playing on; the next one plays, on the outputs it feeds, and shows.
TEST_F(RigLv2UiOnX, LoadsTheFileChosenIntoThePlugin)
{
    StandInChooser chooser;
    Twin twin(hexagon);
    ASSERT_TRUE(twin.opened);
    RigUiHost ui(*host, true);
    ASSERT_TRUE(ui.open());
    SyntheticPointer pointer;
    if (!pointer.ok())
        GTEST_SKIP() << "the X server has no XTest extension";
    int x = 0, y = 0;
    pointer.origin(ui.widget(), x, y);
    const CPoint load = middle(twin.editor.loadButton()->getViewSize());
    const CRect info = twin.editor.infoPanel()->getViewSize();
    auto infoHasRed = [&] {
        const Picture p = ui.picture();
        for (int py = static_cast<int>(info.top); py < info.bottom; ++py)
            for (int px = static_cast<int>(info.left); px < info.right; ++px)
                if (reddish(p.at(px, py)))
                    return true;
        return false;
    };

    std::ofstream(dir / "broken.json") << "{ \"not\": \"a decoder\" ";
    chooser.answer(dir / "broken.json");
    pointer.click(x + static_cast<int>(load.x), y + static_cast<int>(load.y));
    Feeds out;
    ASSERT_TRUE(ui.runUntil(in, infoHasRed, &out)) << "no refusal shown";
    EXPECT_NE(host->log.find("broken.json"), std::string::npos) << host->log;
    // (The UI's patch:Get at open had the plug-in name its file again.)
    EXPECT_EQ(host->notified, std::vector<std::string>(host->notified.size(), quad));
    EXPECT_GT(level(out, 0, out[0].size() - RigInstance::kBlock), 0.0f) << "the quad stopped";

    chooser.answer(hexagon);
    pointer.click(x + static_cast<int>(load.x), y + static_cast<int>(load.y));
    ASSERT_TRUE(ui.runUntil(in, [&] { return host->notified.back() == hexagon; }));
    const CPoint sixth = twin.editor.planView()->speakerPoint(5);
    ASSERT_TRUE(ui.runUntil(in, [&] {
        return ui.picture().at(static_cast<int>(sixth.x), static_cast<int>(sixth.y)) ==
               rgb(rigstyle::kSpeaker);
    })) << "the hexagon's sixth speaker is not drawn";
    EXPECT_FALSE(infoHasRed()) << "the refusal stays after a file was taken";
    out.clear();
    ui.runFor(in, 8, out);
    for (int k = 0; k < 6; ++k)
        EXPECT_GT(level(out, k, 4 * RigInstance::kBlock), 0.0f) << "output " << k + 1;
    EXPECT_EQ(level(out, 6, 0), 0.0f);
}

// With the instance the UI shows the plug-in's own meters: the audio thread
// meters only while a UI shows them, and the bridge moves with the signal.
// Without it the UI still opens and shows the decoder (read from the file
// the plug-in names), its meters at rest.
TEST_F(RigLv2UiOnX, MetersMoveWithTheSignalWhileAUiShowsThem)
{
    const auto* access = static_cast<const lv2rig::RigUiAccess*>(
        lilv_instance_get_extension_data(host->instance, lv2rig::kRigUiAccessUri));
    ASSERT_TRUE(access);
    kivrig::RigMeters& meters = *access->meters(lilv_instance_get_handle(host->instance));
    Feeds out;
    host->runBlock(in, 0, out);
    EXPECT_EQ(meters.peak[0].exchange(0.0f), 0.0f) << "metered without a UI";
    for (int b = 0; b < 40; ++b)  // until the decoder's filters have rung out
        host->runBlock(silence, 0, out);
    Twin twin(quad);
    ASSERT_TRUE(twin.opened);
    const CRect meter = twin.editor.meterBridge()->meterRect(0);
    auto meterPixels = [&](const Picture& p) {
        int lit = 0;
        for (int py = static_cast<int>(meter.top); py < meter.bottom; ++py)
            for (int px = static_cast<int>(meter.left); px < meter.right; ++px)
                lit += p.at(px, py) == rgb(rigstyle::kRms);
        return lit;
    };
    {
        RigUiHost ui(*host, true);
        ASSERT_TRUE(ui.open());
        ASSERT_TRUE(ui.runUntil(silence, [&] {
            return ui.picture().at(static_cast<int>(twin.editor.planView()->speakerPoint(0).x),
                                   static_cast<int>(twin.editor.planView()->speakerPoint(0).y)) ==
                   rgb(rigstyle::kSpeaker);
        }));
        EXPECT_EQ(meterPixels(ui.picture()), 0) << "a meter lit in silence";
        EXPECT_TRUE(ui.runUntil(in, [&] { return meterPixels(ui.picture()) > 0; }))
            << "the first output's meter does not move with the signal";
    }
    meters.peak[0].store(0.0f);
    host->runBlock(in, 0, out);
    EXPECT_EQ(meters.peak[0].load(), 0.0f) << "metered after the UI closed";

    RigUiHost remote(*host, false);
    ASSERT_TRUE(remote.open());
    const CPoint front = twin.editor.planView()->speakerPoint(0);
    ASSERT_TRUE(remote.runUntil(in, [&] {
        return remote.picture().at(static_cast<int>(front.x), static_cast<int>(front.y)) ==
               rgb(rigstyle::kSpeaker);
    })) << "without the instance: no decoder shown";
    remote.runFor(in, 10, out);
    EXPECT_EQ(meterPixels(remote.picture()), 0);
    EXPECT_EQ(meters.peak[0].load(), 0.0f) << "metered for a UI without the instance";
}

// Test noise: off at start, on the output whose N button is clicked, off
// again in a session that restores the state saved while it played.
TEST_F(RigLv2UiOnX, PlaysTestNoiseOnTheOutputClickedAndNeverSavesIt)
{
    Twin twin(quad);
    ASSERT_TRUE(twin.opened);
    RigUiHost ui(*host, true);
    ASSERT_TRUE(ui.open());
    Feeds out;
    ui.runFor(silence, 40, out);  // until the decoder's filters have rung out
    for (int k = 0; k < 4; ++k)
        EXPECT_LT(level(out, k, 36 * RigInstance::kBlock), kQuiet)
            << "output " << k + 1 << " plays in silence";
    SyntheticPointer pointer;
    if (!pointer.ok())
        GTEST_SKIP() << "the X server has no XTest extension";
    int x = 0, y = 0;
    pointer.origin(ui.widget(), x, y);
    const CRect n = twin.editor.meterBridge()->buttonRect(1, RigMeterBridge::Button::Noise);
    pointer.click(x + static_cast<int>(middle(n).x), y + static_cast<int>(middle(n).y));
    out.clear();
    ASSERT_TRUE(ui.runUntil(silence, [&] { return level(out, 1, 0) > 1e-3f; }, &out))
        << "no noise on output 2";
    EXPECT_LT(level(out, 0, 0), kQuiet);

    LilvState* state = host->save();
    ASSERT_TRUE(state);
    RigInstance reopened(world);
    reopened.restore(state);
    lilv_state_free(state);
    Feeds again;
    for (int b = 0; b < 4; ++b)
        reopened.runBlock(silence, 0, again);
    EXPECT_LT(level(again, 1, 0), kQuiet) << "the session reopened with the noise on";
}

// In a real LV2 host: jalv.gtk3 on a JACK server of the test's own, the
// UI in its window, given the instance as jalv gives it. The first
// installed decoder (a quad of the test's) shows; a click on an output's
// N button reaches the plug-in through jalv, which plays test noise there
// (its inputs are silent), and the plug-in's meter shows it.
TEST_F(RigLv2UiOnX, InJalvsWindowTheUiDrivesThePluginAndShowsItsMeters)
{
    SKIP_FOREIGN_HOSTS_IF_SANITIZED();
    for (const char* tool : {"jalv.gtk3", "jackd", "jack_wait", "stdbuf"})
        if (!childprocess::onPath(tool))
            GTEST_SKIP() << tool << " is not installed (Debian packages jalv, jackd2, coreutils)";
    const std::string folder = dir / "data/kivambidec-rig/decoders";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(quad, folder + "/quad.json");
    Twin twin(quad);
    ASSERT_TRUE(twin.opened);
    JackServer jack;
    ASSERT_TRUE(jack.ready()) << jack.error();
    childprocess::Env env = jack.env();
    env.insert(env.end(), {{"LV2_PATH", std::filesystem::path(KIV_LV2_RIG_BUNDLE).parent_path()},
                           {"DISPLAY", server()->display()},
                           {"XDG_DATA_HOME", dir / "data"},
                           {"XDG_DATA_DIRS", dir / "none"},
                           {"GSETTINGS_BACKEND", "memory"},
                           {"NO_AT_BRIDGE", "1"}});
    childprocess::Child jalv({"stdbuf", "-oL", "jalv.gtk3", "--jack-name", "kivrigui", "-c",
                              "decoder=1", lv2rig::kPluginUri},
                             env);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    x11capture::TolerateXErrors tolerate;  // jalv's windows come and go while we look
    const HostWindows shown = editorInHost(d, productrig::kProductName, jalv, 30);
    const Window top = shown.top, editor = shown.editor;
    ASSERT_NE(editor, 0u) << "no editor window in jalv's window: " << jalv.err();
    auto at = [&](CPoint p) {
        return x11capture::capture(d, editor).at(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    const CPoint front = twin.editor.planView()->speakerPoint(0);
    EXPECT_TRUE(childprocess::waitFor([&] { return at(front) == rgb(rigstyle::kSpeaker); }, 20))
        << "the quad's first speaker is not drawn: " << jalv.err();
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    EXPECT_TRUE(x11capture::writePng(x11capture::capture(d, top),
                                     std::string(KIV_ARTIFACT_DIR) + "/lv2-rig-jalv.png"));

    SyntheticPointer pointer;
    ASSERT_TRUE(pointer.ok());
    int x = 0, y = 0;
    pointer.origin(editor, x, y);
    const CRect n = twin.editor.meterBridge()->buttonRect(2, RigMeterBridge::Button::Noise);
    pointer.click(x + static_cast<int>(middle(n).x), y + static_cast<int>(middle(n).y));
    const CRect meter = twin.editor.meterBridge()->meterRect(2);
    EXPECT_TRUE(childprocess::waitFor(
        [&] {
            const Picture p = x11capture::capture(d, editor);
            for (int py = static_cast<int>(meter.top); py < meter.bottom; ++py)
                for (int px = static_cast<int>(meter.left); px < meter.right; ++px)
                    if (p.at(px, py) == rgb(rigstyle::kRms))
                        return true;
            return false;
        },
        20))
        << "output 3's meter does not show its test noise";
    XCloseDisplay(d);
    // Not asked of its exit: on a JACK dummy server this jalv often hangs in
    // jack_client_close when it quits (after its UI and the plug-in's last
    // block are gone), and is then killed.
    jalv.stop();
}
