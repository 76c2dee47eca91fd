// What the plug-in offers, shared by the plug-in shell and the command-line
// tools so that both decode alike: the offered layouts and the programs.
#pragma once

#include "DecoderCatalogue.h"

// The offered layouts, by layout index (exported from the plug-in).
extern "C" const DecShape DecList[3];
constexpr int kNumOfferedLayouts = 3;

constexpr int kNumParams = 7;
constexpr int kNumPrograms = 3;

enum KivParam : int {
    kParamLFPattern = 0,
    kParamHFPattern = 1,
    kParamCutOff = 2,
    kParamLayout = 3,
    kParamDistanceComp = 4,
    kParamNFCDistance = 5,
    kParamSpatialEQ = 6,
};

struct KivProgramPreset {
    const char* name;           // fits the 24-byte program-name field
    float values[kNumParams];   // normalised, parameter order
};

// The initial programs, computed with the engine's inverse mappings.
const KivProgramPreset& initialProgram(int index);
