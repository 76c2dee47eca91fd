#include "DesignJob.h"

#include <cstdio>

#include "AudioFiles.h"
#include "RigError.h"
#include "StagedFile.h"
#include "Wording.h"

namespace kivdesign {

namespace {

using kivrender::fail;

bool checkOutput(const DesignJob& job, std::optional<kivrender::DecoderFormat>& format, std::string* error)
{
    if (job.output.empty())
        return true;
    format = kivrender::decoderFormatOf(job.output);
    if (!format)
        return fail(error, "-o ", job.output, ": the extension says what to write: .json (our decoder "
                                              "file) or .ambdec (an AmbDec preset)");
    if (!job.layout.file.empty() && kivrender::sameFile(job.layout.file, job.output))
        return fail(error, "-o ", job.output, " is the layout file itself: choose another output file");
    return true;
}

// Labels for the files and the feeds: "S" and the output channel for each
// real speaker without a name.
void nameSpeakers(kivrig::Layout& layout)
{
    for (kivrig::Speaker& s : layout.speakers)
        if (!s.imaginary && s.name.empty())
            s.name = "S" + std::to_string(s.channel);
}

}  // namespace

std::vector<std::string> ambdecLosses(const kivrig::DecoderDescription& d, const std::string& path)
{
    std::vector<std::string> losses;
    const std::vector<int> real = d.layout.realIndices();
    std::string trims, routed;
    for (std::size_t s = 0; s < real.size(); ++s) {
        const kivrig::Speaker& sp = d.layout.speakers[static_cast<std::size_t>(real[s])];
        const std::string who = sp.label(static_cast<int>(real[s]));
        if (sp.gain != 1.0) {
            char g[32];
            std::snprintf(g, sizeof g, " (%g)", sp.gain);
            trims += (trims.empty() ? "" : ", ") + who + g;
        }
        if (sp.channel != static_cast<int>(s) + 1)
            routed += (routed.empty() ? "" : ", ") + who + " on channel " + std::to_string(sp.channel);
    }
    if (!trims.empty())
        losses.push_back(path + ": an AmbDec preset holds no speaker trims; not in it: " + trims +
                         " (write a .json decoder file to keep them)");
    if (!routed.empty())
        losses.push_back(path + ": an AmbDec preset feeds its speakers in order; not in it: " + routed);
    return losses;
}

std::optional<DesignReport> runDesign(const DesignJob& job, std::string* error,
                                      const kivrender::Progress& progress,
                                      const std::atomic<bool>* cancel)
{
    DesignReport report;
    if (!checkOutput(job, report.format, error))
        return std::nullopt;
    auto layout = loadLayout(job.layout, error);
    if (!layout)
        return std::nullopt;
    report.layout = std::move(*layout);
    nameSpeakers(report.layout.layout);
    report.request = job.request;
    report.request.layout = report.layout.layout;
    if (report.request.name.empty())
        report.request.name = report.layout.layout.name;
    try {
        report.design = kivrig::design(report.request);
    } catch (const kivrig::RigError& e) {
        return fail(error, report.layout.origin, ": ", e.what()), std::nullopt;
    }
    kivrig::DecoderDescription& d = report.design.decoder;
    d.description = d.name + ", " + d.method;

    // The output's folder is checked before the measurement's wait.
    std::unique_ptr<kivrender::StagedFile> staged;
    if (report.format && !(staged = kivrender::StagedFile::create(job.output, error)))
        return std::nullopt;
    kivrig::MeasureOptions measure = job.measure;
    measure.progress = kivrender::cancellable(progress, cancel);
    try {
        report.figures = kivrig::measureGerzon(d, measure);
    } catch (const kivrender::Interrupted&) {
        return fail(error, "interrupted"), std::nullopt;
    } catch (const kivrig::RigError& e) {
        return fail(error, report.layout.origin, ": ", e.what()), std::nullopt;
    }
    if (staged) {
        const std::string text = kivrender::formatDecoder(d, *report.format);
        if (!staged->writeAll(text.data(), text.size(), error) || !staged->commit(error))
            return std::nullopt;
        if (*report.format == kivrender::DecoderFormat::Ambdec)
            report.warnings = ambdecLosses(d, job.output);
    }
    return report;
}

}  // namespace kivdesign
