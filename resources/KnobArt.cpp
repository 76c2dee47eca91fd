// The knob strip: a black anodised knob with a white pointer, inside a
// scale of ticks and a groove that fills with blue up to the value.
#include <cmath>

#include "ImageArt.h"

namespace art {

namespace {

// Draws one frame into the square from the origin to size, for a value from 0 to 1. Later parts
// cover earlier ones, so the order counts: ticks, groove, shadow, body, face, pointer. The main
// radii scale with size, while line widths and small offsets are fixed in window pixels.
void drawKnobFrame(cairo_t* cr, double value, double size)
{
    const double c = size / 2.0;
    const double ringRadius = size * 0.405;  // the value groove
    const double bodyRadius = size * 0.305;
    const double start = knobAngle(0.0);
    const double end = knobAngle(1.0);
    const double at = knobAngle(value);

    // Scale: 11 ticks, the ends and the middle longer.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i <= 10; ++i) {
        const double a = knobAngle(i / 10.0);
        const bool major = i == 0 || i == 5 || i == 10;
        const double r0 = size * (major ? 0.445 : 0.458);
        const double r1 = size * 0.49;
        cairo_move_to(cr, c + r0 * std::cos(a), c + r0 * std::sin(a));
        cairo_line_to(cr, c + r1 * std::cos(a), c + r1 * std::sin(a));
        setColor(cr, rgb(0x4a525a), major ? 0.95 : 0.6);
        cairo_set_line_width(cr, major ? 1.4 : 1.0);
        cairo_stroke(cr);
    }

    // Groove and value arc.
    cairo_set_line_width(cr, 3.2);
    cairo_arc(cr, c, c, ringRadius, start, end);
    setColor(cr, rgb(0x9aa1a8));
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.0);
    // 1.6 is half the groove's width of 3.2, so this light line runs along its outer edge.
    cairo_arc(cr, c, c, ringRadius + 1.6, start, end);
    setColor(cr, rgb(0xffffff), 0.55);
    cairo_stroke(cr);
    // At 0 the arc has no length, and the round caps could still leave a blue dot.
    if (value > 0.0) {
        cairo_set_line_width(cr, 3.2);
        cairo_arc(cr, c, c, ringRadius, start, at);
        setColor(cr, kAccent);
        cairo_stroke(cr);
    }

    // Drop shadow, body, bevel.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(c, c + 1.8, bodyRadius * 0.8, c, c + 1.8, bodyRadius + 3.5);
    cairo_pattern_add_color_stop_rgba(shadow, 0.0, 0, 0, 0, 0.45);
    cairo_pattern_add_color_stop_rgba(shadow, 1.0, 0, 0, 0, 0.0);
    // Centred 1.8 lower than the body and 3.5 larger, the shadow shows 5.3 below it but only 1.7
    // above.
    cairo_arc(cr, c, c + 1.8, bodyRadius + 3.5, 0, 2 * kPi);
    cairo_set_source(cr, shadow);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);

    cairo_arc(cr, c, c, bodyRadius, 0, 2 * kPi);
    fillLinear(cr, 0, c - bodyRadius, 0, c + bodyRadius, {{0.0, rgb(0x6b737d)}, {1.0, rgb(0x0f1214)}}, false);

    // Two pixels less than the body, so that the body's gradient stays visible only as a bevelled
    // rim.
    const double face = bodyRadius - 2.0;
    cairo_pattern_t* top = cairo_pattern_create_radial(c - face * 0.35, c - face * 0.45, 1.0, c, c, face);
    cairo_pattern_add_color_stop_rgb(top, 0.0, 0.27, 0.29, 0.32);
    cairo_pattern_add_color_stop_rgb(top, 1.0, 0.11, 0.12, 0.14);
    cairo_arc(cr, c, c, face, 0, 2 * kPi);
    cairo_set_source(cr, top);
    cairo_fill(cr);
    cairo_pattern_destroy(top);

    // Pointer.
    const double r0 = face * 0.38;
    const double r1 = face * 0.93;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.4);
    cairo_move_to(cr, c + r0 * std::cos(at), c + r0 * std::sin(at));
    cairo_line_to(cr, c + r1 * std::cos(at), c + r1 * std::sin(at));
    setColor(cr, rgb(0xf4f6f8));
    cairo_stroke(cr);
}

}  // namespace

cairo_surface_t* drawKnobStrip(int frames, int size, double scale, int first, int count)
{
    // Cuts the last band to what is left: of 281 frames, first 256 with count 128 becomes 25.
    if (count < 0 || first + count > frames)
        count = frames - first;
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size * scale),
                                                        static_cast<int>(size * count * scale));
    cairo_t* cr = cairo_create(strip);
    cairo_scale(cr, scale, scale);
    for (int k = 0; k < count; ++k) {
        const int i = first + k;
        // The matching restore undoes the clip and the shift, so that each frame is placed from
        // the strip's own origin.
        cairo_save(cr);
        cairo_rectangle(cr, 0, k * size, size, size);
        cairo_clip(cr);
        cairo_translate(cr, 0, k * size);
        // The index counts in the whole strip, so bands continue one another: of 281 frames, 140
        // gives 0.5 and 280 gives 1. A single frame would divide by zero, so it shows 0.
        drawKnobFrame(cr, frames > 1 ? static_cast<double>(i) / (frames - 1) : 0.0, size);
        cairo_restore(cr);
    }
    // The surface outlives its context; the caller owns it and must destroy it.
    cairo_destroy(cr);
    return strip;
}

}  // namespace art
