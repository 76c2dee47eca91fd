// A binaural decoder file of made-up filters for the real-time tests: the
// default HRTF set's length at 48 kHz (558 taps, several partitions of the
// convolution), every tap different.
#pragma once

#include <string>

#include "Harmonics.h"
#include "files/BinauralJson.h"

inline std::string madeUpBinauralText(int order, bool horizontal)
{
    kivrig::BinauralDecoder d;
    d.name = "made up";
    d.hrtfName = "none";
    d.order = order;
    d.horizontal = horizontal;
    d.components = kivrig::componentSet(order, horizontal);
    d.length = 558;
    d.filters.resize(2 * d.components.size() * 558);
    for (std::size_t i = 0; i < d.filters.size(); ++i)
        d.filters[i] = 0.01f * static_cast<float>((i * 7919) % 201) / 100.0f - 0.01f;
    return kivrig::formatBinauralJson(d);
}
