// The parameters' texts, printed by the rules of the parameter table: what
// a host shows of a value, what the editor's displays draw, and how the
// command line and a render's summary write one.
#pragma once

#include <cstddef>
#include <string>

#include "Parameters.h"

namespace product {

// The host's text of the value the engine works with, within bytes (the
// end included): a choice by the engine's name for it, whole; a number cut
// rather than rounded to three characters, or to all its integer digits
// where it has more, and the parameter's "off" text at its largest value.
void hostText(const ParameterInfo& p, const Engine& engine, char* text, std::size_t bytes);
// The same text of a normalised value, for a side that holds no engine (a
// format's UI): a choice by the name of the position it selects.
void hostText(const ParameterInfo& p, float normalised, char* text, std::size_t bytes);

// The editor's text of a normalised value: a choice by its name, a number
// by the parameter's editor format, "off" at the largest value where that
// means off.
void editorText(const ParameterInfo& p, float normalised, char* text, std::size_t bytes);

// The word for a distance that means no compensation, on the command line
// and in summaries.
constexpr const char* kOffWord = "off";

// The unit after a number, blank first: " Hz", " m", or nothing.
const char* unitSuffix(Unit unit);

// A number as the command line and summaries write it: at most six
// significant digits, "1.5", "760", "0.5".
std::string shortNumber(double value);

// The value the engine works with as a render's summary writes it, after
// the parameter's summary name: "crossover 760 Hz", "NFC off",
// "EQ \"Kiv EQ\"".
std::string summaryText(const ParameterInfo& p, const Engine& engine);

// "0..2", "50..1200 Hz": the physical range as the command line writes it.
std::string rangeText(const ParameterInfo& p);

// A choice's command-line ids in order of position: "hex-cf, hex, itu50".
std::string choiceIdList(const ParameterInfo& p);

}  // namespace product
