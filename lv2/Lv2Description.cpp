/*
 * Writes the Turtle texts of an LV2 bundle: the manifest, the plug-in with its ports and UI, and
 * the presets. Ports and values come from the parameter table and the initial programs, and the
 * same URI helpers serve all three texts, so their subjects match. Each value written as a default
 * or preset is first converted back and compared, and a mismatch stops the writing with an error.
 * What is already in the stream by then stays there, so the caller has to discard it.
 */
#include "Lv2Description.h"

#include <bit>
#include <cstdint>
#include <cstdlib>

#include "Lv2Ports.h"
#include "ParameterText.h"
#include "Programs.h"
#include "SpeakerLabels.h"

namespace lv2shell {

namespace {

using namespace product;

constexpr const char* kPrefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                  "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                                  "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                                  "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                                  "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                  "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

constexpr const char* kLicence = "http://spdx.org/licenses/GPL-3.0-or-later";

std::string uri(const std::string& u) { return "<" + u + ">"; }

// A Turtle string literal.
std::string quoted(const char* text)
{
    std::string s = "\"";
    // Puts a backslash before quotes and backslashes, which would otherwise end or alter the
    // literal: a"b is written as "a\"b".
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            s += '\\';
        s += *c;
    }
    return s + "\"";
}

std::string decimal(float value)
{
    char text[64];
    decimalText(value, text, sizeof text);
    return text;
}

std::string integer(int value) { return std::to_string(value); }

// The port value of a normalised one, as written: false unless the written
// text hands the engine that normalised value again, bit for bit.
bool exactPortValue(const ParameterInfo& p, float normalised, std::string& text, std::string& error)
{
    const float value = portValueOf(p, normalised);
    text = decimal(value);  // a decimal for every port: hosts read presets as floats
    float back = 0.0f;
    // Parses the text and not the float it came from, so digits lost in writing are caught as
    // well. Comparing bits is stricter than ==, which would let -0.0 pass for 0.0.
    if (normalisedOf(p, std::strtof(text.c_str(), nullptr), back) &&
        std::bit_cast<uint32_t>(back) == std::bit_cast<uint32_t>(normalised))
        return true;
    error = std::string("the value ") + text + " of " + p.symbol + " does not map back to " +
            decimal(normalised);
    return false;
}

std::string scalePoint(const std::string& label, const std::string& value)
{
    return "[ rdfs:label " + label + " ; rdf:value " + value + " ]";
}

bool writeControlPort(std::ostream& out, const ParameterInfo& p, std::string& error)
{
    std::string initial;
    // The default must come back as program 0's exact setting, because Lv2Decoder starts from that
    // setting and compares the port's bits with it.
    if (!exactPortValue(p, initialProgram(0).values[p.index], initial, error))
        return false;
    out << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << controlPort(p.index) << " ;\n"
        << "        lv2:symbol " << quoted(p.symbol) << " ;\n"
        << "        lv2:name " << quoted(p.title) << " ;\n"
        << "        lv2:default " << initial << " ;\n";
    // A choice port carries the position itself, so its range runs from 0 to steps - 1: with 3
    // steps the maximum is 2, and scale points 0, 1 and 2 carry the names.
    if (p.isChoice()) {
        out << "        lv2:minimum 0 ;\n        lv2:maximum " << p.steps - 1 << " ;\n"
            << "        lv2:portProperty lv2:integer, lv2:enumeration ;\n"
            << "        lv2:scalePoint";
        for (int position = 0; position < p.steps; ++position)
            out << (position ? " ,\n            " : " ")
                << scalePoint(quoted(p.choiceName(position)), integer(position));
        out << " ;\n";
    } else {
        out << "        lv2:minimum " << decimal(p.min) << " ;\n"
            << "        lv2:maximum " << decimal(p.max) << " ;\n";
        if (p.unit == Unit::Hertz)
            out << "        units:unit units:hz ;\n";
        if (p.unit == Unit::Metres)
            out << "        units:unit units:m ;\n";
        // The off state sits at the top of the range, so its label is tied to the port's maximum.
        if (p.offText) {
            // Named as the editor names it.
            char off[64];
            editorText(p, p.toNormalised(p.max), off, sizeof off);
            out << "        lv2:scalePoint " << scalePoint(quoted(off), decimal(p.max)) << " ;\n";
        }
    }
    return true;
}

void writeAudioPort(std::ostream& out, uint32_t index, bool input, const std::string& symbol,
                    const std::string& name)
{
    out << "        a lv2:" << (input ? "Input" : "Output") << "Port, lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(symbol.c_str()) << " ;\n"
        << "        lv2:name " << quoted(name.c_str()) << " ;\n";
}

void writeUi(std::ostream& out)
{
    out << uri(kUiUri) << "\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:idleInterface, ui:parent ;\n"
        << "    lv2:optionalFeature ui:resize, ui:touch, ui:noUserResize, ui:fixedSize, opts:options,\n"
        << "        urid:map, <http://lv2plug.in/ns/ext/instance-access>,\n"
        << "        <http://lv2plug.in/ns/ext/data-access> ;\n"
        << "    opts:supportedOption ui:scaleFactor ;\n"
        << "    lv2:extensionData ui:idleInterface ;\n"
        << "    ui:portNotification";
    // The separator depends on the index: only index 0 goes without a comma, so parameters() has
    // to start with that one for the list to be valid Turtle. writePresets relies on the same
    // order.
    for (const ParameterInfo& p : parameters())
        out << (p.index ? " ,\n        " : " ") << "[ ui:plugin " << uri(kPluginUri)
            << " ; lv2:symbol " << quoted(p.symbol) << " ; ui:protocol ui:floatProtocol ]";
    out << " .\n";
}

}  // namespace

// Used by both the manifest and the presets file. A host joins the two entries by this URI, so
// they must agree to the letter.
std::string presetUri(int program)
{
    return std::string(kPluginUri) + kPresetFragment + std::to_string(program);
}

// Has no values to check, so it returns true and leaves the error text unnamed; the parameter is
// there to fit the Writer type in DescribeBundle.cpp. Failures of the stream itself are for the
// caller to notice.
bool writeManifest(std::ostream& out, std::string&)
{
    out << kPrefixes;
    out << uri(kPluginUri) << "\n    a lv2:Plugin ;\n    lv2:binary " << uri(kPluginBinary)
        << " ;\n    rdfs:seeAlso " << uri(kPluginFile) << " .\n\n";
    // The UI gets only its type and binary here; seeAlso sends the host to the plug-in file, where
    // writeUi gives the rest.
    out << uri(kUiUri) << "\n    a ui:X11UI ;\n    ui:binary " << uri(kUiBinary)
        << " ;\n    rdfs:seeAlso " << uri(kPluginFile) << " .\n";
    for (int program = 0; program < kNumPrograms; ++program)
        out << "\n"
            << uri(presetUri(program)) << "\n    a pset:Preset ;\n    lv2:appliesTo "
            << uri(kPluginUri) << " ;\n    rdfs:seeAlso " << uri(kPresetsFile) << " .\n";
    return true;
}

bool writePlugin(std::ostream& out, std::string& error)
{
    out << kPrefixes;
    // The LV2 version numbers are cut from the digits of vendorVersion(): 1230 would give minor 2
    // (230 / 100) and micro 30. The thousands digit is left out.
    out << uri(kPluginUri) << "\n"
        << "    a lv2:Plugin, lv2:SpatialPlugin, doap:Project ;\n"
        << "    doap:name " << quoted(kProductName) << " ;\n"
        << "    doap:license " << uri(kLicence) << " ;\n"
        << "    doap:maintainer [ foaf:name " << quoted(kVendor) << " ] ;\n"
        << "    lv2:minorVersion " << vendorVersion() % 1000 / 100 << " ;\n"
        << "    lv2:microVersion " << vendorVersion() % 100 << " ;\n"
        << "    rdfs:comment \"Decodes horizontal second-order Ambisonic B-format "
           "(Furse-Malham W X Y U V) to loudspeaker feeds.\" ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, opts:options, urid:map ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n"
        << "    ui:ui " << uri(kUiUri) << " ;\n"
        << "    lv2:port";
    // Opens each port's bracket, with a comma before all but the first. The flag lives in the
    // lambda, so the three loops below form one list, and each loop closes its own bracket.
    auto port = [&, first = true]() mutable {
        out << (first ? " [\n" : " , [\n");
        first = false;
    };
    for (int c = 0; c < kNumInputs; ++c) {
        port();
        const std::string label = componentLabel(c);
        // The symbol is the label in lower case, so 'W' becomes 'w'. The shift is right only for
        // the capitals A to Z.
        std::string symbol = label;
        for (char& ch : symbol)
            ch = static_cast<char>(ch - 'A' + 'a');
        writeAudioPort(out, kFirstInputPort + static_cast<uint32_t>(c), true, symbol, label);
        out << "    ]";
    }
    // Symbols and names count speakers from 1 while the port index counts from kFirstOutputPort: s
    // = 0 is written as speaker_1 at that first index.
    for (int s = 0; s < kNumOutputs; ++s) {
        port();
        writeAudioPort(out, kFirstOutputPort + static_cast<uint32_t>(s), false,
                       "speaker_" + std::to_string(s + 1), "Speaker " + std::to_string(s + 1));
        out << "    ]";
    }
    for (const ParameterInfo& p : parameters()) {
        port();
        // Stops in the middle of a port, with the text unfinished. writeFile in DescribeBundle.cpp
        // then removes the partial file and prints the error.
        if (!writeControlPort(out, p, error))
            return false;
        out << "    ]";
    }
    // Ends the plug-in's statement. The UI has a subject of its own and must come after this full
    // stop.
    out << " .\n\n";
    writeUi(out);
    return true;
}

bool writePresets(std::ostream& out, std::string& error)
{
    out << kPrefixes;
    for (int program = 0; program < kNumPrograms; ++program) {
        const ProgramPreset& preset = initialProgram(program);
        out << (program ? "\n" : "") << uri(presetUri(program)) << "\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo " << uri(kPluginUri) << " ;\n"
            << "    rdfs:label " << quoted(preset.name) << " ;\n"
            << "    lv2:port";
        for (const ParameterInfo& p : parameters()) {
            std::string value;
            // Checks each value of each program, so one that does not survive the trip through
            // text fails the whole file and no preset is left slightly off.
            if (!exactPortValue(p, preset.values[p.index], value, error))
                return false;
            out << (p.index ? " ,\n        " : " ") << "[ lv2:symbol " << quoted(p.symbol)
                << " ; pset:value " << value << " ]";
        }
        out << " .\n";
    }
    return true;
}

}  // namespace lv2shell
