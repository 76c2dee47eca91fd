// `design [LAYOUT]`: the options and the run.
#pragma once

#include <CLI/CLI.hpp>

#include "BinauralCli.h"
#include "DesignJob.h"

namespace kivcli {

// CLI11 writes into this by reference while parsing, so it must outlive the parse. runDesign then
// translates the words and switches into job.request; until then that request is incomplete.
struct DesignOptions {
    kivdesign::DesignJob job;
    std::string method = "auto";
    std::string imaginary = "drop";
    std::string normalisation = "sn3d";
    bool flat = false, sphere = false;
    bool singleBand = false, basicWeights = false, noImaginary = false;
    bool noNearField = false, noDelays = false, noLevels = false;
    bool quiet = false;
    BinauralOptions binaural;
};

CLI::App* addDesign(CLI::App& app, DesignOptions& o);
int runDesign(DesignOptions& o);

}  // namespace kivcli
