// IEM's AllRADecoder (Debian's iem-plugin-suite-vst) loaded through host/
// and set up as a peer for the rig decoder: third order, SN3D, max-rE, our
// rig's speakers as its layout. The plug-in takes its layout only from its
// state chunk (or its editor), and calculates a decoder only when asked by
// its editor's button or by its own OSC message /AllRADecoder/calculateDecoder;
// so the layout goes into its state chunk together with an OSC port on the
// loopback address, and the message is sent there, as a remote control
// would.
#pragma once

#include <memory>
#include <string>

#include "SpeakerLayout.h"
#include "VstHost.h"

namespace iempeer {

constexpr const char* kAllRadPath = "/usr/lib/vst/iem.at/libAllRADecoder.so";

// A started instance at `rate` and blocks of up to `block` decoding third order to the real
// speakers of `rig` (channel i + 1 for speaker i; an imaginary speaker at
// the nadir where the rig has none below the horizon, as the plug-in needs
// the listener inside its hull), its decoder calculated and sounding; null
// with the reason in *error otherwise.
std::unique_ptr<vsthost::Plugin> thirdOrderAllRad(const kivrig::Layout& rig, float rate, int block,
                                                  std::string* error);

}  // namespace iempeer
