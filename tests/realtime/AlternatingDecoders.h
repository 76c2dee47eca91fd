// Two third-order decoders for the real-time tests to load in turn: a dome
// at unequal distances (delays and near-field filters) and a 5.0 ring.
#pragma once

#include <vector>

#include "design/Design.h"
#include "files/SpeakerString.h"

inline std::vector<kivrig::DecoderDescription> alternatingDecoders()
{
    std::vector<kivrig::DecoderDescription> decoders;
    for (const char* rig :
         {"0@2,45@1.7,90,135@2.3,180,-135,-90@1.9,-45,30/40,150/40,-150/40,-30/40",
          "30,-30,110,-110,0"}) {
        kivrig::DesignRequest r;
        r.layout = kivrig::parseSpeakerString(rig);
        r.order = 3;
        decoders.push_back(kivrig::design(r).decoder);
    }
    return decoders;
}
