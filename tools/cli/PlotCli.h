// `plot OUT`: the options and the run, for the engine's decode or, with
// --decoder, a rig decoder's file.
#pragma once

#include <CLI/CLI.hpp>

#include "BinauralPlot.h"
#include "PlotCommand.h"
#include "RigPlot.h"
#include "SettingsCli.h"

namespace kivcli {

struct PlotOptions {
    kivrender::PlotRequest request;
    SettingsOptions decode;
    std::string decoder;
    std::string against;
    std::string sofa;  // a binaural decoder measured against this set
    double step = 0.0;
    bool quiet = false;
};

CLI::App* addPlot(CLI::App& app, PlotOptions& o);
int runPlot(PlotOptions& o, const CLI::App* sub);

}  // namespace kivcli
