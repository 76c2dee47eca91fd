// The LV2 edition's entry point, the only function its DSP library exports.
#include <lv2/core/lv2.h>

#include <cstring>

#include "Lv2Decoder.h"
#include "Lv2PortMirror.h"
#include "Lv2Ports.h"

namespace {

using lv2shell::Lv2Decoder;

Lv2Decoder* self(LV2_Handle handle) { return static_cast<Lv2Decoder*>(handle); }

// A sample rate that is not a finite number above 0 gives no instance, as
// does running out of memory: no exception may unwind into the host.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features)
{
    if (!Lv2Decoder::usableRate(rate))
        return nullptr;
    try {
        return new Lv2Decoder(rate, Lv2Decoder::blockLengthOf(features));
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void activate(LV2_Handle h) { self(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
void deactivate(LV2_Handle h) { self(h)->deactivate(); }
void cleanup(LV2_Handle h) { delete self(h); }
const lv2shell::PortMirror kPortMirror = {
    [](LV2_Handle h, int parameter) { return self(h)->ranWith(parameter); },
};

const void* extensionData(const char* uri)
{
    return uri && std::strcmp(uri, lv2shell::kPortMirrorUri) == 0 ? &kPortMirror : nullptr;
}

const LV2_Descriptor kDescriptor = {
    .URI = lv2shell::kPluginUri,
    .instantiate = instantiate,
    .connect_port = connectPort,
    .activate = activate,
    .run = run,
    .deactivate = deactivate,
    .cleanup = cleanup,
    .extension_data = extensionData,
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
