// The one table of the product's parameters, read by every format's shell,
// by the editor, by the renderer and by the tests: for each parameter its
// names (for hosts, people, the command line and summaries), its label, its
// physical range and unit, its mapping both ways between the normalised
// value (0 to 1, as hosts hold it) and the physical value, the rules of its
// texts for hosts and for the editor, the names and ids of its choices where
// it has them, and the engine's setter and getters. ParameterText.h prints
// by these rules.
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
    const char* name = nullptr;         // as hosts show it, blanks included
    const char* label = nullptr;        // the unit as hosts show it
    const char* symbol = nullptr;       // a stable identifier: LV2 port symbol, command-line option
    const char* title = nullptr;        // for people: port names, summaries
    const char* shortName = nullptr;    // seven characters at most, for hosts' narrow controls
    const char* option = nullptr;       // the command-line option, without its dashes
    const char* description = nullptr;  // what the option sets, for its help
    const char* summaryName = nullptr;  // how a render's summary names it
    Unit unit = Unit::Ratio;
    // Physical range; for a choice, its positions 0 .. steps - 1.
    float min = 0.0f, max = 0.0f;
    float (*toPhysical)(float normalised) = nullptr;
    float (*toNormalised)(float physical) = nullptr;
    // A continuous parameter whose largest value means "off": the host's
    // display text for it (null where there is none).
    const char* offText = nullptr;
    // The editor's display: a printf format of the physical value, and the
    // text at the largest normalised value where that means "off".
    const char* editorFormat = nullptr;
    const char* editorOffText = nullptr;
    // A choice: the number of positions, each position's normalised value
    // (position / (steps - 1)) and name, and the position a value selects.
    int steps = 0;
    const char* (*choiceName)(int position) = nullptr;
    int (*choiceOf)(float normalised) = nullptr;
    // Each position's id on the command line, and the engine's name of the
    // position in use, as hosts show it.
    const char* const* choiceIds = nullptr;
    const char* (Engine::*display)() const = nullptr;
    // The engine: setter (normalised), getter (normalised), and for a
    // continuous parameter the physical value it works with.
    void (Engine::*set)(float normalised) = nullptr;
    float (Engine::*get)() const = nullptr;
    float (Engine::*physical)() const = nullptr;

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
// The position of a choice with this id, or -1.
int choiceById(const ParameterInfo& p, const char* id);

// What the engine takes from a host: values outside 0..1 at the nearest end;
// false for a value that is not a number (which changes nothing).
bool acceptHostValue(float& normalised);

// Applies a normalised value to the engine through the parameter's setter.
void apply(Engine& engine, int index, float normalised);

}  // namespace product
