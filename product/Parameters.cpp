/*
 * Holds the table that ties each parameter to its names, range, mappings and engine members, with
 * the functions that search and use it. parameter() and apply() take the index as the position in
 * the table, so the rows must stand in the order of Param. acceptHostValue readies a host's value
 * by refusing NaN and clamping the rest, and apply hands a value to the engine's setter without
 * checking it again. The table is constant and the engine is passed in, so no state is kept here.
 */
#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DecoderValues.h"
#include "Programs.h"

namespace product {

namespace {

using namespace decodervalues;

const char* layoutName(int position) { return offeredLayoutName(position); }
// The engine's own mapping picks the position, given the number of offered layouts, so the table
// adds no rounding rule of its own.
int layoutOf(float v) { return Engine::decIndexOf(v, kNumOfferedLayouts); }

const char* methodNameAt(int position)
{
    // The clamp keeps the cast within the three methods, whatever position a caller passes.
    return methodName(static_cast<EqMethod>(std::clamp(position, 0, 2)));
}
int methodAt(float v) { return static_cast<int>(methodOf(v)); }

// Fills both mappings of the spatial EQ row. physicalOf tests isChoice first, so for that row it
// returns the position and not this function's result.
float identity(float v) { return v; }

// Ids by position: the offered layouts, then the methods (plain gains,
// the crossover, shelf filters).
constexpr const char* kLayoutIds[kNumOfferedLayouts] = {"hex-cf", "hex", "itu50"};
// The order matters: choiceById returns a place in this array, and methodNameAt casts the same
// position to EqMethod.
constexpr const char* kMethodIds[3] = {"gains", "crossover", "shelf"};

// editorText passes exactly one double to snprintf, so an editor format must hold exactly one
// floating-point conversion.
constexpr const char* kPatternFormat = "%1.2f";
constexpr const char* kDistanceFormat = "%1.2fm";
constexpr const char* kEditorOff = "Off";

// Fields left out keep the defaults of ParameterInfo: a continuous row has steps 0 and no choice
// functions or display, and a choice row has no physical getter. The layout row also leaves
// toPhysical and toNormalised null, so test isChoice before calling either. The designated
// initialisers must follow the order in which the struct declares its fields.
const ParameterInfo kParameters[kNumParams] = {
    {.index = kParamLFPattern,
     .name = " Low F Pattern ",
     .label = "ratio",
     .symbol = "lf_pattern",
     .title = "LF pattern",
     .shortName = "LF Pat",
     .option = "lf-pattern",
     .description = "Low-frequency directivity pattern",
     .summaryName = "LF pattern",
     .unit = Unit::Ratio,
     .min = 0.0f,
     .max = kPatternMax,
     .toPhysical = patternOf,
     .toNormalised = normalisedPattern,
     .editorFormat = kPatternFormat,
     .set = &Engine::setLPGain,
     .get = &Engine::getLPGain,
     .physical = &Engine::getLPGainDisplay},
    {.index = kParamHFPattern,
     .name = " High F Pattern ",
     .label = "ratio",
     .symbol = "hf_pattern",
     .title = "HF pattern",
     .shortName = "HF Pat",
     .option = "hf-pattern",
     .description = "High-frequency directivity pattern",
     .summaryName = "HF pattern",
     .unit = Unit::Ratio,
     .min = 0.0f,
     .max = kPatternMax,
     .toPhysical = patternOf,
     .toNormalised = normalisedPattern,
     .editorFormat = kPatternFormat,
     .set = &Engine::setHPGain,
     .get = &Engine::getHPGain,
     .physical = &Engine::getHPGainDisplay},
    {.index = kParamCutOff,
     .name = " Cut off F ",
     .label = "Hz",
     .symbol = "crossover",
     .title = "Crossover",
     .shortName = "X-over",
     .option = "crossover",
     .description = "Crossover frequency",
     .summaryName = "crossover",
     .unit = Unit::Hertz,
     .min = hertzOf(0.0f),
     .max = hertzOf(1.0f),
     .toPhysical = hertzOf,
     .toNormalised = normalisedHertz,
     .editorFormat = "%1.0fHz",
     .set = &Engine::setFCut,
     .get = &Engine::getFCut,
     .physical = &Engine::getFCutDisplay},
    {.index = kParamLayout,
     .name = " Layout ",
     .label = "layout",
     .symbol = "layout",
     .title = "Layout",
     .shortName = "Layout",
     .option = "layout",
     .description = "Layout",
     .summaryName = "layout",
     .unit = Unit::Choice,
     .min = 0.0f,
     .max = kNumOfferedLayouts - 1,
     .steps = kNumOfferedLayouts,
     .choiceName = layoutName,
     .choiceOf = layoutOf,
     .choiceIds = kLayoutIds,
     .display = &Engine::getDecDisplay,
     .set = &Engine::setDec,
     .get = &Engine::getDec},
    {.index = kParamDistanceComp,
     .name = " Distance Comp",
     .label = "Metres",
     .symbol = "speaker_distance",
     .title = "Speaker distance",
     .shortName = "Spk Dst",
     .option = "speaker-distance",
     .description = "Loudspeaker distance compensation",
     .summaryName = "speaker distance",
     .unit = Unit::Metres,
     .min = metresOf(0.0f),
     .max = kDistanceOff,
     .toPhysical = metresOf,
     .toNormalised = normalisedMetres,
     .offText = "None",
     .editorFormat = kDistanceFormat,
     .editorOffText = kEditorOff,
     .set = &Engine::setDistComp,
     .get = &Engine::getDistComp,
     .physical = &Engine::getDistCompDisplay},
    {.index = kParamNFCDistance,
     .name = "Encoded Speaker Distance (NFC)",
     .label = "Metres",
     .symbol = "nfc_distance",
     .title = "Encoded distance (NFC)",
     .shortName = "NFC",
     .option = "nfc-distance",
     .description = "Near-field compensation for the encoded distance",
     .summaryName = "NFC",
     .unit = Unit::Metres,
     .min = metresOf(0.0f),
     .max = kDistanceOff,
     .toPhysical = metresOf,
     .toNormalised = normalisedMetres,
     .offText = "No NFC",
     .editorFormat = kDistanceFormat,
     .editorOffText = kEditorOff,
     .set = &Engine::setNFC,
     .get = &Engine::getNFC,
     .physical = &Engine::getNFCDisplay},
    {.index = kParamSpatialEQ,
     .name = " Use Spatial EQ ",
     .label = "Yes/No",
     .symbol = "eq_method",
     .title = "Spatial EQ",
     .shortName = "Spat EQ",
     .option = "eq",
     .description = "Spatial equalisation",
     .summaryName = "EQ",
     .unit = Unit::Choice,
     .min = 0.0f,
     .max = 2.0f,
     .toPhysical = identity,
     .toNormalised = identity,
     .steps = 3,
     .choiceName = methodNameAt,
     .choiceOf = methodAt,
     .choiceIds = kMethodIds,
     .display = &Engine::getSEQDisplay,
     .set = &Engine::setSEQ,
     .get = &Engine::getSEQ},
};

}  // namespace

float ParameterInfo::physicalOf(float normalised) const
{
    // The test must come first, since a choice's toPhysical may be null.
    return isChoice() ? static_cast<float>(choiceOf(normalised)) : toPhysical(normalised);
}

std::span<const ParameterInfo> parameters() { return kParameters; }

// An index outside the table gives the nearest row, so -1 yields the first and 7 the last. A
// caller that must tell a wrong index apart asks isParameter first.
const ParameterInfo& parameter(int index) { return kParameters[std::clamp(index, 0, kNumParams - 1)]; }

bool isParameter(int index) { return index >= 0 && index < kNumParams; }

const ParameterInfo* parameterBySymbol(const char* symbol)
{
    // The match is exact, case included, and symbol must not be null because strcmp reads it.
    for (const ParameterInfo& p : kParameters)
        if (std::strcmp(p.symbol, symbol) == 0)
            return &p;
    return nullptr;
}

int choiceById(const ParameterInfo& p, const char* id)
{
    // For a continuous parameter steps is 0, so the null choiceIds is not touched and the result
    // is -1.
    for (int position = 0; position < p.steps; ++position)
        if (std::strcmp(p.choiceIds[position], id) == 0)
            return position;
    return -1;
}

bool acceptHostValue(float& normalised)
{
    // This has to precede the clamp, whose comparisons are all false for NaN and would let it
    // through. Infinities pass here and become 0 or 1.
    if (std::isnan(normalised))
        return false;
    normalised = std::clamp(normalised, 0.0f, 1.0f);
    return true;
}

void apply(Engine& engine, int index, float normalised)
{
    // A wrong index is ignored here; clamping it, as parameter() does, would set some other
    // parameter.
    if (!isParameter(index))
        return;
    // All seven rows name a setter, so the pointer needs no null test; a new row must name one
    // too.
    const auto set = kParameters[index].set;
    (engine.*set)(normalised);
}

}  // namespace product
