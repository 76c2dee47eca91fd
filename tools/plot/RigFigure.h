// The figure of a rig decoder: for a horizontal one, each speaker's
// measured gains on polar discs, the lengths of rV and rE, their angles to
// the source and the energy of both bands, all over source azimuth; for a
// full-sphere one, maps over azimuth and elevation of |rE|, its angle to
// the source, the energy and |rV|.
#pragma once

#include <cairo.h>

#include "RigPlot.h"

namespace kivrender {

// Draws the figure on a surface of the figure's size (see writeFigure).
void drawRigFigure(cairo_t* cr, const RigPlotReport& report);

}  // namespace kivrender
