/*
 * Draws the figure of a rig's decoder from a finished report, in one of two forms. A horizontal
 * decoder gets gain discs and three panels of curves over source azimuth; any other gets four maps
 * of the sphere. The first entry of r.compared, if there is one, joins in: as paler curves under
 * the main ones, or as a map of the difference in |rE|. For the curves, the functions returning
 * Curves turn one report into data and legends, the panel functions choose the range over both
 * reports, and curvesPanel draws.
 */
#include "RigFigure.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "PlotMap.h"
#include "PlotPanels.h"

namespace kivrender {

namespace {

std::string hz(double v) { return formatted("%g Hz", v); }

// The labels cover the real speakers alone, so the azimuths are taken through realIndices to keep
// the two lists in step.
SpeakerMarks marks(const RigPlotReport& r)
{
    SpeakerMarks m;
    m.labels = r.labels;
    // Adding a turn before fmod brings -30 to 330, the 0 to 360 range that azimuthAxes needs.
    for (int i : r.decoder.layout.realIndices())
        m.azimuths.push_back(std::fmod(r.decoder.layout.speakers[static_cast<std::size_t>(i)].azimuth + 360.0, 360.0));
    return m;
}

// The directions' azimuths, 0 up to 360, and the first again at 360 so
// that the curves close.
std::vector<double> closedAzimuths(const RigPlotReport& r)
{
    // Nothing is sorted here: the directions must already run once round from azimuth 0 for the
    // curve to go from left to right.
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
    // `of` is given the index rather than the direction, because the signed angles lie in arrays
    // beside the directions.
    std::vector<double> y;
    for (std::size_t k = 0; k < r.figures.directions.size(); ++k)
        y.push_back(of(k));
    if (!y.empty())
        y.push_back(y.front());
    return y;
}

// The mean is taken over energies, not decibels. An empty list gives 1, which can still be divided
// by.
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
    // Energies are already squared, hence the factor 10: twice the mean is about 3 dB. An energy
    // of 0 gives minus infinity, which the range searches of this figure skip.
    return 10.0 * std::log10((high ? d.highEnergy : d.lowEnergy) / meanOf(r.figures.directions, high));
}

void gainsPanel(cairo_t* cr, const RigPlotReport& r)
{
    const Box p = figurePanel(0, 0);
    panelTitle(cr, p, "Speaker gains against source azimuth (plane wave, measured)");
    // Starts above zero because gainDisc divides by the scale; both bands share it, so that the
    // discs compare.
    double peak = 1e-6;
    for (const auto* set : {&r.lowGains, &r.highGains})
        for (const auto& speaker : *set)
            for (double g : speaker)
                peak = std::max(peak, std::fabs(g));
    double lo = 0.0, scale = peak;
    niceRange(lo, scale, 4);
    // These can stay unwrapped, unlike the azimuths for the curves, since the disc places them by
    // sine and cosine.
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
    // Each holds one value more than there are directions, the first repeated at the end, to match
    // closedAzimuths.
    std::vector<double> low, high;
    LegendEntry lowLegend, highLegend;
};

// A lighter shade of a colour, for the decoder the figure is drawn against.
Rgb faded(Rgb c) { return {0.45 * c.r + 0.55, 0.45 * c.g + 0.55, 0.45 * c.b + 0.55}; }

// The decoder drawn against, where there is one.
const RigPlotReport* against(const RigPlotReport& r) { return r.compared.empty() ? nullptr : &r.compared.front(); }

// A non-null start must hold the curves of against(r), which is dereferenced without a check when
// start is set. lo and hi are the wanted range and are widened here, on local copies.
void curvesPanel(cairo_t* cr, const RigPlotReport& r, int column, int row, const std::string& title,
                 const Curves& c, const Curves* start, double lo, double hi, double reference,
                 const std::string& yTitle, bool legendBelow)
{
    const Box p = figurePanel(column, row);
    panelTitle(cr, p, title);
    const std::vector<double> x = closedAzimuths(r);
    niceRange(lo, hi, 6);
    const Axes axes(panelPlotArea(p), 0.0, 360.0, lo, hi, false);
    azimuthAxes(cr, axes, marks(r), niceTicks(lo, hi, 6), yTitle);
    axes.horizontal(cr, reference, kFaint);
    std::vector<LegendEntry> legend;
    // The other decoder's curves are drawn first, thinner and paler, so that the main ones lie
    // over them. They use its own azimuths, so the two reports need not share directions.
    if (start) {
        axes.curve(cr, closedAzimuths(*against(r)), start->low, faded(kVelocity), 1.6, start->lowLegend.dashed);
        axes.curve(cr, closedAzimuths(*against(r)), start->high, faded(kEnergy), 1.6);
        legend = {{start->lowLegend.text, faded(kVelocity), start->lowLegend.dashed},
                  {start->highLegend.text, faded(kEnergy)}};
    }
    axes.curve(cr, x, c.low, kVelocity, 2.4, c.lowLegend.dashed);
    axes.curve(cr, x, c.high, kEnergy, 2.4);
    // The main decoder comes first in the legend although it is drawn last.
    legend.insert(legend.begin(), {c.lowLegend, c.highLegend});
    const Box& b = axes.box();
    // Allows 18 for each entry, so a legend at the bottom rises from 36 for two entries to 72 for
    // four.
    const double height = 18.0 * static_cast<double>(legend.size());
    drawLegend(cr, legend, b.x + 14, legendBelow ? b.y + b.h - height : b.y + 24, 13);
}

// Works on magnitudes, so a curve that dips to -9 asks for a range of 9. Values that are not
// finite are passed over, and floor is the least result.
double finiteMax(const std::vector<double>& v, double floor)
{
    double m = floor;
    for (double x : v)
        if (std::isfinite(x))
            m = std::max(m, std::fabs(x));
    return m;
}

// The legend's name of a decoder: the main one "" (its figures speak), the
// one drawn against by its method.
std::string who(const RigPlotReport& x, bool start)
{
    return start ? x.decoder.method + ": " : "";
}

// The extremes in the legend come from the report's figures for region "all", not from the curve's
// points.
Curves lengthCurves(const RigPlotReport& x, bool start)
{
    const auto& ds = x.figures.directions;
    const kivrig::RegionFigures& all = x.figures.region("all");
    return {curveOf(x, [&](std::size_t k) { return ds[k].rVLength; }),
            curveOf(x, [&](std::size_t k) { return ds[k].rELength; }),
            {who(x, start) + "|rV|, " + formatted("%.3f", all.rVMin) + " to " + formatted("%.3f", all.rVMax),
             kVelocity},
            {who(x, start) + "|rE|, " + formatted("%.3f", all.rEMin) + " to " + formatted("%.3f", all.rEMax),
             kEnergy}};
}

void lengthPanel(cairo_t* cr, const RigPlotReport& r)
{
    const Curves c = lengthCurves(r, false);
    const std::optional<Curves> s = against(r) ? std::optional(lengthCurves(*against(r), true)) : std::nullopt;
    // The floor is divided by the 1.05 that is applied below, so the axis reaches at least 1.2 and
    // the reference line at 1 stays inside.
    double hi = std::max(finiteMax(c.low, 1.2 / 1.05), finiteMax(c.high, 0.0));
    if (s)
        hi = std::max({hi, finiteMax(s->low, 0.0), finiteMax(s->high, 0.0)});
    // The pointer into s is good for the length of this call, which is all curvesPanel needs.
    curvesPanel(cr, r, 1, 0, "Vector lengths: rV at " + hz(r.figures.lowHz) + ", rE at " + hz(r.figures.highHz),
                c, s ? &*s : nullptr, 0.0, hi * 1.05, 1.0, "length", true);
}

// The curves show signed angles, while the legend quotes the worst error from the report's
// figures.
Curves angleCurves(const RigPlotReport& x, bool start)
{
    const kivrig::RegionFigures& all = x.figures.region("all");
    return {curveOf(x, [&](std::size_t k) { return x.rVAngle[k]; }),
            curveOf(x, [&](std::size_t k) { return x.rEAngle[k]; }),
            {who(x, start) + "rV direction, worst " + formatted("%.1f\u00b0", all.rVErrorMax), kVelocity},
            {who(x, start) + "rE direction, worst " + formatted("%.1f\u00b0", all.rEErrorMax), kEnergy}};
}

void anglePanel(cairo_t* cr, const RigPlotReport& r)
{
    const Curves c = angleCurves(r, false);
    const std::optional<Curves> s = against(r) ? std::optional(angleCurves(*against(r), true)) : std::nullopt;
    // Accurate decoders still get an axis of at least 2 * 1.1 = 2.2 degrees either side, so that
    // tiny errors do not fill the panel.
    double hi = 2.0;
    // The second pointer is null when nothing is compared.
    for (const RigPlotReport* x : {&r, against(r)})
        if (x)
            hi = std::max({hi, x->figures.region("all").rVErrorMax, x->figures.region("all").rEErrorMax});
    curvesPanel(cr, r, 0, 1, "Angle between vector and source (+: anticlockwise of it)", c, s ? &*s : nullptr,
                -hi * 1.1, hi * 1.1, 0.0, "angle (degrees)", false);
}

// Each decoder is measured against its own mean, so the curves compare evenness over direction and
// not loudness. The low band is marked as dashed here, and curvesPanel takes the line style from
// that legend entry.
Curves energyCurves(const RigPlotReport& x, bool start)
{
    const kivrig::RegionFigures& all = x.figures.region("all");
    return {curveOf(x, [&](std::size_t k) { return energyDb(x, k, false); }),
            curveOf(x, [&](std::size_t k) { return energyDb(x, k, true); }),
            {who(x, start) + hz(x.figures.lowHz) + ", spread " + formatted("%.2f dB", all.lowEnergySpreadDb),
             kVelocity, true},
            {who(x, start) + hz(x.figures.highHz) + ", spread " + formatted("%.2f dB", all.energySpreadDb),
             kEnergy}};
}

void energyPanel(cairo_t* cr, const RigPlotReport& r)
{
    const Curves c = energyCurves(r, false);
    const std::optional<Curves> s = against(r) ? std::optional(energyCurves(*against(r), true)) : std::nullopt;
    // The floor cancels the factor 1.1 below, giving at least 1 dB either side.
    double hi = std::max(finiteMax(c.low, 1.0 / 1.1), finiteMax(c.high, 0.0));
    if (s)
        hi = std::max({hi, finiteMax(s->low, 0.0), finiteMax(s->high, 0.0)});
    // One direction at -60 dB would ask for 66 dB either side and flatten everything else; the
    // range stops at 24 before rounding.
    hi = std::min(hi * 1.1, 24.0);
    curvesPanel(cr, r, 1, 1, "Energy against source azimuth, dB re its mean", c, s ? &*s : nullptr, -hi, hi, 0.0,
                "energy (dB)", false);
}

std::vector<MapSpeaker> mapSpeakers(const RigPlotReport& r)
{
    std::vector<MapSpeaker> out;
    // Counts through r.labels, which has no entries for imaginary speakers. It advances on real
    // ones alone, and an empty label makes the map leave the text out.
    std::size_t real = 0;
    for (const kivrig::Speaker& s : r.decoder.layout.speakers)
        out.push_back({s.imaginary ? "" : r.labels[real++], s.azimuth, s.elevation, s.imaginary});
    return out;
}

// Keeps the order and number of the directions. drawMap expects them to form rings of equal size
// with both poles present.
template <class Of>
std::vector<MapPoint> mapOf(const RigPlotReport& r, Of of)
{
    std::vector<MapPoint> grid;
    for (std::size_t k = 0; k < r.figures.directions.size(); ++k)
        grid.push_back({r.figures.directions[k].azimuth, r.figures.directions[k].elevation, of(k)});
    return grid;
}

// The rounded upper end of a scale that starts at 0, at least floor. A NaN leaves hi as it was,
// because comparing with it is false.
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
    // A fixed scale, since |rE| cannot exceed 1, so the colours mean the same from one figure to
    // the next.
    drawMap(cr, p, mapOf(r, [&](std::size_t k) { return ds[k].rELength; }), {0.0, 1.0, "|rE|"}, speakers);

    p = figurePanel(1, 0);
    panelTitle(cr, p, "Angle between rE and the source at " + high);
    const auto angles = mapOf(r, [&](std::size_t k) { return ds[k].rEError; });
    // An error of 5 degrees or more is needed to reach the top colour, so small errors stay dark.
    drawMap(cr, p, angles, {0.0, niceTop(angles, 5.0), "angle (degrees)"}, speakers);

    p = figurePanel(0, 1);
    panelTitle(cr, p, "Energy at " + high + ", dB re its mean");
    const auto energy = mapOf(r, [&](std::size_t k) { return energyDb(r, k, true); });
    // Both ends start at 0, so the mean always lies within the scale.
    double lo = 0.0, hi = 0.0;
    for (const MapPoint& m : energy)
        if (std::isfinite(m.value)) {
            lo = std::min(lo, m.value);
            hi = std::max(hi, m.value);
        }
    // Holds the lower end at -24 before rounding. Lower values, and those skipped above as not
    // finite, take the bottom colour.
    lo = std::max(lo, -24.0);
    niceRange(lo, hi, 5);
    drawMap(cr, p, energy, {lo, hi, "energy (dB)"}, speakers);

    p = figurePanel(1, 1);
    if (const RigPlotReport* s = against(r)) {
        // Drawn against another decoder: what this one gains on it.
        panelTitle(cr, p, "|rE| at " + high + " over " + s->decoder.method + "'s");
        const auto& sd = s->figures.directions;
        // Subtracts by index, so both reports must hold the same directions in the same order.
        const auto gain = mapOf(r, [&](std::size_t k) { return ds[k].rELength - sd[k].rELength; });
        // Differences below 0.05 are not stretched over the whole ramp.
        double top = 0.05;
        for (const MapPoint& m : gain)
            top = std::max(top, std::fabs(m.value));
        double bottom = -top;
        niceRange(bottom, top, 5);
        // Rounding may leave the ends unequal, so the larger serves both ways. A gain of 0 then
        // falls at 0.5 on the ramp, its middle colour, and losses and gains part to either side.
        drawMap(cr, p, gain, {-std::max(top, -bottom), std::max(top, -bottom), "|rE| gained"}, speakers);
        return;
    }
    panelTitle(cr, p, "|rV| at " + low);
    const auto rv = mapOf(r, [&](std::size_t k) { return ds[k].rVLength; });
    // Unlike |rE|, |rV| can exceed 1 when some gains are negative, so the top follows the data
    // from 1 upwards.
    drawMap(cr, p, rv, {0.0, niceTop(rv, 1.0), "|rV|"}, speakers);
}

}  // namespace

void drawRigFigure(cairo_t* cr, const RigPlotReport& r)
{
    // Paints the white ground, so it has to precede either form of the figure.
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
