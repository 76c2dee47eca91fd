// What the product offers: the layouts, by layout index, and the initial
// programs.
#pragma once

#include "DecoderCatalogue.h"
#include "Parameters.h"

// The offered layouts, by layout index (exported from the plug-ins).
extern "C" const DecShape DecList[3];

namespace product {

constexpr int kNumOfferedLayouts = 3;
constexpr int kNumPrograms = 3;

struct ProgramPreset {
    const char* name;          // fits the 24-byte program-name field
    float values[kNumParams];  // normalised, parameter order
};

// The initial programs, computed with the parameters' inverse mappings;
// index is clamped to 0 .. kNumPrograms - 1.
const ProgramPreset& initialProgram(int index);

// The offered layout that a normalised layout value selects, by the
// engine's own rounding; and the position of a layout in the list, or -1.
DecShape offeredLayout(float normalised);
int offeredIndex(DecShape shape);
// The display name of an offered layout.
const char* offeredLayoutName(int index);

}  // namespace product
