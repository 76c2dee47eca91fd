/*
 * Defines the shared fonts and the cairo helpers that paint panels; roundedPanel colours its path
 * through setColor.
 */
#include "RigEditorStyle.h"

#include <cairo.h>

#include <numbers>

namespace rigstyle {

namespace {
const CFontDesc kTitle{"Liberation Sans", 14.0, true};
const CFontDesc kBody{"Liberation Sans", 11.0, false};
const CFontDesc kSmall{"Liberation Sans", 9.0, false};
}  // namespace

const CFontRef kTitleFont = &kTitle;
const CFontRef kTextFont = &kBody;
const CFontRef kSmallFont = &kSmall;

// Scales 8-bit channels to cairo's 0 to 1. The two alphas multiply: 255 in the colour with alpha
// 0.5 gives 0.5.
void setColor(cairo_t* cr, const CColor& c, double alpha)
{
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                          alpha * c.alpha / 255.0);
}

void roundedPanel(cairo_t* cr, const CRect& rect, const CColor& fill, const CColor& edge, double r)
{
    // Half a pixel inwards puts the one-pixel edge on pixel centres, so it is drawn sharp: left 10
    // and width 100 run from 10.5 to 109.5.
    const double x = static_cast<double>(rect.left) + 0.5, y = static_cast<double>(rect.top) + 0.5;
    const double w = static_cast<double>(rect.width()) - 1.0,
                 h = static_cast<double>(rect.height()) - 1.0;
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
    setColor(cr, fill);
    // Keeps the path, which the stroke below needs.
    cairo_fill_preserve(cr);
    setColor(cr, edge);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

}  // namespace rigstyle
