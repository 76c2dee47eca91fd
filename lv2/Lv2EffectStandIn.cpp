#include "Lv2EffectStandIn.h"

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
    for (int i = 0; i < kNumParams; ++i)
        values[i] = portValueOf(parameter(i), initialProgram(0).values[i]);
}

void Lv2EffectStandIn::portChanged(uint32_t port, float value)
{
    const int index = parameterOfPort(port);
    float normalised = 0.0f;
    if (index < 0 || !normalisedOf(parameter(index), value, normalised))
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
    if (!touch || !isParameter(index))
        return false;
    touch->touch(touch->handle, controlPort(index), true);
    return true;
}

bool Lv2EffectStandIn::endEdit(int32_t index)
{
    if (!touch || !isParameter(index))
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
