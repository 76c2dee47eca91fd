// `design --binaural`: the options that design a binaural decoder from an
// HRTF set instead of a rig's, and their run.
#pragma once

#include <CLI/CLI.hpp>

#include "BinauralJob.h"

namespace kivcli {

struct DesignOptions;

struct BinauralOptions {
    bool on = false;
    bool covariance = false;
    kivdesign::BinauralJob job;  // order, dimension, method and output come from the design options
    CLI::App* command = nullptr;
};

// Adds --binaural and the options that go with it to `design`.
void addBinauralOptions(CLI::App* design, DesignOptions& o);
int runBinauralDesign(DesignOptions& o);

}  // namespace kivcli
