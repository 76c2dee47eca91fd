// The GUI kit on its own: images by number, the switch, the value display
// and the frame's drawing and routing of input, off-screen.
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "CBitmap.h"
#include "CHorizontalSwitch.h"
#include "CParamDisplay.h"
#include "CResources.h"
#include "CScale.h"
#include "GuiBench.h"

namespace {

// A 4 x 2 PNG made here and registered as image 7 for these tests.
std::vector<unsigned char> tinyPng()
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 2);
    std::vector<unsigned char> bytes;
    // Cairo hands the encoded bytes over in chunks, so the callback appends each one. It can
    // capture nothing, because cairo takes a plain function pointer; the vector reaches it through
    // the closure argument instead.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<unsigned char>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(s);
    return bytes;
}

// A view that counts how often it is drawn and is deleted.
struct CountingView : CView {
    // The counter belongs to the test, not to the view, so it can still be read after the view is
    // gone. It must outlive every view that points to it.
    CountingView(const CRect& r, int* deleted) : CView(r), deletedCount(deleted) {}
    ~CountingView() override { ++*deletedCount; }
    void draw(CDrawContext* context) override
    {
        ++draws;
        CView::draw(context);
    }
    CMouseEventResult onMouseDown(CPoint&, const long&) override { return log("down"), kMouseEventHandled; }
    CMouseEventResult onMouseMoved(CPoint&, const long&) override { return log("move"), kMouseEventHandled; }
    CMouseEventResult onMouseUp(CPoint&, const long&) override { return log("up"), kMouseEventHandled; }
    // Each entry ends in a space, so a press, one move and a release read "down move up ".
    void log(const char* what) { events += what, events += " "; }
    int draws = 0;
    std::string events;
    int* deletedCount;
};

}  // namespace

TEST(GuiBitmap, FoundByNumberOrEmpty)
{
    const std::vector<unsigned char> png = tinyPng();
    // The number is matched as five digits with leading zeros: image 7 is "bmp00007". The entries
    // point into png, which must stay alive and unchanged while the table is in use.
    const CResourceData table[] = {{"bmp00007", png.data(), png.size()},
                                   {"bmp00008", png.data(), png.size() / 2}};  // cut short
    CResourceTable registered(table, 2);
    struct Case { long number; CCoord width, height; };
    // Image 8 is found but cannot be decoded, and 9 is in no table; both give an empty bitmap of 0
    // x 0. The numbers from 131 on are not in the table above, so they must still be found while
    // it is registered.
    for (auto c : {Case{7, 4, 2}, Case{8, 0, 0}, Case{9, 0, 0}, Case{131, 550, 250}, Case{132, 64, 281 * 64},
                   Case{134, 48, 3 * 24}, Case{135, 96, 7 * 24}}) {
        CBitmap bitmap(c.number);
        EXPECT_EQ(bitmap.getWidth(), c.width) << c.number;
        EXPECT_EQ(bitmap.getHeight(), c.height) << c.number;
        EXPECT_EQ(bitmap.isLoaded(), c.width > 0) << c.number;
    }
}

TEST(GuiBitmap, SharedByReference)
{
    auto* bitmap = new CBitmap(134);
    int deleted = 0;
    auto* a = new CountingView(CRect(0, 0, 8, 8), &deleted);
    auto* b = new CountingView(CRect(0, 0, 8, 8), &deleted);
    a->setBackground(bitmap);
    b->setBackground(bitmap);
    // One reference is the creator's, from new, and one is held by each of the two views.
    EXPECT_EQ(bitmap->getNbReference(), 3);
    bitmap->forget();  // the creator lets go; the views keep it
    EXPECT_EQ(bitmap->getNbReference(), 2);
    // This was the view's only reference, so the view is deleted and releases its hold on the
    // bitmap. The bitmap pointer stays usable only until b goes too.
    a->forget();
    EXPECT_EQ(bitmap->getNbReference(), 1);
    b->forget();
    EXPECT_EQ(deleted, 2);
}

TEST(GuiSwitch, SlotsOfTheImageWidthSelectPositions)
{
    // Seven slots over a 96-pixel image: 13.71 pixels each.
    struct Case { CCoord x; float value; long frame; };
    // The slot is x / 13.71 rounded down: 13 gives 0.95, slot 0; 14 gives 1.02, slot 1, value 1/6;
    // 82 gives 5.98, slot 5; 83 gives 6.05, slot 6. Positions beyond either end stay on the first
    // or last slot.
    for (auto c : {Case{0, 0.0f, 0}, Case{13, 0.0f, 0}, Case{14, 1.0f / 6.0f, 1}, Case{48, 0.5f, 3},
                   Case{82, 5.0f / 6.0f, 5}, Case{83, 1.0f, 6}, Case{95, 1.0f, 6}, Case{120, 1.0f, 6},
                   Case{-5, 0.0f, 0}, Case{-40, 0.0f, 0}}) {
        GuiBench bench;
        auto* sw = bench.add(new CHorizontalSwitch(CRect(100, 10, 196, 34), &bench.listener, 3, 7, 24, 7,
                                                   new CBitmap(135), CPoint()));
        // The switch holds its own reference, so the one from new is given back here.
        sw->getBackground()->forget();
        sw->setValue(0.5f);
        // The press is at the left edge, slot 0, and the move then goes to the tested position.
        // That is how x can lie outside the switch, at -40 or 120.
        bench.drag({CPoint(100, 20), CPoint(100 + c.x, 20)});
        EXPECT_FLOAT_EQ(sw->getValue(), c.value) << c.x;
        EXPECT_EQ(sw->frameIndex(), c.frame) << c.x;
    }
}

TEST(GuiSwitch, ShowsTheNearestFrameAndDefaultsToZero)
{
    GuiBench bench;
    auto* sw = bench.add(new CHorizontalSwitch(CRect(0, 0, 48, 24), &bench.listener, 6, 3, 24, 3, nullptr, CPoint()));
    struct Case { float value; long frame; };
    // Three frames lie at 0, 0.5 and 1, so the changes come at 0.25 and 0.75: 0.24 * 2 = 0.48
    // rounds to 0, 0.26 * 2 = 0.52 rounds to 1. Values outside 0 to 1 show the end frames.
    for (auto c : {Case{0.0f, 0}, Case{0.24f, 0}, Case{0.26f, 1}, Case{0.74f, 1}, Case{0.76f, 2}, Case{1.0f, 2},
                   Case{-1.0f, 0}, Case{3.0f, 2}}) {
        sw->setValue(c.value);
        EXPECT_EQ(sw->frameIndex(), c.frame) << c.value;
    }
    sw->setValue(1.0f);
    // x = 40 is in the last of three 16-pixel slots, where a plain click would select 1.0. The 0
    // can therefore come only from the reset to the default.
    CPoint p(40, 10);
    bench.frame->onMouseDown(p, kLButton | kControl);
    EXPECT_FLOAT_EQ(sw->getValue(), 0.0f);
    // The press alone makes a complete edit, as no release is sent; 6 is the number given to the
    // constructor.
    EXPECT_EQ(bench.editor.log, "b6 v e6 ");
}

TEST(GuiParamDisplay, TextFromEitherConverterForm)
{
    CParamDisplay display(CRect(0, 0, 60, 20));
    char text[CParamDisplay::kTextBytes];
    display.setValue(0.25f);
    display.getText(text);
    EXPECT_STREQ(text, "0.25");  // no converter: two decimals
    display.setStringConvert([](float v, char* t) { std::snprintf(t, 16, "v=%.1f", static_cast<double>(v)); });
    display.getText(text);
    // 0.25 is exact in binary, and printf rounds the tie to the even digit, hence 0.2.
    EXPECT_STREQ(text, "v=0.2");
    int data = 42;
    // The three-argument form replaces the earlier converter and gets &data back as user, so data
    // must live as long as the display may ask for its text.
    display.setStringConvert(
        [](float, char* t, void* user) { std::snprintf(t, 16, "%d", *static_cast<int*>(user)); }, &data);
    display.getText(text);
    EXPECT_STREQ(text, "42");
}

TEST(GuiParamDisplay, OpaqueFillsAndFramesTransparentDrawsOnlyText)
{
    GuiBench bench;
    auto* opaque = bench.add(new CParamDisplay(CRect(10, 10, 70, 30)));
    opaque->setBackColor(CColor{200, 0, 0, 255});
    // An empty text keeps letters off the centre pixel, which is checked for the fill colour.
    opaque->setStringConvert([](float, char* t) { t[0] = '\0'; });
    auto* clear = bench.add(new CParamDisplay(CRect(100, 10, 160, 30)));
    clear->setTransparency(true);
    clear->setFontColor(kWhiteCColor);
    clear->setStringConvert([](float, char* t) { std::snprintf(t, 8, "MMMM"); });
    bench.frame->idle();
    EXPECT_EQ(bench.frame->getPixel(10, 10), kBlackCColor);  // frame
    // The right and bottom edges are exclusive: a rectangle ending at (70, 30) has its last pixel
    // at (69, 29).
    EXPECT_EQ(bench.frame->getPixel(69, 29), kBlackCColor);
    EXPECT_EQ(bench.frame->getPixel(40, 20), (CColor{200, 0, 0, 255}));  // fill
    int lit = 0;
    for (CCoord x = 100; x < 160; ++x) {
        EXPECT_EQ(bench.frame->getPixel(x, 10), kBlackCColor);  // no frame, no fill
        // Row 20 runs through the middle of the letters. The threshold leaves out faint
        // antialiased edge pixels.
        lit += bench.frame->getPixel(x, 20).red > 128;
    }
    EXPECT_GT(lit, 4);  // the text
    CPoint p(120, 20);
    EXPECT_EQ(bench.frame->onMouseDown(p, kLButton), kMouseEventNotHandled);  // no mouse input
}

TEST(GuiFrame, RoutesInputAndRedrawsOnlyWhatIsDirty)
{
    // Declared outside the block because the views are deleted when the bench goes, at the block's
    // end, and still write to it then.
    int deleted = 0;
    {
        GuiBench bench;
        auto* below = bench.add(new CountingView(CRect(0, 0, 100, 100), &deleted));
        auto* above = bench.add(new CountingView(CRect(50, 50, 150, 150), &deleted));
        // Adding the views may already have drawn them, so draws are counted from here.
        const int drawsBelow = below->draws;
        bench.frame->idle();
        EXPECT_EQ(below->draws, drawsBelow);  // nothing dirty, nothing drawn

        above->setDirty();
        bench.frame->idle();
        EXPECT_EQ(below->draws, drawsBelow + 1);  // overlapped, drawn beneath it again

        // The view on top takes the press, and the drag stays with it
        // outside its rectangle.
        bench.drag({CPoint(60, 60), CPoint(10, 10), CPoint(290, 290)});
        // (10, 10) lies inside the lower view and (290, 290) in neither, yet all four events go to
        // the view that took the press.
        EXPECT_EQ(above->events, "down move move up ");
        EXPECT_EQ(below->events, "");
        CPoint outside(200, 10);
        EXPECT_EQ(bench.frame->onMouseDown(outside, kLButton), kMouseEventNotHandled);
        // The release ended the drag, so a move outside both views reaches neither, even with the
        // button given as down.
        EXPECT_EQ(bench.frame->onMouseMoved(outside, kLButton), kMouseEventNotHandled);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 2);  // the frame deletes its views
}

// The scale from what the desktop says: the nearest of 1, 1.5 and 2.
TEST(GuiScale, FromTheDesktopsDpiToOneOfThreeSteps)
{
    struct Case {
        const char* resources;
        double scale;
    };
    // The scale is the dpi over 96, then snapped: 120 / 96 = 1.25 goes up to 1.5, and 288 / 96 = 3
    // is held at 2. A missing or unreadable dpi gives 1.
    for (const Case& c : {Case{"Xft.dpi:\t192\n", 2.0}, Case{"Xft.antialias:\t1\nXft.dpi:\t144\n", 1.5},
                          Case{"Xft.dpi: 96\nXft.hinting: 1\n", 1.0}, Case{"Xft.dpi:\t120\n", 1.5},
                          Case{"Xft.dpi:\t288\n", 2.0}, Case{"Xft.dpi:\tmany\n", 1.0},
                          Case{"Xcursor.size: 48\n", 1.0}, Case{"", 1.0}})
        EXPECT_EQ(CScale::fromResources(c.resources), c.scale) << c.resources;
    EXPECT_EQ(CScale::fromResources(nullptr), 1.0);
    // The halfway points 1.25 and 1.75 go to the larger step.
    for (auto [factor, scale] : {std::pair{0.5, 1.0}, {1.2, 1.0}, {1.25, 1.5}, {1.7, 1.5}, {1.75, 2.0}, {3.0, 2.0}})
        EXPECT_EQ(CScale::snap(factor), scale) << factor;
    // NaN compares false with every number, so it needs a defined result of its own.
    EXPECT_EQ(CScale::snap(NAN), 1.0);
}
