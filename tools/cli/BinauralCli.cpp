/*
 * Adds the options of a binaural decoder design to a command and runs that design.
 * addBinauralOptions() binds the options to fields of the DesignOptions it is given, which must
 * therefore outlive the parsing, and keeps the command in it. runBinauralDesign() relies on that
 * to ask which options were given. It refuses combinations that make no sense before any design
 * work, completes the job with the settings shared with rig designs, and prints the report.
 */
#include "BinauralCli.h"

#include <iostream>
#include <sstream>

#include "CliSupport.h"
#include "DesignCli.h"

namespace kivcli {

namespace {

// The design options that shape a rig's decoder: none of them combines with --binaural.
const std::vector<std::string> kRigOnly = {"LAYOUT",
                                           "--speakers",
                                           "--distance",
                                           "--crossover",
                                           "--single-band",
                                           "--basic-weights",
                                           "--no-imaginary",
                                           "--max-hole",
                                           "--imaginary",
                                           "--no-near-field",
                                           "--no-delay-compensation",
                                           "--no-level-compensation",
                                           "--normalisation",
                                           "--step",
                                           "--save-start",
                                           "--allow-unused-outputs"};
// These limits feed both the help texts and the range checks, so the two agree.
constexpr double kMinCutoffHz = 500.0, kMaxCutoffHz = 8000.0;
constexpr int kMinTaps = 16, kMaxTaps = 65536;

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void addBinauralOptions(CLI::App* d, DesignOptions& o)
{
    BinauralOptions& b = o.binaural;
    // Kept for runBinauralDesign(): the bound fields alone cannot tell a default from a value the
    // user typed.
    b.command = d;
    kivdesign::BinauralJob& j = b.job;
    // The options below name this flag in needs(), so the parser itself refuses, for example,
    // --sofa without --binaural.
    auto* on =
        d->add_flag("--binaural", b.on,
                    "Design a binaural decoder (two outputs: left and right ear) from an HRTF "
                    "set instead of a rig's; --method ls, vls or magls (default magls)");
    // The default in the help text is read from the job before parsing, so it follows whatever the
    // job starts with.
    d->add_option("--sofa", j.sofa,
                  "With --binaural: the HRTF set, a SOFA file of the SimpleFreeFieldHRIR "
                  "convention (default " +
                      j.sofa + ", the MIT KEMAR dummy head)")
        ->needs(on);
    d->add_option("--rate", j.rate,
                  "With --binaural: the sample rate of the filters, " +
                      rangeText(kivrig::kHrirRateRange.lo, kivrig::kHrirRateRange.hi) +
                      " Hz (default " + numberText(j.rate) +
                      "; the set resampled where "
                      "its own differs)")
        ->check(range(kivrig::kHrirRateRange.lo, kivrig::kHrirRateRange.hi, " Hz"))
        ->needs(on);
    d->add_option("--taps", j.request.length,
                  "With --binaural: taps per filter, " + rangeText(kMinTaps, kMaxTaps) +
                      " (default the set's own length at --rate)")
        ->check(range(kMinTaps, kMaxTaps, ""))
        ->needs(on);
    // Only the range and --binaural are checked while parsing. That --cutoff and --covariance
    // belong to MagLS is checked in runBinauralDesign(), once the method is settled.
    d->add_option("--cutoff", j.request.cutoffHz,
                  "With --binaural --method magls: least squares below, "
                  "magnitudes only above, " +
                      rangeText(kMinCutoffHz, kMaxCutoffHz) + " Hz (default " +
                      numberText(j.request.cutoffHz) + ")")
        ->check(range(kMinCutoffHz, kMaxCutoffHz, " Hz"))
        ->needs(on);
    d->add_flag("--covariance", b.covariance,
                "With --binaural --method magls: the diffuse-field covariance "
                "constraint (the ears' coherence in a diffuse field kept as the set's)")
        ->needs(on);
    d->add_option("--headphone-eq", j.headphoneEqFile,
                  "With --binaural: a headphone equalisation applied after the decoder, an "
                  "impulse response (WAV): mono for both ears, or stereo, left and right; "
                  "resampled to --rate where its own differs")
        ->needs(on);
}

// Returns the exit code: 0 after a design, even one with warnings, otherwise what usage() or
// failure() returns.
int runBinauralDesign(DesignOptions& o)
{
    BinauralOptions& b = o.binaural;
    kivdesign::BinauralJob& j = b.job;
    // Options for a rig are refused instead of silently ignored, and the message names each one
    // given, with its verb in the singular or plural.
    if (const auto given = givenOptions(b.command, kRigOnly); !given.empty())
        return usage("design", listed(given) +
                                   (given.size() == 1 ? " shapes a rig's decoder: it does"
                                                      : " shape a rig's decoder: they do") +
                                   " not combine with --binaural");
    // "auto" means magls here. A method that only rig designs know fails to parse and is quoted
    // back as the user gave it.
    const std::string method = o.method == "auto" ? "magls" : o.method;
    const auto parsed = kivrig::parseBinauralMethod(method);
    if (!parsed)
        return usage("design", "--method " + o.method +
                                   " designs a rig's decoder; with --binaural give " +
                                   kivrig::binauralMethodNames());
    // An empty output is allowed: the design is still made and measured, but nothing is kept.
    if (!o.job.output.empty() && !endsWith(o.job.output, ".json"))
        return usage("design",
                     "a binaural decoder is written as our decoder file: give -o FILE.json");
    // cutoffHz holds a default even when the option is absent, so the command is asked whether it
    // was given. Comparing the value would miss a user who typed the default.
    if ((b.covariance || givenOptions(b.command, {"--cutoff"}).size()) &&
        *parsed != kivrig::BinauralMethod::MagLS)
        return usage(
            "design",
            "--covariance and --cutoff shape a MagLS design: give them with --method magls");
    // Settings that both kinds of design share were parsed into the general options and are copied
    // over; the binaural ones are already in the job, bound by addBinauralOptions().
    j.request.method = *parsed;
    j.request.order = o.job.request.order;
    j.request.horizontal = o.flat;
    j.request.covarianceConstraint = b.covariance;
    j.request.name = o.job.request.name;
    j.output = o.job.output;
    // An odd tap count goes up to the next even one, so 255 becomes 256. The upper limit is even,
    // so this cannot exceed it, and a length of 0 is left alone.
    if (j.request.length > 0 && j.request.length % 2)
        ++j.request.length;
    std::string error;
    // Progress goes to stderr, which keeps stdout for the summary.
    if (!o.quiet)
        std::cerr << "designing and measuring on held-out directions...\n";
    const auto report = kivdesign::runBinauralDesign(j, &error);
    if (!report)
        return failure(error);
    // Warnings are shown even with the quiet option, which silences only the progress line and the
    // summary.
    for (const std::string& w : report->warnings)
        warn(w);
    if (!o.quiet) {
        // The summary is collected in a string first because terminalText() works on the whole
        // text before it reaches the terminal.
        std::ostringstream text;
        kivdesign::printBinauralSummary(text, *report, j.output);
        std::cout << terminalText(text.str());
        if (j.output.empty())
            std::cout << "nothing written: give -o FILE.json to keep the decoder\n";
    }
    return 0;
}

}  // namespace kivcli
