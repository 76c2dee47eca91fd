/*
 * Fits the parameter table's texts to the plain functions that displays call. Four pass the value
 * to editorText with a fixed parameter each; the layout one asks the effect instead.
 */
#include "KivTextConverters.h"

#include "AudioEffect.h"
#include "ParameterText.h"

using namespace product;

// The table's editor texts, by the names the displays know them by.
void FloatToGainStringJex(float value, char* text)
{
    editorText(parameter(kParamLFPattern), value, text, kConverterTextBytes);
}

void FloatToHzStringJex(float value, char* text)
{
    editorText(parameter(kParamCutOff), value, text, kConverterTextBytes);
}

void FloatToDistStringJex(float value, char* text)
{
    editorText(parameter(kParamDistanceComp), value, text, kConverterTextBytes);
}

void FloatToSEQStringJex(float value, char* text)
{
    editorText(parameter(kParamSpatialEQ), value, text, kConverterTextBytes);
}

void FloatToDecStringJex(float, char* text, void* userData)
{
    // Emptied first, so that a null userData leaves an empty text.
    text[0] = '\0';
    if (auto* effect = static_cast<AudioEffect*>(userData))
        effect->getParameterDisplay(kParamLayout, text);
}
