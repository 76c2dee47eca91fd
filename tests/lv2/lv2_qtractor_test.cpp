// The LV2 edition in Qtractor, on a JACK server of the test's own, in a
// private X server: a session that the test writes holds an audio track with
// the plug-in inserted; the plug-in's editor opens from the track's plug-in
// list, and a preset applied from that list's menu moves the editor (the
// layout box and the diagram) as it moves the engine, which the session
// Qtractor then saves says; a drag on a knob with the transport rolling
// records the automation Qtractor keeps of it, read from the curve file of
// the saved session. Where the kernel has no ALSA sequencer (which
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

// A session with one audio track on the master bus that monitors its input
// through the plug-in (so that Qtractor runs the plug-in with the transport
// stopped too); `curves`, if given, is the plug-in's automation.
std::string session(const std::string& folder, const std::string& curves)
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
           "     <activated>1</activated>\n" +
           curves +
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

// The LF pattern's automation, recorded (captured) and played, in an empty
// curve file.
std::string lfPatternCurve(const std::string& midiFile)
{
    return "     <curve-file>\n"
           "      <filename>" +
           midiFile +
           "</filename>\n"
           "      <current>" +
           std::to_string(lv2shell::controlPort(kParamLFPattern)) +
           "</current>\n"
           "      <curve-items>\n"
           "       <curve-item name=\"LF pattern\" index=\"" +
           std::to_string(lv2shell::controlPort(kParamLFPattern)) +
           "\" mode=\"Hold\">\n"
           "        <type>NONREGPARAM</type>\n"
           "        <channel>0</channel>\n"
           "        <param>0</param>\n"
           "        <process>1</process>\n"
           "        <capture>1</capture>\n"
           "       </curve-item>\n"
           "      </curve-items>\n"
           "     </curve-file>\n";
}

// The points of an automation curve in the Standard MIDI File Qtractor
// saves it in: one 14-bit non-registered parameter value (data entry MSB,
// then LSB) a point, as a share of the parameter's range.
std::vector<float> curvePoints(const std::string& smf)
{
    std::vector<float> points;
    const auto* b = reinterpret_cast<const unsigned char*>(smf.data());
    std::size_t i = smf.find("MTrk");
    if (i == std::string::npos || smf.size() < i + 8)
        return points;
    i += 8;
    auto number = [&] {
        unsigned v = 0;
        while (i < smf.size()) {
            const unsigned char c = b[i++];
            v = (v << 7) | (c & 0x7f);
            if (!(c & 0x80))
                break;
        }
        return v;
    };
    unsigned char status = 0;
    int msb = -1;
    while (i < smf.size()) {
        number();  // the time since the last event
        if (b[i] & 0x80)
            status = b[i++];
        if (status == 0xff) {  // meta event
            const unsigned char type = b[i++];
            i += number();
            if (type == 0x2f)
                break;
        } else if (status == 0xf0 || status == 0xf7) {
            i += number();
        } else if ((status & 0xf0) == 0xb0 && i + 1 < smf.size()) {
            const unsigned char controller = b[i], value = b[i + 1];
            i += 2;
            if (controller == 6)
                msb = value;
            else if (controller == 38 && msb >= 0)
                points.push_back(static_cast<float>(msb << 7 | value) / 16383.0f);
        } else {
            i += (status & 0xe0) == 0xc0 ? 1 : 2;
        }
    }
    return points;
}

// Qtractor on a session of the test's own, in a folder of its own, with the
// plug-in's editor open and the LF pattern's automation recording.
class Lv2Qtractor : public XvfbSuite {
protected:
    static constexpr const char* kCurves = "kiv-curves.mid";

    void start()
    {
        for (const char* tool : {"qtractor", "jackd", "jack_wait"})
            if (!childprocess::onPath(tool))
                GTEST_SKIP() << tool
                             << " is not installed (Debian packages qtractor, jackd2; "
                                "scripts/setup.sh installs them)";
        ASSERT_TRUE(server()->ok()) << server()->error();
        jack = std::make_unique<JackServer>();
        ASSERT_TRUE(jack->ready()) << jack->error();
        file = jack->home() + "/kiv.qtr";
        std::ofstream(file) << session(jack->home(), lfPatternCurve(kCurves));
        // A Standard MIDI File with one empty track, for the curve to start from.
        const char emptySmf[] = "MThd\0\0\0\6\0\1\0\1\3\xc0MTrk\0\0\0\4\0\xff\x2f\0";
        std::ofstream(jack->home() + "/" + kCurves, std::ios::binary)
            .write(emptySmf, sizeof emptySmf - 1);
        childprocess::Env env = jack->env();
        env.insert(env.end(), {{"LV2_PATH", KIV_LV2_PATH},
                               {"DISPLAY", server()->display()},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"NO_AT_BRIDGE", "1"}});
        if (access("/dev/snd/seq", R_OK | W_OK) != 0)
            env.emplace_back("LD_PRELOAD", KIV_EMPTY_ALSA_SEQ_PATH);
        qtractor =
            std::make_unique<childprocess::Child>(std::vector<std::string>{"qtractor", file}, env);
        d = XOpenDisplay(nullptr);
        ASSERT_TRUE(d);
        ASSERT_TRUE(childprocess::waitFor(
            [&] {
                main = topLevelTitled(d, "kiv.qtr");
                return main != 0 || topLevelTitled(d, "Error") != 0 || qtractor->ended();
            },
            30))
            << "Qtractor showed no window: " << qtractor->err();
        if (!main)
            GTEST_SKIP() << "Qtractor's audio/MIDI engine did not start here: " << qtractor->err();
        usleep(1000000);  // the session's tracks are laid out
        ASSERT_TRUE(pointer.ok() && keys.ok());
        pointer.origin(main, mx, my);
        rowX = mx + 180;  // the plug-in's row in the track's plug-in list, under the bus
        rowY = my + 179;
        // A double click there opens the plug-in's own editor.
        pointer.moveTo(rowX, rowY);
        pointer.click(rowX, rowY);
        usleep(100000);
        pointer.click(rowX, rowY);
        ASSERT_TRUE(childprocess::waitFor(
            [&] {
                editor = x11capture::findByName(d, DefaultRootWindow(d), "editor");
                return x11capture::viewable(d, editor);
            },
            15))
            << "Qtractor opened no editor: " << qtractor->err();
        initial = x11capture::drawnAndStill(d, editor, 20);
        ASSERT_GT(initial.width, 0);
    }
    void TearDown() override
    {
        if (d)
            XCloseDisplay(d);
        qtractor.reset();
        jack.reset();
    }
    // The session as Qtractor saves it (File, Save, from the keyboard).
    std::string save()
    {
        const std::string before = childprocess::slurp(file);
        pointer.click(mx + 500, my + 400);  // the main window takes the keys again
        keys.chord("Control_L+s");
        std::string saved;
        childprocess::waitFor([&] { return (saved = childprocess::slurp(file)) != before; }, 10);
        return saved == before ? "" : saved;
    }
    // Qtractor's transport buttons: play and stop.
    void play() { pointer.click(mx + 240, my + 77); }
    void stop() { pointer.click(mx + 208, my + 77); }

    std::unique_ptr<JackServer> jack;
    std::unique_ptr<childprocess::Child> qtractor;
    std::string file;
    Display* d = nullptr;
    x11capture::TolerateXErrors tolerate;  // Qtractor's windows come and go while we look
    Window main = 0, editor = 0;
    SyntheticPointer pointer;
    SyntheticKeys keys;
    int mx = 0, my = 0, rowX = 0, rowY = 0;
    Picture initial;
};

}  // namespace

// One Qtractor for both (JACK servers are few on a machine that runs the
// suite in parallel).
TEST_F(Lv2Qtractor, APresetMovesTheEditorAndADragRecordsWhatQtractorKeepsOfATouch)
{
    SKIP_FOREIGN_HOSTS_IF_SANITIZED();
    start();
    if (IsSkipped() || HasFatalFailure())
        return;

    // The plug-in's menu in the list: Preset (its seventh item that can be
    // chosen), and there the preset at `position` (Qtractor's order of
    // them varies from run to run). The session it then saves says which
    // preset it applied.
    auto applyPreset = [&](int position) {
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
        return save();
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

    // Qtractor holds every value that an LV2 UI writes while one of its
    // controls is touched and takes only the last one when it is released:
    // a drag on the editor's knob, with the transport rolling and the
    // parameter's automation recording, leaves one automation point, the
    // drag's end value. (The UI reports the drag as a touch with every step
    // written, which Ardour records step by step.)
    play();
    usleep(1000000);
    int ex = 0, ey = 0;
    pointer.origin(editor, ex, ey);
    // The LF pattern knob from its top round to its end, step by step.
    pointer.moveTo(ex + 69, ey + 5);
    pointer.press();
    for (auto [x, y] : {std::pair{80, 8}, {90, 17}, {99, 35}, {100, 45}, {95, 60}, {77, 65}}) {
        usleep(150000);
        pointer.moveTo(ex + x, ey + y);
    }
    usleep(300000);
    pointer.release();
    usleep(1000000);
    stop();
    usleep(500000);
    saved = save();
    ASSERT_FALSE(saved.empty()) << "Qtractor saved no session";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(saved, m, std::regex("<filename>([^<]*\\.mid)</filename>")))
        << "no automation in the saved session:\n"
        << saved;
    const std::string smf = childprocess::slurp(jack->home() + "/" + std::string(m[1]));
    const std::vector<float> points = curvePoints(smf);
    ASSERT_EQ(points.size(), 1u) << "the points Qtractor recorded of the drag";
    EXPECT_NEAR(points[0], 1.0f, 1e-3f) << "the drag's end: the knob's end";
    EXPECT_EQ(savedParam(saved, kParamLFPattern), parameter(kParamLFPattern).physicalOf(1.0f));
}
