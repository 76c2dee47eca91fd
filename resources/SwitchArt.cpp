// Switch strips: a dark slot with one dot per position and a metal slider
// with a blue light on the selected one.
#include "ImageArt.h"

namespace art {

namespace {

void drawSwitchFrame(cairo_t* cr, int positions, int selected, double w, double h)
{
    const double slot = w / positions;

    // The slot.
    roundedRect(cr, 0.5, 2.5, w - 1.0, h - 5.0, 4.0);
    fillLinear(cr, 0, 2, 0, h - 2, {{0.0, rgb(0x171a1f)}, {1.0, rgb(0x333840)}});
    stroke(cr, rgb(0x0b0d0f), 1.0);
    cairo_move_to(cr, 4, h - 1.5);
    cairo_line_to(cr, w - 4, h - 1.5);
    setColor(cr, rgb(0xffffff), 0.6);
    cairo_stroke(cr);

    for (int i = 0; i < positions; ++i) {
        if (i == selected)
            continue;
        cairo_arc(cr, (i + 0.5) * slot, h / 2.0, 1.4, 0, 2 * kPi);
        setColor(cr, rgb(0x6d767f));
        cairo_fill(cr);
    }

    // The slider.
    const double x = selected * slot + 1.5;
    const double sw = slot - 3.0;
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

cairo_surface_t* drawSwitchStrip(int positions, int width, int height)
{
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height * positions);
    cairo_t* cr = cairo_create(strip);
    for (int i = 0; i < positions; ++i) {
        cairo_save(cr);
        cairo_rectangle(cr, 0, i * height, width, height);
        cairo_clip(cr);
        cairo_translate(cr, 0, i * height);
        drawSwitchFrame(cr, positions, i, width, height);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return strip;
}

}  // namespace art
