// The analysis figure: four panels drawn with cairo into a PNG, SVG or PDF
// file (chosen by the file's extension), from numbers computed elsewhere.
#pragma once

#include <optional>
#include <string>

#include "ChainResponse.h"
#include "DirectionAnalysis.h"

namespace kivrender {

enum class ImageFormat { Png, Svg, Pdf };

// From the extension of path, in any case: .png, .svg, .pdf.
std::optional<ImageFormat> imageFormatOf(const std::string& path);

// Pixels for PNG, points for SVG and PDF.
constexpr int kFigureWidth = 1600;
constexpr int kFigureHeight = 1200;

struct FigureText {
    std::string title;     // the layout
    std::string subtitle;  // the settings
    double crossoverHz = 0.0;  // marked on the response panel; 0: not marked
};

// Writes the figure to the file open on `fd` in the given format; false,
// with the reason in *error ("disk full"), when it cannot be written.
bool drawFigure(int fd, ImageFormat kind, const FigureText& text,
                const DirectionAnalysis& directions, const ChainResponse& response,
                std::string* error);

}  // namespace kivrender
