// `plot`: analyses a decode (speaker gains and vectors against source
// direction, the chain's frequency responses) and writes the figure and,
// on request, the same numbers as CSV.
#pragma once

#include <atomic>
#include <optional>
#include <ostream>
#include <string>

#include "ChainResponse.h"
#include "DecodeSettings.h"
#include "DirectionAnalysis.h"
#include "PlotFigure.h"

namespace kivrender {

struct PlotRequest {
    std::string output;  // .png, .svg or .pdf
    std::string csv;     // empty: none
    DecodeSettings settings;
    float sampleRate = 48000.0f;
    int azimuths = 360;  // source directions, equally spaced
};

struct PlotReport {
    DirectionAnalysis directions;
    ChainResponse response;
    FigureText text;
};

// The analyses and the figure's texts, without writing anything.
PlotReport analyse(const PlotRequest& request);

// The numbers as CSV: a comment line with the title and settings, then the
// direction table (one row per azimuth) and, after two empty lines, the
// response table (one row per frequency).
void writeCsv(std::ostream& out, const PlotReport& report);

// One line per vector: its length range and worst angle to the source.
void printPlotSummary(std::ostream& out, const PlotReport& report);

// Analyses and writes the files; nothing, with the reason in *error, when
// the request is refused or a file cannot be written (then neither file
// exists, nor a temporary one). A *cancel set before the files are renamed
// into place fails it as "interrupted", with nothing left either.
std::optional<PlotReport> plot(const PlotRequest& request, std::string* error,
                               const std::atomic<bool>* cancel = nullptr);

}  // namespace kivrender
