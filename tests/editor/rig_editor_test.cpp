// The rig edition's editor, off-screen, with a made-up plug-in: where it
// draws the speakers, how its meters follow the audio thread's atomics, and
// what its clicks and controls send to the plug-in.
#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "RigEditorFixture.h"
#include "RigEditorStyle.h"
#include "RigInfoPanel.h"
#include "RigMeterBridge.h"
#include "RigParameterControl.h"
#include "RigSpeakerMap.h"

namespace {

// Where a speaker belongs in a view, worked out here from the rig: the view's
// middle (the side view's 10 pixels lower, under its caption), the farthest
// speaker of the projection 24 pixels inside the edge.
CPoint expectedPlace(const CRect& view, bool above, const std::vector<FakeSpeaker>& rig, int s)
{
    auto project = [&](const FakeSpeaker& f) {
        const double a = f.azimuth * M_PI / 180.0, e = f.elevation * M_PI / 180.0;
        const double x = f.distance * std::cos(e) * std::cos(a),
                     y = f.distance * std::cos(e) * std::sin(a), z = f.distance * std::sin(e);
        return above ? std::pair{-y, -x} : std::pair{-x, -z};  // screen right, screen down
    };
    double reach = 0.0;
    for (const FakeSpeaker& f : rig) {
        const auto [h, v] = project(f);
        reach = std::max(reach, std::hypot(h, v));
    }
    const double k = (static_cast<double>(view.width()) / 2.0 - 24.0) / reach;
    const auto [h, v] = project(rig[static_cast<std::size_t>(s)]);
    const double cx = (view.left + view.right) / 2.0,
                 cy = (view.top + view.bottom) / 2.0 + (above ? 0 : 10);
    return CPoint(std::lround(cx + h * k), std::lround(cy + v * k));
}

}  // namespace

// Every speaker at its place in both views, at both scales, in the colour of
// its state: muted grey, soloed yellow; an imaginary speaker hollow.
TEST_F(RigEditorTest, SpeakersStandAtTheirPlacesInBothViews)
{
    for (double scale : {1.0, 2.0}) {
        editor.setScale(scale);
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(cairo_image_surface_get_width(editor.getFrame()->getSurface()),
                  std::lround(960 * scale));
        for (RigSpeakerMap* view : {editor.planView(), editor.sideView()}) {
            const bool above = view->projection() == RigSpeakerMap::Projection::Above;
            for (int s = 0; s < static_cast<int>(rig.size()); ++s) {
                const CPoint want = expectedPlace(view->getViewSize(), above, rig, s);
                const CPoint got = view->speakerPoint(s);
                EXPECT_LE(std::abs(got.x - want.x) + std::abs(got.y - want.y), 1)
                    << s << " above " << above;
                const CColor seen = pixel(want);
                if (rig[static_cast<std::size_t>(s)].imaginary)
                    EXPECT_FALSE(near(seen, rigstyle::kSpeaker, 40)) << "imaginary: " << str(seen);
                else
                    EXPECT_TRUE(near(seen, rigstyle::kSpeaker))
                        << s << " above " << above << ": " << str(seen);
            }
        }
        editor.close();
    }
    editor.setScale(1.0);
    open();
    model.setMuted(0, true);
    model.setSoloed(4, true);
    model.refuse("");  // any change of state the plug-in reports
    editor.idle();
    EXPECT_TRUE(near(pixel(editor.planView()->speakerPoint(0)), rigstyle::kMuted));
    EXPECT_TRUE(near(pixel(editor.sideView()->speakerPoint(4)), rigstyle::kSoloed));
    EXPECT_TRUE(near(pixel(editor.planView()->speakerPoint(1)), rigstyle::kSpeaker));
}

// Opening the editor asks nothing of the plug-in: no parameter set, no test
// noise on. Clicks on a speaker mute it (Shift or the right button: solo);
// the buttons under each meter mute, solo and start noise on their output.
TEST_F(RigEditorTest, ClicksReachThePlugin)
{
    open();
    EXPECT_TRUE(model.gestures.empty());
    EXPECT_TRUE(model.noises.empty());
    click(editor.planView()->speakerPoint(0));
    EXPECT_TRUE(model.mutes[0]);
    click(editor.planView()->speakerPoint(0));
    EXPECT_FALSE(model.mutes[0]);
    click(editor.sideView()->speakerPoint(4), kLButton | kShift);
    EXPECT_TRUE(model.solos[4]);
    click(editor.planView()->speakerPoint(2), kRButton);
    EXPECT_TRUE(model.solos[2]);
    click(editor.planView()->speakerPoint(5));  // the imaginary one: no output to mute
    EXPECT_EQ(model.mutes.count(-1), 0u);

    RigMeterBridge* bridge = editor.meterBridge();
    ASSERT_EQ(bridge->outputs(), 5);
    click(middle(bridge->buttonRect(3, RigMeterBridge::Button::Mute)));
    click(middle(bridge->buttonRect(1, RigMeterBridge::Button::Solo)));
    click(middle(bridge->buttonRect(2, RigMeterBridge::Button::Noise)));
    EXPECT_TRUE(model.mutes[3]);
    EXPECT_TRUE(model.solos[1]);
    EXPECT_TRUE(model.noises[2]);
    EXPECT_FALSE(model.noises[3]);
    const CRect lit = bridge->buttonRect(2, RigMeterBridge::Button::Noise);
    EXPECT_TRUE(near(pixel(CPoint(lit.left + 2, lit.top + 2)), rigstyle::kNoise));
    click(middle(lit));
    EXPECT_FALSE(model.noises[2]);
    EXPECT_TRUE(model.gestures.empty());  // none of this is a parameter
}

// The meters take the peaks the audio thread left (leaving 0), show RMS
// and peak at once, hold the peak two seconds and let everything fall at
// 20 dB a second, timed by the idle timer's clock.
TEST_F(RigEditorTest, MetersFollowTheAtomicsAndHoldTheirPeak)
{
    open();
    RigMeterBridge* bridge = editor.meterBridge();
    const CRect m = bridge->meterRect(2);
    const CCoord x = (m.left + m.right) / 2;
    auto at = [&](float db) { return pixel(CPoint(x, bridge->levelY(db))); };
    EXPECT_TRUE(near(at(-30.0f), rigstyle::kMeterBack));

    model.levels.peak[2].store(0.5f);           // -6 dBFS
    model.levels.meanSquare[2].store(0.0625f);  // RMS 0.25: -12 dBFS
    editor.idle();
    EXPECT_EQ(model.levels.peak[2].load(), 0.0f);
    EXPECT_TRUE(near(at(-9.0f), rigstyle::kPeak)) << str(at(-9.0f));
    EXPECT_TRUE(near(at(-20.0f), rigstyle::kRms)) << str(at(-20.0f));
    EXPECT_TRUE(near(at(-3.0f), rigstyle::kMeterBack)) << str(at(-3.0f));
    EXPECT_TRUE(
        near(pixel(CPoint(middle(bridge->meterRect(1)).x, m.bottom - 1)), rigstyle::kMeterBack))
        << "a silent output";

    model.levels.meanSquare[2].store(0.0f);
    now = 1.0;  // a second of silence: both 20 dB down, the hold still up
    editor.idle();
    EXPECT_NEAR(editor.meterLevels().level(2).peakDb, -26.0f, 0.1f);
    EXPECT_NEAR(editor.meterLevels().level(2).rmsDb, -32.0f, 0.1f);
    EXPECT_TRUE(near(at(-6.0f), rigstyle::kHold)) << str(at(-6.0f));
    EXPECT_TRUE(near(at(-20.0f), rigstyle::kMeterBack)) << str(at(-20.0f));
    for (now = 1.5; now < 3.6; now += 0.5)
        editor.idle();
    EXPECT_LT(editor.meterLevels().level(2).holdDb, -20.0f);
    EXPECT_TRUE(near(at(-6.0f), rigstyle::kMeterBack));

    const CRect over = bridge->overRect(0);
    model.levels.peak[0].store(1.2f);
    editor.idle();
    EXPECT_TRUE(near(pixel(middle(over)), rigstyle::kOver));
}

// The ballistics by the numbers, a table of cases: each a peak and mean
// square given, then seconds of silence, then the levels.
TEST(RigMeterBallistics, RiseAtOnceHoldAndFall)
{
    struct Case {
        float peak, meanSquare;
        double silence;
        float peakDb, rmsDb, holdDb, holdTolerance;
        bool over;
    };
    const float nan = std::nanf("");
    for (const Case& c : {
             Case{0.5f, 0.0625f, 0.0, -6.02f, -12.04f, -6.02f, 0.05f, false},
             Case{0.5f, 0.0625f, 1.0, -26.02f, -32.04f, -6.02f, 0.05f, false},
             Case{0.5f, 0.0625f, 1.9, -44.02f, -50.04f, -6.02f, 0.05f, false},
             Case{0.5f, 0.0625f, 10.0, -60.0f, -60.0f, -60.0f, 0.05f, false},
             Case{1.0f, 0.5f, 1.5, -30.0f, -33.01f, 0.0f, 0.05f, true},
             Case{1.0f, 0.5f, 2.5, -50.0f, -53.01f, -10.0f, 2.1f, false},  // held 2 s, then falling
             Case{nan, 0.0f, 0.5, -4.0f, -4.0f, 6.0f, 0.05f,
                  true},  // a broken stream: over, at the top
             Case{0.0f, 0.0f, 0.0, -60.0f, -60.0f, -60.0f, 0.05f, false},
         }) {
        RigMeterBallistics b;
        b.update(0, c.peak, c.meanSquare, 0.0);
        for (double t = 0.1; t <= c.silence + 1e-9; t += 0.1)
            b.update(0, 0.0f, 0.0f, 0.1);
        const RigMeterBallistics::Level& l = b.level(0);
        SCOPED_TRACE(testing::Message() << c.peak << " then " << c.silence << " s");
        EXPECT_NEAR(l.peakDb, c.peakDb, 0.05f);
        EXPECT_NEAR(l.rmsDb, c.rmsDb, 0.05f);
        EXPECT_NEAR(l.holdDb, c.holdDb, c.holdTolerance);
        EXPECT_EQ(l.over, c.over);
    }
}

// A refused file: its reason in red under the figures, the decoder before
// it still drawn and described.
TEST_F(RigEditorTest, RefusalIsShownAndTheDecoderStays)
{
    model.figureText = "rE 0.86 ahead\nspread 41 degrees";
    open();
    const std::string why =
        "/home/u/rigs/broken.ambdec: line 12: /dec/speakers says 4 but 3 speaker rows follow";
    model.refuse(why);
    editor.idle();
    const RigInfoPanel* info = editor.infoPanel();
    std::string all;
    for (const std::string& row : info->drawnRows())
        all += row + " ";
    EXPECT_NE(all.find("Quad and height"), std::string::npos) << all;
    EXPECT_NE(all.find("order 3, 3D, allrad, 5 speakers (+1 imaginary)"), std::string::npos) << all;
    EXPECT_NE(all.find("latency 64 samples (1.33 ms at 48 kHz)"), std::string::npos) << all;
    EXPECT_NE(all.find("spread 41 degrees"), std::string::npos) << all;
    EXPECT_NE(all.find("/dec/speakers says 4 but 3 speaker rows follow"), std::string::npos) << all;
    int red = 0;  // pixels of red ink: nothing else in the panel is red
    const CRect r = info->getViewSize();
    for (CCoord y = r.top; y < r.bottom; ++y)
        for (CCoord x = r.left; x < r.right; ++x) {
            const CColor c = pixel(CPoint(x, y));
            red += c.red > c.green + 50 && c.red > c.blue + 50;
        }
    EXPECT_GT(red, 100);
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    editor.getFrame()->writePng(KIV_ARTIFACT_DIR "/rig-editor-refusal.png");
    EXPECT_TRUE(near(pixel(editor.planView()->speakerPoint(0)), rigstyle::kSpeaker));
}

// A control's arrows step its value (one position of a switch), each press
// one gesture; the row shows the plug-in's value and text, also when the
// plug-in changes it from another thread (at the next idle).
TEST_F(RigEditorTest, ControlsSendGesturesAndShowThePluginsValue)
{
    open();
    RigParameterControl* bass = editor.controlOf(RigParameter::BassManagement);
    ASSERT_NE(bass, nullptr);
    ASSERT_EQ(bass->getTag(), 12);
    click(middle(bass->upArrow()));
    using G = FakeRigModel::Gesture;
    EXPECT_EQ(model.gestures, (std::vector<G>{{'b', 12, 0}, {'s', 12, 1.0f}, {'e', 12, 0}}));
    click(middle(bass->upArrow()));  // at the top already: a gesture, no change
    EXPECT_EQ(model.gestures.size(), 5u);
    RigParameterControl* gain = editor.controlOf(RigParameter::MasterGain);
    model.values[11] = 0.3f;
    std::thread([&] { editor.setParameter(11, 0.3f); }).join();
    EXPECT_EQ(gain->getValue(), 0.0f);
    editor.idle();
    EXPECT_FLOAT_EQ(gain->getValue(), 0.3f);
    model.gestures.clear();
    CPoint from = middle(gain->valueBox()), to = from;
    to.y -= 20;  // a tenth of the range up
    editor.getFrame()->onMouseDown(from, kLButton);
    editor.getFrame()->onMouseMoved(to, kLButton);
    editor.getFrame()->onMouseUp(to, 0);
    ASSERT_EQ(model.gestures.size(), 3u);
    EXPECT_NEAR(model.gestures[1].value, 0.4f, 1e-5f);
}

// Sixty-four outputs side by side inside the bridge, no two buttons
// overlapping, each one's click reaching its own output.
TEST_F(RigEditorTest, SixtyFourOutputsFit)
{
    std::vector<FakeSpeaker> dome;
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i)
        names.push_back("S" + std::to_string(i + 1));
    for (int i = 0; i < 64; ++i)
        dome.push_back({names[static_cast<std::size_t>(i)].c_str(), i * 360.0 / 16, (i / 16) * 20.0,
                        2.0, i + 1});
    model.play(fakeDecoder("64", dome));
    open();
    RigMeterBridge* bridge = editor.meterBridge();
    ASSERT_EQ(bridge->outputs(), 64);
    const CRect area = bridge->getViewSize();
    for (int o = 0; o < 64; ++o) {
        const CRect m = bridge->meterRect(o),
                    b = bridge->buttonRect(o, RigMeterBridge::Button::Noise);
        EXPECT_TRUE(m.left >= area.left && m.right <= area.right && b.bottom <= area.bottom) << o;
        EXPECT_GE(b.width(), 10) << "room for a letter";
        if (o > 0) {
            EXPECT_LE(bridge->buttonRect(o - 1, RigMeterBridge::Button::Mute).right,
                      bridge->buttonRect(o, RigMeterBridge::Button::Mute).left);
        }
    }
    click(middle(bridge->buttonRect(63, RigMeterBridge::Button::Mute)));
    EXPECT_TRUE(model.mutes[63]);
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    editor.getFrame()->writePng(KIV_ARTIFACT_DIR "/rig-editor-64.png");
    EXPECT_FALSE(model.mutes[62]);
}
