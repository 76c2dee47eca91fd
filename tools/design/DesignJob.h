// `design`: a decoder designed for a layout, its figures measured from
// decoded signals, and the decoder written as our decoder file or as an
// AmbDec preset.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DecoderFile.h"
#include "LayoutSource.h"
#include "Renderer.h"
#include "design/Design.h"
#include "design/DesignReport.h"
#include "design/GerzonMeasure.h"

namespace kivdesign {

struct DesignJob {
    LayoutSource layout;
    kivrig::DesignRequest request;   // everything but the layout, which the job loads
    kivrig::MeasureOptions measure;  // progress is the job's own
    std::string output;              // .json or .ambdec; empty: nothing written
    std::string startOutput;         // an optimised design's start, written likewise; empty: not
    bool allowUnusedOutputs = false;  // a layout whose outputs would be mostly silent taken anyway
};

struct DesignReport {
    LoadedLayout layout;
    kivrig::DesignRequest request;   // as designed, the layout in it
    kivrig::Design design;
    kivrig::GerzonFigures figures;
    // An optimised design beside its start, both measured alike.
    std::optional<kivrig::DesignComparison> comparison;
    std::optional<kivrender::DecoderFormat> format;  // of the output, where one was written
    // What is wrong with the rig, what a fine grid costs, where the optimiser
    // made a region worse than its start, what the output's format cannot hold.
    std::vector<std::string> warnings;
};

// Called once the decoder is designed, before its figures are measured.
using DesignPlanned = std::function<void(const DesignReport&)>;

// Loads the layout, designs, measures and writes. Nothing, with the reason
// in *error, when the layout, the request or the output is refused, the
// file cannot be written, or a set *cancel stops the optimiser or the
// measurement (the reason is then "interrupted"); then the output does not
// exist (nor a temporary file).
std::optional<DesignReport> runDesign(const DesignJob& job, std::string* error,
                                      const kivrender::Progress& progress = {},
                                      const std::atomic<bool>* cancel = nullptr,
                                      const DesignPlanned& planned = {});

// Where the optimiser left a region's mean |rE| below its start's: "the
// optimiser lowered the mean |rE| of the front from 0.812 to 0.790 ...".
std::vector<std::string> optimiserLosses(const kivrig::DesignComparison& comparison);

// What a grid finer than the default costs: "--step 1 measures 65160
// directions, 95 times the default's 684"; empty for a grid near the
// default's.
std::string gridCost(bool horizontal, double stepDegrees);

// What an AmbDec preset of the decoder would lose: speaker trims and an
// output routing other than the speakers in order.
std::vector<std::string> ambdecLosses(const kivrig::DecoderDescription& d, const std::string& path);

}  // namespace kivdesign
