// Names of the loudspeaker feeds of a layout, as hosts show them on the
// output pins, and the nominal places of the ITU 5.0 speakers.
#pragma once

#include "DecoderCatalogue.h"

// Label of output `output` (0..7) of layout `shape`, "Unused" beyond its
// speakers; null for a layout without a label row or an output outside 0..7.
const char* speakerLabel(DecShape shape, int output);

// Label of B-format input `input` of the five-component set W X Y U V;
// null outside 0..4.
const char* componentLabel(int input);

// The speakers of the catalogue's ITU 5.0 layouts, in their output order:
// FL FR SL SR C.
constexpr int kItuSpeakers = 5;

// The nominal azimuth of ITU 5.0 speaker `output` (0..4), in degrees
// anticlockwise from ahead: the fronts at 30 and the surrounds at 110 to
// either side, the centre ahead; 0 outside 0..4.
float ituAzimuth(int output);
