// `plot --decoder`: the figures of a rig decoder measured from decoded
// signals (GerzonMeasure), drawn over source azimuth for a horizontal
// decoder and as maps over azimuth and elevation for a full-sphere one,
// and on request the same numbers as CSV.
#pragma once

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DecoderDescription.h"
#include "Renderer.h"
#include "design/GerzonMeasure.h"

namespace kivrender {

struct RigPlotRequest {
    std::string output;   // .png, .svg or .pdf
    std::string csv;      // empty: none
    std::string decoder;  // .json or .ambdec
    std::string against;  // a decoder of the same rig drawn beside it (e.g. a design's start); empty: none
    double sampleRate = 48000.0;
    double stepDegrees = 0.0;  // the grid; 0: the measurement's own default
};

struct RigPlotReport {
    kivrig::DecoderDescription decoder;
    std::vector<std::string> labels;  // one per real speaker
    kivrig::GerzonFigures figures;
    // Signed angles of rV and rE to the source (+: anticlockwise of it) of a
    // horizontal decoder; the unsigned ones of the figures on the sphere.
    std::vector<double> rVAngle, rEAngle;
    // A horizontal decoder's measured gains, [speaker][direction], in the
    // band of rV and in that of rE: the part of each in phase with the
    // pressure of all (negative: opposed to it).
    std::vector<std::vector<double>> lowGains, highGains;
    std::string title, subtitle;
    // The decoder drawn against, measured alike (none or one).
    std::vector<RigPlotReport> compared;
};

// Nothing, with the reason in *error, when the request or the decoder is
// refused, a file cannot be written, or a set *cancel stops the
// measurement (the reason is then "interrupted"); then neither file exists.
std::optional<RigPlotReport> plotDecoder(const RigPlotRequest& request, std::string* error,
                                         const Progress& progress = {},
                                         const std::atomic<bool>* cancel = nullptr);

// A comment line with the title and the subtitle, then one row per source
// direction: its azimuth and elevation, |rV| and its angle, |rE| and its
// angle, the energies of both bands, and (horizontal decoders) each
// speaker's gain in both bands.
void writeRigCsv(std::ostream& out, const RigPlotReport& report);

// The title, the subtitle and the figures' table by region.
void printRigPlotSummary(std::ostream& out, const RigPlotReport& report);

}  // namespace kivrender
