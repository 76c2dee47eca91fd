/*
 * Lays out the 2 x 2 figure of a decode: speaker gains, vector lengths, vector angles and the
 * chain's magnitude response. Three panels read the same DirectionAnalysis, the fourth the
 * ChainResponse. The panels with axes take their range from the data, widen it to round ticks with
 * niceRange, and draw axes, curves and legend in that order, so that later strokes lie on top.
 */
#include "PlotFigure.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "PlotAxes.h"

namespace kivrender {

namespace {

constexpr Rgb kOmni{0.2, 0.2, 0.2};
constexpr Rgb kFirstOrder{0.9, 0.5, 0.05};

std::vector<double> lengths(const std::vector<GerzonVector>& v)
{
    std::vector<double> out;
    for (const GerzonVector& g : v)
        out.push_back(g.length);
    return out;
}

std::vector<double> errors(const std::vector<GerzonVector>& v)
{
    std::vector<double> out;
    for (const GerzonVector& g : v)
        out.push_back(g.error);
    return out;
}

// The largest finite value, but at least floor, which is also the result for an empty vector or
// one with no finite value.
double finiteMax(const std::vector<double>& v, double floor)
{
    double m = floor;
    for (double x : v)
        if (std::isfinite(x))
            m = std::max(m, x);
    return m;
}

// Labels and azimuths share the speaker's index, and gainDisc looks both up by the index of a
// gains row, so the three lists must keep one order.
SpeakerMarks marks(const DirectionAnalysis& d)
{
    SpeakerMarks m;
    m.labels = d.labels;
    for (const Direction& dir : d.speakers)
        m.azimuths.push_back(dir.azimuth);
    return m;
}

void gainsPanel(cairo_t* cr, const DirectionAnalysis& d)
{
    const Box p = figurePanel(0, 0);
    panelTitle(cr, p, "Speaker gains against source azimuth (plane wave, FuMa)");
    // One peak over both bands gives the two discs the same rim, so that they can be compared by
    // eye.
    double peak = 0.0;
    for (const auto* set : {&d.lfGains, &d.hfGains})
        for (const auto& speaker : *set)
            for (double g : speaker)
                peak = std::max(peak, std::fabs(g));
    // The floor keeps the scale above zero when all gains are 0; gainDisc divides by it.
    double lo = 0.0, scale = std::max(peak, 1e-6);
    niceRange(lo, scale, 4);
    // In a panel of 800 by 554 this is min(152, 202) = 152. The 34 in cy is the distance beyond
    // the rim at which gainDisc sets the labels.
    const double radius = std::min(p.w / 4.0 - 48.0, (p.h - 150.0) / 2.0);
    const double cy = p.y + 48 + 34 + radius;
    gainDisc(cr, p.x + p.w * 0.25, cy, radius, scale, marks(d), d.azimuths, d.lfGains,
             "LF decode, pattern " + formatted("%g", d.lfPattern));
    gainDisc(cr, p.x + p.w * 0.75, cy, radius, scale, marks(d), d.azimuths, d.hfGains,
             "HF decode, pattern " + formatted("%g", d.hfPattern));
    setColour(cr, kFaint);
    drawText(cr, "dashed: negative gain", p.x + p.w - 24, p.y + 26, 12, Align::Right);
}

// One entry more than d.azimuths, to pair with closed(), which repeats the first value at the end;
// without the pair a curve would stop short of 360.
std::vector<double> closedAzimuths(const DirectionAnalysis& d)
{
    std::vector<double> x = d.azimuths;
    x.push_back(360.0);
    return x;
}

template <class T>
std::vector<T> closed(std::vector<T> v)
{
    if (!v.empty())
        v.push_back(v.front());
    return v;
}

std::string vectorName(const char* vector, float pattern, const std::vector<GerzonVector>& v)
{
    return std::string(vector) + ", pattern " + formatted("%g", pattern) +
           (DirectionAnalysis::defined(v) ? "" : ": undefined, the gains sum to 0");
}

void lengthPanel(cairo_t* cr, const DirectionAnalysis& d)
{
    const Box p = figurePanel(1, 0);
    panelTitle(cr, p, "Vector lengths: rV (LF decode), rE (HF decode)");
    const auto rv = closed(lengths(d.rV)), re = closed(lengths(d.rE));
    // At least 1.2 * 1.05 = 1.26, so that the line at 1 stays inside, and at most 4 before
    // rounding, so that a length blown up by gains nearly summing to 0 does not flatten the rest.
    double lo = 0.0, hi = std::min(std::max(finiteMax(rv, 1.2), finiteMax(re, 1.2)) * 1.05, 4.0);
    niceRange(lo, hi, 6);
    const Axes axes(panelPlotArea(p), 0.0, 360.0, lo, hi, false);
    azimuthAxes(cr, axes, marks(d), niceTicks(lo, hi, 6), "length");
    axes.horizontal(cr, 1.0, kFaint);
    const auto x = closedAzimuths(d);
    axes.curve(cr, x, rv, kVelocity, 2.4);
    axes.curve(cr, x, re, kEnergy, 2.4);
    const Box& b = axes.box();
    drawLegend(cr, {{vectorName("rV", d.lfPattern, d.rV), kVelocity},
                    {vectorName("rE", d.hfPattern, d.rE), kEnergy}},
               b.x + 14, b.y + b.h - 36, 13);
}

void errorPanel(cairo_t* cr, const DirectionAnalysis& d)
{
    const Box p = figurePanel(0, 1);
    panelTitle(cr, p, "Angle between vector and source (+: anticlockwise of it)");
    const auto ev = closed(errors(d.rV)), ee = closed(errors(d.rE));
    const double worstV = DirectionAnalysis::worstError(d.rV);
    const double worstE = DirectionAnalysis::worstError(d.rE);
    // Symmetric about 0 before rounding: worst angles of 0.5 and 1 degree still ask for -2.2 to
    // 2.2.
    double hi = std::max({worstV, worstE, 2.0}) * 1.1, lo = -hi;
    niceRange(lo, hi, 6);
    const Axes axes(panelPlotArea(p), 0.0, 360.0, lo, hi, false);
    azimuthAxes(cr, axes, marks(d), niceTicks(lo, hi, 6), "angle (degrees)");
    axes.horizontal(cr, 0.0, kFaint);
    const auto x = closedAzimuths(d);
    axes.curve(cr, x, ev, kVelocity, 2.4);
    axes.curve(cr, x, ee, kEnergy, 2.4);
    const Box& b = axes.box();
    auto name = [&](const char* vector, const std::vector<GerzonVector>& v, double worst) {
        return DirectionAnalysis::defined(v)
                   ? std::string(vector) + " direction, worst " + formatted("%.2f\u00b0", worst)
                   : std::string(vector) + " undefined: the gains sum to 0";
    };
    drawLegend(cr, {{name("rV", d.rV, worstV), kVelocity}, {name("rE", d.rE, worstE), kEnergy}},
               b.x + 14, b.y + 24, 13);
}

std::string viaText(const ChannelResponse& c)
{
    return c.channel + " (feed of " + c.speaker + " / its " + c.channel + " gain " +
           formatted("%.4g", c.matrixGain) + ")";
}

void responsePanel(cairo_t* cr, const ChainResponse& r, double crossoverHz)
{
    const Box p = figurePanel(1, 1);
    panelTitle(cr, p, "Magnitude response through the chain (impulse, measured)");
    const auto w = r.w.decibels(), x = r.first.decibels();
    // The ends start crossed over, so lo > hi after the loop means that no finite value was found.
    double lo = 1e9, hi = -1e9;
    for (const auto* v : {&w, &x})
        for (double db : *v)
            if (std::isfinite(db)) {
                lo = std::min(lo, db);
                hi = std::max(hi, db);
            }
    if (lo > hi)
        lo = hi = 0.0;
    const double mid = (lo + hi) / 2.0;
    // Covers 1 dB beyond the extremes and at least 6 dB either side of their middle: values from
    // -3 to 0 give -7.5 to 4.5. The limit of -60 keeps a deep notch from squeezing the rest.
    lo = std::max(std::min(lo - 1.0, mid - 6.0), -60.0);
    hi = std::max(hi + 1.0, mid + 6.0);
    niceRange(lo, hi, 6);
    const double top = r.hz.empty() ? 20000.0 : r.hz.back();
    const Axes axes(panelPlotArea(p), 20.0, top, lo, hi, true);
    std::vector<double> ticks;
    // The tolerance keeps the 20000 tick when the last frequency falls a rounding error below it.
    for (double t : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
        if (t <= top * (1.0 + 1e-9))
            ticks.push_back(t);
    axes.draw(cr, ticks, niceTicks(lo, hi, 6), "frequency (Hz), " + formatted("%g", r.sampleRate) + " Hz rate",
              "gain (dB)", true);
    if (crossoverHz > 0.0)
        axes.vertical(cr, crossoverHz, kFaint);
    axes.curve(cr, r.hz, w, kOmni, 2.4);
    // Dashed and drawn over the solid curve, so that both show where they coincide.
    axes.curve(cr, r.hz, x, kFirstOrder, 2.4, true);
    const Box& b = axes.box();
    std::vector<LegendEntry> legend = {{viaText(r.w), kOmni}, {viaText(r.first), kFirstOrder, true}};
    if (crossoverHz > 0.0)
        legend.push_back({"crossover " + formatted("%g", crossoverHz) + " Hz", kFaint, true});
    drawLegend(cr, legend, b.x + 14, b.y + 24, 13);
}

}  // namespace

void drawFigure(cairo_t* cr, const FigureText& text, const DirectionAnalysis& d, const ChainResponse& r)
{
    // Fills the whole surface with white, so it must come before the panels.
    drawHeading(cr, text.title, text.subtitle);
    gainsPanel(cr, d);
    lengthPanel(cr, d);
    errorPanel(cr, d);
    responsePanel(cr, r, text.crossoverHz);
}

}  // namespace kivrender
