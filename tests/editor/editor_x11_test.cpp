// The plug-in's editor in a real X server (a private Xvfb): opened through
// the host library in a parent window of ours and driven by synthetic
// pointer input, as a user in a host would.
#include <cairo.h>
#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "EditorWindow.h"
#include "Parameters.h"
#include "PluginFixture.h"
#include "SyntheticPointer.h"
#include "XvfbServer.h"

using vsthost::EditorWindow;
using vsthost::HostEvent;

namespace {

XvfbServer* server = nullptr;

int openFileCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// Ticks of the host's editor timer until the condition holds (or a generous
// number of them has passed: the X server answers in milliseconds).
bool idleUntil(std::initializer_list<EditorWindow*> windows, const std::function<bool()>& done)
{
    for (int tick = 0; tick < 2000; ++tick) {
        for (EditorWindow* w : windows)
            w->idle();
        if (done())
            return true;
        usleep(2000);
    }
    return false;
}

// The begin, automate and end events of one gesture, as kinds in order
// (repeated automates counted once), all for parameter index.
std::vector<HostEvent::Kind> gesture(const std::vector<HostEvent>& events, int32_t index)
{
    std::vector<HostEvent::Kind> kinds;
    for (const HostEvent& e : events) {
        EXPECT_EQ(e.index, index);
        if (kinds.empty() || kinds.back() != e.kind || e.kind != HostEvent::Automate)
            kinds.push_back(e.kind);
    }
    return kinds;
}

bool ended(vsthost::Plugin& plugin)
{
    const auto events = plugin.events();
    return !events.empty() && events.back().kind == HostEvent::EndEdit;
}

const std::vector<HostEvent::Kind> kEdit = {HostEvent::BeginEdit, HostEvent::Automate, HostEvent::EndEdit};

}  // namespace

class EditorOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new XvfbServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->ok()) << server->error();
        ASSERT_TRUE(pointer.ok()) << "no XTest on " << server->display();
    }

    std::unique_ptr<EditorWindow> openEditor(vsthost::Plugin& plugin, int x = 0, int y = 0)
    {
        std::string error;
        auto window = EditorWindow::open(plugin, &error, x, y);
        EXPECT_TRUE(window) << error;
        return window;
    }

    struct CPointXY {
        int x, y;
    };

    // A left-button drag in window coordinates.
    void drag(EditorWindow& window, std::initializer_list<CPointXY> path)
    {
        int ox = 0, oy = 0;
        pointer.origin(window.window(), ox, oy);
        bool first = true;
        for (const CPointXY& p : path) {
            pointer.moveTo(ox + p.x, oy + p.y);
            if (first)
                pointer.press();
            first = false;
        }
        pointer.release();
    }
    void click(EditorWindow& window, int x, int y) { drag(window, {{x, y}}); }

    SyntheticPointer pointer;
};

TEST_F(EditorOnX, PointerDragsAKnobAndClicksBothSwitches)
{
    auto plugin = loadOurPlugin();
    ASSERT_TRUE(plugin);
    auto window = openEditor(*plugin);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width(), 550);
    EXPECT_EQ(window->height(), 250);
    EXPECT_EQ(window->childCount(), 1);
    window->idle();

    // The low-frequency pattern knob, from its top to its right.
    plugin->clearEvents();
    drag(*window, {{69, 5}, {80, 10}, {90, 20}, {99, 35}});
    ASSERT_TRUE(idleUntil({window.get()}, [&] { return ended(*plugin); }));
    EXPECT_NEAR(plugin->getParameter(product::kParamLFPattern), 5.0f / 6.0f, 1e-5f);
    EXPECT_EQ(gesture(plugin->events(), 0), kEdit);

    // The layout switch, slot 5 of 7: the third layout.
    plugin->clearEvents();
    click(*window, 227 + 75, 238);
    ASSERT_TRUE(idleUntil({window.get()}, [&] { return ended(*plugin); }));
    EXPECT_FLOAT_EQ(plugin->getParameter(product::kParamLayout), 1.0f);
    EXPECT_EQ(plugin->paramDisplay(product::kParamLayout), "ITU 5.0 2o Kiv");
    EXPECT_EQ(gesture(plugin->events(), 3), kEdit);

    // The spatial-equalisation switch, middle position.
    plugin->clearEvents();
    click(*window, 458 + 24, 202);
    ASSERT_TRUE(idleUntil({window.get()}, [&] { return ended(*plugin); }));
    EXPECT_FLOAT_EQ(plugin->getParameter(product::kParamSpatialEQ), 0.5f);
    EXPECT_EQ(gesture(plugin->events(), 6), kEdit);

    // What is on the screen: the window with the new values drawn.
    plugin->setParameter(product::kParamCutOff, 0.0f);  // the host's own change shows too
    for (int i = 0; i < 3; ++i)
        window->idle();
    const std::filesystem::path dir = KIV_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    const std::string shot = (dir / "editor.png").string();
    ASSERT_TRUE(window->screenshot(shot));
    cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 550);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    auto pixel = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xffffff; };
    EXPECT_EQ(pixel(215, 206), 0u);  // the layout display's frame
    std::vector<uint32_t> seen;
    for (int y = 0; y < 250; y += 5)
        for (int x = 0; x < 550; x += 5)
            if (std::find(seen.begin(), seen.end(), pixel(x, y)) == seen.end())
                seen.push_back(pixel(x, y));
    EXPECT_GT(seen.size(), 200u);  // a picture, not an empty window
    cairo_surface_destroy(image);
}

TEST_F(EditorOnX, OpenAndCloseAHundredTimes)
{
    auto plugin = loadOurPlugin();
    ASSERT_TRUE(plugin);
    const int filesBefore = openFileCount();
    for (int round = 0; round < 100; ++round) {
        auto window = openEditor(*plugin);
        ASSERT_TRUE(window) << round;
        window->idle();
        ASSERT_EQ(window->childCount(), 1) << round;
        plugin->setParameter(round % 7, 0.25f);
        window->idle();
        window->closeEditor();
        ASSERT_EQ(window->childCount(), 0) << round;  // the plug-in's window is gone
    }
    EXPECT_EQ(openFileCount(), filesBefore);  // and so are its connections
}

TEST_F(EditorOnX, HostWindowDestroyedBeforeTheEditorCloses)
{
    auto plugin = loadOurPlugin();
    ASSERT_TRUE(plugin);
    auto window = openEditor(*plugin);
    ASSERT_TRUE(window);
    window->idle();
    window->destroyWindow();
    plugin->setParameter(product::kParamLFPattern, 0.1f);
    for (int i = 0; i < 3; ++i)
        window->idle();  // draws nowhere, and the process lives on
    window->closeEditor();
    auto again = openEditor(*plugin);  // and a new window works
    ASSERT_TRUE(again);
    EXPECT_EQ(again->childCount(), 1);
}

TEST_F(EditorOnX, TwoInstancesWithOpenEditors)
{
    auto a = loadOurPlugin();
    auto b = loadOurPlugin();
    ASSERT_TRUE(a && b);
    auto windowA = openEditor(*a, 0, 0);
    auto windowB = openEditor(*b, 0, 300);
    ASSERT_TRUE(windowA && windowB);

    // The cut-off knob of B, then the high-frequency pattern knob of A.
    drag(*windowB, {{69, 167}, {99, 196}});
    ASSERT_TRUE(idleUntil({windowA.get(), windowB.get()}, [&] { return ended(*b); }));
    drag(*windowA, {{43, 86}, {42, 87}, {13, 115}});
    ASSERT_TRUE(idleUntil({windowA.get(), windowB.get()}, [&] { return ended(*a); }));

    EXPECT_NEAR(b->getParameter(product::kParamCutOff), 5.0f / 6.0f, 1e-5f);
    EXPECT_NEAR(a->getParameter(product::kParamCutOff), 710.0f / 1150.0f, 1e-6f);
    EXPECT_NEAR(a->getParameter(product::kParamHFPattern), 1.0f / 6.0f, 1e-5f);
    EXPECT_NEAR(b->getParameter(product::kParamHFPattern), 0.5f, 1e-6f);
    EXPECT_EQ(gesture(b->events(), 2), kEdit);
    EXPECT_EQ(gesture(a->events(), 1), kEdit);
}

// The window as a user sees it with each program, under a real X server: one
// screenshot per layout (the README shows them), the diagram different in each.
TEST_F(EditorOnX, ScreenshotOfEveryLayout)
{
    auto plugin = loadOurPlugin();
    ASSERT_TRUE(plugin);
    auto window = openEditor(*plugin);
    ASSERT_TRUE(window);
    const std::filesystem::path dir = KIV_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    std::vector<std::vector<uint32_t>> diagrams;
    for (int program = 0; program < 3; ++program) {
        plugin->setProgram(program);
        for (int i = 0; i < 3; ++i)
            window->idle();
        const std::string shot = (dir / ("editor-layout" + std::to_string(program) + ".png")).string();
        ASSERT_TRUE(window->screenshot(shot));
        cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(image), 550);
        EXPECT_EQ(cairo_image_surface_get_height(image), 250);
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        std::vector<uint32_t> diagram;  // the centre of the window, between the knobs
        for (int y = 60; y < 178; ++y)
            for (int x = 210; x < 340; ++x)
                diagram.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xffffff);
        for (const auto& before : diagrams)
            EXPECT_NE(diagram, before) << "program " << program;
        diagrams.push_back(std::move(diagram));
        cairo_surface_destroy(image);
    }
}

// A DAW's touch-mode automation with the transport stopped, as its VST
// event thread runs it: the editor opened, idled and clicked on a thread of
// its own (neither the test's nor the audio thread), and every begin edit,
// automate and end edit answered there by calling the plug-in back: the
// begin edit puts the parameter on what the automation plays (0.25), each
// automate sets the value again. Audio runs meanwhile. The whole drag is
// recorded, in order, on the editor's thread, and the plug-in ends on its
// last value.
TEST_F(EditorOnX, DawTouchPathOnTheEditorThreadRecordsTheWholeDrag)
{
    vsthost::HostOptions options;
    options.touchLikeADaw = true;
    options.touchPlayback = 0.25f;
    auto plugin = loadOurPlugin(options);
    ASSERT_TRUE(plugin);
    plugin->start(48000.0f, 256);

    std::atomic<bool> stop{false};
    std::atomic<unsigned long> parent{0};
    std::atomic<std::thread::id> editorThread{};
    std::atomic<int> ticks{0};
    std::thread audio([&] {
        Channels in(5, 256), out(8, 256);
        while (!stop.load())
            plugin->processReplacing(in.get(), out.get(), 256);
    });
    std::thread events([&] {
        editorThread = std::this_thread::get_id();
        auto window = openEditor(*plugin);
        if (window)
            parent = window->window();
        while (window && !stop.load()) {
            window->idle();
            ++ticks;
            usleep(2000);
        }
    });
    auto finish = [&] {
        stop = true;
        audio.join();
        events.join();
    };
    for (int i = 0; i < 2000 && !parent.load(); ++i)
        usleep(1000);
    if (!parent.load()) {
        finish();
        FAIL() << "the editor did not open on its thread";
    }

    // The low-frequency pattern knob, from its top round to its right, each
    // move handled by the editor's thread before the next.
    auto afterTicks = [&](int n) {
        const int until = ticks.load() + n;
        for (int i = 0; i < 5000 && ticks.load() < until; ++i)
            usleep(1000);
    };
    afterTicks(5);
    int ox = 0, oy = 0;
    pointer.origin(parent.load(), ox, oy);
    const CPointXY path[] = {{69, 5}, {76, 7}, {83, 11}, {89, 16}, {94, 22}, {97, 28}, {99, 35}};
    pointer.moveTo(ox + path[0].x, oy + path[0].y);
    pointer.press();
    afterTicks(2);
    for (const CPointXY& p : path) {
        pointer.moveTo(ox + p.x, oy + p.y);
        afterTicks(2);
    }
    pointer.release();
    bool done = false;
    for (int i = 0; i < 2000 && !done; ++i) {
        usleep(1000);
        done = ended(*plugin);
    }
    finish();
    ASSERT_TRUE(done) << "no end of the edit reached the host";

    const auto recorded = plugin->events();
    EXPECT_EQ(gesture(recorded, 0), kEdit);
    std::vector<float> values;
    for (const HostEvent& e : recorded) {
        EXPECT_EQ(e.thread, editorThread.load()) << "kind " << e.kind;
        if (e.kind == HostEvent::Automate && (values.empty() || values.back() != e.value))
            values.push_back(e.value);
    }
    EXPECT_GE(values.size(), 4u) << "the drag's steps, not only its end";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "clockwise: rising";
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values.back(), 5.0f / 6.0f, 1e-5f);
    EXPECT_FLOAT_EQ(plugin->getParameter(product::kParamLFPattern), values.back());
}

// A desktop that asks for twice the scale (GDK_SCALE=2): the host sees a
// window twice as large, and the pointer works in it at the new size.
TEST_F(EditorOnX, TwiceTheScaleWhereTheDesktopAsksForIt)
{
    setenv("GDK_SCALE", "2", 1);
    auto plugin = loadOurPlugin();
    ASSERT_TRUE(plugin);
    auto window = openEditor(*plugin);
    unsetenv("GDK_SCALE");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width(), 1100);
    EXPECT_EQ(window->height(), 500);
    window->idle();

    plugin->clearEvents();
    drag(*window, {{138, 10}, {160, 20}, {180, 40}, {198, 70}});  // the LF knob, top to right
    ASSERT_TRUE(idleUntil({window.get()}, [&] { return ended(*plugin); }));
    EXPECT_NEAR(plugin->getParameter(product::kParamLFPattern), 5.0f / 6.0f, 1e-5f);
    plugin->clearEvents();
    click(*window, 2 * (458 + 24), 2 * 202);  // the spatial EQ switch's middle
    ASSERT_TRUE(idleUntil({window.get()}, [&] { return ended(*plugin); }));
    EXPECT_FLOAT_EQ(plugin->getParameter(product::kParamSpatialEQ), 0.5f);
}
