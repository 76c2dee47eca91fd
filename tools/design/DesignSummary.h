// What `design` tells its user: the layout and how it was read, the method
// used and why, every speaker with its delay and gain, and the figures
// measured from decoded signals.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "DesignJob.h"

namespace kivdesign {

// The names parseMethod knows, in their order: "auto, mode-matching, allrad".
std::string methodNames();

// "allrad (automatic: mode matching's condition number 13.7 is above 2)".
std::string methodReason(const DesignReport& report);

// "full sphere (automatic: 4 speakers above or below ear height)".
std::string dimensionReason(const DesignReport& report);

// The plan (layout, design, method, decoder, speakers), then the figures
// and what was written; both, one after the other.
void printDesignPlan(std::ostream& out, const DesignReport& report);
void printDesignFigures(std::ostream& out, const DesignReport& report, const std::string& output,
                        const std::string& startOutput = {});
// `startOutput`: where an optimised design's start was written, or empty.
void printDesignSummary(std::ostream& out, const DesignReport& report, const std::string& output,
                        const std::string& startOutput = {});

}  // namespace kivdesign
