// Names of the loudspeaker feeds of a layout, as hosts show them on the
// output pins.
#pragma once

#include "DecoderCatalogue.h"

// Label of output `output` (0..7) of layout `shape`, "Unused" beyond its
// speakers; null for a layout without a label row or an output outside 0..7.
const char* speakerLabel(DecShape shape, int output);

// Label of B-format input `input` of the five-component set W X Y U V;
// null outside 0..4.
const char* componentLabel(int input);
