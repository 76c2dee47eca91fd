// What a design bought: the Gerzon figures of two decoders of one rig (an
// optimised one and its start, or any two) measured alike from decoded
// signals, as a table of the regions side by side; the figures per
// direction (GerzonFigures::directions of each) are what a plot draws.
#pragma once

#include <string>

#include "Design.h"
#include "GerzonMeasure.h"

namespace kivrig {

struct DesignComparison {
    std::string beforeName, afterName;  // column heads, e.g. "allrad" and "optimise"
    GerzonFigures before, after;
};

// RigError when the two decoders are not of one rig (speaker count, kind).
DesignComparison compareDecoders(const DecoderDescription& before, const std::string& beforeName,
                                 const DecoderDescription& after, const std::string& afterName,
                                 const MeasureOptions& options = {});
// An optimised design beside its start; RigError for a design that was not
// optimised.
DesignComparison compareWithStart(const Design& design, const MeasureOptions& options = {});

// One line per region: |rV| mean and its largest angle error, |rE| least
// and mean and its largest angle error, the energy's spread; then one line
// per frequency across the bands (GerzonFigures::across), every direction:
// the band's vector (rV low, rE high), least, mean and largest angle error,
// and the energy's spread; each figure before and after.
std::string formatComparison(const DesignComparison& comparison);

}  // namespace kivrig
