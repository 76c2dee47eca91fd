// `plot --decoder BINAURAL.json`: a binaural decoder against the HRTF set
// it was made from (or another): the magnitude error over azimuth and
// frequency in the horizontal plane, the mean error per band, and the
// level and time differences between the ears, the decoder's beside the
// set's own; on request the same numbers as CSV.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "design/BinauralEvaluation.h"

namespace kivrender {

struct BinauralPlotRequest {
    std::string output;   // .png, .svg or .pdf
    std::string csv;      // empty: none
    std::string decoder;  // a binaural decoder file
    std::string
        sofa;  // the set measured against; empty: the one the file names, else the default set
};

struct BinauralPlotReport {
    kivrig::BinauralDecoder decoder;
    std::string sofa, setName;
    std::string setCredit;  // whom the set's licence asks to be cited: on the figure, the CSV, the summary
    std::vector<kivrig::BinauralDirectionError> directions;  // every direction of the set
    kivrig::BinauralFigures figures;                         // over all of them
    std::string title, subtitle;
};

// Nothing, with the reason in *error, when the decoder or the set is
// refused or a file cannot be written; then neither file exists.
std::optional<BinauralPlotReport> plotBinaural(const BinauralPlotRequest& request,
                                               std::string* error);

void writeBinauralCsv(std::ostream& out, const BinauralPlotReport& report);
void printBinauralPlotSummary(std::ostream& out, const BinauralPlotReport& report);

}  // namespace kivrender
