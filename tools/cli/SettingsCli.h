// The decoding settings of the built-in engine as options, shared by
// `render` and `plot`, and the refusal of those options beside --decoder.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "DecodeSettings.h"

namespace kivcli {

struct SettingsOptions {
    kivrender::DecodeSettings settings;
    std::string layout;
    kivrender::PhysicalSettings physical;
    std::string speakerDistance, nfcDistance, eq;
    std::vector<std::string> params;

    // The options as the settings of a decode; whether any was given in
    // physical units.
    bool resolve();
};

void addSettingsOptions(CLI::App* sub, SettingsOptions& o);
CLI::Option* addParamOption(CLI::App* sub, std::vector<std::string>& params);

// Empty where `sub` was given no option of the engine's (nor of `others`)
// beside --decoder; otherwise the reason they do not combine.
std::string decoderConflict(const CLI::App* sub, const std::vector<std::string>& others = {});

}  // namespace kivcli
