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
    cairo_pattern_t* well = cairo_pattern_create_linear(0, 2, 0, h - 2);
    cairo_pattern_add_color_stop_rgb(well, 0.0, 0.09, 0.10, 0.12);
    cairo_pattern_add_color_stop_rgb(well, 1.0, 0.20, 0.22, 0.25);
    cairo_set_source(cr, well);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(well);
    setColor(cr, rgb(0x0b0d0f));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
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
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, 4, 0, h - 4);
    cairo_pattern_add_color_stop_rgb(metal, 0.0, 0.95, 0.96, 0.97);
    cairo_pattern_add_color_stop_rgb(metal, 0.5, 0.78, 0.80, 0.83);
    cairo_pattern_add_color_stop_rgb(metal, 1.0, 0.62, 0.65, 0.69);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(metal);
    setColor(cr, rgb(0x1a1d20), 0.9);
    cairo_stroke(cr);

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
