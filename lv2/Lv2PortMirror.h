// What an instance of the LV2 edition last ran with, for its UI in the same
// process. A host may set the control ports without telling the UI (some
// restore a preset straight into the ports); through the host's
// instance-access and data-access features the UI still sees the values
// that the engine takes, and follows them. The plug-in answers
// extension_data(kPortMirrorUri) with a PortMirror.
#pragma once

#include <lv2/core/lv2.h>

namespace lv2shell {

constexpr const char* kPortMirrorUri = "urn:quelmar:KivAmbiDec2o#portMirror";

struct PortMirror {
    // The value that parameter's control port held when the engine last
    // took it (a relaxed atomic load, safe while the host runs blocks); not
    // a number before the first block. instance: the plug-in's LV2_Handle.
    float (*ranWith)(LV2_Handle instance, int parameter);
};

}  // namespace lv2shell
