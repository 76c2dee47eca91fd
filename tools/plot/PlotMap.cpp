/*
 * Paints a measured quantity over the sphere as coloured rectangles in azimuth and elevation.
 * drawMap has gridSteps work out the cell size from the points themselves, fills one cell per
 * point through rampColour, and puts the speakers on top. All that happens inside a clip to the
 * plot area; the axes and the colour bar follow once the clip is dropped, since they draw outside
 * it.
 */
#include "PlotMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "PlotPanels.h"

namespace kivrender {

namespace {

// Bar and gap use 34 of the 90 taken off the plot's width, the tick numbers come next, and the
// title's baseline lies 92 from the plot, just into the panel's right margin of 30.
constexpr double kBarWidth = 16.0, kBarGap = 18.0, kBarRoom = 90.0;

// The spacing of the grid: degrees between neighbours on a ring and
// between rings.
void gridSteps(const std::vector<MapPoint>& grid, double& around, double& between)
{
    int ring = 0;
    // NAN stands for no ring seen yet. The first point off the poles sets the elevation whose
    // points are counted.
    double first = NAN;
    for (const MapPoint& p : grid) {
        if (std::fabs(std::fabs(p.elevation) - 90.0) < 1e-9)
            continue;
        if (std::isnan(first))
            first = p.elevation;
        // An exact comparison, so the points of a ring must carry the identical elevation.
        ring += p.elevation == first;
    }
    around = 360.0 / std::max(ring, 1);
    // Takes off the two poles, which the grid must contain, and relies on rings of equal size: 614
    // points with 36 to a ring give 612 / 36 = 17 rings, 180 / 18 = 10 degrees apart.
    const int rings = static_cast<int>(grid.size() - 2) / std::max(ring, 1);
    between = 180.0 / (rings + 1);
}

void cell(cairo_t* cr, const Axes& axes, double az0, double az1, double el0, double el1)
{
    // The copies a turn away fill both edges: a cell from 175 to 185 degrees also appears from
    // -185 to -175 at the right. The caller's clip cuts off what overhangs.
    for (double shift : {-360.0, 0.0, 360.0}) {
        const double x0 = axes.px(az0 + shift), x1 = axes.px(az1 + shift);
        const double y0 = axes.py(el0), y1 = axes.py(el1);
        // Half a pixel over, so that neighbours leave no seam.
        cairo_rectangle(cr, std::min(x0, x1) - 0.5, std::min(y0, y1) - 0.5, std::fabs(x1 - x0) + 1.0,
                        std::fabs(y1 - y0) + 1.0);
        cairo_fill(cr);
    }
}

void colourBar(cairo_t* cr, const Box& area, const MapScale& scale)
{
    const double x = area.x + area.w + kBarGap;
    const int steps = 64;
    for (int i = 0; i < steps; ++i) {
        // Each strip takes the colour of its middle; strip 0 is the lowest.
        setColour(cr, rampColour((i + 0.5) / steps));
        const double y0 = area.y + area.h * (1.0 - static_cast<double>(i + 1) / steps);
        cairo_rectangle(cr, x, y0 - 0.5, kBarWidth, area.h / steps + 1.0);
        cairo_fill(cr);
    }
    setColour(cr, kInk);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, x, area.y, kBarWidth, area.h);
    cairo_stroke(cr);
    for (double t : niceTicks(scale.lo, scale.hi, 5)) {
        const double y = area.y + area.h * (1.0 - (t - scale.lo) / (scale.hi - scale.lo));
        cairo_move_to(cr, x + kBarWidth, y);
        cairo_line_to(cr, x + kBarWidth + 4, y);
        cairo_stroke(cr);
        // A tick that rounding left at something like -1e-17 is printed as 0.
        drawText(cr, formatted("%g", std::fabs(t) < 1e-12 ? 0.0 : t), x + kBarWidth + 7, y + 4.5, 12);
    }
    cairo_save(cr);
    cairo_translate(cr, x + kBarWidth + 58, area.y + area.h / 2);
    cairo_rotate(cr, std::numbers::pi / 2);
    drawText(cr, scale.title, 0, 0, 13, Align::Centre);
    cairo_restore(cr);
}

void speakerDots(cairo_t* cr, const Axes& axes, const std::vector<MapSpeaker>& speakers)
{
    cairo_set_line_width(cr, 1.6);
    for (const MapSpeaker& s : speakers) {
        // The axis spans -180 to 180, so an azimuth of 270 is brought to -90 before it is placed.
        const double x = axes.px(std::remainder(s.azimuth, 360.0)), y = axes.py(s.elevation);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, 5.0, 0, 2 * std::numbers::pi);
        // An imaginary speaker gets a transparent fill and a white ring, a real one a white dot
        // with a dark ring. The fill preserves the path for the stroke below.
        setColour(cr, Rgb{1, 1, 1}, s.imaginary ? 0.0 : 1.0);
        cairo_fill_preserve(cr);
        setColour(cr, s.imaginary ? Rgb{1, 1, 1} : kInk);
        cairo_stroke(cr);
        if (s.label.empty())
            continue;
        setColour(cr, Rgb{1, 1, 1}, 0.85);
        const double w = textWidth(cr, s.label, 11, true);
        cairo_rectangle(cr, x + 7, y - 16, w + 4, 14);
        cairo_fill(cr);
        setColour(cr, kInk);
        drawText(cr, s.label, x + 9, y - 5, 11, Align::Left, true);
    }
}

}  // namespace

Rgb rampColour(double f)
{
    static constexpr Rgb kStops[] = {{0.267, 0.005, 0.329}, {0.230, 0.322, 0.546}, {0.128, 0.567, 0.551},
                                     {0.369, 0.789, 0.383}, {0.993, 0.906, 0.144}};
    constexpr int last = static_cast<int>(std::size(kStops)) - 1;
    // A value that is not finite, even positive infinity, takes the first colour.
    const double t = std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0) * last;
    // For f = 0.6, t is 2.4, so the colour lies 0.4 of the way from stop 2 to stop 3. The limit on
    // i makes f = 1 the end of the last pair instead of reading past the table.
    const int i = std::min(static_cast<int>(t), last - 1);
    const double u = t - i;
    const Rgb a = kStops[i], b = kStops[i + 1];
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u};
}

void drawMap(cairo_t* cr, const Box& panel, const std::vector<MapPoint>& grid, const MapScale& scale,
             const std::vector<MapSpeaker>& speakers)
{
    Box area = panelPlotArea(panel);
    area.w -= kBarRoom;
    const Axes axes(area, 180.0, -180.0, -90.0, 90.0, false);
    double around = 0.0, between = 0.0;
    gridSteps(grid, around, between);
    cairo_save(cr);
    cairo_rectangle(cr, area.x, area.y, area.w, area.h);
    cairo_clip(cr);
    for (const MapPoint& p : grid) {
        // Needs scale.hi above scale.lo.
        setColour(cr, rampColour((p.value - scale.lo) / (scale.hi - scale.lo)));
        if (std::fabs(std::fabs(p.elevation) - 90.0) < 1e-9) {
            // A pole has no azimuth of its own, so it fills a strip across the whole map, half a
            // step high: 85 to 90 for rings 10 degrees apart, meeting the cells of the ring at 80.
            const double edge = p.elevation > 0 ? 90.0 - between / 2 : -90.0 + between / 2;
            cell(cr, axes, -180.0, 180.0, edge, p.elevation);
        } else {
            cell(cr, axes, p.azimuth - around / 2, p.azimuth + around / 2, p.elevation - between / 2,
                 p.elevation + between / 2);
        }
    }
    speakerDots(cr, axes, speakers);
    cairo_restore(cr);
    std::vector<double> xTicks, yTicks;
    for (int a = 180; a >= -180; a -= 45)
        xTicks.push_back(a);
    for (int e = -90; e <= 90; e += 30)
        yTicks.push_back(e);
    axes.draw(cr, xTicks, yTicks, "source azimuth (degrees; left of ahead to the left)", "elevation (degrees)");
    colourBar(cr, area, scale);
}

}  // namespace kivrender
