/*
 * Turns a finished RenderReport into text for the user and draws the progress line while a render
 * runs. The summary goes straight to a stream, while the warnings come back as strings, the clip
 * warnings last among them; the report is only read, and levels in both pass through the same dBFS
 * formatting. The progress bar works apart from the report: the percentage on screen is its state,
 * with -1 for no bar drawn, and clearing the line resets it.
 */
#include "RenderSummary.h"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "Wording.h"

namespace kivrender {

std::string dbfs(double linear)
{
    // Written as a negated comparison so that NaN, as well as zero and negative values, ends here
    // and never reaches log10. A linear 0.5 gives 20 * log10(0.5) = -6.02, shown as "-6.0".
    if (!(linear > 0.0))
        return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(linear));
    return text;
}

void printSummary(const RenderReport& report, std::ostream& out)
{
    const double seconds = report.seconds();
    out << "in:    " << report.input << "\n"
        << "with:  " << report.decoder << "\n";
    if (!report.decoding.empty())
        out << "       " << report.decoding << "\n";
    for (const std::string& f : report.files)
        out << "wrote: " << f << "\n";
    char line[160];
    // 60 s of audio rendered in 0.5 s prints as 120 x; an elapsed time of zero prints 0 x instead
    // of dividing by it.
    std::snprintf(line, sizeof line, "%.3f s of audio (%s) in %.3f s: %.0f x real time\n",
                  seconds, counted(report.frames, "frame").c_str(), report.elapsedSeconds,
                  report.elapsedSeconds > 0.0 ? seconds / report.elapsedSeconds : 0.0);
    out << line;
    if (total(report.inputNonFinite).count > 0) {
        out << "  input   channel  not finite  first at frame\n";
        for (std::size_t c = 0; c < report.inputNonFinite.size(); ++c) {
            const NonFinite& n = report.inputNonFinite[c];
            // Skipped channels still count, so the number printed stays the channel's position in
            // the file. inputChannels needs a name for each entry here, as both are read with the
            // same index.
            if (n.count == 0)
                continue;
            std::snprintf(line, sizeof line, "  %6zu  %-7s %11ld  %14ld\n", c + 1,
                          report.inputChannels[c].c_str(), n.count, n.firstFrame);
            out << line;
        }
    }
    out << "  output  label        peak dBFS   RMS dBFS\n";
    for (std::size_t s = 0; s < report.outputs.size(); ++s) {
        const OutputStats& o = report.outputs[s];
        // A sum of 250 over 1000 frames gives sqrt(0.25) = 0.5, or -6.0 dBFS. Without frames the
        // RMS is 0, which dbfs() shows as "-inf".
        const double rms = report.frames > 0 ? std::sqrt(o.sumOfSquares / static_cast<double>(report.frames)) : 0.0;
        const std::string nonFinite =
            o.nonFinite.count ? "  " + std::to_string(o.nonFinite.count) + " not finite" : "";
        std::snprintf(line, sizeof line, "  %6zu  %-12s %9s  %9s%s%s\n", s + 1, o.label.c_str(),
                      dbfs(o.peak).c_str(), dbfs(rms).c_str(), o.clipped ? "  CLIP" : "",
                      nonFinite.c_str());
        out << line;
    }
    for (const std::string& n : report.notes)
        out << "note: " << n << "\n";
}

std::vector<std::string> clipWarnings(const RenderReport& report)
{
    std::vector<std::string> warnings;
    for (std::size_t s = 0; s < report.outputs.size(); ++s) {
        const OutputStats& o = report.outputs[s];
        if (o.clipped == 0)
            continue;
        std::ostringstream w;
        w << "output " << s + 1 << " (" << o.label << ") exceeds full scale in " << o.clipped
          << " samples, peak " << dbfs(o.peak) << " dBFS"
          << (report.floatOutput ? " (kept in the float file; it clips on playback)"
                                 : " (clipped in the file)");
        warnings.push_back(w.str());
    }
    return warnings;
}

namespace {

// "12 samples[ from the decoder] were not finite ..., they were DONE as 0"
std::string notFinite(const NonFinite& n, const char* from, const char* done)
{
    // `from` brings its own leading space, so an empty one leaves no gap in the sentence.
    return counted(n.count, "sample") + from + (n.count == 1 ? " was" : " were") +
           " not finite (NaN or infinite), first at frame " + std::to_string(n.firstFrame) + "; " +
           (n.count == 1 ? "it was " : "they were ") + done + " as 0";
}

}  // namespace

std::vector<std::string> renderWarnings(const RenderReport& report)
{
    std::vector<std::string> warnings;
    const std::string n = std::to_string(report.frames);
    const std::string rendered = report.frames > 0 ? "; rendered those " + n : "; the output is empty";
    // A cut input gives one warning, not two: where the header promised more frames, the decoder's
    // reason for stopping is put inside that message, and only without a promise does it stand
    // alone.
    if (report.promisedFrames)
        warnings.push_back(report.inputPath + " is cut short: its header promises " +
                           counted(*report.promisedFrames, "frame") + ", " +
                           (report.endedEarly.empty() ? "the file holds " + n
                                                      : "the decoder stopped after " + n + " (" +
                                                            report.endedEarly + ")") +
                           rendered);
    else if (!report.endedEarly.empty())
        warnings.push_back(report.inputPath + ": the decoder stopped after " +
                           counted(report.frames, "frame") + " (" + report.endedEarly + ")" + rendered);
    const NonFinite in = total(report.inputNonFinite);
    if (in.count > 0)
        warnings.push_back(report.inputPath + ": " + notFinite(in, "", "decoded"));
    for (std::size_t s = 0; s < report.outputs.size(); ++s) {
        const OutputStats& o = report.outputs[s];
        if (o.nonFinite.count > 0)
            warnings.push_back("output " + std::to_string(s + 1) + " (" + o.label + "): " +
                               notFinite(o.nonFinite, " from the decoder", "written"));
    }
    for (std::string& w : clipWarnings(report))
        warnings.push_back(std::move(w));
    return warnings;
}

void ProgressBar::update(double fraction)
{
    constexpr int kWidth = 40;
    // Truncated, so 0.999 still shows 99%. The fraction must stay within 0..1, or a count below
    // could turn negative and become huge as a size_t.
    const int percent = static_cast<int>(fraction * 100.0);
    if (percent == shown_)
        return;
    shown_ = percent;
    const int filled = percent * kWidth / 100;
    out_ << "\r" << label_ << (label_.empty() ? "" : " ") << "["
         << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << std::setw(3)
         << percent << "%" << std::flush;
}

void ProgressBar::finish()
{
    // The drawn line is at most 48 characters longer than the label, so 51 blanks cover it.
    if (shown_ >= 0)
        out_ << "\r" << std::string(label_.size() + 51, ' ') << "\r" << std::flush;
    shown_ = -1;
}

void ProgressBar::relabel(std::string label)
{
    // Clears first, because the width to blank out depends on the old label.
    finish();
    label_ = std::move(label);
}

}  // namespace kivrender
