// The LV2 edition's UI: the plug-in's editor, unchanged, in the host's
// window (ui:parent), driven by the host's idle calls and talking to the
// plug-in through the host's port writes and port events (the editor's
// parameters in this format: Lv2EditorParameters.h); where the host offers
// instance and data access, it also follows what the engine runs
// (Lv2PortMirror.h). The UI library exports lv2ui_descriptor and nothing else.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "CFrame.h"
#include "KivAmbiEditorJex.h"
#include "Lv2EditorParameters.h"
#include "Lv2PortMirror.h"
#include "Lv2Ports.h"
#include "Lv2UiEmbed.h"

namespace {

using lv2shell::featureData;
using lv2shell::hostScale;
using lv2shell::Lv2EditorParameters;

// The ports outlive the editor that reads them.
struct Ui {
    std::unique_ptr<Lv2EditorParameters> ports;
    std::unique_ptr<KivAmbiEditorJex> editor;
    const lv2shell::PortMirror* mirror = nullptr;  // with the instance, where offered
    LV2_Handle instance = nullptr;
};

// The plug-in's mirror, if the host hands the UI the instance and its
// extension data.
void findMirror(Ui& ui, const LV2_Feature* const* features)
{
    auto* access = featureData<const LV2_Extension_Data_Feature>(features, LV2_DATA_ACCESS_URI);
    LV2_Handle instance = featureData<void>(features, LV2_INSTANCE_ACCESS_URI);
    if (!access || !access->data_access || !instance)
        return;
    ui.mirror = static_cast<const lv2shell::PortMirror*>(access->data_access(lv2shell::kPortMirrorUri));
    ui.instance = ui.mirror && ui.mirror->ranWith ? instance : nullptr;
    if (!ui.instance)
        ui.mirror = nullptr;
}

Ui* self(LV2UI_Handle handle) { return static_cast<Ui*>(handle); }

// The window first, then the editor, then the ports.
void destroy(Ui* ui)
{
    if (ui->editor)
        ui->editor->close();
    delete ui;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    void* parent = featureData<void>(features, LV2_UI__parent);
    if (!parent || !widget || !pluginUri || std::strcmp(pluginUri, lv2shell::kPluginUri) != 0)
        return nullptr;
    try {
        auto ui = std::make_unique<Ui>();
        ui->ports = std::make_unique<Lv2EditorParameters>(
            write, controller, featureData<const LV2UI_Touch>(features, LV2_UI__touch));
        findMirror(*ui, features);
        ui->editor = std::make_unique<KivAmbiEditorJex>(*ui->ports);
        ui->ports->attach(ui->editor.get());
        if (const float factor = hostScale(features); factor > 0.0f)
            ui->editor->setScale(factor);
        if (!lv2shell::embedEditor(*ui->editor, parent, features, widget))
            return nullptr;
        return ui.release();
    } catch (...) {
        return nullptr;  // out of memory: no UI rather than a crashed host
    }
}

void cleanup(LV2UI_Handle handle) { destroy(self(handle)); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol,
               const void* buffer)
{
    if (protocol == 0 && size == sizeof(float) && buffer) {
        float value;
        std::memcpy(&value, buffer, sizeof value);
        self(handle)->ports->portChanged(port, value);
    }
}

int idle(LV2UI_Handle handle)
{
    Ui* ui = self(handle);
    if (ui->mirror)
        for (int i = 0; i < product::kNumParams; ++i)
            ui->ports->engineRan(i, ui->mirror->ranWith(ui->instance, i));
    ui->editor->idle();
    return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};

const void* extensionData(const char* uri)
{
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}

const LV2UI_Descriptor kDescriptor = {
    .URI = lv2shell::kUiUri,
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
