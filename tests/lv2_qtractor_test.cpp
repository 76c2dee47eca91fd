// The LV2 edition in Qtractor, on a JACK server of the test's own, in a
// private X server: a session that the test writes holds an audio track with
// the plug-in inserted; the plug-in's editor opens from the track's plug-in
// list, and a preset applied from that list's menu moves the editor (the
// layout box and the diagram) as it moves the engine, which the session
// Qtractor then saves says. Where the kernel has no ALSA sequencer (which
// Qtractor's MIDI engine needs to start at all), an empty one is preloaded.
// Pointer and keys come through XTest; every process the test starts is
// stopped by it.
#include <X11/Xatom.h>

#include <regex>

#include "ChildProcess.h"
#include "JackServer.h"
#include "Lv2Ports.h"
#include "Programs.h"
#include "SyntheticKeys.h"
#include "SyntheticPointer.h"
#include "X11Capture.h"
#include "XvfbServer.h"

using namespace product;
using x11capture::Picture;

namespace {

// A session with one audio track on the master bus and the plug-in on it.
std::string session(const std::string& folder)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE qtractorSession>\n"
           "<session version=\"Qtractor 0.9.31\" name=\"kiv\">\n"
           " <properties>\n"
           "  <directory>" +
           folder +
           "</directory>\n"
           "  <sample-rate>48000</sample-rate>\n"
           " </properties>\n"
           " <tracks>\n"
           "  <track name=\"Decoder\" type=\"audio\">\n"
           "   <properties>\n"
           "    <input-bus>Master</input-bus>\n"
           "    <output-bus>Master</output-bus>\n"
           "   </properties>\n"
           "   <state>\n"
           "    <monitor>1</monitor>\n"
           "   </state>\n"
           "   <plugins>\n"
           "    <plugin type=\"LV2\">\n"
           "     <filename>" +
           lv2shell::kPluginUri +
           "</filename>\n"
           "     <index>0</index>\n"
           "     <activated>1</activated>\n"
           "    </plugin>\n"
           "   </plugins>\n"
           "  </track>\n"
           " </tracks>\n"
           "</session>\n";
}

// A top-level window whose title (UTF-8, as Qt sets it) contains `part`.
Window topLevelTitled(Display* d, const std::string& part)
{
    const Atom title = XInternAtom(d, "_NET_WM_NAME", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XTextProperty text{};
        if (XGetTextProperty(d, children[i], &text, title) && text.value) {
            const std::string name(reinterpret_cast<const char*>(text.value), text.nitems);
            if (name.find(part) != std::string::npos && x11capture::viewable(d, children[i]))
                found = children[i];
            XFree(text.value);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// What the saved session holds for the plug-in: its preset's name and the
// value of one control port.
std::string savedPreset(const std::string& xml)
{
    const std::regex preset("<preset>([^<]*)</preset>");
    std::smatch m;
    return std::regex_search(xml, m, preset) ? std::string(m[1]) : "";
}

float savedParam(const std::string& xml, int parameter)
{
    const std::regex param("<param [^>]*index=\"" +
                           std::to_string(lv2shell::controlPort(parameter)) +
                           R"("[^>]*>([-0-9.eE+]+)</param>)");
    std::smatch m;
    return std::regex_search(xml, m, param) ? std::stof(m[1]) : NAN;
}

class Lv2Qtractor : public XvfbSuite {};

}  // namespace

TEST_F(Lv2Qtractor, APresetAppliedInQtractorMovesTheEditor)
{
    SKIP_FOREIGN_HOSTS_IF_SANITIZED();
    for (const char* tool : {"qtractor", "jackd", "jack_wait"})
        if (!childprocess::onPath(tool))
            GTEST_SKIP() << tool
                         << " is not installed (Debian packages qtractor, jackd2; "
                            "scripts/setup.sh installs them)";
    ASSERT_TRUE(server()->ok()) << server()->error();
    JackServer jack;
    ASSERT_TRUE(jack.ready()) << jack.error();
    const std::string file = jack.home() + "/kiv.qtr";
    {
        std::ofstream out(file);
        out << session(jack.home());
    }
    childprocess::Env env = jack.env();
    env.insert(env.end(), {{"LV2_PATH", KIV_LV2_PATH},
                           {"DISPLAY", server()->display()},
                           {"QT_QPA_PLATFORM", "xcb"},
                           {"NO_AT_BRIDGE", "1"}});
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        env.emplace_back("LD_PRELOAD", KIV_EMPTY_ALSA_SEQ_PATH);
    childprocess::Child qtractor({"qtractor", file}, env);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    x11capture::TolerateXErrors tolerate;  // Qtractor's windows come and go while we look
    Window main = 0;
    ASSERT_TRUE(childprocess::waitFor(
        [&] {
            main = topLevelTitled(d, "kiv.qtr");
            return main != 0 || topLevelTitled(d, "Error") != 0 || qtractor.ended();
        },
        30))
        << "Qtractor showed no window: " << qtractor.err();
    if (!main)
        GTEST_SKIP() << "Qtractor's audio/MIDI engine did not start here: " << qtractor.err();
    usleep(1000000);  // the session's tracks are laid out

    // The track's plug-in list (the plug-in's row, under the bus): a double
    // click opens the plug-in's own editor.
    SyntheticPointer pointer;
    SyntheticKeys keys;
    ASSERT_TRUE(pointer.ok() && keys.ok());
    int mx = 0, my = 0;
    pointer.origin(main, mx, my);
    const int rowX = mx + 180, rowY = my + 179;
    pointer.moveTo(rowX, rowY);
    pointer.click(rowX, rowY);
    usleep(100000);
    pointer.click(rowX, rowY);
    Window editor = 0;
    ASSERT_TRUE(childprocess::waitFor(
        [&] {
            editor = x11capture::findByName(d, DefaultRootWindow(d), "editor");
            return x11capture::viewable(d, editor);
        },
        15))
        << "Qtractor opened no editor: " << qtractor.err();
    const Picture initial = x11capture::drawnAndStill(d, editor, 20);
    ASSERT_GT(initial.width, 0);

    // The plug-in's menu in the list: Preset (its seventh item that can be
    // chosen), and there the preset at `position` (Qtractor's order of
    // them varies from run to run). The session it then saves says which
    // preset it applied.
    auto applyPreset = [&](int position) {
        const std::string before = childprocess::slurp(file);
        pointer.moveTo(rowX, rowY);
        pointer.press(3);
        pointer.release(3);
        if (!childprocess::waitFor([&] { return x11capture::popupTallerThan(d, 200); }, 5))
            return std::string();
        for (int i = 0; i < 7; ++i)
            keys.chord("Down");
        keys.chord("Right");
        for (int i = 0; i < position; ++i)
            keys.chord("Down");
        keys.chord("Return");
        pointer.click(mx + 500, my + 400);  // the main window takes the keys again
        keys.chord("Control_L+s");
        std::string saved;
        childprocess::waitFor([&] { return (saved = childprocess::slurp(file)) != before; }, 10);
        return saved;
    };
    const ProgramPreset& itu = initialProgram(2);
    ASSERT_STREQ(itu.name, "2o ITU (HFopt)");
    Picture before = initial;
    std::string saved;
    for (int position = 0; position < kNumPrograms && savedPreset(saved) != itu.name; ++position) {
        before = x11capture::capture(d, editor);
        saved = applyPreset(position);
        ASSERT_FALSE(saved.empty()) << "Qtractor saved no session";
    }
    ASSERT_EQ(savedPreset(saved), itu.name) << saved;
    EXPECT_EQ(savedParam(saved, kParamLayout),
              parameter(kParamLayout).physicalOf(itu.values[kParamLayout]))
        << saved;

    // The editor follows: its layout box and its diagram.
    auto layoutBox = [&](const Picture& p) { return p.crop(210, 180, 340, 250); };
    auto diagram = [&](const Picture& p) { return p.crop(210, 60, 340, 178); };
    const bool moved = childprocess::waitFor(
        [&] {
            const Picture now = x11capture::capture(d, editor);
            return now.width > 0 && layoutBox(now) != layoutBox(before) &&
                   diagram(now) != diagram(before);
        },
        10);
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    x11capture::writePng(x11capture::capture(d, editor),
                         std::string(KIV_ARTIFACT_DIR) + "/lv2-qtractor-preset.png");
    EXPECT_TRUE(moved) << "the editor did not follow the preset Qtractor applied (see "
                       << KIV_ARTIFACT_DIR << "/lv2-qtractor-preset.png)";

    XCloseDisplay(d);
    qtractor.stop();
}
