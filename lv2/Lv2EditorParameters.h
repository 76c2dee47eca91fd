// The editor's view of the plug-in inside the LV2 UI, backed by the control
// ports (the plug-in instance lives in the host, out of reach): it holds
// each port's value as the host last reported it, answers the editor with
// the value the engine holds for that port, sends the user's changes to the
// host as port writes, passes a control's grab and release on as touches,
// and tells the editor of every change.
#pragma once

#include <lv2/ui/ui.h>

#include "EditorParameters.h"
#include "Parameters.h"

class AEffGUIEditor;

namespace lv2shell {

class Lv2EditorParameters final : public EditorParameters {
public:
    // touch may be null (the host offers no touch feature).
    Lv2EditorParameters(LV2UI_Write_Function write, LV2UI_Controller controller,
                        const LV2UI_Touch* touch);

    // The editor told of every change from now on (null: none).
    void attach(AEffGUIEditor* shownIn) { editor = shownIn; }

    // The host reports a port's value (port_event); values that the plug-in
    // would not take are ignored.
    void portChanged(uint32_t port, float value);
    // What the engine last ran with for a parameter (Lv2PortMirror.h), asked
    // at every idle. A change is taken as the host's where the host has not
    // reported it itself, the user is not editing the parameter, and the
    // host has the user's last change (or has had time enough to take it).
    void engineRan(int parameter, float value);

    float value(int index) override;
    // The port is written through the host.
    void setByUser(int index, float value) override;
    void beginGesture(int index) override;
    void endGesture(int index) override;
    // The names of the choice in use: layout and spatial equalisation.
    void displayText(int index, char* text, std::size_t capacity) override;

private:
    // Idle calls that the engine may take to run the user's last change.
    static constexpr int kPatience = 120;

    void take(int parameter, float value);
    // The user's grab or release: no following of the engine meanwhile, and a touch.
    void grab(int parameter, bool grabbed);
    void showInEditor(int parameter);

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    AEffGUIEditor* editor = nullptr;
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
