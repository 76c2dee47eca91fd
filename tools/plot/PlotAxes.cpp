/*
 * Maps data values to positions on a cairo surface and draws grids, curves, marks and legends
 * there. An Axes object holds the plot box and the data limits, and its drawing methods place
 * everything through px and py, so a curve, its grid and its marks line up. niceRange and
 * niceTicks take their step from the same rule, which keeps limits and ticks on round numbers.
 * Functions that change line settings restore the cairo state, while the text functions leave
 * their font set.
 */
#include "PlotAxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kivrender {

namespace {

constexpr const char* kFont = "Liberation Sans";
constexpr Rgb kInk{0.15, 0.15, 0.15};
constexpr Rgb kGrid{0.86, 0.86, 0.86};

void font(cairo_t* cr, double size, bool bold)
{
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Picks the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that is not below span / count. A
// span of 100 in 6 steps gives raw 16.7 and magnitude 10, so the step is 20. The span must be
// above 0 for the logarithm; the 1e-9 slack keeps a rounding error from pushing the step to the
// next size.
double niceStep(double span, int count)
{
    const double raw = span / std::max(count, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * magnitude >= raw * (1.0 - 1e-9))
            return m * magnitude;
    return 10.0 * magnitude;
}

// Six significant digits hide the rounding error of summed ticks, and values next to 0 print as a
// plain 0, not as -0 or 1e-17.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return text;
}

// A dashed line across the plot that marks a value.
void markLine(cairo_t* cr, double x0, double y0, double x1, double y1, Rgb colour)
{
    cairo_save(cr);
    setColour(cr, colour);
    cairo_set_line_width(cr, 1.2);
    const double dash[] = {3.0, 3.0};
    cairo_set_dash(cr, dash, 2, 0.0);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace

// Converts hue, saturation and value to RGB. Index 1 of 4 has h = 1.5, so sector 1 and f = 0.5;
// with v = 0.62 this gives about (0.36, 0.62, 0.09), a dark green. An index equal to count comes
// back to the first hue.
Rgb seriesColour(int index, int count)
{
    // Hues around the circle, alternately darker so that neighbours differ.
    const double h = 6.0 * static_cast<double>(index) / std::max(count, 1);
    const double v = index % 2 ? 0.62 : 0.85, s = 0.85;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

void setColour(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// y is the baseline, and x is the left end, centre or right end of the text, by align. The text
// takes the context's current colour, so set that first.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double size, Align align,
              bool bold)
{
    font(cr, size, bold);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    const double dx = align == Align::Left ? 0.0 : align == Align::Centre ? -e.x_advance / 2 : -e.x_advance;
    cairo_move_to(cr, x + dx, y);
    cairo_show_text(cr, text.c_str());
}

double textWidth(cairo_t* cr, const std::string& text, double size, bool bold)
{
    font(cr, size, bold);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
}

std::vector<double> niceTicks(double lo, double hi, int count)
{
    std::vector<double> ticks;
    if (!(hi > lo))
        return ticks;
    const double step = niceStep(hi - lo, count);
    // The slack at both ends keeps a tick that sits on a limit, although division and repeated
    // addition may land slightly outside it.
    for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

// Equal limits are first padded, so that the axes never divide by a zero span: 20..20 becomes
// 18..22, and 0..0 becomes -0.5..0.5. Then 0..9.3 with count 5 has step 2 and widens to 0..10. The
// slack keeps a limit already on a step from moving out by another one.
void niceRange(double& lo, double& hi, int count)
{
    if (!(hi > lo)) {
        const double pad = std::max(std::fabs(lo) * 0.1, 0.5);
        lo -= pad;
        hi += pad;
    }
    const double step = niceStep(hi - lo, count);
    lo = std::floor(lo / step + 1e-9) * step;
    hi = std::ceil(hi / step - 1e-9) * step;
}

std::string hzLabel(double hz)
{
    return hz >= 1000.0 ? number(hz / 1000.0) + "k" : number(hz);
}

Axes::Axes(Box plot, double x0, double x1, double y0, double y1, bool logX)
    : plot_(plot), x0_(x0), x1_(x1), y0_(y0), y1_(y1), log_(logX)
{
}

// On a log axis x and both limits must be above 0. With limits 20 and 20000, about 632 falls in
// the middle of the plot.
double Axes::px(double x) const
{
    const double f = log_ ? std::log(x / x0_) / std::log(x1_ / x0_) : (x - x0_) / (x1_ - x0_);
    return plot_.x + f * plot_.w;
}

// Cairo's y grows downwards, so y0 is placed at the bottom edge and y1 at the top.
double Axes::py(double y) const { return plot_.y + plot_.h - (y - y0_) / (y1_ - y0_) * plot_.h; }

// The grid is stroked before the frame so that the frame lies on top. Labels and titles fall
// outside the box, so the caller must leave room to the left and below.
void Axes::draw(cairo_t* cr, const std::vector<double>& xTicks, const std::vector<double>& yTicks,
                const std::string& xTitle, const std::string& yTitle, bool hzTicks) const
{
    cairo_save(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, kGrid);
    for (double x : xTicks) {
        cairo_move_to(cr, px(x), plot_.y);
        cairo_line_to(cr, px(x), plot_.y + plot_.h);
    }
    for (double y : yTicks) {
        cairo_move_to(cr, plot_.x, py(y));
        cairo_line_to(cr, plot_.x + plot_.w, py(y));
    }
    cairo_stroke(cr);
    setColour(cr, kInk);
    cairo_rectangle(cr, plot_.x, plot_.y, plot_.w, plot_.h);
    cairo_stroke(cr);
    for (double x : xTicks)
        drawText(cr, hzTicks ? hzLabel(x) : number(x), px(x), plot_.y + plot_.h + 17, 13, Align::Centre);
    for (double y : yTicks)
        drawText(cr, number(y), plot_.x - 6, py(y) + 4.5, 13, Align::Right);
    drawText(cr, xTitle, plot_.x + plot_.w / 2, plot_.y + plot_.h + 38, 14, Align::Centre);
    // The inner save confines the rotation to the y title, which reads upwards.
    cairo_save(cr);
    cairo_translate(cr, plot_.x - 48, plot_.y + plot_.h / 2);
    cairo_rotate(cr, -std::numbers::pi / 2);
    drawText(cr, yTitle, 0, 0, 14, Align::Centre);
    cairo_restore(cr);
    cairo_restore(cr);
}

void Axes::curve(cairo_t* cr, const std::vector<double>& x, const std::vector<double>& y,
                 Rgb colour, double width, bool dashed) const
{
    cairo_save(cr);
    cairo_rectangle(cr, plot_.x, plot_.y, plot_.w, plot_.h);
    cairo_clip(cr);
    setColour(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (dashed) {
        const double dash[] = {7.0, 4.0};
        cairo_set_dash(cr, dash, 2, 0.0);
    }
    bool open = false;
    // A non-finite value ends the current stretch, and the next finite point starts a new one with
    // move_to. A single finite point between two gaps therefore leaves no mark.
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (!std::isfinite(y[i])) {
            open = false;
            continue;
        }
        // Far beyond the plot, a point only sets the direction of the line.
        const double yy = std::clamp(py(y[i]), plot_.y - plot_.h, plot_.y + 2 * plot_.h);
        if (open)
            cairo_line_to(cr, px(x[i]), yy);
        else
            cairo_move_to(cr, px(x[i]), yy);
        open = true;
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Not clipped, unlike curve: x must lie within the axis limits for the line to stay inside the
// plot.
void Axes::vertical(cairo_t* cr, double x, Rgb colour) const
{
    markLine(cr, px(x), plot_.y, px(x), plot_.y + plot_.h, colour);
}

void Axes::horizontal(cairo_t* cr, double y, Rgb colour) const
{
    markLine(cr, plot_.x, py(y), plot_.x + plot_.w, py(y), colour);
}

// y is the baseline of the first entry, and rows are 1.45 times size apart. The sample line is
// raised by 0.35 of the size to sit level with the middle of the letters.
void drawLegend(cairo_t* cr, const std::vector<LegendEntry>& entries, double x, double y,
                double size)
{
    cairo_save(cr);
    for (const LegendEntry& e : entries) {
        setColour(cr, e.colour);
        cairo_set_line_width(cr, 2.5);
        if (e.dashed) {
            const double dash[] = {6.0, 3.0};
            cairo_set_dash(cr, dash, 2, 0.0);
        } else {
            // A dash set for the previous entry would otherwise carry over to this one.
            cairo_set_dash(cr, nullptr, 0, 0.0);
        }
        cairo_move_to(cr, x, y - size * 0.35);
        cairo_line_to(cr, x + 22, y - size * 0.35);
        cairo_stroke(cr);
        setColour(cr, kInk);
        drawText(cr, e.text, x + 28, y, size);
        y += size * 1.45;
    }
    cairo_restore(cr);
}

}  // namespace kivrender
