// `render IN OUT`: the options and the run.
#pragma once

#include <CLI/CLI.hpp>

#include "Renderer.h"
#include "SettingsCli.h"

namespace kivcli {

struct RenderOptions {
    kivrender::RenderRequest request;
    std::string input = "fuma";
    std::string rotationOrder = "ypr";
    SettingsOptions decode;
    bool quiet = false;
};

CLI::App* addRender(CLI::App& app, RenderOptions& o);
int runRender(RenderOptions& o, const CLI::App* sub);

}  // namespace kivcli
