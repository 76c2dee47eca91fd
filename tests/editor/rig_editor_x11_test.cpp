// The rig edition's editor in a real X server (a private Xvfb), in a parent
// window of ours as a host gives one: what it shows on the screen, a click
// of a user's pointer on a speaker, and the screenshots of the docs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "CFrame.h"
#include "RigEditor.h"
#include "RigEditorFake.h"
#include "RigEditorStyle.h"
#include "RigMeterBridge.h"
#include "RigSpeakerMap.h"
#include "XvfbServer.h"
// Xlib's macros last: they clash with the names of the headers above.
#include "SyntheticPointer.h"
#include "X11Capture.h"

namespace {

// A 7.1.4 rig at unequal distances, its LFE channel silent.
std::shared_ptr<kivrig::DecoderDescription> sevenOneFour()
{
    auto d = fakeDecoder("7.1.4 studio, AllRAD", {{"L", 30, 0, 2.2, 1},
                                                  {"R", -30, 0, 2.2, 2},
                                                  {"C", 0, 0, 2.0, 3},
                                                  {"Ls", 90, 0, 1.8, 5},
                                                  {"Rs", -90, 0, 1.8, 6},
                                                  {"Lb", 150, 0, 2.0, 7},
                                                  {"Rb", -150, 0, 2.0, 8},
                                                  {"TFL", 45, 40, 1.9, 9},
                                                  {"TFR", -45, 40, 1.9, 10},
                                                  {"TBL", 135, 40, 1.9, 11},
                                                  {"TBR", -135, 40, 1.9, 12},
                                                  {"", 0, -90, 2.0, 0, true}});
    d->layout.silent.push_back({"LFE", 4});
    return d;
}

class RigEditorOnX : public XvfbSuite {
protected:
    void SetUp() override
    {
        if (!server()->ok())
            GTEST_SKIP() << server()->error();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, RigEditor::kWidth,
                                     RigEditor::kHeight, 0, 0, 0);
        XStoreName(display, parent, "rig editor host");
        XMapWindow(display, parent);
        XSync(display, False);
        model.play(sevenOneFour());
        model.figureText = "rE 0.83 in the mean, 0.71 at worst (above the listener)\n"
                           "loudness within 1.2 dB, spread 48 degrees";
        model.values = {{11, 2.0f / 3.0f}, {12, 1.0f}, {13, 0.25f}, {14, 0.5f}, {15, 3.0f / 63.0f}};
        editor.setScale(1.0);
    }
    void TearDown() override
    {
        editor.close();
        if (display) {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }
    x11capture::Picture shown(double seconds = 10.0)
    {
        x11capture::Picture p;
        childprocess::waitFor(
            [&] {
                editor.idle();
                p = x11capture::drawnAndStill(display, editor.getFrame()->getWindowId(), 0.2);
                return p.width > 0;
            },
            seconds);
        return p;
    }
    // A user's look at the editor: some levels, one output muted, one
    // soloed, test noise on another.
    void setTheScene()
    {
        const float peaks[] = {0.5f, 0.45f, 0.7f,  0.0f, 0.3f,  0.28f,
                               0.2f, 0.22f, 0.12f, 0.1f, 0.08f, 0.09f};
        for (int o = 0; o < 12; ++o) {
            model.levels.peak[static_cast<std::size_t>(o)].store(peaks[o]);
            model.levels.meanSquare[static_cast<std::size_t>(o)].store(peaks[o] * peaks[o] / 4.0f);
        }
        model.setMuted(7, true);
        model.setSoloed(2, true);
        model.setNoise(9, true);
        model.refuse("");
    }

    Display* display = nullptr;
    Window parent = 0;
    FakeRigModel model;
    RigEditor editor{model};
};

uint32_t rgb(const CColor& c)
{
    return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
}

}  // namespace

// On the screen as it drew it off-screen: each speaker where the view says,
// in its colour; a click of the pointer on one mutes it; and the picture
// for the docs.
TEST_F(RigEditorOnX, ShowsTheRigAndTakesAUsersClick)
{
    ASSERT_TRUE(editor.open(reinterpret_cast<void*>(static_cast<uintptr_t>(parent))));
    ASSERT_FALSE(editor.getFrame()->isOffscreen());
    x11capture::Picture p = shown();
    ASSERT_EQ(p.width, RigEditor::kWidth);
    for (int s = 0; s < 11; ++s) {
        const CPoint at = editor.planView()->speakerPoint(s);
        EXPECT_EQ(p.at(static_cast<int>(at.x), static_cast<int>(at.y)), rgb(rigstyle::kSpeaker))
            << s;
    }

    SyntheticPointer pointer;
    if (!pointer.ok())
        GTEST_SKIP() << "the X server has no XTest extension";
    int x = 0, y = 0;
    pointer.origin(editor.getFrame()->getWindowId(), x, y);
    const CPoint centre = editor.planView()->speakerPoint(2);
    pointer.click(x + static_cast<int>(centre.x), y + static_cast<int>(centre.y));
    ASSERT_TRUE(childprocess::waitFor(
        [&] {
            editor.idle();
            return model.mutes[2];
        },
        10.0));
    const CRect solo = editor.meterBridge()->buttonRect(4, RigMeterBridge::Button::Solo);
    pointer.click(x + static_cast<int>(solo.left + 3), y + static_cast<int>(solo.top + 3));
    ASSERT_TRUE(childprocess::waitFor(
        [&] {
            editor.idle();
            return model.solos[4];
        },
        10.0));
    model.setMuted(2, false);

    setTheScene();
    p = shown();
    ASSERT_EQ(p.width, RigEditor::kWidth);
    const CPoint soloed = editor.sideView()->speakerPoint(2);
    EXPECT_EQ(p.at(static_cast<int>(soloed.x), static_cast<int>(soloed.y)), rgb(rigstyle::kSoloed));
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    EXPECT_TRUE(x11capture::writePng(p, std::string(KIV_ARTIFACT_DIR) + "/rig-editor.png"));
}

// At twice the scale, off-screen: the same window with detail in every
// window pixel's four.
TEST_F(RigEditorOnX, AtTwiceTheScale)
{
    editor.setScale(2.0);
    ASSERT_TRUE(editor.open(nullptr));
    setTheScene();
    editor.idle();
    cairo_surface_t* image = editor.getFrame()->getSurface();
    ASSERT_EQ(cairo_image_surface_get_width(image), 2 * RigEditor::kWidth);
    ASSERT_EQ(cairo_image_surface_get_height(image), 2 * RigEditor::kHeight);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    auto pixel = [&](CCoord px, CCoord py) {
        return *reinterpret_cast<const uint32_t*>(data + py * stride + px * 4) & 0xffffffu;
    };
    int fine = 0;  // window pixels of the info panel whose four device pixels differ
    const CRect info(650, 34, 950, 180);
    for (CCoord py = info.top; py < info.bottom; ++py)
        for (CCoord px = info.left; px < info.right; ++px) {
            const uint32_t a = pixel(2 * px, 2 * py);
            fine += a != pixel(2 * px + 1, 2 * py) || a != pixel(2 * px, 2 * py + 1);
        }
    EXPECT_GT(fine, 800) << "the text drawn at the finer resolution";
    const CPoint s = editor.planView()->speakerPoint(0);
    EXPECT_EQ(pixel(2 * s.x, 2 * s.y), rgb(rigstyle::kSpeaker));
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    EXPECT_TRUE(editor.getFrame()->writePng(
        (std::string(KIV_ARTIFACT_DIR) + "/rig-editor@2x.png").c_str()));
}
