// `design --binaural`: a binaural decoder designed from a SOFA HRTF set (by
// default Debian's MIT KEMAR set) at the session's rate, with its figures
// measured on held-out directions, written as our decoder file; and the
// table of every method's figures that docs/binaural.md shows.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "HeadphoneEq.h"
#include "design/BinauralDesign.h"
#include "files/SofaFile.h"

namespace kivdesign {

constexpr double kDefaultBinauralRate = 48000.0;

struct BinauralJob {
    std::string sofa = kivrig::kDefaultSofaPath;
    double rate = kDefaultBinauralRate;  // the filters', the set resampled to it where it differs
    kivrig::BinauralRequest request;     // headphoneEq: read from headphoneEqFile
    std::string headphoneEqFile;         // readHeadphoneEq's; empty for none
    std::string output;                  // .json; empty: nothing written
};

struct BinauralReport {
    std::string sofa;
    std::string setName, setCredit;
    int directions = 0;
    double setRate = 0.0;
    int headphoneEqChannels = 0;   // 1: both ears; 2: left, right
    double headphoneEqRate = 0.0;  // the equalisation file's, resampled where not the decoder's
    kivrig::BinauralDecoder decoder;
    // Filters too short for the set's responses.
    std::vector<std::string> warnings;
};

// Nothing, with the reason in *error ("FILE: reason"), when the set, the
// equalisation or the request is refused or the file cannot be written;
// then the output does not exist.
std::optional<BinauralReport> runBinauralDesign(const BinauralJob& job, std::string* error);

void printBinauralSummary(std::ostream& out, const BinauralReport& report,
                          const std::string& output);

// Markdown: each method at orders 1 to 3 (full sphere) and 2 (horizontal),
// designed without the held-out directions of `set` and measured on them,
// filters of `taps` taps.
std::string binauralFiguresTable(const kivrig::HrirSet& set, int taps);

}  // namespace kivdesign
