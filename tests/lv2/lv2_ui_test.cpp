// The LV2 UI in a private X server, hosted as an LV2 host hosts it: its
// library loaded, the editor embedded in a window of ours (ui:parent),
// driven by the idle interface, fed port events, and watched for the port
// writes and touches it sends. It draws what the VST edition's editor draws
// for the same settings, pixel for pixel, and a user's drag or click on it
// becomes a port write of the value that the VST edition would hold.
#include <dlfcn.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "EditorWindow.h"
#include "Lv2Host.h"
#include "PluginFixture.h"
#include "SyntheticPointer.h"
#include "UiLibrary.h"
#include "X11Capture.h"
#include "XvfbServer.h"

using namespace product;
using x11capture::Picture;

namespace {

// Where two pictures differ: how many pixels, within which rectangle.
std::string difference(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    int n = 0, left = a.width, top = a.height, right = -1, bottom = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                ++n;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    return std::to_string(n) + " pixels differ within (" + std::to_string(left) + ", " +
           std::to_string(top) + ") .. (" + std::to_string(right) + ", " + std::to_string(bottom) +
           ")";
}

// The host side of one UI instance.
class UiHost {
public:
    // The host's window at (0, 300) on the screen, clear of the VST editor's;
    // extra: further features offered.
    UiHost(int width, int height, bool withParent = true, std::vector<const LV2_Feature*> extra = {})
        : library_(KIV_LV2_UI_PATH, 0, 300, width, height)
    {
        display_ = library_.display;
        parent_ = library_.parent;
        descriptor_ = library_.descriptor;
        if (!descriptor_)
            return;
        resize_ = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                       static_cast<UiHost*>(h)->requested = {w, hgt};
                       return 0;
                   }};
        touch_ = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                      static_cast<UiHost*>(h)->touches.emplace_back(port, grabbed);
                  }};
        parentFeature_ = {LV2_UI__parent, library_.parentFeature()};
        resizeFeature_ = {LV2_UI__resize, &resize_};
        touchFeature_ = {LV2_UI__touch, &touch_};
        std::vector<const LV2_Feature*> features = {withParent ? &parentFeature_ : &touchFeature_,
                                                    &resizeFeature_, &touchFeature_};
        features.insert(features.end(), extra.begin(), extra.end());
        features.push_back(nullptr);
        handle_ = descriptor_->instantiate(descriptor_, lv2host::kPluginUri, KIV_LV2_BUNDLE,
                                           &UiHost::write, this, &widget_, features.data());
        idle_ = static_cast<const LV2UI_Idle_Interface*>(
            descriptor_->extension_data(LV2_UI__idleInterface));
    }
    ~UiHost()
    {
        if (handle_)
            descriptor_->cleanup(handle_);
    }
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    bool open() const { return handle_ != nullptr; }
    Window parent() const { return parent_; }
    Window widget() const { return static_cast<Window>(reinterpret_cast<uintptr_t>(widget_)); }
    Display* display() const { return display_; }
    bool idleOffered() const { return idle_ != nullptr; }
    void portEvent(uint32_t port, float value)
    {
        descriptor_->port_event(handle_, port, sizeof value, 0, &value);
    }
    // Idle calls until done() holds, or for a while.
    bool idleUntil(const std::function<bool()>& done)
    {
        for (int tick = 0; tick < 1000; ++tick) {
            idle_->idle(handle_);
            if (done())
                return true;
            usleep(2000);
        }
        return false;
    }
    void idleFor(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            idle_->idle(handle_);
            usleep(2000);
        }
    }
    Picture picture() const { return x11capture::capture(display_, parent_); }

    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    bool echo = false;  // answer each write with a port event of it, from inside the write
    std::pair<int, int> requested{0, 0};

private:
    static void write(LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer)
    {
        ASSERT_EQ(size, sizeof(float));
        ASSERT_EQ(protocol, 0u);
        float value;
        std::memcpy(&value, buffer, sizeof value);
        auto* host = static_cast<UiHost*>(self);
        host->writes.emplace_back(port, value);
        if (host->echo)
            host->portEvent(port, value);
    }

    UiLibrary library_;  // goes after the UI's cleanup
    Display* display_ = nullptr;
    Window parent_ = 0;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    LV2UI_Handle handle_ = nullptr;
    LV2UI_Widget widget_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    LV2UI_Resize resize_{};
    LV2UI_Touch touch_{};
    LV2_Feature parentFeature_{}, resizeFeature_{}, touchFeature_{};
};

}  // namespace

class Lv2UiOnX : public XvfbSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server()->ok()) << server()->error();
        vst = loadOurPlugin();
        ASSERT_TRUE(vst);
        std::string error;
        editor = vsthost::EditorWindow::open(*vst, &error);
        ASSERT_TRUE(editor) << error;
    }
    // The VST edition's editor after the host set these port values (as the
    // table maps them), as drawn.
    Picture vstPicture(const float (&ports)[kNumParams])
    {
        for (int i = 0; i < kNumParams; ++i)
            vst->setParameter(i, lv2host::normalisedByTable(i, ports[i]));
        for (int i = 0; i < 5; ++i)
            editor->idle();
        // One file per test: the suite runs tests side by side, and another
        // test's half-written picture must never be read back here.
        const std::string path = std::string(KIV_ARTIFACT_DIR) + "/lv2-ui-vst-side-" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".png";
        std::filesystem::create_directories(KIV_ARTIFACT_DIR);
        EXPECT_TRUE(editor->screenshot(path));
        return x11capture::readPng(path);
    }

    std::unique_ptr<vsthost::Plugin> vst;
    std::unique_ptr<vsthost::EditorWindow> editor;
};

TEST_F(Lv2UiOnX, EmbedsInTheHostsWindowAtTheEditorsSize)
{
    UiHost ui(editor->width(), editor->height());
    ASSERT_TRUE(ui.open());
    EXPECT_TRUE(ui.idleOffered());
    EXPECT_EQ(ui.requested, std::make_pair(editor->width(), editor->height()));
    EXPECT_EQ(x11capture::parentOf(ui.display(), ui.widget()), ui.parent());
    XWindowAttributes a{};
    XGetWindowAttributes(ui.display(), ui.widget(), &a);
    EXPECT_EQ(std::make_pair(a.width, a.height), ui.requested);
    EXPECT_EQ(a.map_state, IsViewable);

    UiHost orphan(editor->width(), editor->height(), false);  // a host that gives no parent window
    EXPECT_FALSE(orphan.open());
}

// Port values from the host, in physical units, show as the VST editor shows
// the values the table maps them to; a value that is not a number changes
// nothing and one out of range shows at the end of its range.
TEST_F(Lv2UiOnX, DrawsThePortsAsTheVstEditorDrawsTheParameters)
{
    UiHost ui(editor->width(), editor->height());
    ASSERT_TRUE(ui.open());
    struct Setting {
        const char* what;
        float
            ports[kNumParams];  // lf, hf, crossover, layout, speaker distance, nfc distance, method
    };
    const Setting settings[] = {
        {"program 0", {1.0f, 1.0f, 760.0f, 0.0f, 8.0f, 8.0f, 0.0f}},
        {"everything moved", {0.4f, 1.7f, 300.0f, 2.0f, 2.0f, 1.25f, 2.0f}},
        {"hexagon without CF, crossover", {1.9f, 0.1f, 1200.0f, 1.0f, 0.5f, 8.0f, 1.0f}},
        {"out of range", {7.0f, -1.0f, 1.0e5f, 9.0f, 0.0f, 20.0f, 5.0f}},
        {"not a number: the last values stay", {NAN, NAN, NAN, NAN, NAN, NAN, NAN}},
    };
    float held[kNumParams] = {};
    for (const Setting& s : settings) {
        for (int i = 0; i < kNumParams; ++i) {
            ui.portEvent(lv2shell::controlPort(i), s.ports[i]);
            if (!std::isnan(s.ports[i]))
                held[i] = s.ports[i];
        }
        const Picture want = vstPicture(held);
        ASSERT_EQ(want.width, editor->width());
        if (!ui.idleUntil([&] { return ui.picture() == want; })) {
            const Picture got = ui.picture();
            x11capture::writePng(got, std::string(KIV_ARTIFACT_DIR) + "/lv2-ui-differs.png");
            ADD_FAILURE() << s.what << ": " << difference(got, want)
                          << " (lv2-ui-differs.png in the artifacts)";
            break;
        }
    }
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    EXPECT_TRUE(x11capture::writePng(ui.picture(), std::string(KIV_ARTIFACT_DIR) + "/lv2-ui.png"));
    EXPECT_TRUE(ui.writes.empty()) << "the UI wrote back what the host sent";
}

// The user's gestures: each a grab, port writes in physical units, a
// release; the layout switch's in-between positions write the layout the
// plug-in takes for them, as the VST edition's switch does.
TEST_F(Lv2UiOnX, GesturesWriteThePortsThroughTheHost)
{
    UiHost ui(editor->width(), editor->height());
    ASSERT_TRUE(ui.open());
    SyntheticPointer pointer;
    ASSERT_TRUE(pointer.ok());
    ui.idleFor(5);
    int ox = 0, oy = 0;
    pointer.origin(ui.parent(), ox, oy);
    auto gesture = [&](const std::vector<std::pair<int, int>>& path) {
        ui.writes.clear();
        ui.touches.clear();
        bool first = true;
        for (auto [x, y] : path) {
            pointer.moveTo(ox + x, oy + y);
            if (first)
                pointer.press();
            first = false;
            ui.idleFor(3);
        }
        pointer.release();
        return ui.idleUntil([&] { return !ui.touches.empty() && !ui.touches.back().second; });
    };
    auto lastWrite = [&](int parameter) {
        for (auto it = ui.writes.rbegin(); it != ui.writes.rend(); ++it)
            if (it->first == lv2shell::controlPort(parameter))
                return it->second;
        return NAN;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> path;
        int parameter;
        float written;
    };
    const ParameterInfo& lf = parameter(kParamLFPattern);
    const Case cases[] = {
        // From the top of the knob round to the lower right, its end.
        {"LF pattern knob to its end",
         {{69, 5}, {90, 15}, {100, 35}, {95, 60}, {77, 65}},
         kParamLFPattern,
         lf.physicalOf(1.0f)},
        {"layout switch, slot 1 of 7: the first layout", {{227 + 20, 238}}, kParamLayout, 0.0f},
        {"layout switch, slot 5 of 7: the third layout", {{227 + 75, 238}}, kParamLayout, 2.0f},
        {"spatial EQ switch, middle: the crossover", {{458 + 24, 202}}, kParamSpatialEQ, 1.0f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(gesture(c.path)) << c.what;
        const uint32_t port = lv2shell::controlPort(c.parameter);
        EXPECT_EQ(ui.touches.front(), std::make_pair(port, true)) << c.what;
        EXPECT_EQ(ui.touches.back(), std::make_pair(port, false)) << c.what;
        EXPECT_EQ(ui.touches.size(), 2u) << c.what;
        EXPECT_EQ(lastWrite(c.parameter), c.written) << c.what;
        for (const auto& [p, v] : ui.writes)
            EXPECT_EQ(p, port) << c.what << ": a write to another port";
        if (c.path.size() > 1) {  // a drag: every step between the grab and the release
            EXPECT_GE(ui.writes.size(), c.path.size() - 1) << c.what;
        }
    }
}

// A host that restores a preset straight into the plug-in's ports and tells
// the UI nothing (one major host does so), but hands the UI the instance:
// the editor follows what the engine runs, the diagram and the layout box
// with it, and writes nothing back. Then the user's own drag is not undone
// by the engine's lagging values.
TEST_F(Lv2UiOnX, FollowsAPresetThatTheHostRestoresWithoutAPortEvent)
{
    lv2host::World world;
    lv2host::Instance dsp(world);
    Channels in(kNumInputs, 256), out(kNumOutputs, 256);
    dsp.connectAll(in.get(), out.get());
    dsp.activate();
    dsp.run(256);
    const LV2_Descriptor* descriptor = lilv_instance_get_descriptor(dsp.get());
    LV2_Extension_Data_Feature dataAccess{descriptor->extension_data};
    const LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI,
                                      lilv_instance_get_handle(dsp.get())};
    const LV2_Feature dataFeature{LV2_DATA_ACCESS_URI, &dataAccess};
    UiHost ui(editor->width(), editor->height(), true, {&instanceFeature, &dataFeature});
    ASSERT_TRUE(ui.open());
    ui.idleFor(5);
    // The host reports every port once the UI idles, with the values the
    // engine already runs, as Qtractor does after it opens the UI.
    for (int p = 0; p < kNumParams; ++p)
        ui.portEvent(lv2shell::controlPort(p), dsp.controls[p]);
    ui.idleFor(5);

    LilvState* preset = lv2host::presetState(world, 2);  // "2o ITU (HFopt)"
    ASSERT_TRUE(preset);
    dsp.restore(preset);
    lilv_state_free(preset);
    dsp.run(256);
    const Picture want = vstPicture(dsp.controls);
    if (!ui.idleUntil([&] { return ui.picture() == want; })) {
        x11capture::writePng(ui.picture(), std::string(KIV_ARTIFACT_DIR) + "/lv2-ui-differs.png");
        FAIL() << "the UI did not follow the preset: " << difference(ui.picture(), want);
    }
    EXPECT_TRUE(ui.writes.empty()) << "the UI wrote back what the engine ran";

    // A drag on the LF pattern knob, which the host echoes to the UI at
    // once (from inside each write) but hands the engine late: the engine runs the drag's first
    // value after the release, then one between, then its last. The knob
    // stays where the user put it all along.
    SyntheticPointer pointer;
    ASSERT_TRUE(pointer.ok());
    int ox = 0, oy = 0;
    pointer.origin(ui.parent(), ox, oy);
    ui.echo = true;
    pointer.moveTo(ox + 69, oy + 5);
    pointer.press();
    ui.idleFor(3);
    for (auto [x, y] : {std::pair{80, 8}, std::pair{90, 17}, std::pair{99, 35}}) {
        pointer.moveTo(ox + x, oy + y);
        ui.idleFor(3);
    }
    pointer.release();
    ASSERT_TRUE(ui.idleUntil([&] { return !ui.touches.empty() && !ui.touches.back().second; }));
    ASSERT_GE(ui.writes.size(), 3u);
    const float first = ui.writes.front().second, last = ui.writes.back().second;
    const float between = ui.writes[ui.writes.size() / 2].second;
    ASSERT_NE(first, last);
    float held[kNumParams];
    std::copy(std::begin(dsp.controls), std::end(dsp.controls), held);
    held[kParamLFPattern] = last;
    const Picture dragged = vstPicture(held);
    for (float engine : {first, between, last}) {
        dsp.control("lf_pattern") = engine;
        dsp.run(256);
        ui.idleFor(20);
        EXPECT_EQ(ui.picture(), dragged) << "the engine at " << engine << " moved the knob";
    }
}

// A host that gives ui:scaleFactor (1.5): the UI asks for a window that
// much larger and draws the editor at that size.
TEST_F(Lv2UiOnX, TakesTheHostsScaleFactor)
{
    lv2host::UridMap urids;
    const float factor = 1.5f;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_UI__scaleFactor), sizeof factor, urids.id(LV2_ATOM__Float), &factor},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature mapFeature{LV2_URID__map, urids.map()};
    UiHost ui(825, 375, true, {&optionsFeature, &mapFeature});
    ASSERT_TRUE(ui.open());
    EXPECT_EQ(ui.requested, std::make_pair(825, 375));
    ui.idleFor(5);
    XWindowAttributes a{};
    XGetWindowAttributes(ui.display(), ui.widget(), &a);
    EXPECT_EQ(std::make_pair(a.width, a.height), ui.requested);
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    EXPECT_TRUE(x11capture::writePng(ui.picture(), std::string(KIV_ARTIFACT_DIR) + "/lv2-ui@1.5x.png"));
}
