/*
 * Words the outcome of a render for the terminal: a summary with peak and RMS levels per output,
 * warnings about clipped outputs, and a progress bar that redraws its own line. printSummary() and
 * clipWarnings() read the same RenderReport and share dbfs() for levels. ProgressBar remembers the
 * percentage it last drew, which decides whether update() draws and whether finish() has a line to
 * wipe.
 */
#include "RenderSummary.h"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace kivrender {

std::string dbfs(double linear)
{
    // Written as a negation so that NaN is caught along with zero and negative values. A linear
    // 0.5 gives "-6.0".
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
    for (const std::string& f : report.files)
        out << "wrote: " << f << "\n";
    char line[160];
    // An elapsed time of zero prints a speed of 0 instead of dividing by it.
    std::snprintf(line, sizeof line, "%.3f s of audio (%ld frames) in %.3f s: %.0f x real time\n",
                  seconds, report.frames, report.elapsedSeconds,
                  report.elapsedSeconds > 0.0 ? seconds / report.elapsedSeconds : 0.0);
    out << line;
    out << "  output  label        peak dBFS   RMS dBFS\n";
    for (std::size_t s = 0; s < report.outputs.size(); ++s) {
        const OutputStats& o = report.outputs[s];
        // The mean is taken over the frames of one output; without frames the level is 0, shown as
        // "-inf".
        const double rms = report.frames > 0 ? std::sqrt(o.sumOfSquares / static_cast<double>(report.frames)) : 0.0;
        std::snprintf(line, sizeof line, "  %6zu  %-12s %9s  %9s%s\n", s + 1, o.label.c_str(),
                      dbfs(o.peak).c_str(), dbfs(rms).c_str(), o.clipped ? "  CLIP" : "");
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

void ProgressBar::update(double fraction)
{
    constexpr int kWidth = 40;
    const int percent = static_cast<int>(fraction * 100.0);
    // Redraws only when the whole percentage changes, so frequent calls cost little output.
    if (percent == shown_)
        return;
    shown_ = percent;
    // 37 percent fills 37 * 40 / 100 = 14 cells and leaves 26 dots. The fraction must stay within
    // 0 to 1, or a count could go negative and become a huge size.
    const int filled = percent * kWidth / 100;
    out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << std::setw(3)
         << percent << "%" << std::flush;
}

void ProgressBar::finish()
{
    // The bar takes 47 columns, so 50 spaces cover it. A negative shown_ means there is nothing to
    // wipe.
    if (shown_ >= 0)
        out_ << "\r" << std::string(50, ' ') << "\r" << std::flush;
}

}  // namespace kivrender
