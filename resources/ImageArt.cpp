/*
 * Small cairo helpers from which the pictures are built. A caller lays down a path, fills it with
 * fillLinear, which by default keeps the path, and then calls stroke, which consumes it. The
 * colour and line width they set stay in the context afterwards.
 */
#include "ImageArt.h"

#include <cmath>
#include <cstring>

namespace art {

void setColor(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void fillLinear(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops,
                bool keepPath)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (const Stop& s : stops)
        cairo_pattern_add_color_stop_rgb(gradient, s.offset, s.color.r, s.color.g, s.color.b);
    // The context takes its own reference, so ours can be dropped below.
    cairo_set_source(cr, gradient);
    if (keepPath)
        cairo_fill_preserve(cr);
    else
        cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

void stroke(cairo_t* cr, Rgb color, double width, double alpha)
{
    setColor(cr, color, alpha);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Without a new sub-path, cairo would draw a line from the current point to the first arc. The
    // lines it adds between the arcs are wanted: they are the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

double text(cairo_t* cr, const char* s, double x, double y, double size, bool bold, Align align, Rgb color,
            double spacing, double alpha)
{
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    // Width first, letter by letter so that the spacing counts.
    double width = 0.0;
    char one[2] = {0, 0};
    const std::size_t n = std::strlen(s);
    for (std::size_t i = 0; i < n; ++i) {
        one[0] = s[i];
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        // Spacing counts between letters only: three letters of 6 with spacing 2 give 22, so
        // centred on 50 the pen starts at 39.
        width += e.x_advance + (i + 1 < n ? spacing : 0.0);
    }
    double pen = x;
    if (align == Align::Centre)
        pen = x - width / 2.0;
    else if (align == Align::Right)
        pen = x - width;
    setColor(cr, color, alpha);
    for (std::size_t i = 0; i < n; ++i) {
        one[0] = s[i];
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        cairo_move_to(cr, pen, y);
        cairo_show_text(cr, one);
        pen += e.x_advance + spacing;
    }
    // Showing text leaves a current point, from which a later arc would draw a line.
    cairo_new_path(cr);
    return width;
}

// 0.5 gives 270 degrees, straight up; 1 gives 405 rather than 45, so that arcs from value 0 run
// with rising angles.
double knobAngle(double value) { return (135.0 + 270.0 * value) * kPi / 180.0; }

}  // namespace art
