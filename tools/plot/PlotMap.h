// A quantity over the directions of the sphere as a map: azimuth across
// (+180° at the left, ahead in the middle, -180° at the right, as a
// listener facing the map sees left and right), elevation up, one coloured
// cell per point of the measurement grid, a colour bar beside it, and the
// speakers marked where they stand.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "PlotAxes.h"

namespace kivrender {

// A point of the grid: rings of equal elevation, equally spaced in azimuth,
// and one point at each pole (GerzonMeasure's measurementGrid).
struct MapPoint {
    double azimuth, elevation, value;  // degrees
};

struct MapSpeaker {
    std::string label;
    double azimuth, elevation;
    bool imaginary;
};

struct MapScale {
    double lo, hi;      // the colour bar's ends; values beyond take the end's colour
    std::string title;  // beside the colour bar
};

// The ramp from dark blue (0) through green to yellow (1).
Rgb rampColour(double fraction);

// The map in the plot area of `panel` (see panelPlotArea), the colour bar
// at its right.
void drawMap(cairo_t* cr, const Box& panel, const std::vector<MapPoint>& grid, const MapScale& scale,
             const std::vector<MapSpeaker>& speakers);

}  // namespace kivrender
