// The catalogue as text: number, name, components, speakers with labels and
// directions, and optionally the matrix.
#pragma once

#include <optional>
#include <ostream>

#include "DecoderCatalogue.h"

namespace kivrender {

// Every layout, or only `only`.
void printLayouts(std::ostream& out, bool matrix, std::optional<DecShape> only = std::nullopt);

}  // namespace kivrender
