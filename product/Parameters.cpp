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
int layoutOf(float v) { return Engine::decIndexOf(v, kNumOfferedLayouts); }

const char* methodNameAt(int position)
{
    return methodName(static_cast<EqMethod>(std::clamp(position, 0, 2)));
}
int methodAt(float v) { return static_cast<int>(methodOf(v)); }

float identity(float v) { return v; }

const ParameterInfo kParameters[kNumParams] = {
    {kParamLFPattern, " Low F Pattern ", "ratio", "lf_pattern", "LF pattern", "LF Pat", Unit::Ratio,
     0.0f, kPatternMax, patternOf, normalisedPattern, nullptr, 0, nullptr, nullptr,
     &Engine::setLPGain, &Engine::getLPGain, &Engine::getLPGainDisplay},
    {kParamHFPattern, " High F Pattern ", "ratio", "hf_pattern", "HF pattern", "HF Pat",
     Unit::Ratio, 0.0f, kPatternMax, patternOf, normalisedPattern, nullptr, 0, nullptr, nullptr,
     &Engine::setHPGain, &Engine::getHPGain, &Engine::getHPGainDisplay},
    {kParamCutOff, " Cut off F ", "Hz", "crossover", "Crossover", "X-over", Unit::Hertz,
     hertzOf(0.0f), hertzOf(1.0f), hertzOf, normalisedHertz, nullptr, 0, nullptr, nullptr,
     &Engine::setFCut, &Engine::getFCut, &Engine::getFCutDisplay},
    {kParamLayout, " Layout ", "layout", "layout", "Layout", "Layout", Unit::Choice, 0.0f,
     kNumOfferedLayouts - 1, nullptr, nullptr, nullptr, kNumOfferedLayouts, layoutName, layoutOf,
     &Engine::setDec, &Engine::getDec, nullptr},
    {kParamDistanceComp, " Distance Comp", "Metres", "speaker_distance", "Speaker distance",
     "Spk Dst", Unit::Metres, metresOf(0.0f), kDistanceOff, metresOf, normalisedMetres, "None", 0,
     nullptr, nullptr, &Engine::setDistComp, &Engine::getDistComp, &Engine::getDistCompDisplay},
    {kParamNFCDistance, "Encoded Speaker Distance (NFC)", "Metres", "nfc_distance",
     "Encoded distance (NFC)", "NFC", Unit::Metres, metresOf(0.0f), kDistanceOff, metresOf,
     normalisedMetres, "No NFC", 0, nullptr, nullptr, &Engine::setNFC, &Engine::getNFC,
     &Engine::getNFCDisplay},
    {kParamSpatialEQ, " Use Spatial EQ ", "Yes/No", "eq_method", "Spatial EQ", "Spat EQ",
     Unit::Choice, 0.0f, 2.0f, identity, identity, nullptr, 3, methodNameAt, methodAt,
     &Engine::setSEQ, &Engine::getSEQ, nullptr},
};

}  // namespace

float ParameterInfo::physicalOf(float normalised) const
{
    return isChoice() ? static_cast<float>(choiceOf(normalised)) : toPhysical(normalised);
}

std::span<const ParameterInfo> parameters() { return kParameters; }

const ParameterInfo& parameter(int index) { return kParameters[std::clamp(index, 0, kNumParams - 1)]; }

bool isParameter(int index) { return index >= 0 && index < kNumParams; }

const ParameterInfo* parameterBySymbol(const char* symbol)
{
    for (const ParameterInfo& p : kParameters)
        if (std::strcmp(p.symbol, symbol) == 0)
            return &p;
    return nullptr;
}

bool acceptHostValue(float& normalised)
{
    if (std::isnan(normalised))
        return false;
    normalised = std::clamp(normalised, 0.0f, 1.0f);
    return true;
}

void apply(Engine& engine, int index, float normalised)
{
    if (!isParameter(index))
        return;
    const auto set = kParameters[index].set;
    (engine.*set)(normalised);
}

}  // namespace product
