// Catalogue layouts as the command line names and describes them: lookup by
// name, number or alias, speaker labels and directions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "BFormatChannels.h"
#include "DecoderCatalogue.h"

namespace kivrender {

struct Direction {
    double azimuth;    // degrees anticlockwise from ahead, 0 up to 360
    double elevation;  // degrees upward
};

struct LayoutInfo {
    DecShape shape;
    std::string name;  // display name; empty for a layout the catalogue leaves unnamed
    std::vector<Component> components;
    int speakers = 0;
    std::vector<std::string> labels;      // one per speaker
    std::vector<Direction> directions;    // one per speaker
    std::vector<std::vector<double>> matrix;  // [component][speaker]
};

LayoutInfo describeLayout(DecShape shape);

// A name for every layout, distinct from the others: the catalogue's, or
// one of ours where the catalogue leaves it unnamed or names it twice.
std::string layoutName(DecShape shape);

// As a user reads it: "\"2o Hexagon with CF\" (the plug-in's layout 0,
// catalogue 30)" for the plug-in's layouts, numbered as the plug-in numbers
// them, and "catalogue 13 \"ITU 5.0 Full Range v3\"" for the others.
std::string layoutTitle(DecShape shape);

// Label of output `output` of a layout of `speakers` speakers: the pin
// label where the layout has a label row; without one, FL FR SL SR C on
// the ITU 5.0 layouts, S1..Sn on the others, and "Unused" beyond the
// speakers.
std::string outputLabel(DecShape shape, int output, int speakers);

// A layout from its number (0..31), its display name (any case) or an
// alias (hex-cf, hex, itu50); nothing with the reason in *error.
std::optional<DecShape> findLayout(const std::string& text, std::string* error);

bool isItuLayout(DecShape shape);

// Where a layout number means something else to the plug-in (0, 1, 2 are its
// own layouts' numbers, catalogue 30, 31 and 28): the note that says which
// is which; empty for other numbers and for names.
std::string numberingNote(const std::string& text);

}  // namespace kivrender
