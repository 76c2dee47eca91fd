// IEM's BinauralDecoder (Debian's iem-plugin-suite-vst) loaded through host/
// as a peer for our binaural playback: third order, SN3D, its own filters;
// it reports zero latency.
#pragma once

#include <memory>
#include <string>

#include "VstHost.h"

namespace iempeer {

constexpr const char* kBinauralPath = "/usr/lib/vst/iem.at/libBinauralDecoder.so";

// A started instance at `rate` and blocks of up to `block` frames, set to
// third order and SN3D, its filters settled in (a few blocks of `block`
// silent frames run); null with the reason in *error where it can't load.
std::unique_ptr<vsthost::Plugin> thirdOrderBinaural(float rate, int block, std::string* error);

}  // namespace iempeer
