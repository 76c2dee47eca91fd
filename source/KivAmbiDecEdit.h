// The object the host receives: the effect with its identity answers and
// its editor.
#pragma once

#include "KivAmbiDec_2o_GUI.h"
#include "VstEditorParameters.h"

class KivAmbiDecEdit : public KivAmbiDec_1o_GUI {
public:
    explicit KivAmbiDecEdit(audioMasterCallback audioMaster);
    ~KivAmbiDecEdit() override;

    void setParameter(int32_t index, float value) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    int32_t getPlugCategory() override;

private:
    // What the editor reads and sets; it outlives every use the editor
    // makes of it (the editor does not use it once closed).
    VstEditorParameters editorParameters{*this};
};

// One new instance per call.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
