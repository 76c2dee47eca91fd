#include "KivTextConverters.h"

#include <cstdio>

#include "AudioEffect.h"

void FloatToGainStringJex(float value, char* text)
{
    const float pattern = value * 2.0f + 0.0f;
    std::snprintf(text, kConverterTextBytes, "%1.2f", static_cast<double>(pattern));
}

void FloatToHzStringJex(float value, char* text)
{
    const float hz = value * 1150.0f + 50.0f;
    std::snprintf(text, kConverterTextBytes, "%1.0fHz", static_cast<double>(hz));
}

void FloatToDistStringJex(float value, char* text)
{
    if (value == 1.0f) {
        std::snprintf(text, kConverterTextBytes, "Off");
        return;
    }
    const float metres = value * 7.5f + 0.5f;
    std::snprintf(text, kConverterTextBytes, "%1.2fm", static_cast<double>(metres));
}

void FloatToSEQStringJex(float value, char* text)
{
    const char* name = "No-Use LF";  // also for a value that is not a number
    if (value >= 0.75f)
        name = "Sarn EQ";
    else if (value >= 0.25f && value < 0.75f)
        name = "Kiv EQ";
    std::snprintf(text, kConverterTextBytes, "%s", name);
}

void FloatToDecStringJex(float, char* text, void* userData)
{
    text[0] = '\0';
    if (auto* effect = static_cast<AudioEffect*>(userData))
        effect->getParameterDisplay(3, text);
}
