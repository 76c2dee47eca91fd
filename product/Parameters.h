// The one table of the product's parameters, read by every format's shell,
// by the editor, by the renderer and by the tests: for each parameter its
// names, its label, its physical range and unit, its mapping both ways
// between the normalised value (0 to 1, as hosts hold it) and the physical
// value, the texts of its enumeration where it has one, and the engine's
// setter and getters.
#pragma once

#include <span>

#include "AmbiDecoderClass.h"

namespace product {

enum Param : int {
    kParamLFPattern = 0,
    kParamHFPattern = 1,
    kParamCutOff = 2,
    kParamLayout = 3,
    kParamDistanceComp = 4,
    kParamNFCDistance = 5,
    kParamSpatialEQ = 6,
};
constexpr int kNumParams = 7;

enum class Unit { Ratio, Hertz, Metres, Choice };

using Engine = KivAmbisonicDecoder;

struct ParameterInfo {
    Param index;
    const char* name;    // as hosts show it, blanks included
    const char* label;   // the unit as hosts show it
    const char* symbol;  // a stable identifier: LV2 port symbol, command-line option
    const char* title;   // for people: port names, summaries
    const char* shortName;  // seven characters at most, for hosts' narrow controls
    Unit unit;
    // Physical range; for a choice, its positions 0 .. steps - 1.
    float min, max;
    float (*toPhysical)(float normalised);
    float (*toNormalised)(float physical);
    // A continuous parameter whose largest value means "off": the host's
    // display text for it (null where there is none).
    const char* offText;
    // A choice: the number of positions, each position's normalised value
    // (position / (steps - 1)) and name, and the position a value selects.
    int steps;
    const char* (*choiceName)(int position);
    int (*choiceOf)(float normalised);
    // The engine: setter (normalised), getter (normalised), and for a
    // continuous parameter the physical value it works with.
    void (Engine::*set)(float normalised);
    float (Engine::*get)() const;
    float (Engine::*physical)() const;

    bool isChoice() const { return steps > 0; }
    float choiceValue(int position) const
    {
        return static_cast<float>(position) / static_cast<float>(steps - 1);
    }
    // The physical value of a normalised one: for a choice, its position.
    float physicalOf(float normalised) const;
};

std::span<const ParameterInfo> parameters();
// index in 0 .. kNumParams - 1.
const ParameterInfo& parameter(int index);
bool isParameter(int index);
// The parameter with this symbol, or null.
const ParameterInfo* parameterBySymbol(const char* symbol);

// What the engine takes from a host: values outside 0..1 at the nearest end;
// false for a value that is not a number (which changes nothing).
bool acceptHostValue(float& normalised);

// Applies a normalised value to the engine through the parameter's setter.
void apply(Engine& engine, int index, float normalised);

}  // namespace product
