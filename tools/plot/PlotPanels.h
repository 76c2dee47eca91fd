// What the figures share: their size and file formats, the writing of a
// figure to a file in any of them, the palette, the heading, four panels
// below it, a disc of speaker gains against source azimuth, and the axes
// of a quantity over source azimuth.
#pragma once

#include <cairo.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PlotAxes.h"

namespace kivrender {

enum class ImageFormat { Png, Svg, Pdf };

// From the extension of path, in any case: .png, .svg, .pdf.
std::optional<ImageFormat> imageFormatOf(const std::string& path);

// Pixels for PNG, points for SVG and PDF.
constexpr int kFigureWidth = 1600;
constexpr int kFigureHeight = 1200;

// Draws with `draw` on a surface of the figure's size and writes it to the
// file open on `fd` in the given format; false, with the reason in *error
// ("disk full"), when it cannot be written.
bool writeFigure(int fd, ImageFormat kind, const std::function<void(cairo_t*)>& draw,
                 std::string* error);

inline constexpr Rgb kInk{0.15, 0.15, 0.15};
inline constexpr Rgb kFaint{0.6, 0.6, 0.6};
inline constexpr Rgb kVelocity{0.12, 0.35, 0.75};
inline constexpr Rgb kEnergy{0.82, 0.22, 0.16};

// printf of one number: formatted("%.2f", x).
std::string formatted(const char* pattern, double v);

// White ground, the title and the subtitle across the top.
void drawHeading(cairo_t* cr, const std::string& title, const std::string& subtitle);

// Panel (column, row) of the 2 x 2 below the heading, the area of its
// axes, and its title.
Box figurePanel(int column, int row);
Box panelPlotArea(const Box& panel);
void panelTitle(cairo_t* cr, const Box& panel, const std::string& text);

// The speakers of a horizontal figure: labels and azimuths in degrees.
struct SpeakerMarks {
    std::vector<std::string> labels;
    std::vector<double> azimuths;
};

// Each speaker's gain (gains[speaker][source]) against the source azimuths
// around a disc of `radius` whose rim is `scale`: ahead up, left to the
// left, negative gains dashed, the speakers with their labels outside.
void gainDisc(cairo_t* cr, double cx, double cy, double radius, double scale,
              const SpeakerMarks& speakers, const std::vector<double>& sourceAzimuths,
              const std::vector<std::vector<double>>& gains, const std::string& caption);

// The axes of a quantity over source azimuth, 0..360 degrees, with a
// triangle in each speaker's colour at its azimuth along the top edge.
void azimuthAxes(cairo_t* cr, const Axes& axes, const SpeakerMarks& speakers,
                 const std::vector<double>& yTicks, const std::string& yTitle);

}  // namespace kivrender
