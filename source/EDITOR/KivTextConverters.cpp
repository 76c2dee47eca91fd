#include "KivTextConverters.h"

#include <cstdio>

#include "AudioEffect.h"
#include "Parameters.h"

using namespace product;

// Physical values by the parameter table's own mappings; the formats are
// the editor's.
void FloatToGainStringJex(float value, char* text)
{
    const float pattern = parameter(kParamLFPattern).toPhysical(value) + 0.0f;  // no "-0.00"
    std::snprintf(text, kConverterTextBytes, "%1.2f", static_cast<double>(pattern));
}

void FloatToHzStringJex(float value, char* text)
{
    const float hz = parameter(kParamCutOff).toPhysical(value);
    std::snprintf(text, kConverterTextBytes, "%1.0fHz", static_cast<double>(hz));
}

void FloatToDistStringJex(float value, char* text)
{
    if (value == 1.0f) {  // the largest distance, where compensation is off
        std::snprintf(text, kConverterTextBytes, "Off");
        return;
    }
    const float metres = parameter(kParamDistanceComp).toPhysical(value);
    std::snprintf(text, kConverterTextBytes, "%1.2fm", static_cast<double>(metres));
}

void FloatToSEQStringJex(float value, char* text)
{
    const ParameterInfo& p = parameter(kParamSpatialEQ);
    std::snprintf(text, kConverterTextBytes, "%s", p.choiceName(p.choiceOf(value)));
}

void FloatToDecStringJex(float, char* text, void* userData)
{
    text[0] = '\0';
    if (auto* effect = static_cast<AudioEffect*>(userData))
        effect->getParameterDisplay(kParamLayout, text);
}
