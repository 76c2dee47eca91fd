/*
 * Carries a design job from its layout to written decoder files. runDesign refuses unusable output
 * names first, then loads the layout, designs, stages the outputs, measures and commits, filling
 * one DesignReport on the way. The helpers read what earlier steps left in that report, so the
 * order matters: the decoder takes its final form before it is measured, and nothing is committed
 * until the measurement has succeeded. Failures end as an empty result with the reason in *error,
 * and RigError from the design or the measurement is turned into that form here.
 */
#include "DesignJob.h"

#include <algorithm>
#include <cstdio>

#include "AudioFiles.h"
#include "RigError.h"
#include "StagedFile.h"
#include "Wording.h"
#include "files/AmbdecFile.h"

namespace kivdesign {

namespace {

using kivrender::fail;

// `option` serves only the wording of the errors. An empty `output` passes with `format` left
// unset, and runDesign later takes an unset format to mean that no file is wanted.
bool checkOutput(const DesignJob& job, const std::string& option, const std::string& output,
                 std::optional<kivrender::DecoderFormat>& format, std::string* error)
{
    if (output.empty())
        return true;
    format = kivrender::decoderFormatOf(output);
    if (!format)
        return fail(error, option, " ", output, ": the extension says what to write: .json (our decoder "
                                                "file) or .ambdec (an AmbDec preset)");
    // Committing the output would otherwise replace the layout the job reads. The test is skipped
    // when the layout does not come from a file.
    if (!job.layout.file.empty() && kivrender::sameFile(job.layout.file, output))
        return fail(error, option, " ", output, " is the layout file itself: choose another output file");
    return true;
}

// The figures of the decoder, and of an optimised design's start beside
// them (the second half of the progress).
bool measureAll(const DesignJob& job, DesignReport& report, const kivrender::Progress& progress,
                const std::atomic<bool>* cancel, std::string* error)
{
    const kivrig::DecoderDescription& d = report.design.decoder;
    const bool optimised = report.design.optimised.has_value();
    const kivrender::Progress whole = kivrender::cancellable(progress, cancel);
    kivrig::MeasureOptions measure = job.measure;
    try {
        // With a comparison to come, this run fills the first half only: f = 0.5 shows as 0.25,
        // and the same point of the second run as 0.5 + 0.25 = 0.75. Without one, f passes
        // unchanged.
        measure.progress = [&](double f) { whole(optimised ? f / 2.0 : f); };
        report.figures = kivrig::measureGerzon(d, measure);
        if (optimised) {
            measure.progress = [&](double f) { whole(0.5 + f / 2.0); };
            // The start is measured with the same options, so the two sets of figures differ by
            // the decoder alone. report.figures must already be filled, since it is copied in as
            // the "after" side.
            report.comparison = kivrig::DesignComparison{
                kivrig::methodName(report.design.start), kivrig::methodName(report.design.method),
                kivrig::measureGerzon(report.design.optimised->start, measure), report.figures};
        }
    } catch (const kivrender::Interrupted&) {
        return fail(error, "interrupted");
    } catch (const kivrig::RigError& e) {
        return fail(error, report.layout.origin, ": ", e.what());
    }
    return true;
}

// Both files or neither.
bool writeDecoders(const DesignJob& job, DesignReport& report, std::unique_ptr<kivrender::StagedFile> staged,
                   std::unique_ptr<kivrender::StagedFile> stagedStart,
                   std::optional<kivrender::DecoderFormat> startFormat, std::string* error)
{
    const kivrig::DecoderDescription& d = report.design.decoder;
    if (staged) {
        const std::string text = kivrender::formatDecoder(d, *report.format);
        if (!staged->writeAll(text.data(), text.size(), error))
            return false;
    }
    if (stagedStart) {
        // A copy, so that the new description reaches the file but not the report. runDesign has
        // already refused a start file for a design without `optimised`, which makes the
        // dereference valid.
        kivrig::DecoderDescription start = report.design.optimised->start;
        start.description = start.name + ", " + start.method + " (the start of " + d.description + ")";
        const std::string text = kivrender::formatDecoder(start, *startFormat);
        // The start is committed only when both texts have been written in full, so a failed write
        // of either leaves neither file in place.
        if (!stagedStart->writeAll(text.data(), text.size(), error) || !stagedStart->commit(error))
            return false;
    }
    // The start is already in place here, so a failed commit of the main file has to take it back.
    if (staged && !staged->commit(error)) {
        if (stagedStart)
            stagedStart->withdraw();
        return false;
    }
    if (staged && *report.format == kivrender::DecoderFormat::Ambdec)
        report.warnings = ambdecLosses(d, job.output);
    return true;
}

// Labels for the files and the feeds: "S" and the output channel for each
// real speaker without a name.
void nameSpeakers(kivrig::Layout& layout)
{
    // A nameless speaker on channel 3 becomes "S3". Imaginary speakers have no output channel to
    // be named after and stay as they are.
    for (kivrig::Speaker& s : layout.speakers)
        if (!s.imaginary && s.name.empty())
            s.name = "S" + std::to_string(s.channel);
}

// The optimiser shows its progress and stops (keeping nothing) once
// *cancel is set.
void watchOptimiser(kivrig::DesignRequest& request, const kivrender::Progress& progress,
                    const std::atomic<bool>* cancel)
{
    // The caller's own callback is copied before the field is overwritten, because the new one
    // ends by calling it. The new callback captures by value, since it outlives this function;
    // *cancel itself must live as long as the callback may run.
    const auto inner = request.optimise.progress;
    const int bands = request.dualBand ? 2 : 1;
    request.optimise.progress = [inner, progress, cancel,
                                 bands](const kivrig::OptimiseProgress& p) {
        if (cancel && cancel->load())
            return false;
        if (progress) {
            const int band = bands == 2 && std::string(p.band) == "high" ? 1 : 0;
            // The lower bound of 1 avoids a division by zero, and the cap keeps a run that exceeds
            // its planned evaluations from spilling into the next run's share.
            const double run =
                std::min(1.0, p.evaluations / std::max(1.0, double(p.maxEvaluations)));
            // Each band takes an equal share, and each run an equal part of that. In the high band
            // of two, with run = 1 of 4 runs and half its evaluations done: (1 * 4 + 1 + 0.5) / (2
            // * 4) = 0.6875.
            progress((band * p.runs + p.run + run) / (bands * std::max(p.runs, 1)));
        }
        return inner ? inner(p) : true;
    };
}

// What the user should know before the figures are measured.
void planWarnings(const DesignJob& job, DesignReport& report)
{
    // Neither finding stops the job. They are added before the `planned` callback, so it can
    // already show them.
    const kivrig::DecoderDescription& d = report.design.decoder;
    if (const std::string why = kivrig::degenerateRigProblem(report.layout.layout, d.horizontal);
        !why.empty())
        report.warnings.push_back(report.layout.origin + ": a degenerate rig: " + why);
    if (const std::string cost = gridCost(d.horizontal, job.measure.stepDegrees); !cost.empty())
        report.warnings.push_back(cost);
}

}  // namespace

std::vector<std::string> optimiserLosses(const kivrig::DesignComparison& c)
{
    std::vector<std::string> out;
    // Regions are paired by name, not by position, and one without directions is passed over. The
    // margin of 0.005 hides trifling changes: from 0.812, a fall to 0.790 is reported and one to
    // 0.809 is not.
    for (const kivrig::RegionFigures& after : c.after.regions)
        for (const kivrig::RegionFigures& before : c.before.regions)
            if (before.name == after.name && after.count > 0 &&
                after.rEMean < before.rEMean - 0.005) {
                char line[200];
                std::snprintf(
                    line, sizeof line,
                    "the optimiser lowered the mean |rE| of the region %s from %.3f (%s) to %.3f",
                    after.name.c_str(), before.rEMean, c.beforeName.c_str(), after.rEMean);
                out.push_back(std::string(line) + ": it traded it for the other criteria; the "
                                                  "start may serve that region better");
            }
    return out;
}

std::string gridCost(bool horizontal, double stepDegrees)
{
    const std::size_t asked = kivrig::measurementGrid(horizontal, stepDegrees).size();
    const std::size_t usual = kivrig::measurementGrid(horizontal, 0.0).size();
    // Below four times the default grid no warning is given: with a default of 684 directions it
    // starts at 2736.
    if (asked < 4 * usual)
        return "";
    char line[200];
    std::snprintf(line, sizeof line,
                  "--step %g measures %zu directions, %.0f times the default's %zu", stepDegrees,
                  asked, static_cast<double>(asked) / static_cast<double>(usual), usual);
    return std::string(line) + ": it takes that much longer (Ctrl-C stops it)";
}

std::vector<std::string> ambdecLosses(const kivrig::DecoderDescription& d, const std::string& path)
{
    std::vector<std::string> losses;
    const std::vector<int> real = d.layout.realIndices();
    std::string trims, routed;
    for (std::size_t s = 0; s < real.size(); ++s) {
        // `s` counts real speakers only, while real[s] is the place in the full list, imaginary
        // ones included.
        const kivrig::Speaker& sp = d.layout.speakers[static_cast<std::size_t>(real[s])];
        const std::string who = sp.label(static_cast<int>(real[s]));
        if (sp.gain != 1.0) {
            char g[32];
            std::snprintf(g, sizeof g, " (%g)", sp.gain);
            trims += (trims.empty() ? "" : ", ") + who + g;
        }
        // Channels count from 1, so speakers in order sit on channel s + 1. With real speakers on
        // channels 1, 2 and 4, the third is listed, as 4 is not 3.
        if (sp.channel != static_cast<int>(s) + 1)
            routed += (routed.empty() ? "" : ", ") + who + " on channel " + std::to_string(sp.channel);
    }
    for (const kivrig::SilentChannel& c : d.layout.silent)
        routed += (routed.empty() ? "" : ", ") + ("silent channel \"" + c.name + "\" on channel ") +
                  std::to_string(c.channel);
    if (!trims.empty())
        losses.push_back(path + ": an AmbDec preset holds no speaker trims; not in it: " + trims +
                         " (write a .json decoder file to keep them)");
    if (!routed.empty())
        losses.push_back(path + ": an AmbDec preset feeds its speakers in order; not in it: " + routed);
    return losses;
}

std::optional<DesignReport> runDesign(const DesignJob& job, std::string* error,
                                      const kivrender::Progress& progress,
                                      const std::atomic<bool>* cancel, const DesignPlanned& planned)
{
    DesignReport report;
    std::optional<kivrender::DecoderFormat> startFormat;
    if (!checkOutput(job, "-o", job.output, report.format, error) ||
        !checkOutput(job, "--save-start", job.startOutput, startFormat, error))
        return std::nullopt;
    // The second commit would replace the first file. In these returns fail sets *error and the
    // comma operator drops its result, so the function yields nullopt.
    if (!job.output.empty() && !job.startOutput.empty() && kivrender::sameFile(job.output, job.startOutput))
        return fail(error, "--save-start ", job.startOutput, " is the -o file: choose another"),
               std::nullopt;
    auto layout = loadLayout(job.layout, error);
    if (!layout)
        return std::nullopt;
    report.layout = std::move(*layout);
    if (const std::string why = kivrig::unusedOutputsProblem(report.layout.layout);
        !why.empty() && !job.allowUnusedOutputs)
        return fail(error, report.layout.origin, ": ", why,
                    "; give --allow-unused-outputs to keep them"),
               std::nullopt;
    // Must come before the layout is copied into the request, or the decoder would be designed
    // from speakers still without names.
    nameSpeakers(report.layout.layout);
    report.request = job.request;
    report.request.layout = report.layout.layout;
    if (report.request.name.empty())
        report.request.name = report.layout.layout.name;
    watchOptimiser(report.request, progress, cancel);
    try {
        report.design = kivrig::design(report.request);
    } catch (const kivrig::RigError& e) {
        return fail(error, report.layout.origin, ": ", e.what()), std::nullopt;
    }
    // The callback can only ask the optimiser to stop, so design may still return normally after a
    // cancel; this test discards that result.
    if (cancel && cancel->load())
        return fail(error, "interrupted"), std::nullopt;
    planWarnings(job, report);
    kivrig::DecoderDescription& d = report.design.decoder;
    d.description = d.name + ", " + d.method;
    // What is measured and told is what the file will do: an AmbDec preset
    // decodes as AmbDec decodes it.
    if (report.format == kivrender::DecoderFormat::Ambdec)
        kivrig::decodeAsAmbdec(d);
    // Known only after the design, since an automatic method is settled there. writeDecoders
    // relies on it when it reads the start.
    if (startFormat && !report.design.optimised)
        return fail(error, "--save-start ", job.startOutput, ": the design was not optimised (its method is ",
                    d.method, "), so it has no start; give --method optimise"),
               std::nullopt;

    // The outputs' folders are checked before the measurement's wait.
    std::unique_ptr<kivrender::StagedFile> staged, stagedStart;
    if (report.format && !(staged = kivrender::StagedFile::create(job.output, error)))
        return std::nullopt;
    if (startFormat && !(stagedStart = kivrender::StagedFile::create(job.startOutput, error)))
        return std::nullopt;
    // Placed after the staging, so a plan is not announced for outputs that could not be opened.
    if (planned)
        planned(report);
    // The staged files are handed over only if the measurement succeeded, as || stops at the first
    // failure.
    if (!measureAll(job, report, progress, cancel, error) ||
        !writeDecoders(job, report, std::move(staged), std::move(stagedStart), startFormat, error))
        return std::nullopt;
    if (report.comparison)
        for (std::string& w : optimiserLosses(*report.comparison))
            report.warnings.push_back(report.layout.origin + ": " + w);
    return report;
}

}  // namespace kivdesign
