// bformat-decode: decodes B-format files into speaker feeds with the
// plug-in's engine, plots what a decode does, describes a plug-in as a host
// sees it, lists the layout catalogue and runs a built-in demonstration.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "Demo.h"
#include "Identity.h"
#include "LayoutInfo.h"
#include "LayoutTable.h"
#include "PlotCommand.h"
#include "PluginReport.h"
#include "RenderSummary.h"
#include "Renderer.h"
#include "VstHost.h"

using namespace kivrender;

namespace {

std::atomic<bool> gCancel{false};
volatile std::sig_atomic_t gSignal = 0;

void onSignal(int signal)
{
    gSignal = signal;
    gCancel.store(true);
}

// For the jobs that watch gCancel: Ctrl-C and SIGTERM ask them to stop, and
// no system call is restarted after either, so that every wait ends.
void watchSignals()
{
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Exit status 1 with the message; 128 + the signal's number when a signal
// stopped the job.
int failure(const std::string& message)
{
    if (gCancel.load() && gSignal != 0) {
        std::cerr << "bformat-decode: interrupted by " << (gSignal == SIGINT ? "SIGINT" : "SIGTERM")
                  << "\n";
        return 128 + gSignal;
    }
    std::cerr << "bformat-decode: " << message << "\n";
    return 1;
}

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

CLI::Validator validator(std::string name, std::function<bool(const std::string&, std::string*)> check)
{
    return CLI::Validator(
        [check](std::string& text) {
            std::string why;
            return check(text, &why) ? std::string() : why;
        },
        name);
}

// A number from lo to hi, refused with both bounds named.
CLI::Validator range(double lo, double hi, const std::string& unit)
{
    return CLI::Validator(
        [=](std::string& text) {
            double v = 0.0;
            if (CLI::detail::lexical_cast(text, v) && v >= lo && v <= hi)
                return std::string();
            std::ostringstream why;
            why << text << " is outside " << lo << ".." << hi << unit;
            return why.str();
        },
        "");
}

// The decoding settings that render and plot share.
struct SettingsOptions {
    DecodeSettings settings;
    std::string layout;
    PhysicalSettings physical;
    std::string speakerDistance, nfcDistance, eq;
    std::vector<std::string> params;

    // The options as the settings of a decode; whether any was given in
    // physical units.
    bool resolve()
    {
        if (!layout.empty())
            settings.layout = findLayout(layout, nullptr);
        if (!speakerDistance.empty())
            physical.speakerDistance = parseDistance(speakerDistance, nullptr);
        if (!nfcDistance.empty())
            physical.nfcDistance = parseDistance(nfcDistance, nullptr);
        if (!eq.empty())
            physical.eq = parseEq(eq);
        const PhysicalSettings& p = physical;
        settings.values = parameterValues(p, settings.layout);
        for (const std::string& text : params)
            settings.values.push_back(*parseParam(text, nullptr));
        return p.lfPattern || p.hfPattern || p.crossoverHz || p.speakerDistance ||
               p.nfcDistance || p.eq;
    }
};

void addSettingsOptions(CLI::App* r, SettingsOptions& o)
{
    r->add_option("--program", o.settings.program, "Program 0, 1 or 2 (default 0)")
        ->check(CLI::NonNegativeNumber);
    r->add_option("--layout", o.layout, "Layout: number 0..31, display name (see `layouts`), or "
                                        "hex-cf (30), hex (31), itu50 (28)")
        ->check(validator("LAYOUT", [](const std::string& t, std::string* e) { return findLayout(t, e).has_value(); }));
    r->add_option("--lf-pattern", o.physical.lfPattern, "Low-frequency directivity pattern, 0..2")
        ->check(range(0.0, 2.0, ""));
    r->add_option("--hf-pattern", o.physical.hfPattern, "High-frequency directivity pattern, 0..2")
        ->check(range(0.0, 2.0, ""));
    r->add_option("--crossover", o.physical.crossoverHz, "Crossover frequency, 50..1200 Hz")
        ->check(range(50.0, 1200.0, " Hz"));
    auto distance = validator("M|off", [](const std::string& t, std::string* e) { return parseDistance(t, e).has_value(); });
    r->add_option("--speaker-distance", o.speakerDistance, "Loudspeaker distance compensation, "
                                                           "0.5..8 m or off")->check(distance);
    r->add_option("--nfc-distance", o.nfcDistance, "Near-field compensation for the encoded "
                                                   "distance, 0.5..8 m or off")->check(distance);
    r->add_option("--eq", o.eq, "Spatial equalisation: shelf, crossover or gains")
        ->check(CLI::IsMember({"shelf", "crossover", "gains"}));
}

CLI::Option* addParamOption(CLI::App* sub, std::vector<std::string>& params)
{
    return sub->add_option("--param", params, "INDEX=VALUE: set a parameter to a normalised value "
                                               "after the program (repeatable)")
        ->check(validator("INDEX=VALUE", [](const std::string& t, std::string* e) { return parseParam(t, e).has_value(); }));
}

struct RenderOptions {
    RenderRequest request;
    std::string input = "fuma";
    bool inputGiven = false;
    SettingsOptions decode;
    bool quiet = false;
};

void addRender(CLI::App& app, RenderOptions& o)
{
    auto* r = app.add_subcommand("render", "Decode a B-format file IN into speaker feeds OUT");
    r->add_option("IN", o.request.input, "B-format file (WAV, WAVE-EX/.amb, FLAC, CAF, W64, RF64, AIFF)")->required();
    r->add_option("OUT", o.request.output, "Output file; its extension picks the format "
                                           "(.wav .w64 .rf64 .flac .caf .aiff .aif)")->required();
    r->add_option("--input", o.input, "Channel convention: fuma (W X Y U V order, Furse-Malham "
                                      "weights; default, and what a WAVE-EX B-format file is) or "
                                      "ambix (ACN order, SN3D weights)")
        ->check(CLI::IsMember({"fuma", "ambix"}));
    addSettingsOptions(r, o.decode);
    r->add_option("--block", o.request.block, "Frames per block (default 512)")
        ->check(range(1, 65536, " frames"));
    r->add_flag("--all-outputs", o.request.allOutputs, "Write all eight outputs of the plug-in "
                                                       "(more where the layout has more speakers)");
    r->add_flag("--split", o.request.split, "One mono file per speaker: OUT's name, _ and the "
                                            "speaker's label");
    r->add_option("--bits", o.request.bits, "Sample type: 16, 24 or 32f (default: the input's)")
        ->check(CLI::IsMember({"16", "24", "32f"}));
    r->add_option("--plugin", o.request.plugin, "Render through this VST 2.4 plug-in file instead "
                                                "of the built-in engine");
    addParamOption(r, o.decode.params);
    r->add_flag("-q,--quiet", o.quiet, "No progress bar and no summary");
    r->footer("Speaker labels are the plug-in's pin names; ITU 5.0 layouts without them use "
              "FL FR SL SR C, other layouts without them S1..Sn.\nOptions in physical units set "
              "the plug-in's parameters through its own mappings; with a plug-in other than ours, "
              "use --param, and the file's channels go to its inputs unchanged.\n");
}

int runRender(RenderOptions& o)
{
    RenderRequest& r = o.request;
    if (o.inputGiven)
        r.convention = o.input == "ambix" ? Convention::AmbiX : Convention::FuMa;
    r.physicalOptions = o.decode.resolve();
    r.settings = o.decode.settings;
    if (r.plugin.empty() && r.settings.program >= kNumPrograms)
        return failure("--program " + std::to_string(r.settings.program) + " is outside 0..2");

    watchSignals();
    const bool bar = !o.quiet && isatty(STDERR_FILENO);
    ProgressBar progress(std::cerr);
    std::string error;
    auto report = render(r, &error, bar ? Progress([&](double f) { progress.update(f); }) : Progress(),
                         &gCancel);
    progress.finish();
    if (!report)
        return failure(error);
    if (!o.quiet)
        printSummary(*report, std::cout);
    for (const std::string& w : renderWarnings(*report))
        std::cerr << "bformat-decode: warning: " << w << "\n";
    return 0;
}

struct PlotOptions {
    PlotRequest request;
    SettingsOptions decode;
    bool quiet = false;
};

void addPlot(CLI::App& app, PlotOptions& o)
{
    auto* p = app.add_subcommand("plot", "Figure of a decode: speaker gains, rV and rE and their "
                                         "directions against source azimuth, and the chain's "
                                         "frequency response");
    p->add_option("OUT", o.request.output, "Figure file; its extension picks the format "
                                           "(.png .svg .pdf)")->required();
    addSettingsOptions(p, o.decode);
    addParamOption(p, o.decode.params);
    p->add_option("--rate", o.request.sampleRate, "Sample rate the filters are designed for, "
                                                  "8000..384000 Hz (default 48000)")
        ->check(range(8000.0, 384000.0, " Hz"));
    p->add_option("--csv", o.request.csv, "Also write the figure's numbers to this CSV file");
    p->add_flag("-q,--quiet", o.quiet, "No summary");
    p->footer("Gains and vectors: a Furse-Malham plane wave from each whole degree, decoded at the "
              "LF pattern (rV) and at the HF pattern (rE). Response: an impulse on W and on X "
              "through the whole chain (equalisation method, near-field and distance stages), "
              "one speaker's feed over its matrix gain.\n");
}

int runPlot(PlotOptions& o)
{
    o.decode.resolve();
    o.request.settings = o.decode.settings;
    std::string error;
    const auto report = plot(o.request, &error);
    if (!report)
        return failure(error);
    if (!o.quiet) {
        printPlotSummary(std::cout, *report);
        std::cout << "Wrote " << o.request.output;
        if (!o.request.csv.empty())
            std::cout << " and " << o.request.csv;
        std::cout << "\n";
    }
    return 0;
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

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Decodes B-format Ambisonic files into loudspeaker feeds with the engine of the "
                 "decoder plug-in, plots what a decode does, and describes plug-ins and layouts."};
    app.set_version_flag("--version", std::string("bformat-decode ") + product::versionText());
    app.require_subcommand(1);
    // A write beyond the process's file size limit fails, and is reported
    // with its temporary file removed, rather than ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

    RenderOptions render;
    addRender(app, render);

    std::string infoPlugin;
    auto* info = app.add_subcommand("info", "How a host sees a VST 2.4 plug-in: identity, "
                                            "parameters, programs, pins");
    info->add_option("--plugin", infoPlugin, "Plug-in file (default: ours, installed beside this "
                                             "program or built with it)");

    PlotOptions plotOptions;
    addPlot(app, plotOptions);

    std::string onlyLayout;
    bool matrix = false;
    auto* layouts = app.add_subcommand("layouts", "The layout catalogue: number, name, components, "
                                                  "speakers and their directions");
    layouts->add_option("LAYOUT", onlyLayout, "Only this layout (number, name or alias)")
        ->check(validator("LAYOUT", [](const std::string& t, std::string* e) { return findLayout(t, e).has_value(); }));
    layouts->add_flag("--matrix", matrix, "Also the decoding matrix (rows: components)");

    std::string demoDir = "bformat-demo";
    auto* demo = app.add_subcommand("demo", "Synthesise a second-order scene, render it with the "
                                            "three programs, print the per-speaker table");
    demo->add_option("DIR", demoDir, "Folder for the files (default: bformat-demo)");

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

    if (app.got_subcommand("render")) {
        render.inputGiven = app.get_subcommand("render")->count("--input") > 0;
        return runRender(render);
    }
    if (app.got_subcommand("plot"))
        return runPlot(plotOptions);
    if (app.got_subcommand(info))
        return runInfo(infoPlugin);
    if (app.got_subcommand(layouts)) {
        printLayouts(std::cout, matrix,
                     onlyLayout.empty() ? std::nullopt : findLayout(onlyLayout, nullptr));
        return 0;
    }
    if (app.got_subcommand(demo)) {
        watchSignals();
        std::string error;
        return runDemo(demoDir, std::cout, &error, &gCancel) ? 0 : failure(error);
    }
    return 0;
}
