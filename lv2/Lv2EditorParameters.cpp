#include "Lv2EditorParameters.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "AEffGUIEditor.h"
#include "Lv2Ports.h"
#include "Programs.h"

namespace lv2shell {

using namespace product;

Lv2EditorParameters::Lv2EditorParameters(LV2UI_Write_Function writeFunction, LV2UI_Controller host,
                                         const LV2UI_Touch* hostTouch)
    : write(writeFunction), controller(host), touch(hostTouch)
{
    // The ports' defaults, until the host reports their values.
    for (int i = 0; i < kNumParams; ++i) {
        values[i] = portValueOf(parameter(i), initialProgram(0).values[i]);
        engineValues[i] = NAN;
        waiting[i] = -1;
    }
}

void Lv2EditorParameters::portChanged(uint32_t port, float value)
{
    const int index = parameterOfPort(port);
    if (index < 0)
        return;
    reported[index] = true;
    if (value != values[index])
        waiting[index] =
            -1;  // the host has spoken; an echo of the user's change still waits for the engine
    take(index, value);
}

void Lv2EditorParameters::engineRan(int index, float value)
{
    if (!isParameter(index) || std::isnan(value))
        return;
    if (value == engineValues[index]) {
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

void Lv2EditorParameters::take(int index, float value)
{
    float normalised = 0.0f;
    if (!normalisedOf(parameter(index), value, normalised) || value == values[index])
        return;
    values[index] = value;
    showInEditor(index);
}

float Lv2EditorParameters::value(int index)
{
    return isParameter(index) ? heldValueOf(parameter(index), values[index]) : 0.0f;
}

void Lv2EditorParameters::setByUser(int index, float value)
{
    if (!isParameter(index) || !acceptHostValue(value))
        return;
    values[index] = portValueOf(parameter(index), value);
    waiting[index] = 0;
    if (write)
        write(controller, controlPort(index), sizeof(float), 0, &values[index]);
    showInEditor(index);
}

void Lv2EditorParameters::displayText(int index, char* text, std::size_t capacity)
{
    if (!text || capacity == 0)
        return;
    const ParameterInfo& p = parameter(index);
    const bool named = isParameter(index) && p.isChoice();
    std::snprintf(text, capacity, "%s", named ? p.choiceName(p.choiceOf(value(index))) : "");
}

void Lv2EditorParameters::beginGesture(int index) { grab(index, true); }

void Lv2EditorParameters::endGesture(int index) { grab(index, false); }

void Lv2EditorParameters::grab(int index, bool grabbed)
{
    if (!isParameter(index))
        return;
    editing[index] = grabbed;
    if (touch)
        touch->touch(touch->handle, controlPort(index), grabbed);
}

// As the VST edition's effect does after every change.
void Lv2EditorParameters::showInEditor(int index)
{
    if (editor)
        editor->setParameter(index, value(index));
}

}  // namespace lv2shell
