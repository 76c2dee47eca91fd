/*
 * Draws one of three figures: the built-in engine's decode, a rig decoder's file or a binaural
 * decoder's file. runPlot takes the engine's path unless --decoder is given; then runRigPlot looks
 * into the file and hands a binaural one on to runBinauralPlot. The helpers return an exit status
 * and print their own summaries, and runPlot adds the closing line that names the files written.
 * Rules between options are tested in runPlot, before a job starts.
 */
#include "PlotCli.h"

#include <unistd.h>

#include <iostream>
#include <sstream>

#include "CliSupport.h"
#include "RigError.h"
#include "files/BinauralJson.h"
#include "files/LayoutJson.h"
#include "RenderSummary.h"

namespace kivcli {

using namespace kivrender;

CLI::App* addPlot(CLI::App& app, PlotOptions& o)
{
    auto* p = app.add_subcommand("plot", "Figure of a decode: speaker gains, rV and rE and their "
                                         "directions against source azimuth, and the chain's "
                                         "frequency response; or, with --decoder, the figures of a "
                                         "rig decoder");
    p->add_option("OUT", o.request.output, "Figure file; its extension picks the format "
                                           "(.png .svg .pdf)")->required();
    p->add_option("--decoder", o.decoder, "Plot the figures of this decoder file (.json from "
                                          "`design`, or an .ambdec preset) measured through the "
                                          "rig decoder, instead of the built-in engine's decode");
    p->add_option("--against", o.against, "With --decoder: draw this decoder of the same rig beside "
                                          "it (e.g. the start `design --save-start` wrote), lighter, "
                                          "and print the two side by side");
    p->add_option("--sofa", o.sofa, "With --decoder of a binaural decoder: the HRTF set to measure it "
                                    "against (default the one its file names, else Debian's default set)");
    addSettingsOptions(p, o.decode);
    addParamOption(p, o.decode.params);
    p->add_option("--rate", o.request.sampleRate, "Sample rate the filters are designed for, "
                                                  "8000..384000 Hz (default 48000)")
        ->check(range(8000.0, 384000.0, " Hz"));
    // o.step stays 0 when the option is absent. The check starts at 1 and cannot let a 0 through,
    // so the 0 passed on as stepDegrees stands for "not given", and the default can depend on the
    // kind of decoder.
    p->add_option("--step", o.step, "With --decoder: the grid of source directions, " +
                                        rangeText(kMinGridStep, kMaxGridStep) + kGridDefault)
        ->check(range(kMinGridStep, kMaxGridStep, " degrees"));
    p->add_option("--csv", o.request.csv, "Also write the figure's numbers to this CSV file");
    p->add_flag("-q,--quiet", o.quiet, "No progress bar and no summary");
    p->footer("Gains and vectors: a Furse-Malham plane wave from each whole degree, decoded at the "
              "LF pattern (rV) and at the HF pattern (rE). Response: an impulse on W and on X "
              "through the whole chain (equalisation method, near-field and distance stages), "
              "one speaker's feed over its matrix gain.\nWith --decoder: plane waves decoded by "
              "the rig decoder, rV three octaves below its crossover and rE and the energy three "
              "above (1 kHz for one band); a horizontal decoder over source azimuth, a full-sphere "
              "one as maps over azimuth and elevation. A binaural decoder against its HRTF set: "
              "the magnitude error over azimuth and frequency, per band, and the interaural level "
              "and time differences beside the set's own.\n" +
              examples({"bformat-decode plot hex.png --layout hex --lf-pattern 1.6 --eq crossover",
                        "bformat-decode plot itu50.svg --program 2 --csv itu50.csv",
                        "bformat-decode plot rig.png --decoder hexagon.ambdec",
                        "bformat-decode plot kemar.png --decoder kemar-magls3.json"}));
    return p;
}

namespace {

bool binauralFile(const std::string& path)
{
    // Reads the file just to choose the plot; the plot chosen gets the path, not this text.
    // Exceptions other than RigError pass through to the caller.
    try {
        return kivrig::isBinauralJson(kivrig::readTextFile(path));
    } catch (const kivrig::RigError&) {
        return false;  // the rig plot names the fault
    }
}

int runBinauralPlot(PlotOptions& o)
{
    // Filled by position, so the values must follow the order in which BinauralPlotRequest
    // declares its fields.
    kivrender::BinauralPlotRequest r{o.request.output, o.request.csv, o.decoder, o.sofa};
    std::string error;
    // Takes neither a progress callback nor the cancel flag, which is why this path draws no bar
    // and does not call watchSignals.
    const auto report = kivrender::plotBinaural(r, &error);
    if (!report)
        return failure(error);
    if (!o.quiet) {
        std::ostringstream summary;
        kivrender::printBinauralPlotSummary(summary, *report);
        std::cout << terminalText(summary.str());
    }
    return 0;
}

int runRigPlot(PlotOptions& o)
{
    // Decided before the handlers and the bar are set up, since the binaural run uses neither.
    if (binauralFile(o.decoder))
        return runBinauralPlot(o);
    RigPlotRequest r;
    r.output = o.request.output;
    r.csv = o.request.csv;
    r.decoder = o.decoder;
    r.against = o.against;
    r.sampleRate = o.request.sampleRate;
    r.stepDegrees = o.step;
    watchSignals();
    // Asks stderr, where the bar goes, so piping the summary from stdout does not switch it off.
    const bool bar = !o.quiet && isatty(STDERR_FILENO);
    ProgressBar progress(std::cerr, "measuring the figures");
    std::string error;
    const auto report = plotDecoder(r, &error, bar ? Progress([&](double f) { progress.update(f); }) : Progress(),
                                    cancelFlag());
    // Called on failure too, so that the error message starts after the bar has ended.
    progress.finish();
    if (!report)
        return failure(error);
    if (!o.quiet) {
        std::ostringstream summary;
        printRigPlotSummary(summary, *report);
        std::cout << terminalText(summary.str());  // the decoder's and speakers' names
    }
    return 0;
}

}  // namespace

int runPlot(PlotOptions& o, const CLI::App* sub)
{
    if (!o.decoder.empty()) {
        // A conflict ends with status 2 before the decoder file is opened.
        if (const std::string why = decoderConflict(sub); !why.empty())
            return usage("plot", why);
        // A failure passes its own status on, 1 or 128 plus the signal. Under --quiet a success
        // returns its 0 here, which skips the closing line below.
        if (const int status = runRigPlot(o); status != 0 || o.quiet)
            return status;
    } else {
        // These tests ask the parser whether the option was given and not what it holds, so an
        // empty value, as in --against "", is refused as well.
        if (sub->count("--against") > 0)
            return usage("plot", "--against draws a second decoder file beside the first: give it with --decoder");
        if (sub->count("--sofa") > 0)
            return usage("plot", "--sofa is the HRTF set a binaural decoder is measured against: give it with --decoder");
        if (sub->count("--step") > 0)
            return usage("plot", "--step sets the grid of a decoder file's figures: give it with --decoder");
        // The settings are copied after resolve() has run, so that what it changes in them is
        // carried along. With the lines swapped, the plot would use them as they stood before.
        o.decode.resolve();
        o.request.settings = o.decode.settings;
        watchSignals();
        std::string error;
        const auto report = plot(o.request, &error, cancelFlag());
        if (!report)
            return failure(error);
        if (o.quiet)
            return 0;
        printPlotSummary(std::cout, *report);
    }
    // Reached from both branches after a success without --quiet. With a CSV the line reads "Wrote
    // hex.png and hex.csv".
    std::cout << "Wrote " << o.request.output;
    if (!o.request.csv.empty())
        std::cout << " and " << o.request.csv;
    std::cout << "\n";
    return 0;
}

}  // namespace kivcli
