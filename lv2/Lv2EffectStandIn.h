// The editor's effect inside the LV2 UI. The editor is written for an
// AudioEffect; in the UI there is none (the plug-in instance lives in the
// host, out of reach), so this one stands in, backed by the control ports:
// it holds each port's value as the host last reported it, answers the
// editor's getParameter with the value the engine holds for that port, sends
// the editor's changes to the host as port writes, passes a control's grab
// and release on as touches, and tells the editor of every change.
#pragma once

#include <lv2/ui/ui.h>

#include "AudioEffectX.h"
#include "Parameters.h"

namespace lv2shell {

class Lv2EffectStandIn : public AudioEffectX {
public:
    // touch may be null (the host offers no touch feature).
    Lv2EffectStandIn(LV2UI_Write_Function write, LV2UI_Controller controller,
                     const LV2UI_Touch* touch);

    // The host reports a port's value (port_event); values that the plug-in
    // would not take are ignored.
    void portChanged(uint32_t port, float value);
    // What the engine last ran with for a parameter (Lv2PortMirror.h), asked
    // at every idle. A change is taken as the host's where the host has not
    // reported it itself, the user is not editing the parameter, and the
    // host has the user's last change (or has had time enough to take it).
    void engineRan(int parameter, float value);

    float getParameter(int32_t index) override;
    // From the editor: the port is written through the host.
    void setParameterAutomated(int32_t index, float value) override;
    // The names of the choice in use: layout and spatial equalisation.
    void getParameterDisplay(int32_t index, char* text) override;
    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;

    // No audio passes through the UI.
    void processReplacing(float**, float**, int32_t) override {}

    float portValue(int parameter) const { return values[parameter]; }

private:
    // Idle calls that the engine may take to run the user's last change.
    static constexpr int kPatience = 120;

    void take(int parameter, float value);
    void showInEditor(int parameter);

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    float values[product::kNumParams];
    // For engineRan, per parameter: the engine's last value seen, whether
    // the host reported a value since, whether the user edits, and the idle
    // calls since the user's last change went to the host (-1: none waiting).
    float engineValues[product::kNumParams];
    bool reported[product::kNumParams] = {};
    bool editing[product::kNumParams] = {};
    int waiting[product::kNumParams];
};

}  // namespace lv2shell
