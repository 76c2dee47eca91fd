// bformat-decode: decodes B-format files into speaker feeds with the
// plug-in's engine or a decoder designed for any rig, designs such
// decoders, plots what a decode does, describes a plug-in as a host sees
// it, lists the layout catalogue and runs a built-in demonstration.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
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

// An installed copy beside the program (in ~/.vst for a program in
// ~/.local/bin, the user install), else the one this build made.
std::string defaultPlugin()
{
    // On Linux this link leads to the running binary itself, so a program started through a
    // symbolic link still looks beside the real file. With the error code a failed read does not
    // throw, and the search falls through to the built plug-in.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path dir = exe.parent_path();
        // The order is the preference: the first candidate that exists is returned.
        std::vector<std::filesystem::path> candidates = {dir / "KivAmbiDec2o.so",
                                                         dir / KIV_INSTALLED_PLUGIN};
        // The paths are compared element by element without consulting the disk, so the user
        // install is recognised only where HOME spells the directory as the resolved program path
        // does.
        if (const char* home = std::getenv("HOME");
            home && *home && dir == std::filesystem::path(home) / ".local" / "bin")
            candidates.push_back(std::filesystem::path(home) / ".vst" / "KivAmbiDec2o.so");
        // A candidate whose existence cannot be determined counts as absent, because the error
        // goes to ec. Normalising only tidies the text of the path, such as "..", for the messages
        // that show it.
        for (const auto& candidate : candidates)
            if (std::filesystem::exists(candidate, ec))
                return candidate.lexically_normal().string();
    }
#ifdef KIV_BUILT_PLUGIN
    return KIV_BUILT_PLUGIN;
#else
    // The empty path is what runInfo() turns into the request for --plugin.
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
    // The plug-in is started before it is described, and mains(false) comes after the description,
    // while the plug-in object still exists.
    plugin->start(48000.0f, 512);
    vsthost::describe(*plugin, std::cout);
    plugin->mains(false);
    return 0;
}

// `info`, `layouts` and `demo`.
struct DescribeOptions {
    // The App owns the subcommands; these pointers only let runDescribe() ask which one was
    // parsed, so they are not deleted here. They stay null until addDescribe() has run.
    CLI::App* info = nullptr;
    CLI::App* layouts = nullptr;
    CLI::App* demo = nullptr;
    // Empty means the plug-in that defaultPlugin() finds. In the same way an empty onlyLayout
    // means the whole catalogue.
    std::string infoPlugin;
    std::string onlyLayout;
    bool matrix = false;
    std::string demoDir = "bformat-demo";
};

// The options write straight into `o` during the parse, so it must live until then and keep its
// address.
void addDescribe(CLI::App& app, DescribeOptions& o)
{
    o.info = app.add_subcommand("info", "How a host sees a VST 2.4 plug-in: identity, parameters, "
                                        "programs, pins");
    o.info->add_option("--plugin", o.infoPlugin,
                       "Plug-in file (default: ours, installed beside this "
                       "program or built with it)");
    o.layouts = app.add_subcommand("layouts", "The layout catalogue: number, name, components, "
                                              "speakers and their directions");
    o.layouts->add_option("LAYOUT", o.onlyLayout, "Only this layout (number, name or alias)")
        ->check(validator("LAYOUT", [](const std::string& t, std::string* e) {
            return kivrender::findLayout(t, e).has_value();
        }));
    o.layouts->add_flag("--matrix", o.matrix,
                        "Also the decoding matrix (rows: components) "
                        "(default: without)");
    // The footers set in this function have to be in place before addExitStatus(), which appends
    // to them.
    o.layouts->footer(examples({"bformat-decode layouts", "bformat-decode layouts itu50 --matrix",
                                "bformat-decode layouts 13"}));
    o.info->footer(
        examples({"bformat-decode info",
                  "bformat-decode info --plugin /usr/lib/vst/iem.at/libSimpleDecoder.so"}));
    o.demo = app.add_subcommand("demo", "Synthesise a second-order scene, render it with the three "
                                        "programs, print the per-speaker table");
    o.demo->add_option("DIR", o.demoDir, "Folder for the files (default: bformat-demo)");
    o.demo->footer(examples({"bformat-decode demo", "bformat-decode demo examples-out/demo"}));
}

int runDescribe(const CLI::App& app, const DescribeOptions& o)
{
    if (app.got_subcommand(o.info))
        return runInfo(o.infoPlugin);
    if (app.got_subcommand(o.layouts)) {
        // The name is looked up a second time without an error text because the validator has
        // already accepted it. nullopt prints all layouts with the explanatory heading; a single
        // layout comes without it.
        kivrender::printLayouts(
            std::cout, o.matrix,
            o.onlyLayout.empty() ? std::nullopt : kivrender::findLayout(o.onlyLayout, nullptr));
        return 0;
    }
    if (app.got_subcommand(o.demo)) {
        // Signals are watched before the work begins, so the cancel flag handed to runDemo() is
        // already in use while files are being made. The error text is read only when runDemo()
        // returns false.
        watchSignals();
        std::string error;
        return kivrender::runDemo(o.demoDir, std::cout, &error, cancelFlag()) ? 0 : failure(error);
    }
    return 0;
}

std::vector<std::string> subcommandNames(CLI::App& app)
{
    std::vector<std::string> names;
    // The filter that accepts everything matters: without one, CLI11 returns just the subcommands
    // already parsed, which before the parse is none.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

// The option names a subcommand (or the program) takes: "--layout", "-q".
std::vector<std::string> optionNames(const CLI::App& app)
{
    std::vector<std::string> names;
    // CLI11 stores names without their dashes; they are put back so the names compare directly
    // with the words typed.
    for (const CLI::Option* o : app.get_options()) {
        for (const std::string& n : o->get_lnames())
            names.push_back("--" + n);
        for (const std::string& n : o->get_snames())
            names.push_back("-" + n);
    }
    return names;
}

// A first word that names no subcommand, answered with the nearest one;
// 0 where the first word is fine.
int checkSubcommand(CLI::App& app, const std::vector<std::string>& args)
{
    // Runs before the parse, so that a mistyped subcommand gets a suggestion rather than CLI11's
    // general message. A nonzero result ends the program.
    const std::vector<std::string> names = subcommandNames(app);
    if (args.empty())
        return usage("", "a subcommand is required: " + listed(names));
    const std::string& first = args[0];
    // An empty word or one beginning with a dash, such as --version, is left to CLI11.
    if (first.empty() || first[0] == '-' ||
        std::find(names.begin(), names.end(), first) != names.end())
        return 0;
    const std::string guess = nearest(first, names);
    return usage("", "unknown subcommand \"" + first + "\"" +
                         (guess.empty() ? "" : ": did you mean " + guess + "?") +
                         " The subcommands are " + listed(names) + ".");
}

// After CLI11 found words it did not expect: the options the subcommand
// does not know, each with the nearest one it does.
int unexpected(CLI::App& app, const std::vector<std::string>& args, const CLI::ParseError& e)
{
    const std::string name = args.empty() ? "" : args[0];
    CLI::App* sub = nullptr;
    // Looks the subcommand up by the first word; `sub` stays null when the line began with an
    // option, and the usage text is then the program's.
    for (CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; }))
        if (s->get_name() == name)
            sub = s;
    // The program's own options join the subcommand's, so they are neither reported as unknown nor
    // missing from the suggestions.
    std::vector<std::string> known = optionNames(app);
    if (sub) {
        const std::vector<std::string> own = optionNames(*sub);
        known.insert(known.end(), own.begin(), own.end());
    }
    for (const std::string& a : args) {
        // Cuts a value off: "--layot=hex" is compared as "--layot". Without an equals sign the
        // whole word is kept.
        const std::string option = a.substr(0, a.find('='));
        // Words like "-30" or "-.5" are negative numbers, not options. The cast is needed because
        // isdigit() is undefined for negative char values.
        const bool number =
            a.size() > 1 && (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
        if (option.size() < 2 || option[0] != '-' || number ||
            std::find(known.begin(), known.end(), option) != known.end())
            continue;
        const std::string guess = nearest(option, known);
        // Reports the first unknown option only and stops there.
        return usage(sub ? name : "", "unknown option " + option +
                                          (guess.empty() ? "" : ": did you mean " + guess + "?"));
    }
    // Reached when no word looked like an unknown option, for instance with one positional word
    // too many; CLI11's own message is used then.
    return usage(sub ? name : "", e.what());
}

// The program's examples, and the exit statuses at the end of every help.
void addExitStatus(CLI::App& app)
{
    app.footer(
        std::string("\n") + kExitStatusText + "\n" +
        examples(
            {"bformat-decode demo examples-out/demo",
             "bformat-decode render examples-out/demo/scene.amb examples-out/hex.wav --layout hex",
             "bformat-decode render --help"}));
    // Extends each subcommand's footer rather than replacing it, so the examples stay. A
    // subcommand added after this call would lack the exit statuses.
    for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        sub->footer(sub->get_footer() + "\n" + kExitStatusText + "\n");
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Decodes B-format Ambisonic files into loudspeaker feeds with the engine of the "
                 "decoder plug-in or a decoder designed for any rig, designs such decoders, plots "
                 "what a decode does, and describes plug-ins and layouts."};
    app.set_version_flag("--version", std::string("bformat-decode ") + product::versionText());
    // Exactly one subcommand is required, which the dispatch at the end of main() relies on.
    app.require_subcommand(1);
    app.name("bformat-decode");
    // A write beyond the process's file size limit fails, and is reported
    // with its temporary file removed, rather than ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

    // The option structs live in main() because the parse fills them and the run reads them
    // afterwards.
    RenderOptions renderOptions;
    CLI::App* render = addRender(app, renderOptions);

    DesignOptions designOptions;
    CLI::App* design = addDesign(app, designOptions);

    PlotOptions plotOptions;
    CLI::App* plot = addPlot(app, plotOptions);

    DescribeOptions describeOptions;
    addDescribe(app, describeOptions);

    // Has to follow the last subcommand added, as it walks over those that exist.
    addExitStatus(app);

    std::vector<std::string> args(argv + 1, argv + argc);
    // "help" and "help SUBCOMMAND" as --help.
    if (!args.empty() && args[0] == "help")
        args = args.size() > 1 ? std::vector<std::string>{args[1], "--help"}
                               : std::vector<std::string>{"--help"};
    if (const int status = checkSubcommand(app, args); status != 0)
        return status;
    try {
        // CLI11's parse of a vector takes the words from the back, so they go in reversed. `args`
        // keeps the typed order for unexpected().
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        // Requests for help arrive as exceptions derived from ParseError, so they must be caught
        // before it. exit() prints the help and gives the status.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError& e) {
        return unexpected(app, args, e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    if (app.got_subcommand(render))
        return runRender(renderOptions, render);
    if (app.got_subcommand(design))
        return runDesign(designOptions);
    if (app.got_subcommand(plot))
        return runPlot(plotOptions, plot);
    // With one subcommand required and the three above ruled out, this is info, layouts or demo.
    return runDescribe(app, describeOptions);
}
