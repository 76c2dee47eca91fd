// The editor's view of the VST 2.4 effect: values from getParameter, the
// user's changes through setParameterAutomated (which applies the value
// through the effect's setParameter, and so reaches the editor, then tells
// the host), gestures as the host's begin and end of an edit, and the
// effect's own display text.
#pragma once

#include "EditorParameters.h"

class AudioEffectX;

class VstEditorParameters final : public EditorParameters {
public:
    explicit VstEditorParameters(AudioEffectX& plugin) : effect(plugin) {}

    float value(int index) override;
    void setByUser(int index, float value) override;
    void beginGesture(int index) override;
    void endGesture(int index) override;
    void displayText(int index, char* text, std::size_t capacity) override;

private:
    AudioEffectX& effect;
};
