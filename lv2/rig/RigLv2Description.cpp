/*
 * Prints the Turtle text of an LV2 bundle from the parameter table, the port numbers and the
 * decoder files. The three public writers share the small string helpers; the manifest names the
 * plug-in, its UI and the presets and points to the other two documents for the rest. Ports are
 * printed one after another by port() and controlPort(), which leave the node open for more
 * properties. URIs tie the documents together, so a preset's must come from presetUri() in both
 * places. Only a decoder file that cannot be read makes a writer return false.
 */
#include "RigLv2Description.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "RigLv2Ports.h"

namespace lv2rig {

namespace {

using namespace productrig;

constexpr const char* kPrefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                                  "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                  "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                                  "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
                                  "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                                  "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                  "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
                                  "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                  "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                  "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                                  "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                  "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                                  "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// Nothing is escaped, so the argument must already be a valid URI. A bare file name such as
// presets.ttl is a relative one, which a reader resolves against the document it stands in.
std::string uri(const std::string& u) { return "<" + u + ">"; }

std::string quoted(const std::string& text)
{
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            s += '\\';
        s += c;
    }
    return s + "\"";
}

// std::to_string gives six decimals; trailing zeros go, but one digit stays after the point:
// 0.500000 becomes 0.5 and 20.000000 becomes 20.0. The point makes Turtle read a decimal, not an
// integer.
std::string decimal(float v)
{
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.')
        s.pop_back();
    return s;
}

// Writes the four properties common to the ports, each ended by a semicolon, so the caller can add
// more. The brackets around the node are writePlugin()'s.
void port(std::ostream& out, const char* kinds, uint32_t index, const std::string& symbol,
          const std::string& name)
{
    out << "        a " << kinds << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n";
}

void controlPort(std::ostream& out, const RigParameterInfo& p)
{
    // The qualified name is needed: inside the unnamed namespace the function being defined hides
    // lv2rig::controlPort(), which gives the port number for a table index.
    port(out, "lv2:InputPort, lv2:ControlPort", lv2rig::controlPort(p.index), p.symbol, p.name);
    out << "        lv2:default " << decimal(p.defaultValue) << " ;\n"
        << "        lv2:minimum " << decimal(p.min) << " ;\n"
        << "        lv2:maximum " << decimal(p.max) << " ;\n";
    // A choice of three steps gets three scale points, valued 0, 1 and 2 and separated by commas;
    // the value is the position in choices.
    if (p.isChoice()) {
        out << "        lv2:portProperty lv2:integer, lv2:enumeration ;\n        lv2:scalePoint";
        for (int k = 0; k < p.steps; ++k)
            out << (k ? " ,\n            " : " ") << "[ rdfs:label " << quoted(p.choices[k])
                << " ; rdf:value " << k << " ]";
        out << " ;\n";
    } else if (std::string(p.unit) == "dB") {
        out << "        units:unit units:db ;\n";
    } else if (std::string(p.unit) == "Hz") {
        out << "        units:unit units:hz ;\n";
    } else if (std::string(p.unit) == "deg") {
        out << "        units:unit units:degree ;\n";
    }
    if (p.integer && !p.isChoice())
        out << "        lv2:portProperty lv2:integer ;\n";
    // 0 loads nothing by itself: readControls() in the plug-in starts a load from 1 up, taking the
    // value as a position in its list of installed decoders.
    if (p.index == kParamDecoder)
        out << "        lv2:scalePoint [ rdfs:label \"The decoder file set\" ; rdf:value 0 ] ;\n"
            << "        rdfs:comment \"The decoders installed in the standard folders, numbered "
               "from 1 by folder, then "
               "name\" ;\n";
    // A change of either makes the plug-in hand its worker a job that sets the receiver anew, so
    // hosts are told not to automate them.
    if (p.index == kParamTracking || p.index == kParamTrackingPort)
        out << "        lv2:portProperty pprops:notAutomatic ;\n";
    if (p.index == kParamTrackingPort)
        out << "        rdfs:comment \"The UDP port head tracking listens on, on the loopback "
               "address, for OSC poses (/ypr, /quaternion, /rotation, /SceneRotator/...)\" ;\n";
    if (p.index == kParamSubChannel)
        out << "        lv2:scalePoint [ rdfs:label \"From the decoder\" ; rdf:value 0 ] ;\n";
}

// A Turtle string of any text: quotes, backslashes and line ends escaped.
std::string literal(const std::string& text)
{
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            s += '\\';
        // A Turtle string between plain double quotes may not hold a raw line end, so these are
        // spelt out. Other bytes pass unchanged, which keeps UTF-8 text whole.
        s += c == '\n'   ? std::string("\\n")
             : c == '\r' ? std::string("\\r")
             : c == '\t' ? std::string("\\t")
                         : std::string(1, c);
    }
    return s + "\"";
}

// Takes off the folder and the last extension only: dir/a.b.json gives a.b.
std::string stem(const std::string& file) { return std::filesystem::path(file).stem().string(); }

// The UI: the control ports' values, the latency and the notify port's
// messages sent to it; the instance taken where offered (RigLv2UiAccess.h).
void writeUi(std::ostream& out)
{
    out << uri(kUiUri) << "\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:idleInterface, ui:parent, urid:map ;\n"
        << "    lv2:optionalFeature ui:resize, ui:touch, ui:noUserResize, ui:fixedSize,\n"
        << "        <http://lv2plug.in/ns/ext/instance-access>,\n"
        << "        <http://lv2plug.in/ns/ext/data-access>, opts:options ;\n"
        << "    opts:supportedOption ui:scaleFactor ;\n"
        << "    lv2:extensionData ui:idleInterface ;\n"
        << "    ui:portNotification";
    // The entry of index 0 opens the list without a comma, so the table must start with it. The
    // two entries after the loop bring their own leading commas and the closing point.
    for (const RigParameterInfo& p : rigParameters())
        out << (p.index ? " ,\n        " : " ") << "[ ui:plugin " << uri(kPluginUri)
            << " ; lv2:symbol " << quoted(p.symbol) << " ; ui:protocol ui:floatProtocol ]";
    out << " ,\n        [ ui:plugin " << uri(kPluginUri)
        << " ; lv2:symbol \"latency\" ; ui:protocol ui:floatProtocol ]"
        << " ,\n        [ ui:plugin " << uri(kPluginUri)
        << " ; lv2:symbol \"notify\" ; ui:protocol atom:eventTransfer ] .\n\n";
}

}  // namespace

// The manifest and the presets document both build the URI here, and a host joins the two by it,
// so the decoder files' stems must differ.
std::string presetUri(const std::string& decoderFile)
{
    return std::string(kPluginUri) + "#decoder-" + stem(decoderFile);
}

// Kept to what a host needs to find the plug-in, its UI and the presets; rdfs:seeAlso leads to the
// details. It has no failure of its own to report.
bool writeManifest(std::ostream& out, const Decoders& decoders, std::string&)
{
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << uri(kPluginUri) << "\n    a lv2:Plugin ;\n"
        << "    lv2:binary " << uri(kPluginBinary) << " ;\n"
        << "    rdfs:seeAlso " << uri(kPluginFile) << " .\n\n"
        << uri(kUiUri) << "\n    a ui:X11UI ;\n"
        << "    ui:binary " << uri(kUiBinary) << " ;\n"
        << "    rdfs:seeAlso " << uri(kPluginFile) << " .\n";
    for (const std::string& d : decoders)
        out << "\n"
            << uri(presetUri(d)) << "\n    a pset:Preset ;\n"
            << "    lv2:appliesTo " << uri(kPluginUri) << " ;\n"
            << "    rdfs:seeAlso " << uri(kPresetsFile) << " .\n";
    return true;
}

bool writePresets(std::ostream& out, const Decoders& decoders, std::string& error)
{
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    for (const std::string& d : decoders) {
        std::ifstream in(d, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that would not open leaves the stream failed; one that opens but gives nothing,
        // such as an empty file, is caught by the empty text. Either ends the writing of presets,
        // and the caller drops the text made so far.
        if (!in || text.str().empty()) {
            error = d + ": cannot read the decoder";
            return false;
        }
        // The state uses the two keys that the plug-in's restore() looks up: the text is what gets
        // loaded, the path only names it, so the build machine's folder is left out. No mute or
        // solo mask is written, and restore() then leaves those in force.
        out << "\n"
            << uri(presetUri(d)) << "\n    a pset:Preset ;\n"
            << "    lv2:appliesTo " << uri(kPluginUri) << " ;\n"
            << "    rdfs:label " << quoted(stem(d)) << " ;\n"
            << "    state:state [\n"
            << "        " << uri(kDecoderPathUri) << " "
            << quoted(std::filesystem::path(d).filename().string()) << " ;\n"
            << "        " << uri(kDecoderTextUri) << " " << literal(text.str()) << "\n"
            << "    ] .\n";
    }
    return true;
}

// The prefixes come first, since Turtle needs them declared ahead of their use. The decoder-file
// property takes a path in a patch message; the text and path properties are strings kept in the
// state.
bool writePlugin(std::ostream& out, const Decoders&, std::string&)
{
    out << kPrefixes;
    writeUi(out);
    out << uri(kDecoderFileUri) << "\n"
        << "    a lv2:Parameter ;\n"
        << "    rdfs:label \"Decoder file\" ;\n"
        << "    rdfs:comment \"A decoder: our .json, an .ambdec preset, or the plug-in suites' "
           "decoder .json\" ;\n"
        << "    rdfs:range atom:Path .\n\n"
        << uri(kDecoderTextUri) << "\n    a rdf:Property ;\n    rdfs:label \"Decoder text\" ;\n"
        << "    rdfs:comment \"The decoder file's text, kept with a session\" ;\n    rdfs:range "
           "atom:String .\n\n"
        << uri(kDecoderPathUri) << "\n    a rdf:Property ;\n    rdfs:label \"Decoder path\" ;\n"
        << "    rdfs:comment \"The file the decoder text was read from\" ;\n    rdfs:range "
           "atom:String .\n\n"
        << uri(kPluginUri) << "\n"
        << "    a lv2:Plugin, lv2:SpatialPlugin, doap:Project ;\n"
        << "    doap:name " << quoted(kProductName) << " ;\n"
        << "    doap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        << "    doap:maintainer [ foaf:name " << quoted(kVendor) << " ] ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature work:schedule, opts:options, log:log, lv2:hardRTCapable, "
           "bufsz:boundedBlockLength ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n"
        << "    lv2:extensionData work:interface, state:interface ;\n"
        << "    patch:writable " << uri(kDecoderFileUri) << " ;\n"
        << "    ui:ui " << uri(kUiUri) << " ;\n"
        << "    lv2:port [\n";
    // Closes one port's node and opens the next. The list is opened before the first port and
    // closed after the last, so this goes between ports and nowhere else.
    const char* between = "    ] , [\n";
    for (int c = 0; c < kNumInputs; ++c) {
        port(out, "lv2:InputPort, lv2:AudioPort", kFirstInputPort + static_cast<uint32_t>(c),
             "in_" + std::to_string(c), "ACN " + std::to_string(c));
        out << between;
    }
    for (int k = 0; k < kNumOutputs; ++k) {
        port(out, "lv2:OutputPort, lv2:AudioPort", kFirstOutputPort + static_cast<uint32_t>(k),
             "out_" + std::to_string(k + 1), "Channel " + std::to_string(k + 1));
        out << between;
    }
    // The table is cut at kParamsAheadOfLatency: this part is written before the latency port, the
    // rest after the notify port. Each port carries its own index, which must agree with what
    // connect() in the plug-in expects.
    for (const RigParameterInfo& p : rigParameters().first(kParamsAheadOfLatency)) {
        controlPort(out, p);
        out << between;
    }
    port(out, "lv2:OutputPort, lv2:ControlPort", kLatencyPort, "latency", "Latency");
    out << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
        << "        lv2:minimum 0 ;\n        lv2:maximum 64 ;\n        units:unit units:frame ;\n"
        << between;
    port(out, "lv2:InputPort, atom:AtomPort", kControlInPort, "control", "Control");
    out << "        atom:bufferType atom:Sequence ;\n        atom:supports patch:Message ;\n"
        << "        lv2:designation lv2:control ;\n"
        << between;
    port(out, "lv2:OutputPort, atom:AtomPort", kNotifyOutPort, "notify", "Notify");
    out << "        atom:bufferType atom:Sequence ;\n        atom:supports patch:Message ;\n"
        << "        rsz:minimumSize " << kNotifyBytes << " ;\n"
        << "        lv2:designation lv2:control ;\n";
    for (const RigParameterInfo& p : rigParameters().subspan(kParamsAheadOfLatency)) {
        out << between;
        controlPort(out, p);
    }
    out << "    ] .\n";
    return true;
}

}  // namespace lv2rig
