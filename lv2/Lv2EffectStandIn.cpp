#include "Lv2EffectStandIn.h"

#include <cmath>
#include <utility>

#include "AEffGUIEditor.h"
#include "Lv2Ports.h"
#include "Programs.h"
#include "VstText.h"

namespace lv2shell {

using namespace product;

Lv2EffectStandIn::Lv2EffectStandIn(LV2UI_Write_Function writeFunction, LV2UI_Controller host,
                                   const LV2UI_Touch* hostTouch)
    : AudioEffectX(nullptr, 0, kNumParams), write(writeFunction), controller(host), touch(hostTouch)
{
    // The ports' defaults, until the host reports their values.
    for (int i = 0; i < kNumParams; ++i) {
        values[i] = portValueOf(parameter(i), initialProgram(0).values[i]);
        engineValues[i] = NAN;
        waiting[i] = -1;
    }
}

void Lv2EffectStandIn::portChanged(uint32_t port, float value)
{
    const int index = parameterOfPort(port);
    if (index < 0)
        return;
    reported[index] = true;
    if (value != values[index])
        waiting[index] = -1;  // the host has spoken; an echo of the user's change still waits for the engine
    take(index, value);
}

void Lv2EffectStandIn::engineRan(int index, float value)
{
    if (!isParameter(index) || std::isnan(value))
        return;
    if (value == engineValues[index]) {
        // The engine runs what the host last reported: that report is
        // settled, and the engine's next change is news to the UI.
        if (value == values[index])
            reported[index] = false;
        // Unchanged: a change of the user's that the host never took ends
        // its wait in time, and the editor shows what the engine runs.
        if (waiting[index] >= 0 && ++waiting[index] > kPatience) {
            waiting[index] = -1;
            take(index, value);
        }
        return;
    }
    engineValues[index] = value;
    const bool fromHost = std::exchange(reported[index], false);
    if (editing[index] || fromHost)
        return;
    if (waiting[index] >= 0) {  // the engine on its way to the user's value
        if (value == values[index])
            waiting[index] = -1;
        return;
    }
    take(index, value);
}

void Lv2EffectStandIn::take(int index, float value)
{
    float normalised = 0.0f;
    if (!normalisedOf(parameter(index), value, normalised) || value == values[index])
        return;
    values[index] = value;
    showInEditor(index);
}

float Lv2EffectStandIn::getParameter(int32_t index)
{
    return isParameter(index) ? heldValueOf(parameter(index), values[index]) : 0.0f;
}

void Lv2EffectStandIn::setParameterAutomated(int32_t index, float value)
{
    if (!isParameter(index) || !acceptHostValue(value))
        return;
    values[index] = portValueOf(parameter(index), value);
    waiting[index] = 0;
    if (write)
        write(controller, controlPort(index), sizeof(float), 0, &values[index]);
    showInEditor(index);
}

void Lv2EffectStandIn::getParameterDisplay(int32_t index, char* text)
{
    if (!text)
        return;
    const ParameterInfo& p = parameter(index);
    const bool named = isParameter(index) && p.isChoice();
    vsttext::copyText(text, named ? p.choiceName(p.choiceOf(getParameter(index))) : "",
                      vsttext::kChoiceDisplayBytes);
}

bool Lv2EffectStandIn::beginEdit(int32_t index)
{
    if (!isParameter(index))
        return false;
    editing[index] = true;
    if (!touch)
        return false;
    touch->touch(touch->handle, controlPort(index), true);
    return true;
}

bool Lv2EffectStandIn::endEdit(int32_t index)
{
    if (!isParameter(index))
        return false;
    editing[index] = false;
    if (!touch)
        return false;
    touch->touch(touch->handle, controlPort(index), false);
    return true;
}

// As the VST edition's effect does after every change.
void Lv2EffectStandIn::showInEditor(int index)
{
    if (editor)
        static_cast<AEffGUIEditor*>(editor)->setParameter(index, getParameter(index));
}

}  // namespace lv2shell
