// What a render tells its user: a progress bar while it runs (on a
// terminal), and the closing summary.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Renderer.h"

namespace kivrender {

// Duration, speed as a multiple of real time, peak and RMS per output with
// its label, notes and clip warnings.
void printSummary(const RenderReport& report, std::ostream& out);

// One warning per output with samples beyond full scale.
std::vector<std::string> clipWarnings(const RenderReport& report);

// Everything a render's user must hear of, summary or not: an input cut
// short, samples that were not finite (in the input or from the decoder),
// and the clip warnings.
std::vector<std::string> renderWarnings(const RenderReport& report);

// Level in dBFS of a linear value, "-inf" for silence.
std::string dbfs(double linear);

// A one-line bar redrawn in place, only when it changes.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream& out, std::string label = {})
        : out_(out), label_(std::move(label))
    {}
    void update(double fraction);
    void finish();  // clears the line
    // What the bar shows progress of, before it: "measuring the figures".
    void relabel(std::string label);

private:
    std::ostream& out_;
    std::string label_;
    int shown_ = -1;
};

}  // namespace kivrender
