/*
 * Writes a binaural decoder as JSON text and reads such text back, refusing what does not fit. The
 * writer lets the JSON library lay out the fields with a placeholder where the filters belong,
 * then puts its own filter text in that place, one filter a line. The reader fills the decoder in
 * a fixed order: the order bounds the components, and the components with the tap count size the
 * filter storage, so readComponents and readFilters depend on what was set before them. A separate
 * quick test tells a caller whether a text is of this kind without a full read.
 */
#include "BinauralJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "JsonFields.h"
#include "LayoutJson.h"
#include "RigError.h"
#include "RigLimits.h"
#include "WatchedJson.h"

namespace kivrig {

namespace {

using nlohmann::json;

constexpr const char* kEarNames[2] = {"Left", "Right"};
constexpr const char* kFiltersMark = "@filters@";  // where the filters go in the text

// The double whose shortest text is the float's: written as few digits
// as read back to the same float.
double shortestFloat(float v)
{
    // For 0.1f the text is "0.1" and the result the double 0.1; a plain cast would give
    // 0.10000000149011612 and the file would carry all those digits.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    double d = 0.0;
    std::from_chars(text, end, d);
    return d;
}

// The figures and their keys, one table for the writer and the reader.
struct FigureKey {
    const char* key;
    double BinauralFigures::*value;
};
// An entry added here is both written and read back, since figuresToJson and figuresFromJson loop
// over this table; the two direction counts are handled apart, as checked whole numbers.
constexpr FigureKey kFigureKeys[] = {
    {"MagnitudeErrorDb", &BinauralFigures::magnitudeErrorDb},
    {"MagnitudeErrorBelow2kHzDb", &BinauralFigures::magnitudeErrorLowDb},
    {"MagnitudeErrorAbove2kHzDb", &BinauralFigures::magnitudeErrorHighDb},
    {"IldErrorDb", &BinauralFigures::ildErrorDb},
    {"ItdErrorUs", &BinauralFigures::itdErrorUs},
    {"ItdErrorHorizontalP90Us", &BinauralFigures::itdErrorHorizontalP90Us},
    {"ItdWithin50UsHorizontal", &BinauralFigures::itdWithin50UsHorizontal}};

json figuresToJson(const BinauralFigures& f)
{
    json j = {{"HeldOutDirections", f.heldOut},
              {"HeldOutHorizontalDirections", f.heldOutHorizontal}};
    for (const FigureKey& k : kFigureKeys)
        j[k.key] = f.*k.value;
    return j;
}

BinauralFigures figuresFromJson(const Fields& r)
{
    const Fields f{r.need("Figures"), r.at + ": Figures"};
    if (!f.o.is_object())
        throw RigError(f.at + " is not an object");
    BinauralFigures out;
    // Each count must lie between 0 and 16777216 (1 << 24); dump passes on the value as written,
    // for the message.
    for (auto [key, count] : {std::pair{"HeldOutDirections", &out.heldOut},
                              {"HeldOutHorizontalDirections", &out.heldOutHorizontal}})
        *count = checkedCount(key, f.number(key), 0, 1 << 24, f.o.at(key).dump(), f.at);
    for (const FigureKey& k : kFigureKeys)
        out.*k.value = f.number(k.key);
    return out;
}

void readComponents(const Fields& r, BinauralDecoder& d)
{
    const json& list = r.need("Components");
    if (!list.is_array() || list.empty())
        throw RigError(r.at + ": Components is not a list of ACN numbers");
    // Order 3 gives 16, so ACN numbers 0 to 15 are accepted. d.order must be set by now.
    const int full = (d.order + 1) * (d.order + 1);
    for (const json& c : list) {
        // An entry that is no number becomes -1 and falls to the range test below. The test runs
        // on the double, so a fraction such as 2.5 or a value too large for int is refused before
        // the cast.
        const double acn = c.is_number() ? c.get<double>() : -1.0;
        if (acn != std::floor(acn) || acn < 0 || acn >= full)
            throw RigError(r.at + ": component " + c.dump() + " is not an ACN number of order " +
                           std::to_string(d.order) + " (0 to " + std::to_string(full - 1) + ")");
        const int a = static_cast<int>(acn);
        if (std::find(d.components.begin(), d.components.end(), a) != d.components.end())
            throw RigError(r.at + ": component " + std::to_string(a) + " is listed twice");
        // The file's order is kept, as the filters are matched to the components by position.
        d.components.push_back(a);
    }
}

void readFilters(const Fields& r, BinauralDecoder& d)
{
    const json& filters = r.need("Filters");
    if (!filters.is_object())
        throw RigError(r.at + ": Filters is not an object of Left and Right");
    refuseUnknownKeys(filters, {"Left", "Right"}, r.at, "Filters");
    // Two ears times components times taps: 4 components of 256 taps take 2048 floats. The storage
    // must have its full size before the loop writes through the pointers d.filter returns.
    d.filters.assign(2 * d.components.size() * static_cast<std::size_t>(d.length), 0.0f);
    for (int e = 0; e < 2; ++e) {
        const std::string where = r.at + ": Filters " + kEarNames[e];
        if (!filters.contains(kEarNames[e]) || !filters.at(kEarNames[e]).is_array() ||
            filters.at(kEarNames[e]).size() != d.components.size())
            throw RigError(where + ": not a list of " + std::to_string(d.components.size()) +
                           " filters, one per component");
        for (int c = 0; c < d.componentCount(); ++c) {
            const json& taps = filters.at(kEarNames[e])[static_cast<std::size_t>(c)];
            const std::string of =
                where + ", component " + std::to_string(d.components[static_cast<std::size_t>(c)]);
            if (!taps.is_array() || taps.size() != static_cast<std::size_t>(d.length))
                throw RigError(of + ": not " + std::to_string(d.length) + " taps");
            float* out = d.filter(static_cast<Ear>(e), c);
            for (int n = 0; n < d.length; ++n) {
                const json& t = taps[static_cast<std::size_t>(n)];
                // A tap that is no number goes on as NaN, so that checkRange is the one place that
                // judges the value, still shown as the file writes it.
                const double v = t.is_number() ? t.get<double>() : NAN;
                // The limits are those of matrix coefficients, under the label "tap"; the check
                // sees the double before it is narrowed to float.
                checkRange(Range{"tap", kCoefficientRange.lo, kCoefficientRange.hi, ""}, v,
                           t.dump(), of + ", tap " + std::to_string(n + 1));
                out[n] = static_cast<float>(v);
            }
        }
    }
}

}  // namespace

std::string formatBinauralJson(const BinauralDecoder& d)
{
    json dec = {{"Kind", kBinauralKind},
                {"Name", d.name},
                {"Method", binauralMethodName(d.method)},
                {"CovarianceConstraint", d.covarianceConstraint},
                {"Order", d.order},
                {"Horizontal", d.horizontal},
                {"Components", d.components},
                {"ExpectedInputNormalization", normalisationName(Normalisation::SN3D)},
                {"Outputs", {kEarNames[0], kEarNames[1]}},
                {"SampleRate", d.rate},
                {"Taps", d.length},
                {"LatencySamples", 0},
                {"HRTF", {{"Name", d.hrtfName}, {"Credit", d.hrtfCredit}, {"File", d.hrtfFile}}},
                {"Filters", kFiltersMark}};
    // The key appears for MagLS alone; parseBinauralJson takes its absence as 0.
    if (d.method == BinauralMethod::MagLS)
        dec["CutoffFrequency"] = d.cutoffHz;
    if (!d.headphoneEq.empty())
        dec["HeadphoneEqualisation"] = d.headphoneEq;
    if (d.figures)
        dec["Figures"] = figuresToJson(*d.figures);
    const json file = {{"Name", d.name}, {"Decoder", dec}};
    // Bytes that are not valid UTF-8 become U+FFFD, where dump's default would throw.
    std::string text = file.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    // The filters one a line, the rest a key a line.
    std::string filters = "{";
    // The indents fit dump(1) above: Decoder's keys stand two blanks in, so the ears take three,
    // the filters four and the closing brace two.
    for (int e = 0; e < 2; ++e) {
        filters += std::string(e ? ",\n" : "\n") + "   \"" + kEarNames[e] + "\": [";
        for (int c = 0; c < d.componentCount(); ++c) {
            const float* f = d.filter(static_cast<Ear>(e), c);
            std::vector<double> taps(static_cast<std::size_t>(d.length));
            std::transform(f, f + d.length, taps.begin(), shortestFloat);
            filters += std::string(c ? ",\n" : "\n") + "    " + json(taps).dump();
        }
        filters += "\n   ]";
    }
    filters += "\n  }";
    const std::string mark = std::string("\"") + kFiltersMark + "\"";
    // nlohmann's json keeps object keys sorted, which puts Filters ahead of HeadphoneEqualisation,
    // HRTF and Name, and Decoder ahead of the outer Name. The first match is thus the placeholder
    // even if one of those texts held the same characters.
    text.replace(text.find(mark), mark.size(), filters);
    return text;
}

void writeBinauralJson(const BinauralDecoder& d, const std::string& path)
{
    writeTextFile(path, formatBinauralJson(d));
}

bool isBinauralJson(const std::string& text)
{
    // Only a file that names the kind is parsed here, and with an eye on an
    // interruption: a large rig decoder is read once, by its own reader.
    if (text.find(std::string("\"") + kBinauralKind + '"') == std::string::npos)
        return false;
    json j;
    try {
        // Only json::exception is caught below; anything else parseWatchedJson throws reaches the
        // caller.
        j = parseWatchedJson(text);
    } catch (const json::exception&) {
        return false;  // not JSON: the reader of any kind says why
    }
    if (!j.is_object() || !j.contains("Decoder") || !j.at("Decoder").is_object())
        return false;
    const json& d = j.at("Decoder");  // a Kind of another type is no binaural decoder's
    return d.contains("Kind") && d.at("Kind").is_string() && d.at("Kind").get<std::string>() == kBinauralKind;
}

BinauralDecoder parseBinauralJson(const std::string& text, const std::string& origin)
{
    const json j = parseJsonText(text, origin);
    refuseUnknownKeys(j, {"Name", "Description", "Decoder"}, origin, "the file");
    if (!j.contains("Decoder") || !j.at("Decoder").is_object())
        throw RigError(origin + ": no \"Decoder\" object");
    const json& o = j.at("Decoder");
    const Fields r{o, origin + ": Decoder"};
    if (r.optionalText("Kind") != kBinauralKind)
        throw RigError(r.at + ": not a binaural decoder (its Kind is not \"binaural\")");
    refuseUnknownKeys(o,
                      {"Kind", "Name", "Description", "Method", "CovarianceConstraint",
                       "CutoffFrequency", "Order", "Horizontal", "Components",
                       "ExpectedInputNormalization", "Outputs", "SampleRate", "Taps",
                       "LatencySamples", "HRTF", "HeadphoneEqualisation", "Filters", "Figures"},
                      origin, "Decoder");
    BinauralDecoder d;
    d.name = r.optionalText("Name");
    const auto method = parseBinauralMethod(r.text("Method"));
    if (!method)
        throw RigError(r.at + ": Method \"" + r.text("Method") + "\" is none of " +
                       binauralMethodNames());
    d.method = *method;
    d.covarianceConstraint = o.contains("CovarianceConstraint") && r.flag("CovarianceConstraint");
    d.cutoffHz = o.contains("CutoffFrequency") ? r.number("CutoffFrequency") : 0.0;
    d.order = checkedCount("Order", r.number("Order"), 1, kMaxOrder, o.at("Order").dump(), r.at);
    d.horizontal = r.flag("Horizontal");
    // The filters are taken for SN3D input as they stand, with no rescaling here, so any other
    // normalisation is refused.
    if (r.text("ExpectedInputNormalization") != normalisationName(Normalisation::SN3D))
        throw RigError(r.at + ": ExpectedInputNormalization \"" +
                       r.text("ExpectedInputNormalization") + "\" is not sn3d");
    readComponents(r, d);
    const double rate = r.number("SampleRate");
    checkRange(kHrirRateRange, rate, o.at("SampleRate").dump(), r.at + ": SampleRate");
    d.rate = rate;
    d.length =
        checkedCount("Taps", r.number("Taps"), 1, kMaxBinauralTaps, o.at("Taps").dump(), r.at);
    if (o.contains("HRTF")) {
        const Fields h{r.need("HRTF"), r.at + ": HRTF"};
        if (!h.o.is_object())
            throw RigError(h.at + " is not an object");
        d.hrtfName = h.optionalText("Name");
        d.hrtfCredit = h.optionalText("Credit");
        d.hrtfFile = h.optionalText("File");
    }
    d.headphoneEq = r.optionalText("HeadphoneEqualisation");
    // Only now are d.components and d.length both known, which fix the storage and the length each
    // filter must match.
    readFilters(r, d);
    // figuresFromJson looks the key up itself, so it takes the reader for Decoder, not one for
    // Figures. Without the key d.figures stays unset, and the writer then leaves it out.
    if (o.contains("Figures"))
        d.figures = figuresFromJson(r);
    return d;
}

BinauralDecoder readBinauralJson(const std::string& path)
{
    return parseBinauralJson(readTextFile(path), path);
}

}  // namespace kivrig
