// What both editions' LV2 UIs do alike: find a feature the host offers, and
// put an editor into the host's window (ui:parent) at its size, telling the
// host the size where it offers ui:resize.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>

#include "AEffGUIEditor.h"
#include "CFrame.h"

namespace lv2shell {

// The data of the feature uri among features, or null.
template <class T>
T* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, uri) == 0)
            return static_cast<T*>(features[i]->data);
    return nullptr;
}

// Opens editor in parent; its window becomes widget. false where it could not open.
inline bool embedEditor(AEffGUIEditor& editor, void* parent, const LV2_Feature* const* features,
                        LV2UI_Widget* widget)
{
    if (!editor.open(parent))
        return false;
    *widget = reinterpret_cast<LV2UI_Widget>(
        static_cast<uintptr_t>(editor.getFrame()->getWindowId()));
    ERect* rect = nullptr;
    if (auto* resize = featureData<const LV2UI_Resize>(features, LV2_UI__resize);
        resize && editor.getRect(&rect) && rect)
        resize->ui_resize(resize->handle, rect->right - rect->left, rect->bottom - rect->top);
    return true;
}

}  // namespace lv2shell
