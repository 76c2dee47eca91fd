// bformat-decode: decodes B-format files into speaker feeds with the
// plug-in's engine or a decoder designed for any rig, designs such
// decoders, plots what a decode does, describes a plug-in as a host sees
// it, lists the layout catalogue and runs a built-in demonstration.
#include <csignal>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "CliSupport.h"
#include "Demo.h"
#include "DesignCli.h"
#include "Identity.h"
#include "LayoutInfo.h"
#include "LayoutTable.h"
#include "PlotCli.h"
#include "PluginReport.h"
#include "RenderCli.h"
#include "VstHost.h"

using namespace kivcli;

namespace {

// An installed copy beside the program, else the one this build made.
std::string defaultPlugin()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path dir = exe.parent_path();
        for (const auto& candidate : {dir / "KivAmbiDec2o.so", dir / KIV_INSTALLED_PLUGIN})
            if (std::filesystem::exists(candidate, ec))
                return candidate.lexically_normal().string();
    }
#ifdef KIV_BUILT_PLUGIN
    return KIV_BUILT_PLUGIN;
#else
    return {};
#endif
}

int runInfo(const std::string& given)
{
    const std::string path = given.empty() ? defaultPlugin() : given;
    if (path.empty())
        return failure("this build has no plug-in of its own: give --plugin PATH");
    std::string error;
    auto plugin = vsthost::Plugin::load(path, &error);
    if (!plugin)
        return failure("cannot load plug-in " + path + ": " + error);
    plugin->start(48000.0f, 512);
    vsthost::describe(*plugin, std::cout);
    plugin->mains(false);
    return 0;
}

// `info`, `layouts` and `demo`.
struct DescribeOptions {
    CLI::App* info = nullptr;
    CLI::App* layouts = nullptr;
    CLI::App* demo = nullptr;
    std::string infoPlugin;
    std::string onlyLayout;
    bool matrix = false;
    std::string demoDir = "bformat-demo";
};

void addDescribe(CLI::App& app, DescribeOptions& o)
{
    o.info = app.add_subcommand("info", "How a host sees a VST 2.4 plug-in: identity, parameters, "
                                        "programs, pins");
    o.info->add_option("--plugin", o.infoPlugin, "Plug-in file (default: ours, installed beside this "
                                                 "program or built with it)");
    o.layouts = app.add_subcommand("layouts", "The layout catalogue: number, name, components, "
                                              "speakers and their directions");
    o.layouts->add_option("LAYOUT", o.onlyLayout, "Only this layout (number, name or alias)")
        ->check(validator("LAYOUT", [](const std::string& t, std::string* e) {
            return kivrender::findLayout(t, e).has_value();
        }));
    o.layouts->add_flag("--matrix", o.matrix, "Also the decoding matrix (rows: components)");
    o.demo = app.add_subcommand("demo", "Synthesise a second-order scene, render it with the three "
                                        "programs, print the per-speaker table");
    o.demo->add_option("DIR", o.demoDir, "Folder for the files (default: bformat-demo)");
}

int runDescribe(const CLI::App& app, const DescribeOptions& o)
{
    if (app.got_subcommand(o.info))
        return runInfo(o.infoPlugin);
    if (app.got_subcommand(o.layouts)) {
        kivrender::printLayouts(std::cout, o.matrix,
                                o.onlyLayout.empty() ? std::nullopt : kivrender::findLayout(o.onlyLayout, nullptr));
        return 0;
    }
    if (app.got_subcommand(o.demo)) {
        watchSignals();
        std::string error;
        return kivrender::runDemo(o.demoDir, std::cout, &error, cancelFlag()) ? 0 : failure(error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Decodes B-format Ambisonic files into loudspeaker feeds with the engine of the "
                 "decoder plug-in or a decoder designed for any rig, designs such decoders, plots "
                 "what a decode does, and describes plug-ins and layouts."};
    app.set_version_flag("--version", std::string("bformat-decode ") + product::versionText());
    app.require_subcommand(1);
    // A write beyond the process's file size limit fails, and is reported
    // with its temporary file removed, rather than ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

    RenderOptions renderOptions;
    CLI::App* render = addRender(app, renderOptions);

    DesignOptions designOptions;
    CLI::App* design = addDesign(app, designOptions);

    PlotOptions plotOptions;
    CLI::App* plot = addPlot(app, plotOptions);

    DescribeOptions describeOptions;
    addDescribe(app, describeOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    if (app.got_subcommand(render))
        return runRender(renderOptions, render);
    if (app.got_subcommand(design))
        return runDesign(designOptions);
    if (app.got_subcommand(plot))
        return runPlot(plotOptions, plot);
    return runDescribe(app, describeOptions);
}
