// The analysis figure of a decode by the engine: four panels drawn with
// cairo, from numbers computed elsewhere.
#pragma once

#include <string>

#include "ChainResponse.h"
#include "DirectionAnalysis.h"
#include "PlotPanels.h"

namespace kivrender {

struct FigureText {
    std::string title;     // the layout
    std::string subtitle;  // the settings
    double crossoverHz = 0.0;  // marked on the response panel; 0: not marked
};

// Draws the figure on a surface of the figure's size (see writeFigure).
void drawFigure(cairo_t* cr, const FigureText& text, const DirectionAnalysis& directions,
                const ChainResponse& response);

}  // namespace kivrender
