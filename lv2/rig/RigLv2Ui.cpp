// The rig edition's LV2 UI: the rig editor in the host's window (ui:parent),
// driven by the host's idle calls, talking to the plug-in through the host's
// port writes and port events (RigLv2EditorModel.h), at the host's
// ui:scaleFactor where it gives one. The UI library exports
// lv2ui_descriptor and nothing else.
#include <lv2/core/lv2.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "Lv2UiEmbed.h"
#include "RigEditor.h"
#include "RigLv2EditorModel.h"
#include "RigLv2Ports.h"

namespace {

using lv2rig::RigLv2EditorModel;
using lv2shell::featureData;

// The model outlives the editor that reads it.
struct Ui {
    std::unique_ptr<RigLv2EditorModel> model;
    std::unique_ptr<RigEditor> editor;
};

// The plug-in's access for its UI, where the host hands over the instance
// and its extension data.
void findAccess(RigLv2EditorModel::Host& host, const LV2_Feature* const* features)
{
    auto* data = featureData<const LV2_Extension_Data_Feature>(features, LV2_DATA_ACCESS_URI);
    LV2_Handle instance = featureData<void>(features, LV2_INSTANCE_ACCESS_URI);
    if (!data || !data->data_access || !instance)
        return;
    const auto* access =
        static_cast<const lv2rig::RigUiAccess*>(data->data_access(lv2rig::kRigUiAccessUri));
    if (access && access->meters && access->watch && access->decoder) {
        host.access = access;
        host.instance = instance;
    }
}

Ui* self(LV2UI_Handle handle) { return static_cast<Ui*>(handle); }

// The window first, then the editor, then the model.
void destroy(Ui* ui)
{
    if (ui->editor)
        ui->editor->close();
    ui->editor.reset();
    delete ui;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    void* parent = featureData<void>(features, LV2_UI__parent);
    auto* map = featureData<LV2_URID_Map>(features, LV2_URID__map);
    if (!parent || !map || !widget || !pluginUri ||
        std::strcmp(pluginUri, lv2rig::kPluginUri) != 0)
        return nullptr;
    try {
        RigLv2EditorModel::Host host{write, controller, map,
                                     featureData<const LV2UI_Touch>(features, LV2_UI__touch)};
        findAccess(host, features);
        auto ui = std::make_unique<Ui>();
        ui->model = std::make_unique<RigLv2EditorModel>(host);
        ui->editor = std::make_unique<RigEditor>(*ui->model);
        ui->model->attach(ui->editor.get());
        if (const float factor = lv2shell::hostScale(features); factor > 0.0f)
            ui->editor->setScale(factor);
        if (!lv2shell::embedEditor(*ui->editor, parent, features, widget))
            return nullptr;
        ui->model->askPlugin();
        return ui.release();
    } catch (...) {
        return nullptr;  // out of memory: no UI rather than a crashed host
    }
}

void cleanup(LV2UI_Handle handle) { destroy(self(handle)); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol,
               const void* buffer)
{
    try {
        self(handle)->model->portEvent(port, size, protocol, buffer);
    } catch (...) {  // out of memory: this event is not shown
    }
}

int idle(LV2UI_Handle handle)
{
    try {
        self(handle)->editor->idle();
    } catch (...) {
    }
    return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};

const void* extensionData(const char* uri)
{
    return uri && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}

const LV2UI_Descriptor kDescriptor = {
    .URI = lv2rig::kUiUri,
    .instantiate = instantiate,
    .cleanup = cleanup,
    .port_event = portEvent,
    .extension_data = extensionData,
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
