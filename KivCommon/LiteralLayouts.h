// The irregular layouts of the catalogue: optimised ITU 5.0 decoders and the
// rectangle, whose matrices are tables of literal gains rather than angles.
#pragma once

#include <vector>

#include "DecoderCatalogue.h"

// Configures store as shape when shape is one of the literal layouts and
// answers true; answers false and leaves the store alone otherwise.
bool setupLiteralLayout(KivDecoderCoefs& store, DecShape shape);

// The directions of a literal layout's speakers (see speakerDirections);
// empty for any other shape.
std::vector<SpeakerDirection> literalDirections(DecShape shape);
