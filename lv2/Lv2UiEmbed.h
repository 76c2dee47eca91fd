// What both editions' LV2 UIs do alike: find a feature the host offers,
// read the host's scale factor, and put an editor into the host's window
// (ui:parent) at its size, telling the host the size where it offers
// ui:resize.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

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

// The host's ui:scaleFactor (an option, its key and type mapped through
// urid:map), or 0 where it gives none.
inline float hostScale(const LV2_Feature* const* features)
{
    auto* map = featureData<LV2_URID_Map>(features, LV2_URID__map);
    auto* options = featureData<const LV2_Options_Option>(features, LV2_OPTIONS__options);
    if (!map || !map->map || !options)
        return 0.0f;
    const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID type = map->map(map->handle, LV2_ATOM__Float);
    for (const LV2_Options_Option* o = options; o->key || o->value; ++o) {
        if (o->key == key && o->type == type && o->size == sizeof(float) && o->value) {
            float factor;
            std::memcpy(&factor, o->value, sizeof factor);
            return factor;
        }
    }
    return 0.0f;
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
