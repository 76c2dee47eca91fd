// Switch strips: a dark slot with one dot per position and a metal slider
// with a blue light on the selected one.
#include <algorithm>

#include "ImageArt.h"

namespace art {

namespace {

// The middle of a position's slot.
double slotCentre(int position, int positions, double w) { return (position + 0.5) * w / positions; }

void drawSwitchFrame(cairo_t* cr, int positions, int shown, int selected, double w, double h)
{

    // The slot.
    roundedRect(cr, 0.5, 2.5, w - 1.0, h - 5.0, 4.0);
    fillLinear(cr, 0, 2, 0, h - 2, {{0.0, rgb(0x171a1f)}, {1.0, rgb(0x333840)}});
    stroke(cr, rgb(0x0b0d0f), 1.0);
    cairo_move_to(cr, 4, h - 1.5);
    cairo_line_to(cr, w - 4, h - 1.5);
    setColor(cr, rgb(0xffffff), 0.6);
    cairo_stroke(cr);

    // A mark on each choice: the first and last position and those evenly between.
    for (int k = 0; k < shown; ++k) {
        const int position = shown > 1 ? (k * (positions - 1) + (shown - 1) / 2) / (shown - 1) : 0;
        if (position == selected)
            continue;
        cairo_arc(cr, slotCentre(position, positions, w), h / 2.0, 2.0, 0, 2 * kPi);
        setColor(cr, rgb(0x8d969f));
        cairo_fill(cr);
    }

    // The slider, a choice's share wide, kept inside the slot.
    const double sw = w / shown - 3.0;
    const double x = std::clamp(slotCentre(selected, positions, w) - sw / 2.0, 1.5, w - 1.5 - sw);
    roundedRect(cr, x, 4.0, sw, h - 8.0, 2.5);
    fillLinear(cr, 0, 4, 0, h - 4, {{0.0, rgb(0xf2f5f7)}, {0.5, rgb(0xc7ccd4)}, {1.0, rgb(0x9ea6b0)}});
    stroke(cr, rgb(0x1a1d20), 1.0, 0.9);

    // Its light.
    roundedRect(cr, x + sw / 2.0 - 3.0, h / 2.0 - 1.5, 6.0, 3.0, 1.5);
    setColor(cr, kAccent);
    cairo_fill(cr);
    roundedRect(cr, x + sw / 2.0 - 5.0, h / 2.0 - 3.0, 10.0, 6.0, 3.0);
    setColor(cr, kAccent, 0.25);
    cairo_fill(cr);
}

}  // namespace

cairo_surface_t* drawSwitchStrip(int positions, int width, int height, int shown, double scale)
{
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * scale),
                                                        static_cast<int>(height * positions * scale));
    cairo_t* cr = cairo_create(strip);
    cairo_scale(cr, scale, scale);
    for (int i = 0; i < positions; ++i) {
        cairo_save(cr);
        cairo_rectangle(cr, 0, i * height, width, height);
        cairo_clip(cr);
        cairo_translate(cr, 0, i * height);
        drawSwitchFrame(cr, positions, shown, i, width, height);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return strip;
}

}  // namespace art
