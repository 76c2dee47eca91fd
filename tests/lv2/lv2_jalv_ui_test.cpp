// The UI in a real LV2 host: jalv.gtk3 on a JACK server of the test's own,
// in a private X server. The editor appears inside jalv's window; a knob
// dragged with the pointer changes the port value that jalv reports (in the
// preset it saves from its menu); a preset that jalv applies from its menu
// moves the knob back and the layout switch with it (and jalv reports the
// values it set). Pointer and keys come through XTest; every process the
// test starts is stopped by it.
#include <regex>

#include "ChildProcess.h"
#include "HostWindows.h"
#include "JackServer.h"
#include "Lv2Ports.h"
#include "PluginFixture.h"
#include "Programs.h"
#include "SyntheticKeys.h"
#include "SyntheticPointer.h"
#include "X11Capture.h"
#include "XvfbServer.h"

using namespace product;
using x11capture::Picture;

namespace {

// The value jalv saved for a port in a preset file.
float savedValue(const std::string& turtle, const char* symbol)
{
    const std::regex value(std::string("lv2:symbol \"") + symbol +
                           R"("\s*;\s*pset:value\s+([-0-9.eE+]+))");
    std::smatch m;
    return std::regex_search(turtle, m, value) ? std::stof(m[1]) : NAN;
}

std::string findFile(const std::string& dir, const std::string& name)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.path().filename() == name)
            return e.path().string();
    return "";
}

class Lv2JalvUi : public XvfbSuite {};

}  // namespace

TEST_F(Lv2JalvUi, TheEditorInJalvsWindowDrivesAndFollowsThePorts)
{
    SKIP_FOREIGN_HOSTS_IF_SANITIZED();
    for (const char* tool : {"jalv.gtk3", "jackd", "jack_wait", "stdbuf"})
        if (!childprocess::onPath(tool))
            GTEST_SKIP() << tool
                         << " is not installed (Debian packages jalv, jackd2, coreutils; "
                            "scripts/setup.sh installs them)";
    ASSERT_TRUE(server()->ok()) << server()->error();
    auto vst = loadOurPlugin();
    ASSERT_TRUE(vst);
    ERect* rect = nullptr;
    ASSERT_TRUE(vst->dispatch(effEditGetRect, 0, 0, &rect) && rect);
    JackServer jack;
    ASSERT_TRUE(jack.ready()) << jack.error();
    childprocess::Env env = jack.env();
    env.insert(env.end(), {{"LV2_PATH", KIV_LV2_PATH},
                           {"DISPLAY", server()->display()},
                           {"GSETTINGS_BACKEND", "memory"},
                           {"NO_AT_BRIDGE", "1"}});
    childprocess::Child jalv({"stdbuf", "-oL", "jalv.gtk3", "--print-controls", "--jack-name",
                              "kivui", lv2shell::kPluginUri},
                             env);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    x11capture::TolerateXErrors tolerate;  // jalv's windows come and go while we look
    const HostWindows shown = editorInHost(d, kProductName, jalv, 30);
    const Window top = shown.top, editor = shown.editor;
    ASSERT_NE(editor, 0u) << "no editor window in jalv's window: " << jalv.err();
    XWindowAttributes a{};
    XGetWindowAttributes(d, editor, &a);
    EXPECT_EQ(a.width, rect->right - rect->left);
    EXPECT_EQ(a.height, rect->bottom - rect->top);

    // Drawn, and held still: the picture of the editor in jalv's window.
    const Picture initial = x11capture::drawnAndStill(d, editor, 20);
    ASSERT_GT(initial.width, 0);
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    EXPECT_TRUE(x11capture::writePng(x11capture::capture(d, top),
                                     std::string(KIV_ARTIFACT_DIR) + "/lv2-jalv.png"));

    SyntheticPointer pointer;
    SyntheticKeys keys;
    ASSERT_TRUE(pointer.ok() && keys.ok());
    int ex = 0, ey = 0, tx = 0, ty = 0;
    pointer.origin(editor, ex, ey);
    pointer.origin(top, tx, ty);
    // The low-frequency pattern knob (37, 3, 101, 67) and the layout switch.
    auto knob = [&](const Picture& p) { return p.crop(37, 3, 101, 67); };
    auto layoutSwitch = [&](const Picture& p) { return p.crop(227, 226, 323, 250); };
    // jalv's Presets menu, from the keyboard with the pointer on its menu
    // bar: open once its pop-up (taller than the File menu's) is on screen.
    auto presetsMenu = [&] {
        pointer.moveTo(tx + a.width / 2, ty + 5);
        keys.chord("F10");
        keys.chord("Right");
        return childprocess::waitFor([&] { return x11capture::popupTallerThan(d, 60); }, 5);
    };

    // From the top of the knob round to its end: the largest pattern.
    auto dragKnobToItsEnd = [&] {
        const Picture before = x11capture::capture(d, editor);
        pointer.moveTo(ex + 69, ey + 5);
        pointer.press();
        for (auto [x, y] : {std::pair{90, 15}, {100, 35}, {95, 60}, {77, 65}}) {
            usleep(50000);
            pointer.moveTo(ex + x, ey + y);
        }
        pointer.release();
        return childprocess::waitFor(
            [&] { return knob(x11capture::capture(d, editor)) != knob(before); }, 10);
    };
    auto titled = [&](const std::string& preset) {
        return x11capture::findByName(d, DefaultRootWindow(d),
                                      std::string(kProductName) + " - " + preset) != 0;
    };
    ASSERT_TRUE(dragKnobToItsEnd());

    // A program from jalv's menu (whichever comes third there): the knob
    // goes back, the layout switch follows, and jalv reports what it set.
    ASSERT_TRUE(presetsMenu());
    for (int i = 0; i < 5; ++i)  // "Save Preset...", "Delete Current Preset...", three programs
        keys.chord("Down");
    keys.chord("Return");
    int applied = -1;
    ASSERT_TRUE(childprocess::waitFor(
        [&] {
            for (int p = 0; p < kNumPrograms && applied < 0; ++p)
                if (titled(initialProgram(p).name))
                    applied = p;
            return applied >= 0;
        },
        10))
        << "jalv shows no program applied";
    const ProgramPreset& program = initialProgram(applied);
    const bool layoutMoves = program.values[kParamLayout] != initialProgram(0).values[kParamLayout];
    EXPECT_TRUE(childprocess::waitFor(
        [&] {
            const Picture now = x11capture::capture(d, editor);
            return knob(now) == knob(initial) &&
                   (layoutSwitch(now) != layoutSwitch(initial)) == layoutMoves;
        },
        10))
        << "the knob and the layout switch did not follow program " << applied;
    for (int i : {kParamLFPattern, kParamLayout}) {
        char report[64];
        std::snprintf(report, sizeof report, "%s = %f", parameter(i).symbol,
                      static_cast<double>(parameter(i).physicalOf(program.values[i])));
        EXPECT_TRUE(
            childprocess::waitFor([&] { return jalv.out().find(report) != std::string::npos; }, 5))
            << report << " in\n"
            << jalv.out();
    }

    // What jalv holds after another drag: the preset it saves from its menu
    // has the knob's value, and the program's for the rest.
    ASSERT_TRUE(dragKnobToItsEnd());
    ASSERT_TRUE(presetsMenu());
    keys.chord("Down");
    keys.chord("Return");  // "Save Preset..."
    auto dialog = [&] {
        return x11capture::viewable(d,
                                    x11capture::findByName(d, DefaultRootWindow(d), "Save Preset"));
    };
    ASSERT_TRUE(childprocess::waitFor(dialog, 10));
    usleep(1000000);  // the dialog reads its folder before it takes keys
    keys.type("kivdrag");
    usleep(300000);
    keys.chord("Alt_L+s");  // its "_Save" button
    std::string saved;
    ASSERT_TRUE(childprocess::waitFor(
        [&] { return !(saved = findFile(jack.home(), "kivdrag.ttl")).empty(); }, 10))
        << "jalv saved no preset";
    ASSERT_TRUE(childprocess::waitFor([&] { return !dialog() && titled("kivdrag"); }, 10));
    const std::string turtle = childprocess::slurp(saved);
    for (const ParameterInfo& p : parameters())
        EXPECT_EQ(savedValue(turtle, p.symbol),
                  p.physicalOf(p.index == kParamLFPattern ? 1.0f : program.values[p.index]))
            << p.symbol << " in\n"
            << turtle;

    XCloseDisplay(d);
    jalv.stop();
    EXPECT_EQ(jalv.exitCode(), 0) << jalv.err();
}
