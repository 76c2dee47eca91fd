// The editor's layout as drawn: its panels (knobs, switches, the readouts
// and modules of the background, the diagram) and the texts that the
// background prints beside them.
#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

#include "CParamDisplay.h"
#include "CResources.h"
#include "EditorFixture.h"
#include "ImageArt.h"
#include "Parameters.h"
#include "Readouts.h"

namespace {

bool holds(const CRect& outer, const CRect& inner)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

std::string str(const CRect& r)
{
    std::ostringstream s;
    s << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    return s.str();
}

}  // namespace

// No two panels overlap unless one holds the other, and no text's ink comes
// within two pixels of a panel: the ink is what the background has that it
// does not have when drawn without its labels.
TEST_F(EditorTest, NoTwoPanelsOverlapAndNoTextTouchesOne)
{
    CFrame* f = open();
    ASSERT_NE(f, nullptr);
    std::vector<CRect> panels;
    for (int i = 0; i < f->getNbViews(); ++i) {
        CView* view = f->getView(i);
        auto* display = dynamic_cast<CParamDisplay*>(view);
        if (!display ||
            !display->getTransparency())  // a transparent display's panel is its readout
            panels.push_back(view->getViewSize());
    }
    for (const readouts::Box& b :
         {readouts::kLowPattern, readouts::kHighPattern, readouts::kCutOff, readouts::kNfcDistance,
          readouts::kDistanceComp, readouts::kSpatialEq, readouts::kLayoutModule})
        panels.emplace_back(b.left, b.top, b.right, b.bottom);
    ASSERT_GE(panels.size(), 16u);
    // The window's outermost pixels are its edge, which a control at the
    // border may paint over (the layout switch does).
    const CRect inside(1, 1, f->getWidth() - 1, f->getHeight() - 1);
    for (CRect& p : panels)
        p.bound(inside);

    for (std::size_t a = 0; a < panels.size(); ++a)
        for (std::size_t b = a + 1; b < panels.size(); ++b) {
            CRect both = panels[a];
            both.bound(panels[b]);
            EXPECT_TRUE(both.isEmpty() || holds(panels[a], panels[b]) ||
                        holds(panels[b], panels[a]))
                << str(panels[a]) << " and " << str(panels[b]);
        }

    const int w = static_cast<int>(f->getWidth()), h = static_cast<int>(f->getHeight());
    cairo_surface_t* all = art::drawBackground(w, h, art::Layers::All);
    cairo_surface_t* bare = art::drawBackground(w, h, art::Layers::WithoutLabels);
    const unsigned char* inked = cairo_image_surface_get_data(all);
    const unsigned char* plain = cairo_image_surface_get_data(bare);
    const int stride = cairo_image_surface_get_stride(all);
    int inkPixels = 0, touching = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (std::memcmp(inked + y * stride + x * 4, plain + y * stride + x * 4, 3) == 0)
                continue;
            ++inkPixels;
            for (const CRect& p : panels)
                if (x >= p.left - 2 && x < p.right + 2 && y >= p.top - 2 && y < p.bottom + 2) {
                    if (++touching <= 5)
                        ADD_FAILURE() << "text at " << x << ", " << y << " touches " << str(p);
                    break;
                }
        }
    EXPECT_EQ(touching, 0);
    EXPECT_GT(inkPixels, 2000);  // the labels are there to be measured
    cairo_surface_destroy(all);
    cairo_surface_destroy(bare);
}

// At a scale of 2 the window is twice as large and drawn at that
// resolution: the texts, the diagram and the pictures have detail within
// each window pixel, where a picture made larger would repeat each pixel
// four times. Input and the controls' places stay in window pixels.
TEST_F(EditorTest, AtTwiceTheScaleDrawsAtThatResolution)
{
    editor->setScale(2.0);
    ERect* r = nullptr;
    ASSERT_EQ(effect->dispatcher(effEditGetRect, 0, 0, &r, 0.0f), 1);
    EXPECT_EQ(std::make_pair(r->right - r->left, r->bottom - r->top), std::make_pair(1100, 500));
    CFrame* f = open();
    ASSERT_NE(f, nullptr);
    cairo_surface_t* image = f->getSurface();
    EXPECT_EQ(cairo_image_surface_get_width(image), 1100);
    EXPECT_EQ(cairo_image_surface_get_height(image), 500);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    auto pixel = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xffffff; };
    // Window pixels whose four device pixels are not all alike, by area.
    auto detail = [&](const CRect& area) {
        int fine = 0;
        for (CCoord y = area.top; y < area.bottom; ++y)
            for (CCoord x = area.left; x < area.right; ++x) {
                const int dx = static_cast<int>(2 * x), dy = static_cast<int>(2 * y);
                const uint32_t p = pixel(dx, dy);
                fine += p != pixel(dx + 1, dy) || p != pixel(dx, dy + 1) || p != pixel(dx + 1, dy + 1);
            }
        return fine;
    };
    EXPECT_GT(detail(CRect(106, 20, 200, 48)), 150) << "the LF pattern's name and caption";
    EXPECT_GT(detail(CRect(210, 60, 340, 178)), 600) << "the diagram";
    EXPECT_GT(detail(CRect(37, 3, 101, 67)), 400) << "a knob";
    // The pictures drawn at twice the resolution, pixel for pixel: the LF
    // pattern knob (at 0.5, frame 140 of the strip, in its second band)
    // over the background.
    auto png = [](const char* name) {
        const CResourceData* d = CResources::find(name);
        EXPECT_TRUE(d) << name;
        struct Reader {
            const unsigned char* p;
            std::size_t left;
        } reader{d ? d->bytes : nullptr, d ? d->size : 0};
        return cairo_image_surface_create_from_png_stream(
            [](void* c, unsigned char* out, unsigned int n) {
                auto* in = static_cast<Reader*>(c);
                if (in->left < n)
                    return CAIRO_STATUS_READ_ERROR;
                std::memcpy(out, in->p, n);
                in->p += n;
                in->left -= n;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
    };
    cairo_surface_t* background = png("bmp00131@2x");
    cairo_surface_t* band = png("bmp00132@2x.1");
    cairo_surface_t* expected = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 128, 128);
    cairo_t* cr = cairo_create(expected);
    cairo_set_source_surface(cr, background, -74, -6);
    cairo_paint(cr);
    cairo_set_source_surface(cr, band, 0, -(140 - 128) * 128);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(expected);
    const unsigned char* want = cairo_image_surface_get_data(expected);
    const int wantStride = cairo_image_surface_get_stride(expected);
    int differ = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            differ += (*reinterpret_cast<const uint32_t*>(want + y * wantStride + x * 4) & 0xffffff) !=
                      pixel(74 + x, 6 + y);
    EXPECT_EQ(differ, 0) << "the knob is not the finer picture";
    for (cairo_surface_t* surface : {background, band, expected})
        cairo_surface_destroy(surface);
    EXPECT_GT(detail(CRect(215, 206, 335, 226)), 100) << "the layout display's text";
    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    EXPECT_TRUE(f->writePng((std::string(KIV_ARTIFACT_DIR) + "/editor@2x.png").c_str()));

    click(CPoint(458 + 24, 202));  // the spatial EQ switch's middle, in window pixels
    EXPECT_FLOAT_EQ(effect->getParameter(product::kParamSpatialEQ), 0.5f);
}
