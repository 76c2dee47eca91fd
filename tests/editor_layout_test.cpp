// The editor's layout as drawn: its panels (knobs, switches, the readouts
// and modules of the background, the diagram) and the texts that the
// background prints beside them.
#include <cairo.h>

#include <cstring>
#include <sstream>

#include "CParamDisplay.h"
#include "EditorFixture.h"
#include "ImageArt.h"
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
