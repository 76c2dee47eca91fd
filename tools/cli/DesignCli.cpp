/*
 * Turns the `design` command line into a job, runs it and prints the result. addDesign binds some
 * options straight to the job's request and others to words and switches in DesignOptions;
 * runDesign translates the latter, so the request is incomplete until then. The checks attached to
 * the options run while parsing, and runDesign relies on them when it dereferences parsed names.
 * Plan and figures go to stdout, the progress bar and warnings to stderr. The count of warnings
 * already shown is shared by the planning callback and the end of the run.
 */
#include "DesignCli.h"

#include <unistd.h>

#include <iostream>
#include <sstream>

#include "CliSupport.h"
#include "DesignSummary.h"
#include "RenderSummary.h"
#include "RigLimits.h"
#include "files/SpeakerString.h"

namespace kivcli {

namespace {

// Named once so that the help text and the range check quote the same bounds.
constexpr double kMinCrossoverHz = 50.0, kMaxCrossoverHz = 2000.0;
constexpr double kMinHoleDegrees = 20.0, kMaxHoleDegrees = 180.0;
constexpr double kMinDistance = kivrig::kDistanceRange.lo, kMaxDistance = kivrig::kDistanceRange.hi;
// A default-constructed request supplies the defaults quoted in the help, so the texts follow a
// change of the defaults by themselves.
const kivrig::DesignRequest kDefaults;

void addShape(CLI::App* d, DesignOptions& o)
{
    // The options write into the job's request by reference. One that is not given leaves its
    // field alone, which is how the request's own defaults stay in force.
    kivrig::DesignRequest& r = o.job.request;
    d->add_option("--order", r.order, "Ambisonic order, " + rangeText(1, kivrig::kMaxOrder) + " (default " +
                                          numberText(kDefaults.order) + ")")
        ->check(range(1, kivrig::kMaxOrder, ""));
    auto* flat = d->add_flag("--2d", o.flat, "A horizontal decoder (the sectoral components only), "
                                             "whatever the speakers' elevations");
    auto* sphere = d->add_flag("--3d", o.sphere, "A full-sphere decoder, even for speakers all at "
                                                 "elevation 0 (by default those get a horizontal one)");
    // Giving both is a parse error. With neither, both flags stay false and runDesign asks for
    // Dimension::Auto.
    flat->excludes(sphere);
    d->add_option("--method", o.method, "Design method: " + kivdesign::methodNames() +
                                            " (default auto: mode matching where the rig is regular "
                                            "enough, AllRAD elsewhere); with --binaural " +
                                            kivrig::binauralMethodNames())
        ->transform(caseless())
        ->check(validator("METHOD", [](const std::string& t, std::string* e) {
            // Names of both kinds pass here, because this check sees one value and not whether
            // --binaural is given too. runDesign refuses a binaural name without that flag.
            if (kivrig::parseMethod(t) || kivrig::parseBinauralMethod(t))
                return true;
            *e = "\"" + t + "\" is none of " + kivdesign::methodNames() + " (with --binaural: " +
                 kivrig::binauralMethodNames() + ")";
            return false;
        }));
    d->add_option("--crossover", r.crossoverHz, "Crossover between the bands, " +
                                                    rangeText(kMinCrossoverHz, kMaxCrossoverHz) + " Hz (default " +
                                                    numberText(kDefaults.crossoverHz) + ")")
        ->check(range(kMinCrossoverHz, kMaxCrossoverHz, " Hz"));
    auto* single = d->add_flag("--single-band", o.singleBand, "One band, max-rE weights (no crossover)");
    d->add_flag("--basic-weights", o.basicWeights, "With --single-band: basic weights instead of max-rE")
        ->needs(single);
}

void addRig(CLI::App* d, DesignOptions& o)
{
    // Numbers and the name go straight into the request, while the --no-... switches land in o and
    // are inverted by runDesign.
    kivrig::DesignRequest& r = o.job.request;
    d->add_flag("--no-imaginary", o.noImaginary, "AllRAD: add no imaginary speakers to the rig's holes");
    d->add_option("--max-hole", r.maxHoleDegrees, "AllRAD: the widest hole left without an imaginary "
                                                  "speaker, " + rangeText(kMinHoleDegrees, kMaxHoleDegrees) +
                                                  " degrees (default " + numberText(kDefaults.maxHoleDegrees) + ")")
        ->check(range(kMinHoleDegrees, kMaxHoleDegrees, " degrees"));
    d->add_option("--imaginary", o.imaginary, "The feeds of imaginary speakers: drop (default) or "
                                              "share among their real neighbours")
        ->transform(caseless())
        ->check(CLI::IsMember({"drop", "share"}));
    d->add_flag("--no-near-field", o.noNearField, "No near-field stage at the rig's radius");
    d->add_flag("--no-delay-compensation", o.noDelays, "No delays that align nearer speakers to the farthest");
    d->add_flag("--no-level-compensation", o.noLevels, "No gains that level nearer speakers to the farthest");
    // runDesign dereferences what parseNormalisation makes of this word without testing it, so a
    // word added to the list must be known to that parser as well.
    d->add_option("--normalisation", o.normalisation, "Normalisation of the written coefficients: "
                                                      "sn3d (default), n3d or fuma")
        ->transform(caseless())
        ->check(CLI::IsMember({"sn3d", "n3d", "fuma"}));
    d->add_option("--name", r.name, "The decoder's name (default: the layout's)");
}

}  // namespace

CLI::App* addDesign(CLI::App& app, DesignOptions& o)
{
    auto* d = app.add_subcommand("design", "Design a decoder for a loudspeaker rig, print its "
                                           "figures measured from decoded signals, and write it");
    // A reference into the job, so parsing fills the layout source in place. The --distance help
    // quotes the value it holds now, so o must still have its defaults when the options are added.
    kivdesign::LayoutSource& source = o.job.layout;
    d->add_option("LAYOUT", source.file, "Layout: a .json layout file (or one of our decoder files), "
                                         "or the speakers of an .ambdec preset; or give --speakers");
    d->add_option(
        "--speakers", source.speakers,
        std::string(
            "The rig on the command line instead of LAYOUT, speakers separated by commas: ") +
            kivrig::kSpeakerStringForm +
            ", in degrees (anticlockwise from ahead, upward) and metres; channels from 1 (by "
            "default the next free one); NAME:CHANNEL alone is a silent channel, such as "
            "LFE:4 (kept in its place, fed nothing). E.g. L:1@30,R:2@-30,C:3@0,LFE:4,"
            "Ls:5@110,Rs:6@-110");
    d->add_option("--distance", source.distance, "With --speakers: the distance of speakers without "
                                                 "@, " + rangeText(kMinDistance, kMaxDistance) + " m (default " +
                                                 numberText(source.distance) + ")")
        ->check(range(kMinDistance, kMaxDistance, " m"));
    addShape(d, o);
    addRig(d, o);
    addBinauralOptions(d, o);
    d->add_option("--step", o.job.measure.stepDegrees, "Grid of the measured figures, " +
                                                           rangeText(kMinGridStep, kMaxGridStep) + kGridDefault)
        ->check(range(kMinGridStep, kMaxGridStep, " degrees"));
    d->add_option("--save-start", o.job.startOutput, "With --method optimise: write the start it was "
                                                     "optimised from too (.json or .ambdec), to plot "
                                                     "the two side by side (plot --decoder FILE --against START)");
    d->add_option("-o,--output", o.job.output, "Write the decoder: .json (our decoder file, for "
                                               "render and plot --decoder) or .ambdec (an AmbDec preset)");
    d->add_flag("--allow-unused-outputs", o.job.allowUnusedOutputs,
                "Take a layout whose output channels would be mostly silent (more than twice as "
                "many unfed channels as speakers; refused by default, as a channel number's typo)");
    d->add_flag("-q,--quiet", o.quiet, "No progress bar and no summary");
    d->footer("The figures come from plane waves decoded by the real-time rig decoder: rV at three "
              "octaves below the crossover, rE and the energy at three octaves above it (1 kHz for "
              "a single band), from every direction of the grid; regions: front (within 30° of "
              "ahead), sides (to 120°), back, above and below (beyond 45° of elevation).\n" +
              examples({"bformat-decode design --speakers 0,60,120,180,240,300 --order 2 -o hexagon.ambdec",
                        "bformat-decode design --speakers 30,-30,0,110,-110 --order 1 -o itu50-first-order.json",
                        "bformat-decode design room.json --order 2 --method optimise -o room-optimised.json",
                        "bformat-decode design --binaural --order 3 --method magls -o kemar-magls3.json",
                        "bformat-decode design --binaural --sofa my-head.sofa --order 2 --2d --rate 44100 -o w-x-y-u-v.json"}));
    return d;
}

int runDesign(DesignOptions& o)
{
    // Branches off before the request is translated, so the binaural run gets method, flat and
    // sphere as they were parsed.
    if (o.binaural.on)
        return runBinauralDesign(o);
    // The option's check let through names that one of the two parsers knows. With the binaural
    // ones turned away here, the dereference of parseMethod below has a value. The default "auto"
    // does not pass through that check, so parseMethod has to know it by itself.
    if (kivrig::parseBinauralMethod(o.method))
        return usage("design", "--method " + o.method + " designs a binaural decoder: give --binaural");
    kivrig::DesignRequest& r = o.job.request;
    r.method = *kivrig::parseMethod(o.method);
    // The parser has already refused --2d together with --3d, so the order of these two tests
    // decides nothing.
    r.dimension = o.flat ? kivrig::Dimension::Horizontal : o.sphere ? kivrig::Dimension::FullSphere
                                                                  : kivrig::Dimension::Auto;
    // The switches say what to leave out and the request says what to do, hence the negations.
    // With no switch given, the two bands, imaginary speakers, near field and both compensations
    // are on; maxReSingleBand is true as well but concerns --single-band.
    r.dualBand = !o.singleBand;
    r.maxReSingleBand = !o.basicWeights;
    r.addImaginary = !o.noImaginary;
    r.imaginary = o.imaginary == "share" ? kivrig::ImaginaryHandling::Share : kivrig::ImaginaryHandling::Drop;
    r.nearField = !o.noNearField;
    r.delayCompensation = !o.noDelays;
    r.levelCompensation = !o.noLevels;
    r.normalisation = *kivrig::parseNormalisation(o.normalisation);

    // Has to come before the design starts: without the handler the flag passed below would stay
    // false, and failure could not tell an interruption from a refusal.
    watchSignals();
    // The bar is drawn on stderr, so that is the stream asked. Redirecting stdout to keep the
    // figures leaves the bar on, while a log made from stderr stays free of redraws.
    const bool bar = !o.quiet && isatty(STDERR_FILENO);
    kivrender::ProgressBar progress(std::cerr, r.method == kivrig::Method::Optimise ? "optimising"
                                                                                    : "designing");
    std::string error;
    // Counts the warnings already printed. If the plan brings two and the finished report holds
    // three, the callback prints the first two and the loop at the end the third. This needs the
    // report's list to begin with the plan's, in the same order.
    std::size_t warned = 0;
    // Handed to kivdesign::runDesign to show the plan while the job is still running. It captures
    // locals by reference, so it must not be kept beyond that call.
    auto planned = [&](const kivdesign::DesignReport& plan) {
        if (!o.quiet) {
            std::ostringstream text;
            kivdesign::printDesignPlan(text, plan);
            // Flushed so that the plan shows before the measurement, even where stdout is
            // buffered.
            std::cout << terminalText(text.str()) << std::flush;
        }
        for (; warned < plan.warnings.size(); ++warned)
            warn(plan.warnings[warned]);
        progress.relabel(plan.design.optimised
                             ? "measuring the figures of the decoder and its start"
                             : "measuring the figures");
    };
    const auto report = kivdesign::runDesign(
        o.job, &error,
        bar ? kivrender::Progress([&](double f) { progress.update(f); }) : kivrender::Progress(),
        cancelFlag(), planned);
    // Comes before the test of the report, so that the bar is finished on failure too and the
    // message does not land in the middle of it.
    progress.finish();
    if (!report)
        return failure(error);
    if (!o.quiet) {
        // Collected in a string first, because terminalText has to escape the names that came from
        // files before they reach the terminal.
        std::ostringstream figures;
        kivdesign::printDesignFigures(figures, *report, o.job.output, o.job.startOutput);
        std::cout << terminalText(figures.str());
        if (o.job.output.empty())
            std::cout << "nothing written: give -o FILE.json or -o FILE.ambdec to keep the decoder\n";
    }
    // Outside the test of o.quiet: --quiet drops the bar and the summary, but warnings still go to
    // stderr. They do not change the exit status.
    for (; warned < report->warnings.size(); ++warned)
        warn(report->warnings[warned]);
    return 0;
}

}  // namespace kivcli
