#include "PlotFigure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "PlotAxes.h"
#include "Wording.h"

namespace kivrender {

namespace {

constexpr Rgb kInk{0.15, 0.15, 0.15};
constexpr Rgb kFaint{0.6, 0.6, 0.6};
constexpr Rgb kVelocity{0.12, 0.35, 0.75};
constexpr Rgb kEnergy{0.82, 0.22, 0.16};
constexpr Rgb kOmni{0.2, 0.2, 0.2};
constexpr Rgb kFirstOrder{0.9, 0.5, 0.05};
constexpr double kTop = 92.0;  // below the title

std::string format(const char* pattern, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, v);
    return text;
}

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

double finiteMax(const std::vector<double>& v, double floor)
{
    double m = floor;
    for (double x : v)
        if (std::isfinite(x))
            m = std::max(m, x);
    return m;
}

Box panel(int column, int row)
{
    const double w = kFigureWidth / 2.0, h = (kFigureHeight - kTop) / 2.0;
    return {column * w, kTop + row * h, w, h};
}

Box plotArea(const Box& p) { return {p.x + 80, p.y + 42, p.w - 110, p.h - 110}; }

void panelTitle(cairo_t* cr, const Box& p, const std::string& text)
{
    setColour(cr, kInk);
    drawText(cr, text, p.x + 24, p.y + 26, 17, Align::Left, true);
}

// Screen point of a polar plot: ahead is up, left (90°) is left.
void polarPoint(double cx, double cy, double radius, double degrees, double& x, double& y)
{
    const double a = degrees * std::numbers::pi / 180.0;
    x = cx - radius * std::sin(a);
    y = cy - radius * std::cos(a);
}

// One decode's speaker gains around a disc; negative gains dashed.
void polarDisc(cairo_t* cr, double cx, double cy, double radius, double scale,
               const DirectionAnalysis& d, const std::vector<std::vector<double>>& gains,
               const std::string& caption)
{
    cairo_save(cr);
    cairo_set_line_width(cr, 1.0);
    for (double ring : niceTicks(0.0, scale, 4)) {
        if (ring <= 0.0)
            continue;
        setColour(cr, Rgb{0.86, 0.86, 0.86});
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, radius * ring / scale, 0, 2 * std::numbers::pi);
        cairo_stroke(cr);
        double x = 0, y = 0;
        polarPoint(cx, cy, radius * ring / scale, 337.5, x, y);
        setColour(cr, kFaint);
        drawText(cr, format("%g", ring), x + 2, y - 2, 11);
    }
    for (int a = 0; a < 360; a += 30) {
        double x = 0, y = 0;
        polarPoint(cx, cy, radius, a, x, y);
        setColour(cr, Rgb{0.86, 0.86, 0.86});
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, x, y);
        cairo_stroke(cr);
        if (a % 90 == 0) {
            polarPoint(cx, cy, radius - 14, a, x, y);
            setColour(cr, kFaint);
            drawText(cr, std::to_string(a) + "\u00b0", x, y + 4, 11, Align::Centre);
        }
    }
    const int speakers = static_cast<int>(gains.size());
    for (int s = 0; s < speakers; ++s) {
        const Rgb colour = seriesColour(s, speakers);
        const auto& g = gains[static_cast<std::size_t>(s)];
        // Segments of one sign; a change of sign passes through the centre.
        auto stroke = [&](bool negative) {
            setColour(cr, colour);
            cairo_set_line_width(cr, negative ? 1.4 : 2.2);
            const double dash[] = {5.0, 3.0};
            cairo_set_dash(cr, dash, negative ? 2 : 0, 0.0);
            cairo_stroke(cr);
        };
        bool negative = g.empty() ? false : g[0] < 0.0;
        for (std::size_t t = 0; t <= g.size(); ++t) {
            const std::size_t i = t % g.size();  // closes the curve
            const bool n = g[i] < 0.0;
            double x = 0, y = 0;
            polarPoint(cx, cy, radius * std::min(std::fabs(g[i]) / scale, 1.05), d.azimuths[i], x, y);
            if (t == 0) {
                cairo_move_to(cr, x, y);
            } else if (n != negative) {
                cairo_line_to(cr, cx, cy);
                stroke(negative);
                negative = n;
                cairo_move_to(cr, cx, cy);
                cairo_line_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
        stroke(negative);
        // The speaker itself, with its label, outside the disc.
        const Direction& dir = d.speakers[static_cast<std::size_t>(s)];
        double x = 0, y = 0;
        polarPoint(cx, cy, radius + 4, dir.azimuth, x, y);
        setColour(cr, colour);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, 4.5, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        polarPoint(cx, cy, radius + 34, dir.azimuth, x, y);
        drawText(cr, d.labels[static_cast<std::size_t>(s)], x, y + 4, 12, Align::Centre, true);
    }
    cairo_set_dash(cr, nullptr, 0, 0.0);
    setColour(cr, kInk);
    drawText(cr, caption, cx, cy + radius + 62, 14, Align::Centre);
    cairo_restore(cr);
}

void gainsPanel(cairo_t* cr, const DirectionAnalysis& d)
{
    const Box p = panel(0, 0);
    panelTitle(cr, p, "Speaker gains against source azimuth (plane wave, FuMa)");
    double peak = 0.0;
    for (const auto* set : {&d.lfGains, &d.hfGains})
        for (const auto& speaker : *set)
            for (double g : speaker)
                peak = std::max(peak, std::fabs(g));
    double lo = 0.0, scale = std::max(peak, 1e-6);
    niceRange(lo, scale, 4);
    const double radius = std::min(p.w / 4.0 - 48.0, (p.h - 150.0) / 2.0);
    const double cy = p.y + 48 + 34 + radius;
    polarDisc(cr, p.x + p.w * 0.25, cy, radius, scale, d, d.lfGains,
              "LF decode, pattern " + format("%g", d.lfPattern));
    polarDisc(cr, p.x + p.w * 0.75, cy, radius, scale, d, d.hfGains,
              "HF decode, pattern " + format("%g", d.hfPattern));
    setColour(cr, kFaint);
    drawText(cr, "dashed: negative gain", p.x + p.w - 24, p.y + 26, 12, Align::Right);
}

void vectorAxes(cairo_t* cr, const Axes& axes, const DirectionAnalysis& d,
                const std::vector<double>& yTicks, const std::string& yTitle)
{
    std::vector<double> xTicks;
    for (int a = 0; a <= 360; a += 45)
        xTicks.push_back(a);
    axes.draw(cr, xTicks, yTicks, "source azimuth (degrees, anticlockwise from ahead)", yTitle);
    // The speakers' azimuths, as marks along the top edge.
    for (std::size_t s = 0; s < d.speakers.size(); ++s) {
        const double x = axes.px(d.speakers[s].azimuth);
        const double y = axes.box().y;
        setColour(cr, seriesColour(static_cast<int>(s), static_cast<int>(d.speakers.size())));
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x - 5, y - 8);
        cairo_line_to(cr, x + 5, y - 8);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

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
    return std::string(vector) + ", pattern " + format("%g", pattern) +
           (DirectionAnalysis::defined(v) ? "" : ": undefined, the gains sum to 0");
}

void lengthPanel(cairo_t* cr, const DirectionAnalysis& d)
{
    const Box p = panel(1, 0);
    panelTitle(cr, p, "Vector lengths: rV (LF decode), rE (HF decode)");
    const auto rv = closed(lengths(d.rV)), re = closed(lengths(d.rE));
    double lo = 0.0, hi = std::min(std::max(finiteMax(rv, 1.2), finiteMax(re, 1.2)) * 1.05, 4.0);
    niceRange(lo, hi, 6);
    const Axes axes(plotArea(p), 0.0, 360.0, lo, hi, false);
    vectorAxes(cr, axes, d, niceTicks(lo, hi, 6), "length");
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
    const Box p = panel(0, 1);
    panelTitle(cr, p, "Angle between vector and source (+: anticlockwise of it)");
    const auto ev = closed(errors(d.rV)), ee = closed(errors(d.rE));
    const double worstV = DirectionAnalysis::worstError(d.rV);
    const double worstE = DirectionAnalysis::worstError(d.rE);
    double hi = std::max({worstV, worstE, 2.0}) * 1.1, lo = -hi;
    niceRange(lo, hi, 6);
    const Axes axes(plotArea(p), 0.0, 360.0, lo, hi, false);
    vectorAxes(cr, axes, d, niceTicks(lo, hi, 6), "angle (degrees)");
    axes.horizontal(cr, 0.0, kFaint);
    const auto x = closedAzimuths(d);
    axes.curve(cr, x, ev, kVelocity, 2.4);
    axes.curve(cr, x, ee, kEnergy, 2.4);
    const Box& b = axes.box();
    auto name = [&](const char* vector, const std::vector<GerzonVector>& v, double worst) {
        return DirectionAnalysis::defined(v)
                   ? std::string(vector) + " direction, worst " + format("%.2f\u00b0", worst)
                   : std::string(vector) + " undefined: the gains sum to 0";
    };
    drawLegend(cr, {{name("rV", d.rV, worstV), kVelocity}, {name("rE", d.rE, worstE), kEnergy}},
               b.x + 14, b.y + 24, 13);
}

std::string viaText(const ChannelResponse& c)
{
    return c.channel + " (feed of " + c.speaker + " / its " + c.channel + " gain " +
           format("%.4g", c.matrixGain) + ")";
}

void responsePanel(cairo_t* cr, const ChainResponse& r, double crossoverHz)
{
    const Box p = panel(1, 1);
    panelTitle(cr, p, "Magnitude response through the chain (impulse, measured)");
    const auto w = r.w.decibels(), x = r.first.decibels();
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
    lo = std::max(std::min(lo - 1.0, mid - 6.0), -60.0);
    hi = std::max(hi + 1.0, mid + 6.0);
    niceRange(lo, hi, 6);
    const double top = r.hz.empty() ? 20000.0 : r.hz.back();
    const Axes axes(plotArea(p), 20.0, top, lo, hi, true);
    std::vector<double> ticks;
    for (double t : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
        if (t <= top * (1.0 + 1e-9))
            ticks.push_back(t);
    axes.draw(cr, ticks, niceTicks(lo, hi, 6), "frequency (Hz), " + format("%g", r.sampleRate) + " Hz rate",
              "gain (dB)", true);
    if (crossoverHz > 0.0)
        axes.vertical(cr, crossoverHz, kFaint);
    axes.curve(cr, r.hz, w, kOmni, 2.4);
    axes.curve(cr, r.hz, x, kFirstOrder, 2.4, true);
    const Box& b = axes.box();
    std::vector<LegendEntry> legend = {{viaText(r.w), kOmni}, {viaText(r.first), kFirstOrder, true}};
    if (crossoverHz > 0.0)
        legend.push_back({"crossover " + format("%g", crossoverHz) + " Hz", kFaint, true});
    drawLegend(cr, legend, b.x + 14, b.y + 24, 13);
}

void drawAll(cairo_t* cr, const FigureText& text, const DirectionAnalysis& d, const ChainResponse& r)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    setColour(cr, kInk);
    drawText(cr, text.title, kFigureWidth / 2.0, 40, 26, Align::Centre, true);
    drawText(cr, text.subtitle, kFigureWidth / 2.0, 70, 15, Align::Centre);
    gainsPanel(cr, d);
    lengthPanel(cr, d);
    errorPanel(cr, d);
    responsePanel(cr, r, text.crossoverHz);
}

}  // namespace

std::optional<ImageFormat> imageFormatOf(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png")
        return ImageFormat::Png;
    if (ext == "svg")
        return ImageFormat::Svg;
    if (ext == "pdf")
        return ImageFormat::Pdf;
    return std::nullopt;
}

namespace {

// Where cairo's output goes: the descriptor, and the errno of a failed write.
struct Sink {
    int fd;
    int error = 0;
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length)
{
    Sink& sink = *static_cast<Sink*>(closure);
    for (unsigned int done = 0; done < length;) {
        const ssize_t n = ::write(sink.fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            sink.error = errno;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        done += static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool drawFigure(int fd, ImageFormat kind, const FigureText& text,
                const DirectionAnalysis& directions, const ChainResponse& response,
                std::string* error)
{
    Sink sink{fd};
    cairo_surface_t* surface =
        kind == ImageFormat::Png ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFigureWidth, kFigureHeight)
        : kind == ImageFormat::Svg ? cairo_svg_surface_create_for_stream(writeToSink, &sink, kFigureWidth, kFigureHeight)
                                    : cairo_pdf_surface_create_for_stream(writeToSink, &sink, kFigureWidth, kFigureHeight);
    cairo_t* cr = cairo_create(surface);
    drawAll(cr, text, directions, response);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && kind == ImageFormat::Png)
        status = cairo_surface_write_to_png_stream(surface, writeToSink, &sink);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error = sink.error ? systemReason(sink.error) : cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace kivrender
