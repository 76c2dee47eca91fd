// The rig edition's LV2 names and ports: 16 B-format inputs (ACN order), 64
// speaker feeds, one control port per entry of the rig parameter table
// (physical values), the latency it reports, and the atom ports that carry
// patch messages (the decoder file, a patch:writable property) in and out.
// The rotation's and head tracking's control ports come last.
// The description files and the plug-in read these.
#pragma once

#include <cstdint>

#include "RigIdentity.h"
#include "RigParameters.h"

namespace lv2rig {

constexpr const char* kPluginUri = productrig::kLv2Uri;
constexpr const char* kBundleName = "KivAmbiDecRig.lv2";
constexpr const char* kPluginBinary = "KivAmbiDecRig.so";
constexpr const char* kManifestFile = "manifest.ttl";
constexpr const char* kPluginFile = "KivAmbiDecRig.ttl";
constexpr const char* kUiUri = "urn:quelmar:KivAmbiDecRig#ui";
constexpr const char* kUiBinary = "KivAmbiDecRig_ui.so";

// Properties: the decoder file (patch:writable, an atom:Path), and in the
// saved state the decoder's text and the file it came from. The outputs
// muted and soloed (atom:Long, bit k output k + 1): set by a patch:Set of
// these private properties on the control port, kept in the saved state.
constexpr const char* kDecoderFileUri = "urn:quelmar:KivAmbiDecRig#decoder";
constexpr const char* kDecoderTextUri = "urn:quelmar:KivAmbiDecRig#decoderText";
constexpr const char* kDecoderPathUri = "urn:quelmar:KivAmbiDecRig#decoderPath";
constexpr const char* kMuteUri = "urn:quelmar:KivAmbiDecRig#mute";
constexpr const char* kSoloUri = "urn:quelmar:KivAmbiDecRig#solo";
// Pink test noise per output (atom:Long, as the masks): set the same way,
// never kept in the state.
constexpr const char* kNoiseUri = "urn:quelmar:KivAmbiDecRig#noise";

// The parameters before kParamYaw have the ports ahead of the latency
// port; those after came later and follow the notify port, so that every
// port keeps its index.
constexpr int kParamsAheadOfLatency = productrig::kParamYaw;

constexpr uint32_t kFirstInputPort = 0;
constexpr uint32_t kFirstOutputPort = kFirstInputPort + productrig::kNumInputs;
constexpr uint32_t kFirstControlPort = kFirstOutputPort + productrig::kNumOutputs;
constexpr uint32_t kLatencyPort = kFirstControlPort + kParamsAheadOfLatency;
constexpr uint32_t kControlInPort = kLatencyPort + 1;
constexpr uint32_t kNotifyOutPort = kControlInPort + 1;
constexpr uint32_t kFirstLaterControlPort = kNotifyOutPort + 1;
constexpr uint32_t kNumPorts =
    kFirstLaterControlPort + (productrig::kNumRigParams - kParamsAheadOfLatency);
// The least buffer the notify port asks of a host: the file's patch:Set
// and the status (RigLv2Status.h) at their longest.
constexpr uint32_t kNotifyBytes = 8192;

constexpr uint32_t controlPort(int parameter)
{
    return parameter < kParamsAheadOfLatency
               ? kFirstControlPort + static_cast<uint32_t>(parameter)
               : kFirstLaterControlPort + static_cast<uint32_t>(parameter - kParamsAheadOfLatency);
}

// The parameter of a control port, or -1.
constexpr int parameterOf(uint32_t port)
{
    if (port >= kFirstControlPort && port < kLatencyPort)
        return static_cast<int>(port - kFirstControlPort);
    if (port >= kFirstLaterControlPort && port < kNumPorts)
        return kParamsAheadOfLatency + static_cast<int>(port - kFirstLaterControlPort);
    return -1;
}

}  // namespace lv2rig
