#include "RigFigure.h"

#include <algorithm>
#include <cmath>

#include "PlotMap.h"
#include "PlotPanels.h"

namespace kivrender {

namespace {

std::string hz(double v) { return formatted("%g Hz", v); }

SpeakerMarks marks(const RigPlotReport& r)
{
    SpeakerMarks m;
    m.labels = r.labels;
    for (int i : r.decoder.layout.realIndices())
        m.azimuths.push_back(std::fmod(r.decoder.layout.speakers[static_cast<std::size_t>(i)].azimuth + 360.0, 360.0));
    return m;
}

// The directions' azimuths, 0 up to 360, and the first again at 360 so
// that the curves close.
std::vector<double> closedAzimuths(const RigPlotReport& r)
{
    std::vector<double> x;
    for (const kivrig::DirectionFigures& d : r.figures.directions)
        x.push_back(std::fmod(d.azimuth + 360.0, 360.0));
    if (!x.empty())
        x.push_back(x.front() + 360.0);
    return x;
}

// The value `of` gives each direction, closed as closedAzimuths.
template <class Of>
std::vector<double> curveOf(const RigPlotReport& r, Of of)
{
    std::vector<double> y;
    for (std::size_t k = 0; k < r.figures.directions.size(); ++k)
        y.push_back(of(k));
    if (!y.empty())
        y.push_back(y.front());
    return y;
}

double meanOf(const std::vector<kivrig::DirectionFigures>& ds, bool high)
{
    double sum = 0.0;
    for (const auto& d : ds)
        sum += high ? d.highEnergy : d.lowEnergy;
    return ds.empty() ? 1.0 : sum / static_cast<double>(ds.size());
}

double energyDb(const RigPlotReport& r, std::size_t k, bool high)
{
    const auto& d = r.figures.directions[k];
    return 10.0 * std::log10((high ? d.highEnergy : d.lowEnergy) / meanOf(r.figures.directions, high));
}

void gainsPanel(cairo_t* cr, const RigPlotReport& r)
{
    const Box p = figurePanel(0, 0);
    panelTitle(cr, p, "Speaker gains against source azimuth (plane wave, measured)");
    double peak = 1e-6;
    for (const auto* set : {&r.lowGains, &r.highGains})
        for (const auto& speaker : *set)
            for (double g : speaker)
                peak = std::max(peak, std::fabs(g));
    double lo = 0.0, scale = peak;
    niceRange(lo, scale, 4);
    std::vector<double> azimuths;
    for (const auto& d : r.figures.directions)
        azimuths.push_back(d.azimuth);
    const double radius = std::min(p.w / 4.0 - 48.0, (p.h - 150.0) / 2.0);
    const double cy = p.y + 48 + 34 + radius;
    gainDisc(cr, p.x + p.w * 0.25, cy, radius, scale, marks(r), azimuths, r.lowGains,
             "band of rV, " + hz(r.figures.lowHz));
    gainDisc(cr, p.x + p.w * 0.75, cy, radius, scale, marks(r), azimuths, r.highGains,
             "band of rE, " + hz(r.figures.highHz));
    setColour(cr, kFaint);
    drawText(cr, "dashed: opposite phase", p.x + p.w - 24, p.y + 26, 12, Align::Right);
}

// Two curves over source azimuth on panel (column, row): the band of rV's
// (blue) and that of rE's (red), a dotted line at `reference`, the y range
// lo..hi widened to round ticks, the legend at the top or the bottom.
struct Curves {
    std::vector<double> low, high;
    LegendEntry lowLegend, highLegend;
};

void curvesPanel(cairo_t* cr, const RigPlotReport& r, int column, int row, const std::string& title,
                 const Curves& c, double lo, double hi, double reference, const std::string& yTitle,
                 bool legendBelow)
{
    const Box p = figurePanel(column, row);
    panelTitle(cr, p, title);
    const std::vector<double> x = closedAzimuths(r);
    niceRange(lo, hi, 6);
    const Axes axes(panelPlotArea(p), 0.0, 360.0, lo, hi, false);
    azimuthAxes(cr, axes, marks(r), niceTicks(lo, hi, 6), yTitle);
    axes.horizontal(cr, reference, kFaint);
    axes.curve(cr, x, c.low, kVelocity, 2.4, c.lowLegend.dashed);
    axes.curve(cr, x, c.high, kEnergy, 2.4);
    const Box& b = axes.box();
    drawLegend(cr, {c.lowLegend, c.highLegend}, b.x + 14, legendBelow ? b.y + b.h - 36 : b.y + 24, 13);
}

double finiteMax(const std::vector<double>& v, double floor)
{
    double m = floor;
    for (double x : v)
        if (std::isfinite(x))
            m = std::max(m, std::fabs(x));
    return m;
}

void lengthPanel(cairo_t* cr, const RigPlotReport& r)
{
    const auto& ds = r.figures.directions;
    const kivrig::RegionFigures& all = r.figures.region("all");
    Curves c{curveOf(r, [&](std::size_t k) { return ds[k].rVLength; }),
             curveOf(r, [&](std::size_t k) { return ds[k].rELength; }),
             {"|rV|, " + formatted("%.3f", all.rVMin) + " to " + formatted("%.3f", all.rVMax), kVelocity},
             {"|rE|, " + formatted("%.3f", all.rEMin) + " to " + formatted("%.3f", all.rEMax), kEnergy}};
    const double hi = std::max(finiteMax(c.low, 1.2 / 1.05), finiteMax(c.high, 0.0)) * 1.05;
    curvesPanel(cr, r, 1, 0, "Vector lengths: rV at " + hz(r.figures.lowHz) + ", rE at " + hz(r.figures.highHz),
                c, 0.0, hi, 1.0, "length", true);
}

void anglePanel(cairo_t* cr, const RigPlotReport& r)
{
    const kivrig::RegionFigures& all = r.figures.region("all");
    Curves c{curveOf(r, [&](std::size_t k) { return r.rVAngle[k]; }),
             curveOf(r, [&](std::size_t k) { return r.rEAngle[k]; }),
             {"rV direction, worst " + formatted("%.1f\u00b0", all.rVErrorMax), kVelocity},
             {"rE direction, worst " + formatted("%.1f\u00b0", all.rEErrorMax), kEnergy}};
    const double hi = std::max({all.rVErrorMax, all.rEErrorMax, 2.0}) * 1.1;
    curvesPanel(cr, r, 0, 1, "Angle between vector and source (+: anticlockwise of it)", c, -hi, hi, 0.0,
                "angle (degrees)", false);
}

void energyPanel(cairo_t* cr, const RigPlotReport& r)
{
    const kivrig::RegionFigures& all = r.figures.region("all");
    Curves c{curveOf(r, [&](std::size_t k) { return energyDb(r, k, false); }),
             curveOf(r, [&](std::size_t k) { return energyDb(r, k, true); }),
             {hz(r.figures.lowHz) + ", spread " + formatted("%.2f dB", all.lowEnergySpreadDb), kVelocity, true},
             {hz(r.figures.highHz) + ", spread " + formatted("%.2f dB", all.energySpreadDb), kEnergy}};
    const double hi = std::min(std::max(finiteMax(c.low, 1.0 / 1.1), finiteMax(c.high, 0.0)) * 1.1, 24.0);
    curvesPanel(cr, r, 1, 1, "Energy against source azimuth, dB re its mean", c, -hi, hi, 0.0, "energy (dB)",
                false);
}

std::vector<MapSpeaker> mapSpeakers(const RigPlotReport& r)
{
    std::vector<MapSpeaker> out;
    std::size_t real = 0;
    for (const kivrig::Speaker& s : r.decoder.layout.speakers)
        out.push_back({s.imaginary ? "" : r.labels[real++], s.azimuth, s.elevation, s.imaginary});
    return out;
}

template <class Of>
std::vector<MapPoint> mapOf(const RigPlotReport& r, Of of)
{
    std::vector<MapPoint> grid;
    for (std::size_t k = 0; k < r.figures.directions.size(); ++k)
        grid.push_back({r.figures.directions[k].azimuth, r.figures.directions[k].elevation, of(k)});
    return grid;
}

double niceTop(const std::vector<MapPoint>& grid, double floor)
{
    double hi = floor, lo = 0.0;
    for (const MapPoint& p : grid)
        hi = std::max(hi, p.value);
    niceRange(lo, hi, 5);
    return hi;
}

void sphereFigure(cairo_t* cr, const RigPlotReport& r)
{
    const auto& ds = r.figures.directions;
    const std::vector<MapSpeaker> speakers = mapSpeakers(r);
    const std::string high = hz(r.figures.highHz), low = hz(r.figures.lowHz);

    Box p = figurePanel(0, 0);
    panelTitle(cr, p, "|rE| at " + high);
    drawMap(cr, p, mapOf(r, [&](std::size_t k) { return ds[k].rELength; }), {0.0, 1.0, "|rE|"}, speakers);

    p = figurePanel(1, 0);
    panelTitle(cr, p, "Angle between rE and the source at " + high);
    const auto angles = mapOf(r, [&](std::size_t k) { return ds[k].rEError; });
    drawMap(cr, p, angles, {0.0, niceTop(angles, 5.0), "angle (degrees)"}, speakers);

    p = figurePanel(0, 1);
    panelTitle(cr, p, "Energy at " + high + ", dB re its mean");
    const auto energy = mapOf(r, [&](std::size_t k) { return energyDb(r, k, true); });
    double lo = 0.0, hi = 0.0;
    for (const MapPoint& m : energy)
        if (std::isfinite(m.value)) {
            lo = std::min(lo, m.value);
            hi = std::max(hi, m.value);
        }
    lo = std::max(lo, -24.0);
    niceRange(lo, hi, 5);
    drawMap(cr, p, energy, {lo, hi, "energy (dB)"}, speakers);

    p = figurePanel(1, 1);
    panelTitle(cr, p, "|rV| at " + low);
    const auto rv = mapOf(r, [&](std::size_t k) { return ds[k].rVLength; });
    drawMap(cr, p, rv, {0.0, niceTop(rv, 1.0), "|rV|"}, speakers);
}

}  // namespace

void drawRigFigure(cairo_t* cr, const RigPlotReport& r)
{
    drawHeading(cr, r.title, r.subtitle);
    if (!r.decoder.horizontal) {
        sphereFigure(cr, r);
        return;
    }
    gainsPanel(cr, r);
    lengthPanel(cr, r);
    anglePanel(cr, r);
    energyPanel(cr, r);
}

}  // namespace kivrender
