#include "VstEditorParameters.h"

#include "AudioEffectX.h"
#include "VstText.h"

float VstEditorParameters::value(int index) { return effect.getParameter(index); }

void VstEditorParameters::setByUser(int index, float value)
{
    effect.setParameterAutomated(index, value);
}

void VstEditorParameters::beginGesture(int index) { effect.beginEdit(index); }

void VstEditorParameters::endGesture(int index) { effect.endEdit(index); }

// The effect writes as into a host's buffer (hosts pass 64 bytes and more,
// VstText.h); the editor's may be of any size.
void VstEditorParameters::displayText(int index, char* text, std::size_t capacity)
{
    constexpr std::size_t kHostBufferBytes = 64;
    char shown[kHostBufferBytes] = {};
    effect.getParameterDisplay(index, shown);
    vsttext::copyText(text, shown, capacity);
}
