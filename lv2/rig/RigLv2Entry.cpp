// The rig edition's LV2 entry point, the only function its library exports,
// and the worker and state interfaces it offers, and what its UI may reach
// in the same process (RigLv2UiAccess.h).
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <cstring>

#include "RigLv2Plugin.h"
#include "RigLv2UiAccess.h"

namespace {

using lv2rig::RigLv2Plugin;

// The handle is the plug-in object itself, as made by instantiate().
RigLv2Plugin* self(LV2_Handle h) { return static_cast<RigLv2Plugin*>(h); }

// No exception may unwind into the host: running out of memory gives no instance.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features)
{
    try {
        return RigLv2Plugin::create(rate, features);
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
void cleanup(LV2_Handle h) { delete self(h); }

// Whatever the job throws is turned into an error status, as nothing may unwind through the host's
// C code.
LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    try {
        return self(h)->work(respond, handle, size, data);
    } catch (...) {
        return LV2_WORKER_ERR_NO_SPACE;
    }
}
LV2_Worker_Status workResponse(LV2_Handle h, uint32_t size, const void* data)
{
    return self(h)->workResponse(size, data);
}

LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle,
                      uint32_t, const LV2_Feature* const*)
{
    try {
        return self(h)->save(store, handle);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}
LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
{
    try {
        return self(h)->restore(retrieve, handle);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// The address comes from the plug-in's player, so it must not be used after cleanup().
kivrig::RigMeters* meters(LV2_Handle h) { return &self(h)->player().meters(); }
void watch(LV2_Handle h, bool showing) { self(h)->watch(showing); }
// Fills the caller's description; false means that no decoder plays or that making the copy threw.
bool decoder(LV2_Handle h, kivrig::DecoderDescription* into)
{
    try {
        return self(h)->describe(into);
    } catch (...) {
        return false;
    }
}

// The empty third entry is end_run: the plug-in has nothing to do after a block's responses.
const LV2_Worker_Interface kWorker = {work, workResponse, nullptr};
const LV2_State_Interface kState = {save, restore};
// The UI gets this table as extension data and then calls straight into the instance, without the
// host between. The order must match the fields of RigUiAccess.
const lv2rig::RigUiAccess kUiAccess = {meters, watch, decoder};

// Hosts ask for each interface by its URI; a null or unknown one gives null, which means not
// offered.
const void* extensionData(const char* uri)
{
    if (uri && std::strcmp(uri, LV2_WORKER__interface) == 0)
        return &kWorker;
    if (uri && std::strcmp(uri, LV2_STATE__interface) == 0)
        return &kState;
    if (uri && std::strcmp(uri, lv2rig::kRigUiAccessUri) == 0)
        return &kUiAccess;
    return nullptr;
}

// Activation and deactivation are left null, which LV2 allows: nothing is set up or reset there.
const LV2_Descriptor kDescriptor = {
    .URI = lv2rig::kPluginUri,
    .instantiate = instantiate,
    .connect_port = connectPort,
    .activate = nullptr,
    .run = run,
    .deactivate = nullptr,
    .cleanup = cleanup,
    .extension_data = extensionData,
};

}  // namespace

// Hosts count up from 0 until they get null, so one plug-in is found here.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
