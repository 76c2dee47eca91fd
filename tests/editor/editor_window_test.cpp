// The editor window, opened off-screen in the plug-in object built in this
// process: what it shows, what the user's input does to the effect and the
// host, and how parameter changes reach it.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "CHorizontalSwitch.h"
#include "CParamDisplay.h"
#include "EditorFixture.h"
#include "KivAnimKnob.h"
#include "KivTextConverters.h"
#include "Parameters.h"

namespace {

// The tests look entries up as kControls[parameter], so the table has to stay in parameter order.
// frames also tells the two kinds of control apart: 281 means a knob with frames 64 pixels high, a
// smaller count a switch with frames 24 pixels high.
struct ControlPlace {
    int index;
    CRect rect;
    long image;
    long frames;
};

// The seven controls of the window, by parameter.
const ControlPlace kControls[] = {
    {product::kParamLFPattern, CRect(37, 3, 101, 67), 132, 281},
    {product::kParamHFPattern, CRect(11, 83, 75, 147), 132, 281},
    {product::kParamCutOff, CRect(37, 164, 101, 228), 132, 281},
    {product::kParamLayout, CRect(227, 226, 323, 250), 135, 7},
    {product::kParamDistanceComp, CRect(475, 86, 539, 150), 132, 281},
    {product::kParamNFCDistance, CRect(450, 6, 514, 70), 132, 281},
    {product::kParamSpatialEQ, CRect(458, 190, 506, 214), 134, 3},
};

// The centre of position k of the layout switch (seven slots over 96 px).
CPoint layoutSlot(int k) { return CPoint(227 + static_cast<CCoord>((k + 0.5) * 96.0 / 7.0), 238); }

// Works out the frame of the picture strip from a value in 0 to 1. Knobs round down and switches
// round to the nearest frame, so the two cases can't share one formula.
long expectedFrame(const ControlPlace& c, float value)
{
    // The value becomes a whole pixel offset down the 280 steps of 64 pixels, and the integer
    // division drops the part within a frame: 5/6 gives 14933, and 14933 / 64 is frame 233.
    if (c.frames == 281)
        return static_cast<long>(value * 64.0f * 280.0f) / 64;
    // Adding 0.5 before the cut rounds to the nearest frame: with 7 frames, 0.5 gives 3.5 and so
    // frame 3; with 3 frames it gives 1.5 and so frame 1.
    return static_cast<long>(value * static_cast<float>(c.frames - 1) + 0.5f);
}

std::string textOf(CParamDisplay* display)
{
    // getText is given no length, so the buffer must have the full kTextBytes.
    char text[CParamDisplay::kTextBytes];
    display->getText(text);
    return text;
}

}  // namespace

TEST_F(EditorTest, SizeIsTheBackgroundImageBeforeAndAfterOpen)
{
    CBitmap background(131);
    // The rectangles in kControls reach x = 539 and y = 250, so a smaller background would cut
    // controls off.
    ASSERT_GE(background.getWidth(), 550);
    ASSERT_GE(background.getHeight(), 250);
    for (int pass = 0; pass < 3; ++pass) {  // closed, open, open again
        ERect* r = nullptr;
        // The size is asked for before open() in each pass, so the first answer comes from an
        // editor that has no window yet.
        ASSERT_EQ(effect->dispatcher(effEditGetRect, 0, 0, &r, 0.0f), 1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->left, 0);
        EXPECT_EQ(r->top, 0);
        EXPECT_EQ(r->right, background.getWidth());
        EXPECT_EQ(r->bottom, background.getHeight());
        open();
    }
    // The flags are compared as a whole, so one gained or lost fails here too.
    EXPECT_EQ(effect->getAeffect()->flags, 17);
}

// The values are set before the window exists, so what it shows must come from open() reading the
// effect and not from change messages.
TEST_F(EditorTest, OpenShowsEveryParameterAsTheEffectHoldsIt)
{
    // The cut-off spans 1150 Hz from 50 Hz up, so 330 / 1150 reads 380Hz. The pattern displays
    // show twice the value: 0.65 reads 1.30.
    const float asked[product::kNumParams] = {0.65f, 0.5f, (380.0f - 50.0f) / 1150.0f, 0.5f, 0.5f,
                                              1.0f,  0.5f};
    const char* texts[product::kNumParams] = {"1.30",  "1.00", "380Hz", "2o Hexagon without CF",
                                              "4.25m", "Off",  "Kiv EQ"};
    for (int i = 0; i < product::kNumParams; ++i)
        effect->setParameter(i, asked[i]);  // closed: reaches only the effect
    CFrame* f = open();
    ASSERT_NE(f, nullptr);
    // Seven controls and seven displays make 14 views; the diagram is the fifteenth.
    EXPECT_EQ(f->getNbViews(), 15);  // and the diagram
    for (const ControlPlace& c : kControls) {
        CControl* control = editor->controlOf(c.index);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->getViewSize(), c.rect) << c.index;
        EXPECT_EQ(control->getTag(), c.index);
        EXPECT_FLOAT_EQ(control->getValue(), effect->getParameter(c.index)) << c.index;
        EXPECT_TRUE(showsStripFrame(f, c.rect, expectedFrame(c, control->getValue()), c.frames == 281 ? 64 : 24,
                                    c.image))
            << c.index;
        EXPECT_EQ(textOf(editor->displayOf(c.index)), texts[c.index]) << c.index;
    }
}

// A second frame with the background alone supplies the colours under the box, and the open
// editor's pixels are compared with a blend worked out from them.
TEST_F(EditorTest, LayoutDisplayIsATranslucentBoxWithAFrame)
{
    CFrame* f = open();
    CBitmap background(131);
    CFrame plain(CRect(0, 0, background.getWidth(), background.getHeight()), nullptr, nullptr);
    plain.setBackground(&background);
    plain.idle();
    EXPECT_EQ(f->getPixel(215, 206), kBlackCColor);  // the frame
    // Right and bottom edges of a rectangle are exclusive, so this is the last pixel of a display
    // that ends at 335, 226.
    EXPECT_EQ(f->getPixel(334, 225), kBlackCColor);
    for (CPoint p : {CPoint(217, 208), CPoint(333, 224)}) {  // inside, away from the text
        const CColor under = plain.getPixel(p.x, p.y);
        const CColor shown = f->getPixel(p.x, p.y);
        // The weights 191 and 64 add up to 255, about a quarter of the box's colour over three
        // quarters of the background. A green of 255 below and 48 over gives about 203; the
        // tolerance of 1.5 leaves room for rounding.
        auto blend = [](int below, int over) { return (below * 191 + over * 64) / 255.0; };
        EXPECT_NEAR(shown.red, blend(under.red, 0), 1.5);
        EXPECT_NEAR(shown.green, blend(under.green, 48), 1.5);
        EXPECT_NEAR(shown.blue, blend(under.blue, 96), 1.5);
    }
    plain.setBackground(nullptr);
}

TEST_F(EditorTest, ClosedEditorTouchesNothing)
{
    effect->setParameter(product::kParamLFPattern, 0.3f);
    EXPECT_EQ(editor->controlOf(product::kParamLFPattern), nullptr);
    editor->idle();
    open();
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->getFrame(), nullptr);
    // Parameters run from 0 to 6, so 9 and -1 also try indexes out of range while no window is
    // there to receive them.
    for (int i : {0, 3, 6, 9, -1})
        effect->setParameter(i, 0.8f);
    editor->idle();
    // Opening again builds a fresh window from the effect's values.
    open();
    EXPECT_FLOAT_EQ(editor->controlOf(product::kParamLFPattern)->getValue(), 0.8f);
    // 0.8 was asked, but the layout settles on 0, 0.5 or 1, and the fresh control has to show the
    // settled value.
    EXPECT_FLOAT_EQ(editor->controlOf(product::kParamLayout)->getValue(), 1.0f);
    EXPECT_EQ(textOf(editor->displayOf(product::kParamSpatialEQ)), "Sarn EQ");
}

// Of the parameters tried, the layout moves to an offered value (0.3 becomes 0.5, 0.2 becomes 0),
// while the others keep what was asked. Control and display are read without an idle between: a
// change made on the window's own thread reaches them at once.
TEST_F(EditorTest, ControlsShowTheEffectsValueNotTheOneAsked)
{
    open();
    struct Case { int index; float asked; float shown; };
    for (auto c : {Case{2, 0.5f, 0.5f}, Case{3, 0.3f, 0.5f}, Case{3, 0.2f, 0.0f}, Case{3, 0.8f, 1.0f},
                   Case{6, 0.3f, 0.3f}, Case{4, 0.2f, 0.2f}}) {
        effect->setParameter(c.index, c.asked);
        EXPECT_NEAR(editor->controlOf(c.index)->getValue(), c.shown, 1e-6f) << c.index << " " << c.asked;
        EXPECT_NEAR(editor->displayOf(c.index)->getValue(), c.shown, 1e-6f) << c.index << " " << c.asked;
    }
    editor->idle();
    // The last layout asked was 0.8, held as 1.0, which is the last of the seven frames.
    EXPECT_TRUE(showsStripFrame(frame(), kControls[product::kParamLayout].rect, 6, 24, 135));
}

TEST_F(EditorTest, LayoutSwitchRestsOnTheOfferedLayouts)
{
    open();
    // Seven slots can be clicked, but the switch comes to rest on frames 0, 3 and 6. Slot 2 lies a
    // third of the way along, nearer to 0.5 than to 0, so it ends at 0.5 and frame 3.
    struct Case { int slot; int rest; float value; };
    for (auto c : {Case{1, 0, 0.0f}, Case{2, 3, 0.5f}, Case{4, 3, 0.5f}, Case{5, 6, 1.0f}, Case{3, 3, 0.5f},
                   Case{6, 6, 1.0f}, Case{0, 0, 0.0f}}) {
        click(layoutSlot(c.slot));
        EXPECT_FLOAT_EQ(effect->getParameter(product::kParamLayout), c.value) << c.slot;
        EXPECT_FLOAT_EQ(editor->controlOf(product::kParamLayout)->getValue(), c.value) << c.slot;
        EXPECT_TRUE(
            showsStripFrame(frame(), kControls[product::kParamLayout].rect, c.rest, 24, 135))
            << c.slot;
    }
}

TEST_F(EditorTest, SpatialEqSwitchSelectsItsThreeMethods)
{
    open();
    // Empties the record, so that the list taken after the first click holds nothing from opening
    // the window.
    RecordingHost::take();
    struct Case { CCoord x; float value; const char* text; };
    // The switch is 48 pixels wide, 16 for each position: offsets 40, 20 and 3 fall in the third,
    // second and first, for values 1, 0.5 and 0.
    for (auto c : {Case{458 + 40, 1.0f, "Sarn EQ"}, Case{458 + 20, 0.5f, "Kiv EQ"}, Case{458 + 3, 0.0f, "No-Use LF"}}) {
        click(CPoint(c.x, 200));
        EXPECT_FLOAT_EQ(effect->getParameter(product::kParamSpatialEQ), c.value);
        EXPECT_EQ(textOf(editor->displayOf(product::kParamSpatialEQ)), c.text);
        const auto calls = RecordingHost::take();
        // The host must see the automation between a begin and an end, or it can't tell where the
        // user's edit starts and stops.
        EXPECT_EQ(opcodesOf(calls), (std::vector<int32_t>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));
        for (const HostCall& call : calls)
            EXPECT_EQ(call.index, 6);
    }
    // A default click: the switch's default, 0.
    click(CPoint(458 + 40, 200));
    // The plain click before this one has set the value to 1, so the 0 expected next can only come
    // from the default click.
    click(CPoint(458 + 40, 200), kLButton | kControl);
    EXPECT_FLOAT_EQ(effect->getParameter(product::kParamSpatialEQ), 0.0f);
}

TEST_F(EditorTest, KnobDragIsAnAutomatedEditOfItsParameter)
{
    open();
    RecordingHost::take();
    // Low-frequency pattern knob: from the top to the right of its centre.
    drag({CPoint(69, 5), CPoint(80, 10), CPoint(99, 35)});
    // The knob's centre is (69, 35). The top stands for 0.5, and a quarter turn clockwise adds 90
    // of the knob's 270 degrees, a third: 0.5 + 1/3 = 5/6.
    EXPECT_NEAR(effect->getParameter(product::kParamLFPattern), 5.0f / 6.0f, 1e-5f);
    const auto calls = RecordingHost::take();
    EXPECT_EQ(opcodesOf(calls), (std::vector<int32_t>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));
    ASSERT_GE(calls.size(), 3u);
    // The last call is the end of the edit, so the one before it carries the final value. The size
    // check above keeps this index in range.
    EXPECT_NEAR(calls[calls.size() - 2].value, 5.0f / 6.0f, 1e-5f);
    EXPECT_EQ(textOf(editor->displayOf(product::kParamLFPattern)), "1.67");
    EXPECT_TRUE(showsStripFrame(frame(), kControls[product::kParamLFPattern].rect, 233, 64, 132));

    // Default click, wheel and arrow keys on the cut-off knob.
    click(CPoint(69, 196), kLButton | kControl);
    EXPECT_FLOAT_EQ(effect->getParameter(product::kParamCutOff), 0.5f);
    // One wheel step adds 0.1 to the default 0.5; the down arrow with shift then takes off 0.01.
    frame()->onWheel(CPoint(69, 196), 1.0f, 0);
    EXPECT_NEAR(effect->getParameter(product::kParamCutOff), 0.6f, 1e-6f);
    VstKeyCode down;
    down.virt = VKEY_DOWN;
    down.modifier = MODIFIER_SHIFT;
    // A key has no position, so this also checks that keys go to the knob just used.
    frame()->onKeyDown(down);
    EXPECT_NEAR(effect->getParameter(product::kParamCutOff), 0.59f, 1e-6f);
    // 50 + 0.59 * 1150 is 728.5, shown rounded up.
    EXPECT_EQ(textOf(editor->displayOf(product::kParamCutOff)), "729Hz");
}

TEST_F(EditorTest, ValueChangedFromAForeignTagDoesNothing)
{
    open();
    RecordingHost::take();
    // Tags on both sides of the valid range 0 to 6, with 7 the first one past its end.
    for (long tag : {-1L, 7L, 100L}) {
        CControl stranger(CRect(0, 0, 1, 1), editor, tag);
        stranger.setValue(0.9f);
        // Called directly, as a control would call its listener. The value 0.9 differs from the
        // 0.5 the first parameter holds, so a write that landed there would show.
        editor->valueChanged(&stranger);
    }
    EXPECT_TRUE(RecordingHost::take().empty());
    EXPECT_FLOAT_EQ(effect->getParameter(product::kParamLFPattern), 0.5f);
}

TEST_F(EditorTest, EveryOpenSetsCircularKnobs)
{
    // Linear mode is set before opening, so the circular mode read afterwards must have been set
    // by open() itself.
    effect->dispatcher(effSetEditKnobMode, 0, kLinearMode, nullptr, 0.0f);
    open();
    EXPECT_EQ(editor->getKnobMode(), kCircularMode);
    // The host's mode holds while the window is open: a plain drag is linear.
    effect->dispatcher(effSetEditKnobMode, 0, kLinearMode, nullptr, 0.0f);
    drag({CPoint(40, 196), CPoint(90, 196)});  // 50 px right on the cut-off knob
    // The knob starts at 710 / 1150, and 50 pixels add a quarter of the range, which gives 0.867.
    // A circular drag to the same point, right of the centre, would end at 5/6 = 0.833, so the
    // check tells the modes apart.
    EXPECT_NEAR(effect->getParameter(product::kParamCutOff), 710.0f / 1150.0f + 0.25f, 1e-5f);
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    open();
    EXPECT_EQ(editor->getKnobMode(), kCircularMode);
}

TEST_F(EditorTest, ProgramChangeReachesTheWindow)
{
    open();
    // This edit goes into program 0, the current one, and has to be found there again after the
    // round trip through program 1.
    effect->setParameter(product::kParamLFPattern, 0.8f);
    effect->setProgram(1);
    for (int i = 0; i < product::kNumParams; ++i)
        EXPECT_FLOAT_EQ(editor->controlOf(i)->getValue(), effect->getParameter(i)) << i;
    // A new window shows layout 0, so 0.5 here proves that the controls took over program 1's
    // values.
    EXPECT_FLOAT_EQ(editor->controlOf(product::kParamLayout)->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(editor->controlOf(product::kParamLFPattern)->getValue(), 0.5f);
    effect->setProgram(0);
    // the edit stayed in program 0
    EXPECT_FLOAT_EQ(editor->controlOf(product::kParamLFPattern)->getValue(), 0.8f);
}

TEST_F(EditorTest, ChangesFromAnotherThreadWaitForIdle)
{
    open();
    std::thread audio([this] {
        effect->setParameter(product::kParamLFPattern, 0.9f);
        effect->setParameter(product::kParamLayout, 1.0f);
    });
    // Once joined, the other thread has finished both changes, so the old values read next mean
    // that the window is waiting for idle, not that the change is still on its way.
    audio.join();
    // Nothing of the window was touched on that thread...
    EXPECT_FLOAT_EQ(editor->controlOf(product::kParamLFPattern)->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(editor->controlOf(product::kParamLayout)->getValue(), 0.0f);
    EXPECT_TRUE(showsStripFrame(frame(), kControls[product::kParamLFPattern].rect, 140, 64, 132));
    // ...the next idle shows the effect's values.
    editor->idle();
    EXPECT_FLOAT_EQ(editor->controlOf(product::kParamLFPattern)->getValue(), 0.9f);
    EXPECT_EQ(textOf(editor->displayOf(product::kParamLayout)), "ITU 5.0 2o Kiv");
    // 0.9 * 280 is frame 252; before the idle the knob stood at 0.5 * 280 = 140.
    EXPECT_TRUE(showsStripFrame(frame(), kControls[product::kParamLFPattern].rect, 252, 64, 132));
    EXPECT_TRUE(showsStripFrame(frame(), kControls[product::kParamLayout].rect, 6, 24, 135));
}

namespace {

// The columns (window pixels) where a display's text leaves ink: the
// display drawn with and without its text, compared.
std::pair<CCoord, CCoord> inkColumns(CParamDisplay* display)
{
    // Drawing into a surface of just this size keeps the window out of the comparison; the columns
    // found are turned back into window columns at the end.
    const CRect r = display->getViewSize();
    auto render = [&](long style) {
        cairo_surface_t* s =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(r.width()), static_cast<int>(r.height()));
        cairo_t* cr = cairo_create(s);
        // The same opaque grey lies under both drawings, so a translucent box comes out alike in
        // both and only the text differs.
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_paint(cr);
        // The display draws in window coordinates; the shift brings its top left corner to the
        // surface's 0, 0.
        cairo_translate(cr, static_cast<double>(-r.left), static_cast<double>(-r.top));
        {
            // The inner block ends the context's life before the cairo_t it draws with is
            // destroyed.
            CDrawContext context(nullptr, cr);
            const long kept = display->getStyle();
            display->setStyle(style);
            display->draw(&context);
            // The display belongs to the open editor, so its own style is put back after each
            // drawing.
            display->setStyle(kept);
        }
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels are read directly.
        cairo_surface_flush(s);
        return s;
    };
    cairo_surface_t* with = render(display->getStyle());
    cairo_surface_t* without = render(display->getStyle() | kNoTextStyle);
    const int stride = cairo_image_surface_get_stride(with);
    const unsigned char* a = cairo_image_surface_get_data(with);
    const unsigned char* b = cairo_image_surface_get_data(without);
    // These starting values describe no ink: if no pixel differs, first stays greater than last,
    // which the caller uses to detect a missing text.
    CCoord first = r.right, last = r.left - 1;
    // Three of each pixel's four bytes are compared, since RGB24 leaves the fourth unused.
    for (CCoord y = 0; y < r.height(); ++y)
        for (CCoord x = 0; x < r.width(); ++x)
            if (std::memcmp(a + y * stride + x * 4, b + y * stride + x * 4, 3) != 0) {
                first = std::min(first, r.left + x);
                last = std::max(last, r.left + x);
            }
    // The pixel pointers belong to the surfaces, so these can go only after the comparison.
    cairo_surface_destroy(with);
    cairo_surface_destroy(without);
    return {first, last};
}

}  // namespace

// Every value of every display: its text stays within the display's text
// area (inside its readout, clear of the border), and is narrower than the
// area (a text cut at its edges would fill it).
TEST_F(EditorTest, ValueTextsFitTheirBoxesAtEveryValue)
{
    open();
    for (int index = 0; index < product::kNumParams; ++index) {
        const bool choice = index == product::kParamLayout || index == product::kParamSpatialEQ;
        // Two steps give 0, 0.5 and 1, one for each layout or method offered. With 1150 steps,
        // step k puts the cut-off at 50 + k Hz.
        const int steps = choice ? 2 : 1150;  // every hertz of the crossover
        CParamDisplay* display = editor->displayOf(index);
        const CRect r = display->getViewSize();
        for (int k = 0; k <= steps; ++k) {
            effect->setParameter(index, static_cast<float>(k) / static_cast<float>(steps));
            const auto [first, last] = inkColumns(display);
            ASSERT_LE(first, last) << index << " " << k << ": no text";
            const CRect area = display->getTextArea();
            ASSERT_TRUE(r.left <= area.left && area.right <= r.right) << index;
            ASSERT_GE(first, area.left) << index << " " << textOf(display);
            // last is a column that has ink while area.right is the first one outside, hence the
            // strict comparison.
            ASSERT_LT(last, area.right) << index << " " << textOf(display);
            ASSERT_LT(last - first + 1, area.width()) << index << " " << textOf(display);
        }
    }
}

// The captions under the control names, as the background shows them: dark
// on the light panel with the contrast of text meant to be read (7:1, where
// the peers' editors have 14:1 light on dark), and letters at least seven
// pixels tall.
TEST(EditorBackground, CaptionsAreLegible)
{
    CBitmap background(131);
    CFrame plain(CRect(0, 0, background.getWidth(), background.getHeight()), nullptr, nullptr);
    plain.setBackground(&background);
    plain.idle();
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by
    // its share of the brightness. The contrast below adds 0.05 to both sides, so black on white
    // would give 21.
    auto luminance = [](const CColor& c) {
        auto linear = [](uint8_t v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
    };
    // Where the six captions stand, under the names beside the knobs and the switch.
    for (const CRect& r : {CRect(106, 34, 200, 47), CRect(115, 114, 205, 127), CRect(106, 195, 200, 208),
                           CRect(330, 34, 446, 47), CRect(340, 114, 437, 127), CRect(340, 190, 447, 201)}) {
        std::vector<double> shades;
        for (CCoord y = r.top; y < r.bottom; ++y)
            for (CCoord x = r.left; x < r.right; ++x)
                shades.push_back(luminance(plain.getPixel(x, y)));
        // A sorted copy, because the row count further down needs shades in its original order,
        // row after row.
        std::vector<double> sorted = shades;
        std::sort(sorted.begin(), sorted.end());
        // The letters cover less than half of a caption's rectangle, so the median is the panel's
        // shade, and the darkest pixel stands for the ink.
        const double panel = sorted[sorted.size() / 2], ink = sorted.front();
        EXPECT_GE((panel + 0.05) / (ink + 0.05), 7.0) << r.left << ", " << r.top;
        int rows = 0;
        // A row counts once it has a pixel darker than halfway between panel and ink, so faint
        // smoothing at the letters' edges doesn't add height.
        for (CCoord y = 0; y < r.height(); ++y)
            rows += std::any_of(shades.begin() + y * r.width(), shades.begin() + (y + 1) * r.width(),
                                [&](double s) { return s < (panel + ink) / 2.0; });
        EXPECT_GE(rows, 7) << r.left << ", " << r.top;
    }
    plain.setBackground(nullptr);
}

// The window's edge is the panel's own one-pixel border all round: no
// module or readout of the background runs into it.
TEST(EditorBackground, PanelsStayInsideTheWindowsEdge)
{
    CBitmap background(131);
    const CCoord w = background.getWidth(), h = background.getHeight();
    CFrame plain(CRect(0, 0, w, h), nullptr, nullptr);
    plain.setBackground(&background);
    plain.idle();
    // The middle of the top edge serves as the reference colour; the loops then compare the whole
    // border with it, corners included.
    const CColor edge = plain.getPixel(w / 2, 0);
    for (CCoord x = 0; x < w; ++x) {
        ASSERT_EQ(plain.getPixel(x, 0), edge) << x;
        ASSERT_EQ(plain.getPixel(x, h - 1), edge) << x;
    }
    for (CCoord y = 0; y < h; ++y) {
        ASSERT_EQ(plain.getPixel(0, y), edge) << y;
        ASSERT_EQ(plain.getPixel(w - 1, y), edge) << y;
    }
    plain.setBackground(nullptr);
}
