// Drawing helpers for the analysis figure on a cairo context: a panel's
// cartesian axes (linear or logarithmic x) with grid, ticks and labels,
// curves that break where a value is missing, and text.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace kivrender {

struct Rgb {
    double r, g, b;
};

// Distinct colours for n curves.
Rgb seriesColour(int index, int count);

struct Box {
    double x, y, w, h;
};

enum class Align { Left, Centre, Right };

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0);
void drawText(cairo_t* cr, const std::string& text, double x, double y, double size,
              Align align = Align::Left, bool bold = false);
double textWidth(cairo_t* cr, const std::string& text, double size, bool bold = false);

// Round tick positions covering lo..hi with about `count` steps.
std::vector<double> niceTicks(double lo, double hi, int count);
// lo..hi widened to the ticks' step.
void niceRange(double& lo, double& hi, int count);
// "20", "1k", "20k".
std::string hzLabel(double hz);

class Axes {
public:
    Axes(Box plot, double x0, double x1, double y0, double y1, bool logX);
    double px(double x) const;
    double py(double y) const;
    const Box& box() const { return plot_; }

    // Frame, grid lines at the ticks and their labels, axis titles.
    void draw(cairo_t* cr, const std::vector<double>& xTicks, const std::vector<double>& yTicks,
              const std::string& xTitle, const std::string& yTitle, bool hzTicks = false) const;
    // Curve through (x[i], y[i]), broken at non-finite y, clipped to the plot.
    void curve(cairo_t* cr, const std::vector<double>& x, const std::vector<double>& y, Rgb colour,
               double width, bool dashed = false) const;
    void vertical(cairo_t* cr, double x, Rgb colour) const;
    void horizontal(cairo_t* cr, double y, Rgb colour) const;

private:
    Box plot_;
    double x0_, x1_, y0_, y1_;
    bool log_;
};

// A legend: one coloured line and text per entry, from (x, y) downwards.
struct LegendEntry {
    std::string text;
    Rgb colour;
    bool dashed = false;
};
void drawLegend(cairo_t* cr, const std::vector<LegendEntry>& entries, double x, double y,
                double size);

}  // namespace kivrender
