/*
 * Holds what the figures draw with and the way they reach a file. writeFigure makes the cairo
 * surface for the format, lets the caller draw, and passes cairo's bytes through writeToSink to a
 * descriptor that stays the caller's to close. The rest is layout arithmetic and drawing helpers;
 * gainDisc and azimuthAxes colour a speaker by its index and the speaker count, so that one
 * speaker keeps its colour across panels given the same list.
 */
#include "PlotPanels.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Wording.h"

namespace kivrender {

namespace {

constexpr double kTop = 92.0;  // below the heading

// Where cairo's output goes: the descriptor, and the errno of a failed write.
struct Sink {
    int fd;
    // Stays 0 unless a write fails, which tells writeFigure whether the system or cairo itself has
    // the reason.
    int error = 0;
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length)
{
    Sink& sink = *static_cast<Sink*>(closure);
    // write may take fewer bytes than asked, so the loop goes on from where it stopped, and a call
    // interrupted by a signal is repeated.
    for (unsigned int done = 0; done < length;) {
        const ssize_t n = ::write(sink.fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved at once, because later calls may overwrite errno.
            sink.error = errno;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        done += static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

// Screen point of a polar plot: ahead is up, left (90°) is left.
void polarPoint(double cx, double cy, double radius, double degrees, double& x, double& y)
{
    // Both terms are subtracted: screen y grows downwards, and azimuth grows anticlockwise, so 90
    // degrees gives x = cx - radius.
    const double a = degrees * std::numbers::pi / 180.0;
    x = cx - radius * std::sin(a);
    y = cy - radius * std::cos(a);
}

void polarGrid(cairo_t* cr, double cx, double cy, double radius, double scale)
{
    cairo_set_line_width(cr, 1.0);
    // The rings stand at round gains, not at even fractions of the rim; scale must be above zero.
    for (double ring : niceTicks(0.0, scale, 4)) {
        if (ring <= 0.0)
            continue;
        setColour(cr, Rgb{0.86, 0.86, 0.86});
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, radius * ring / scale, 0, 2 * std::numbers::pi);
        cairo_stroke(cr);
        double x = 0, y = 0;
        // 337.5 degrees lies midway between two spokes, clear of the lines and the degree labels.
        polarPoint(cx, cy, radius * ring / scale, 337.5, x, y);
        setColour(cr, kFaint);
        drawText(cr, formatted("%g", ring), x + 2, y - 2, 11);
    }
    for (int a = 0; a < 360; a += 30) {
        double x = 0, y = 0;
        polarPoint(cx, cy, radius, a, x, y);
        setColour(cr, Rgb{0.86, 0.86, 0.86});
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, x, y);
        cairo_stroke(cr);
        if (a % 90 == 0) {
            // Inside the rim, since the speakers' dots and labels take the space outside.
            polarPoint(cx, cy, radius - 14, a, x, y);
            setColour(cr, kFaint);
            drawText(cr, std::to_string(a) + "\u00b0", x, y + 4, 11, Align::Centre);
        }
    }
}

}  // namespace

std::optional<ImageFormat> imageFormatOf(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    // A slash after the last dot means the dot belongs to a directory, as in "out.d/plot", and the
    // file has no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char.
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

bool writeFigure(int fd, ImageFormat kind, const std::function<void(cairo_t*)>& draw,
                 std::string* error)
{
    // Must outlive the surface, which keeps its address and may write through it until it is
    // finished.
    Sink sink{fd};
    cairo_surface_t* surface =
        kind == ImageFormat::Png ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFigureWidth, kFigureHeight)
        : kind == ImageFormat::Svg ? cairo_svg_surface_create_for_stream(writeToSink, &sink, kFigureWidth, kFigureHeight)
                                    : cairo_pdf_surface_create_for_stream(writeToSink, &sink, kFigureWidth, kFigureHeight);
    // cairo returns an object in an error state rather than null, so a surface that could not be
    // created shows up in the status read below.
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && kind == ImageFormat::Png)
        status = cairo_surface_write_to_png_stream(surface, writeToSink, &sink);
    // The SVG and PDF surfaces may write their last bytes only here, so the status is read again
    // afterwards; a full disk could otherwise go unnoticed.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        // The errno of the failed write says more than cairo's general message for a write error.
        if (error)
            *error = sink.error ? systemReason(sink.error) : cairo_status_to_string(status);
        return false;
    }
    return true;
}

// The pattern must consume exactly one double. Text beyond 63 characters is cut off.
std::string formatted(const char* pattern, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, v);
    return text;
}

void drawHeading(cairo_t* cr, const std::string& title, const std::string& subtitle)
{
    // The paint covers everything already on the surface, so the heading has to be drawn first. A
    // new RGB24 image would otherwise be black.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    setColour(cr, kInk);
    drawText(cr, title, kFigureWidth / 2.0, 40, 26, Align::Centre, true);
    drawText(cr, subtitle, kFigureWidth / 2.0, 70, 15, Align::Centre);
}

Box figurePanel(int column, int row)
{
    // Each panel is 800 by (1200 - 92) / 2 = 554, so panel (1, 1) starts at (800, 646).
    const double w = kFigureWidth / 2.0, h = (kFigureHeight - kTop) / 2.0;
    return {column * w, kTop + row * h, w, h};
}

// Leaves 80 at the left and 68 below for numbers and axis titles, 42 above for the panel title and
// 30 at the right: 690 by 444 in a full panel.
Box panelPlotArea(const Box& p) { return {p.x + 80, p.y + 42, p.w - 110, p.h - 110}; }

void panelTitle(cairo_t* cr, const Box& p, const std::string& text)
{
    setColour(cr, kInk);
    drawText(cr, text, p.x + 24, p.y + 26, 17, Align::Left, true);
}

void gainDisc(cairo_t* cr, double cx, double cy, double radius, double scale,
              const SpeakerMarks& speakers, const std::vector<double>& sourceAzimuths,
              const std::vector<std::vector<double>>& gains, const std::string& caption)
{
    cairo_save(cr);
    polarGrid(cr, cx, cy, radius, scale);
    // The rows of gains set the number of speakers, so labels and azimuths need at least as many
    // entries, and sourceAzimuths at least as many as a row.
    const int count = static_cast<int>(gains.size());
    for (int s = 0; s < count; ++s) {
        const Rgb colour = seriesColour(s, count);
        const auto& g = gains[static_cast<std::size_t>(s)];
        // Segments of one sign; a change of sign passes through the centre.
        auto stroke = [&](bool negative) {
            // cairo applies colour, width and dash when it strokes, so they are set here for the
            // segment just ended. A dash count of 0 makes the line solid.
            setColour(cr, colour);
            cairo_set_line_width(cr, negative ? 1.4 : 2.2);
            const double dash[] = {5.0, 3.0};
            cairo_set_dash(cr, dash, negative ? 2 : 0, 0.0);
            cairo_stroke(cr);
        };
        bool negative = g.empty() ? false : g[0] < 0.0;
        for (std::size_t t = 0; t <= g.size() && !g.empty(); ++t) {
            const std::size_t i = t % g.size();  // closes the curve
            const bool n = g[i] < 0.0;
            double x = 0, y = 0;
            // The magnitude is plotted at the source's own azimuth, so a negative gain does not
            // jump to the opposite side. Gains above the scale are held just outside the rim.
            polarPoint(cx, cy, radius * std::min(std::fabs(g[i]) / scale, 1.05), sourceAzimuths[i], x, y);
            if (t == 0) {
                cairo_move_to(cr, x, y);
            } else if (n != negative) {
                // From 0.3 to -0.1 the solid line runs in to the centre and is stroked there, then
                // a dashed one starts from the centre out to 0.1.
                cairo_line_to(cr, cx, cy);
                stroke(negative);
                negative = n;
                cairo_move_to(cr, cx, cy);
                cairo_line_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
        // The last segment has no change of sign after it to stroke it.
        stroke(negative);
        // The speaker itself, with its label, outside the disc.
        const double azimuth = speakers.azimuths[static_cast<std::size_t>(s)];
        double x = 0, y = 0;
        polarPoint(cx, cy, radius + 4, azimuth, x, y);
        setColour(cr, colour);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, 4.5, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        polarPoint(cx, cy, radius + 34, azimuth, x, y);
        drawText(cr, speakers.labels[static_cast<std::size_t>(s)], x, y + 4, 12, Align::Centre, true);
    }
    cairo_set_dash(cr, nullptr, 0, 0.0);
    setColour(cr, kInk);
    drawText(cr, caption, cx, cy + radius + 62, 14, Align::Centre);
    cairo_restore(cr);
}

void azimuthAxes(cairo_t* cr, const Axes& axes, const SpeakerMarks& speakers,
                 const std::vector<double>& yTicks, const std::string& yTitle)
{
    std::vector<double> xTicks;
    for (int a = 0; a <= 360; a += 45)
        xTicks.push_back(a);
    axes.draw(cr, xTicks, yTicks, "source azimuth (degrees, anticlockwise from ahead)", yTitle);
    const int count = static_cast<int>(speakers.azimuths.size());
    for (int s = 0; s < count; ++s) {
        // The azimuth is not wrapped here, so it must already lie in 0 to 360.
        const double x = axes.px(speakers.azimuths[static_cast<std::size_t>(s)]);
        const double y = axes.box().y;
        setColour(cr, seriesColour(s, count));
        cairo_move_to(cr, x, y);
        // The tip touches the top edge of the plot and the body stands above it, clear of the
        // curves.
        cairo_line_to(cr, x - 5, y - 8);
        cairo_line_to(cr, x + 5, y - 8);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

}  // namespace kivrender
