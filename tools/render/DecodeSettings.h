// The decoding settings of a render: a program, then parameter values set
// over it, in the plug-in's normalised form so that the engine and the
// plug-in receive exactly the same values in the same order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DecoderCatalogue.h"
#include "DecoderValues.h"
#include "Programs.h"

namespace kivrender {

// The product's parameters and programs, by their own names.
using namespace product;

struct ParamValue {
    int index;
    float value;  // normalised, 0..1
};

// The engine's spatial-equalisation methods.
using decodervalues::EqMethod;

// The options in physical units, as the user gives them.
struct PhysicalSettings {
    std::optional<double> lfPattern;  // within the parameters' ranges
    std::optional<double> hfPattern;
    std::optional<double> crossoverHz;
    std::optional<float> speakerDistance;  // metres, the largest = off
    std::optional<float> nfcDistance;      // metres, the largest = off
    std::optional<EqMethod> eq;
};

struct DecodeSettings {
    int program = 0;
    std::optional<DecShape> layout;   // any layout of the catalogue
    std::vector<ParamValue> values;   // set after the program, in this order
};

// The options that set the built-in engine's parameters, the layout first:
// "--layout", "--lf-pattern", ... "--eq".
std::vector<std::string> settingsOptionNames();

// "off" or a distance within the parameter's range, in metres; nothing
// with the reason in *error.
std::optional<float> parseDistance(const std::string& text, std::string* error);
// "INDEX=VALUE" with VALUE in 0..1.
std::optional<ParamValue> parseParam(const std::string& text, std::string* error);
// A method by its id on the command line: "shelf", "crossover", "gains".
std::optional<EqMethod> parseEq(const std::string& text);

// The physical options as parameter values, in parameter order, through the
// engine's own inverse mappings. An offered --layout also becomes a value
// of the layout parameter.
std::vector<ParamValue> parameterValues(const PhysicalSettings& physical,
                                        std::optional<DecShape> layout);

// The seven values after the program and every set value.
std::vector<float> finalValues(const DecodeSettings& settings);

// "program 0 \"2o Hex w/ Centre Front\"".
std::string programText(int program);
// The programs' numbers: "0..2".
std::string programRange();

// The settings as the engine reads them back: "LF pattern 1, HF pattern 1,
// crossover 760 Hz, speaker distance off, NFC off, EQ \"No-Use LF\"".
std::string describeSettings(const DecodeSettings& settings);

// The layout a render decodes with: a --layout that the plug-in does not
// offer, otherwise the offered one that the values select (an offered
// --layout is among them, see parameterValues).
DecShape layoutOf(const DecodeSettings& settings);

}  // namespace kivrender
