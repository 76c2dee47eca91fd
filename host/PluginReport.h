// A plain-text account of how a host sees a plug-in: identity, record,
// parameters with their texts, programs and pins.
#pragma once

#include <ostream>

#include "VstHost.h"

namespace vsthost {

void describe(Plugin& plugin, std::ostream& out);

}  // namespace vsthost
