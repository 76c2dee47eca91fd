// The editor's knobs: the mapping from pointer to value, and drags, Shift,
// default click, wheel and keys, fed through an off-screen frame.
#include <cmath>

#include "EditorFixture.h"
#include "GuiBench.h"
#include "KivAnimKnob.h"
#include "KivContAnimKnob.h"

namespace {

// A sixth of the range is 45 degrees of the knob's 270-degree sweep. The sweep runs clockwise from
// 225 degrees (value 0) to 315 (value 1), so value = (225 - angle) / 270, with 315 counted as -45.
// Pointing right, 0 degrees, gives 225 / 270 = 5/6; left, 180 degrees, gives 1/6.
constexpr float kSixth = 1.0f / 6.0f;

// The knob has tag 0, which is the 0 in the logged "b0" and "e0", and 281 frames of 64 pixels but
// no picture, as these tests read values only. The default rectangle puts the centre at (32, 32).
// The caller must take the new knob over, in a unique_ptr or by adding it to a bench's frame.
template <class Knob>
Knob* makeKnob(SpyListener* listener, float value = 0.0f, CRect rect = CRect(0, 0, 64, 64))
{
    CPoint offset;
    auto* knob = new Knob(rect, listener, 0, 281, 64, nullptr, offset);
    knob->setValue(value);
    return knob;
}

template <class Knob>
float at(Knob& knob, CCoord x, CCoord y)
{
    CPoint p(x, y);
    return knob.valueFromPoint(p);
}

}  // namespace

// The y axis points down, so (32, 31) lies above the centre. The 90 degrees at the bottom, between
// 225 and 315, are a dead sector where the value sticks to the nearer end.
TEST(KnobValueFromPoint, AnglesAroundTheCentre)
{
    std::unique_ptr<KivAnimKnob> knob(makeKnob<KivAnimKnob>(nullptr));
    struct Case { CCoord x, y; float value; };
    for (auto c : {Case{33, 32, 5 * kSixth},  // right of the centre, 0 degrees
                   Case{32, 31, 0.5f},        // above
                   Case{31, 32, kSixth},      // left
                   Case{0, 64, 0.0f},         // lower left, 225 degrees
                   Case{64, 64, 1.0f},        // lower right, 315 degrees
                   Case{29, 52, 0.0f},        // below, left of the vertical (261 degrees)
                   Case{35, 52, 1.0f},        // below, right of it (279 degrees)
                   Case{32, 60, 0.0f}})       // straight down, 270: the boundary goes to the minimum
        EXPECT_NEAR(at(*knob, c.x, c.y), c.value, 1e-6f) << c.x << "," << c.y;
}

// At the exact centre there is no angle to compute. The remembered one belongs to the class and
// outlives a single knob, so the order of the calls below matters: each centre reading depends on
// the last off-centre point given to any knob of that class.
TEST(KnobValueFromPoint, CentreKeepsTheLastAngleOfTheClass)
{
    std::unique_ptr<KivAnimKnob> a(makeKnob<KivAnimKnob>(nullptr));
    std::unique_ptr<KivAnimKnob> b(makeKnob<KivAnimKnob>(nullptr));
    std::unique_ptr<KivContAnimKnob> cont(makeKnob<KivContAnimKnob>(nullptr));
    std::unique_ptr<CAnimKnob> kit(makeKnob<CAnimKnob>(nullptr));

    at(*a, 32, 31);                                       // KivAnimKnob's last angle: up
    at(*cont, 31, 32);                                    // KivContAnimKnob's: left
    EXPECT_NEAR(at(*b, 32, 32), 0.5f, 1e-6f);             // shared by every knob of the class
    EXPECT_NEAR(at(*cont, 32, 32), kSixth, 1e-6f);        // each class its own
    EXPECT_NEAR(at(*kit, 32, 32), 5 * kSixth, 1e-6f);     // the kit jumps to "pointing right"
    // Replaces the remembered "up" with 315 degrees, to show that the memory follows the latest
    // point and not the first.
    at(*a, 64, 64);
    EXPECT_NEAR(at(*a, 32, 32), 1.0f, 1e-6f);
}

// Since the remembered angle is per class and lasts as long as the process, knobs used by earlier
// tests would spoil this one. The threadsafe style runs the check in a newly executed copy of the
// test program.
TEST(KnobValueFromPoint, CentreBeforeAnyAngleIsPointingRight)
{
    // A fresh process: nothing has computed an angle yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The result leaves the child process as its exit code, 0 when both classes read 5/6 at the
    // centre.
    auto firstCentre = [] {
        std::unique_ptr<KivAnimKnob> a(makeKnob<KivAnimKnob>(nullptr));
        std::unique_ptr<KivContAnimKnob> c(makeKnob<KivContAnimKnob>(nullptr));
        const bool ok = std::fabs(at(*a, 32, 32) - 5 * kSixth) < 1e-6f &&
                        std::fabs(at(*c, 32, 32) - 5 * kSixth) < 1e-6f;
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(firstCentre(), ::testing::ExitedWithCode(0), "");
}

// Drags through the frame's input entries: the value after each move.
struct DragCase {
    const char* what;
    long knobMode;
    long modifiers;
    float start;
    // The first point is the press and the others are moves, so path is one longer than after.
    std::vector<CPoint> path;
    std::vector<float> after;  // the value after each move
};

// Linear drags take 200 pixels for the whole range, or 300 with Shift, right and up both raising
// the value: 50 pixels add 0.25. In circular mode a jump across the dead sector is refused. Once
// at 1.0, the point (2, 32) would mean 1/6 but the knob stays at 1.0, while (40, 0), about 0.55,
// is near enough to be followed again.
TEST(KnobDrag, CircularAndLinear)
{
    const float upRight = (225.0f - 75.9638f) / 270.0f;  // (40, 0): 75.96 degrees
    for (const DragCase& c : std::vector<DragCase>{
             {"circular follows the angle", kCircularMode, 0, 0.2f, {{32, 2}, {62, 32}, {32, 2}}, {5 * kSixth, 0.5f}},
             {"a press alone changes nothing", kCircularMode, 0, 0.2f, {{62, 32}}, {}},
             {"dead sector holds the end it came from", kCircularMode, 0, 0.9f,
              {{60, 39}, {40, 62}, {24, 62}, {2, 50}, {2, 32}, {40, 0}},
              {1.0f, 1.0f, 1.0f, 1.0f, upRight}},
             {"Alt drags linearly: 100 px right is half the range", kCircularMode, kAlt, 0.2f,
              {{10, 10}, {60, 10}, {110, 10}}, {0.45f, 0.7f}},
             {"up counts like right", kCircularMode, kAlt, 0.2f, {{10, 60}, {10, 10}}, {0.45f}},
             {"Shift slows to a third per 100 px", kCircularMode, kAlt | kShift, 0.2f, {{10, 10}, {110, 10}},
              {0.2f + 1.0f / 3.0f}},
             {"never beyond the range", kCircularMode, kAlt, 0.8f, {{10, 10}, {110, 10}, {-300, 10}}, {1.0f, 0.0f}},
             {"linear knob mode without Alt", kLinearMode, 0, 0.2f, {{10, 10}, {110, 10}}, {0.7f}},
             {"linear knob mode, Alt turns it circular", kLinearMode, kAlt, 0.2f, {{32, 2}, {62, 32}}, {5 * kSixth}},
         }) {
        GuiBench bench;
        bench.editor.setKnobMode(static_cast<int32_t>(c.knobMode));
        auto* knob = bench.add(makeKnob<KivAnimKnob>(&bench.listener, c.start));
        CPoint p = c.path.front();
        bench.frame->onMouseDown(p, kLButton | c.modifiers);
        // Checked before the loop, which indexes after by the move's number.
        ASSERT_EQ(c.path.size(), c.after.size() + 1) << c.what;
        for (std::size_t i = 1; i < c.path.size(); ++i) {
            p = c.path[i];
            bench.frame->onMouseMoved(p, kLButton | c.modifiers);
            EXPECT_NEAR(knob->getValue(), c.after[i - 1], 2e-4f) << c.what << ", move " << i;
        }
        bench.frame->onMouseUp(p, c.modifiers);
        // Letting go must not alter the value; with no moves it is still the start value, as the
        // press only sets the reference.
        EXPECT_NEAR(knob->getValue(), c.after.empty() ? c.start : c.after.back(), 2e-4f) << c.what;
    }
}

TEST(KnobDrag, ContinuousVariantDragsLikeTheOtherThroughTheFrame)
{
    // The frame's input entries are the kit's: the jump limit holds for both.
    for (bool continuous : {false, true}) {
        GuiBench bench;
        // The two branches yield different pointer types, so one is cast to the common base.
        CControl* knob = continuous ? static_cast<CControl*>(bench.add(makeKnob<KivContAnimKnob>(&bench.listener, 0.9f)))
                                    : bench.add(makeKnob<KivAnimKnob>(&bench.listener, 0.9f));
        // The last point alone would mean 1/6; a result of 1.0 shows that the way through the dead
        // sector was held.
        bench.drag({CPoint(60, 39), CPoint(40, 62), CPoint(24, 62), CPoint(2, 32)});
        EXPECT_FLOAT_EQ(knob->getValue(), 1.0f) << continuous;
    }
}

// When Shift changes, the drag must go on from the value and point reached so far. Applying the
// slower rate to the whole way from the press would make the value drop from 0.45 to 0.2 + 50 /
// 300, about 0.37.
TEST(KnobDrag, ShiftDuringALinearDragDoesNotJump)
{
    GuiBench bench;
    auto* knob = bench.add(makeKnob<KivAnimKnob>(&bench.listener, 0.2f));
    CPoint p(10, 10);
    bench.frame->onMouseDown(p, kLButton | kAlt);
    p = CPoint(60, 10);
    bench.frame->onMouseMoved(p, kLButton | kAlt);
    EXPECT_NEAR(knob->getValue(), 0.45f, 1e-5f);
    bench.frame->onMouseMoved(p, kLButton | kAlt | kShift);  // Shift goes down, pointer still
    EXPECT_NEAR(knob->getValue(), 0.45f, 1e-5f);
    p = CPoint(90, 10);
    bench.frame->onMouseMoved(p, kLButton | kAlt | kShift);  // 30 px at 300 px per range
    EXPECT_NEAR(knob->getValue(), 0.55f, 1e-5f);
    p = CPoint(110, 10);
    bench.frame->onMouseMoved(p, kLButton | kAlt);  // Shift up again: 20 px at 200
    EXPECT_NEAR(knob->getValue(), 0.65f, 1e-5f);
    bench.frame->onMouseUp(p, 0);
}

// Editor and listener write into one log, so it shows the order of begin, change and end. A
// default click sets 0.5 on the press and is over at once: the moves that follow add nothing. If
// the value is 0.5 already, begin and end still come but no change is reported.
TEST(KnobDrag, EditGesturesReachTheEditor)
{
    struct Case {
        const char* what;
        float start;
        long buttons;
        const char* log;
        float end;
    };
    for (auto c : {Case{"a drag: begin, changes, end", 0.2f, kLButton, "b0 v v e0 ", 0.5f},
                   Case{"default click", 0.2f, kLButton | kControl, "b0 v e0 ", 0.5f},
                   Case{"default click on the default", 0.5f, kLButton | kControl, "b0 e0 ", 0.5f},
                   Case{"control with another button is no default click", 0.2f, kLButton | kControl | kShift,
                        "b0 v v e0 ", 0.5f},
                   Case{"right button does nothing", 0.2f, kRButton, "", 0.2f}}) {
        GuiBench bench;
        auto* knob = bench.add(makeKnob<KivAnimKnob>(&bench.listener, c.start));
        CPoint p(62, 32);
        bench.frame->onMouseDown(p, c.buttons);
        // With no idle between them, the second move is still compared with the drawn 0.2, so it
        // reports a change again although the value stays the same.
        for (CPoint q : {CPoint(32, 2), CPoint(32, 1)}) {  // both 0.5; not yet redrawn
            p = q;
            bench.frame->onMouseMoved(p, c.buttons);
        }
        bench.frame->onMouseUp(p, c.buttons & ~kLButton);
        EXPECT_EQ(bench.editor.log, c.log) << c.what;
        EXPECT_NEAR(knob->getValue(), c.end, 1e-6f) << c.what;
    }
}

// The reference is the value at the last redraw. bench.add() draws the knob once at 0.5, so a move
// that means 0.5 is silent.
TEST(KnobDrag, ValueChangedOnlyWhenTheValueDiffersFromTheLastDrawn)
{
    GuiBench bench;
    auto* knob = bench.add(makeKnob<KivAnimKnob>(&bench.listener, 0.5f));
    CPoint p(32, 2);
    bench.frame->onMouseDown(p, kLButton);
    bench.frame->onMouseMoved(p, kLButton);  // 0.5, as drawn
    EXPECT_TRUE(bench.listener.values.empty());
    p = CPoint(62, 32);
    bench.frame->onMouseMoved(p, kLButton);
    // Without this redraw the repeated move below would be reported a second time.
    bench.frame->idle();  // drawn at 5/6
    bench.frame->onMouseMoved(p, kLButton);
    EXPECT_EQ(bench.listener.values.size(), 1u);
    bench.frame->onMouseUp(p, 0);
    EXPECT_NEAR(knob->getValue(), 5 * kSixth, 1e-6f);
}

// One wheel unit or key press is a step of 0.1, or 0.01 with Shift, cut off at the ends: 0.95 goes
// to 1.0. A step that cannot change the value logs nothing, not even begin and end. Shift has one
// constant for the wheel and another for keys.
TEST(KnobSteps, WheelAndArrowKeys)
{
    struct Case {
        const char* what;
        float start;
        float wheel;       // 0: a key instead
        unsigned char key;
        long modifiers;
        float end;
        const char* log;
    };
    for (auto c : {Case{"wheel up", 0.5f, 1.0f, 0, 0, 0.6f, "b0 v e0 "},
                   Case{"wheel down twice as far", 0.5f, -2.0f, 0, 0, 0.3f, "b0 v e0 "},
                   Case{"wheel with Shift", 0.5f, 1.0f, 0, kShift, 0.51f, "b0 v e0 "},
                   Case{"wheel at the top", 1.0f, 1.0f, 0, 0, 1.0f, ""},
                   Case{"wheel clamps", 0.95f, 1.0f, 0, 0, 1.0f, "b0 v e0 "},
                   Case{"up", 0.5f, 0.0f, VKEY_UP, 0, 0.6f, "b0 v e0 "},
                   Case{"right", 0.5f, 0.0f, VKEY_RIGHT, 0, 0.6f, "b0 v e0 "},
                   Case{"down", 0.5f, 0.0f, VKEY_DOWN, 0, 0.4f, "b0 v e0 "},
                   Case{"left with Shift", 0.5f, 0.0f, VKEY_LEFT, MODIFIER_SHIFT, 0.49f, "b0 v e0 "},
                   Case{"left at the bottom", 0.0f, 0.0f, VKEY_LEFT, 0, 0.0f, ""}}) {
        GuiBench bench;
        auto* knob = bench.add(makeKnob<KivAnimKnob>(&bench.listener, c.start));
        if (c.wheel != 0.0f) {
            EXPECT_TRUE(bench.frame->onWheel(CPoint(30, 30), c.wheel, c.modifiers)) << c.what;
        } else {
            CPoint p(30, 30);
            bench.frame->onMouseMoved(p, 0);  // the key goes to the knob under the pointer
            VstKeyCode key;
            key.virt = c.key;
            key.modifier = static_cast<unsigned char>(c.modifiers);
            // A step key counts as handled even at the end of the range, where the value stays
            // put.
            EXPECT_EQ(bench.frame->onKeyDown(key), 1) << c.what;
        }
        EXPECT_NEAR(knob->getValue(), c.end, 1e-6f) << c.what;
        EXPECT_EQ(bench.editor.log, c.log) << c.what;
    }
    GuiBench bench;
    bench.add(makeKnob<KivAnimKnob>(&bench.listener, 0.5f));
    VstKeyCode other;
    other.character = 'a';
    EXPECT_EQ(bench.frame->onKeyDown(other), -1);
}

// Past the dead sector the three scripted points mean 1, 0 and 1/6. The continuous knob takes each
// of them and reports three changes; the kit's CAnimKnob reaches 1 and then refuses the jump, so
// it reports one.
TEST(KnobModalDrag, ContinuousVariantFollowsThroughTheDeadSector)
{
    // The older modal entry reads the pointer from the frame; off-screen
    // from a script. From 0.9 through the lower dead sector to the left.
    const std::vector<CPointerState> script = {
        {{40, 62}, kLButton}, {{24, 62}, kLButton}, {{2, 32}, kLButton}, {{2, 32}, 0}};
    struct Case { bool continuous; float end; const char* log; };
    for (auto c : {Case{true, kSixth, "b0 v v v e0 "}, Case{false, 1.0f, "b0 v e0 "}}) {
        GuiBench bench;
        CControl* knob = c.continuous ? static_cast<CControl*>(bench.add(makeKnob<KivContAnimKnob>(&bench.listener, 0.9f)))
                                      : bench.add(makeKnob<CAnimKnob>(&bench.listener, 0.9f));
        bench.frame->setPointerScript(script);
        cairo_t* cr = cairo_create(bench.frame->getSurface());
        CDrawContext context(bench.frame, cr);
        CPoint where(60, 39);
        knob->mouse(&context, where, -1);
        cairo_destroy(cr);
        EXPECT_NEAR(knob->getValue(), c.end, 1e-5f) << c.continuous;
        EXPECT_EQ(bench.editor.log, c.log) << c.continuous;
    }
}

// A listener that returns nonzero has claimed the click: the knob keeps its value and no edit
// begins. With zero the knob goes on to its default click.
TEST(KnobModalDrag, ModifierClickOfferedToTheListenerFirst)
{
    for (long taken : {0L, 1L}) {
        GuiBench bench;
        bench.listener.takeModifierClicks = taken;
        auto* knob = bench.add(makeKnob<KivContAnimKnob>(&bench.listener, 0.2f));
        cairo_t* cr = cairo_create(bench.frame->getSurface());
        CDrawContext context(bench.frame, cr);
        CPoint where(32, 2);
        knob->mouse(&context, where, kLButton | kControl);
        cairo_destroy(cr);
        EXPECT_NEAR(knob->getValue(), taken ? 0.2f : 0.5f, 1e-6f) << taken;  // else a default click
        EXPECT_EQ(bench.editor.log, taken ? "" : "b0 v e0 ");
    }
}

// The frame is value * 280 with the fraction cut off, then limited to 0 through 280: 0.999 gives
// 279.72 and so frame 279. The case 1/280 sits right on a step, where a product slightly too small
// would select frame 0. The strip is declared outside the loop because each round's knob draws
// from it.
TEST(KnobDrawing, ShowsTheFrameThatItsValueSelects)
{
    CBitmap strip(132);
    ASSERT_EQ(strip.getHeight(), 281 * 64);
    struct Case { float value; long frame; };
    for (auto c : {Case{0.0f, 0}, Case{0.5f, 140}, Case{1.0f, 280}, Case{0.999f, 279},
                   Case{1.0f / 280.0f, 1}, Case{-0.2f, 0}, Case{1.7f, 280}}) {
        GuiBench bench;
        bench.frame->setBackground(new CBitmap(131));
        // The frame holds its own reference to the background, so the one from new is given up
        // here.
        bench.frame->getBackground()->forget();
        CPoint offset;
        // Placed away from the frame's corner, so that the comparison also covers the right part
        // of the background behind the knob.
        auto* knob = bench.add(new KivAnimKnob(CRect(37, 3, 101, 67), nullptr, 0, 281, 64, &strip, offset));
        knob->setValue(c.value);
        EXPECT_EQ(knob->frameIndex(), c.frame) << c.value;
        // The knob was first drawn when it was added, before its value was set; this draws the new
        // value.
        bench.frame->idle();
        EXPECT_TRUE(showsStripFrame(bench.frame, knob->getViewSize(), c.frame, 64, 132)) << c.value;
    }
}
