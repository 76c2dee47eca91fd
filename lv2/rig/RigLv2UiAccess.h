// What the rig edition offers a UI in the same process, where the host
// gives the UI the plug-in's instance (instance-access) and its extension
// data (data-access): the output meters the audio thread writes, read by the
// editor as the VST edition's editor reads them; whether a UI watches them
// (the audio thread meters only while one does); and the decoder that plays,
// speakers and all. The plug-in answers extension_data(kRigUiAccessUri) with
// a RigUiAccess. Without it the UI shows no meters and reads the decoder
// file the plug-in names.
#pragma once

#include <lv2/core/lv2.h>

#include "DecoderDescription.h"
#include "decode/RigMeters.h"

namespace lv2rig {

constexpr const char* kRigUiAccessUri = "urn:quelmar:KivAmbiDecRig#uiAccess";

struct RigUiAccess {
    // The instance's meters, alive as long as the instance.
    kivrig::RigMeters* (*meters)(LV2_Handle instance);
    // A UI starts (true) or stops (false) showing the meters; they are
    // metered while any UI shows them.
    void (*watch)(LV2_Handle instance, bool showing);
    // The decoder last taken, into `into`; false (into untouched) before
    // the first. Not the audio thread's: any other thread.
    bool (*decoder)(LV2_Handle instance, kivrig::DecoderDescription* into);
};

}  // namespace lv2rig
