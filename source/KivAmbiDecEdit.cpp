#include "KivAmbiDecEdit.h"

#include "Identity.h"
#include "KivAmbiEditorJex.h"
#include "VstText.h"

KivAmbiDecEdit::KivAmbiDecEdit(audioMasterCallback master) : KivAmbiDec_1o_GUI(master)
{
    // The editor registers itself with this effect (has-editor flag); the
    // platform base deletes it, after the engine and the programs are gone.
    editor = new KivAmbiEditorJex(editorParameters, this);
    resume();  // start from cleared filter state
}

KivAmbiDecEdit::~KivAmbiDecEdit() = default;

void KivAmbiDecEdit::setParameter(int32_t index, float value)
{
    KivAmbiDec_1o_GUI::setParameter(index, value);
    // Every change reaches the editor after the engine has it, whatever the
    // index and whichever thread this is.
    if (editor)
        static_cast<AEffGUIEditor*>(editor)->setParameter(index, value);
}

bool KivAmbiDecEdit::getVendorString(char* text)
{
    vsttext::copyText(text, product::kVendor, vsttext::kVendorBytes);
    return true;
}

bool KivAmbiDecEdit::getProductString(char* text)
{
    vsttext::copyText(text, product::kProductName, vsttext::kProductBytes);
    return true;
}

int32_t KivAmbiDecEdit::getVendorVersion() { return product::vendorVersion(); }

int32_t KivAmbiDecEdit::getPlugCategory() { return kPlugCategUnknown; }

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new KivAmbiDecEdit(audioMaster);
}
