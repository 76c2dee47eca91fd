/*
 * Writes a rig decoder description as JSON, together with its loudspeaker layout, and reads such a
 * file back with its values checked. In the file a matrix has one column for each ACN number up to
 * the order, in the stated normalisation; in memory it has only the decoder's components, in SN3D.
 * Reading goes in dependent steps: the layout, then order, components and normalisation, then the
 * matrices and the remaining options. The checks of written numbers and routing follow, because
 * they need the layout's real speakers, and the whole description is validated last.
 */
#include "DecoderJson.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "JsonFields.h"
#include "LayoutJson.h"
#include "RigError.h"
#include "RigLimits.h"
#include "decode/RigDecodePlan.h"

namespace kivrig {

namespace {

using nlohmann::json;

// A horizontal first-order decoder has components 0, 1 and 3, so each of its rows is written as
// four numbers with 0 in the third place. Dividing by fromSn3d here is undone by the
// multiplication in matrixFromJson; the two must change together.
json matrixToJson(const DecoderDescription& d, const Eigen::MatrixXd& m)
{
    const int full = (d.order + 1) * (d.order + 1);
    json rows = json::array();
    for (Eigen::Index s = 0; s < m.rows(); ++s) {
        std::vector<double> row(static_cast<std::size_t>(full), 0.0);
        for (std::size_t c = 0; c < d.components.size(); ++c) {
            const int acn = d.components[c];
            row[static_cast<std::size_t>(acn)] = m(s, static_cast<Eigen::Index>(c)) / fromSn3d(acn, d.normalisation);
        }
        rows.push_back(row);
    }
    return rows;
}

// Needs d.order, d.components and d.normalisation set beforehand. The number of rows comes from
// the file and is held only to an upper limit here, not compared with the layout.
Eigen::MatrixXd matrixFromJson(const Fields& f, const char* key, const DecoderDescription& d)
{
    const json& v = f.need(key);
    const int full = (d.order + 1) * (d.order + 1);
    if (!v.is_array())
        throw RigError(f.at + ": " + key + " is not an array of rows");
    if (v.size() > static_cast<std::size_t>(kMaxRealSpeakers))
        throw RigError(f.at + ": " + key + " has " + std::to_string(v.size()) +
                       " rows; a decoder feeds at most " + std::to_string(kMaxRealSpeakers) +
                       " speakers");
    Eigen::MatrixXd m(static_cast<Eigen::Index>(v.size()), static_cast<Eigen::Index>(d.components.size()));
    for (std::size_t s = 0; s < v.size(); ++s) {
        const std::string where = f.at + ": " + key + " row " + std::to_string(s + 1);
        const json& row = v[s];
        if (!row.is_array() || static_cast<int>(row.size()) != full)
            throw RigError(where + ": not " + std::to_string(full) + " numbers (order " + std::to_string(d.order) + ")");
        for (int acn = 0; acn < full; ++acn) {
            if (!row[static_cast<std::size_t>(acn)].is_number())
                throw RigError(where + ": column " + std::to_string(acn + 1) + " is not a number");
            const double x = row[static_cast<std::size_t>(acn)].get<double>();
            checkRange(kCoefficientRange, x, row[static_cast<std::size_t>(acn)].dump(),
                       where + ": column " + std::to_string(acn + 1));
            const auto at = std::find(d.components.begin(), d.components.end(), acn);
            if (at == d.components.end()) {
                // A coefficient in a column the decoder has no component for would be lost, so
                // only 0 may stand there.
                if (x != 0.0)
                    throw RigError(where + ": column " + std::to_string(acn + 1) + " (" + fumaLetter(acn) +
                                   ") must be 0 in a horizontal decoder");
                continue;
            }
            // The column is the place of acn in components: with 0, 1, 3, ACN 3 lands in column 2.
            m(static_cast<Eigen::Index>(s), at - d.components.begin()) = x * fromSn3d(acn, d.normalisation);
        }
    }
    return m;
}

// The numbers of the decoder in their ranges, each named by its key (and
// speaker) and shown as the file writes it.
void checkWrittenNumbers(const json& o, const DecoderDescription& d, const std::string& at)
{
    // A missing key or a value of another type is passed over here, as this step judges ranges
    // only. The range's own label gives way to the JSON key.
    auto one = [&](const char* key, const Range& range) {
        if (o.contains(key) && o.at(key).is_number())
            checkRange(Range{key, range.lo, range.hi, range.unit}, o.at(key).get<double>(),
                       o.at(key).dump(), at);
    };
    auto each = [&](const char* key, const Range& range, bool perSpeaker) {
        if (!o.contains(key) || !o.at(key).is_array())
            return;
        const std::vector<int> real = d.layout.realIndices();
        const json& list = o.at(key);
        for (std::size_t k = 0; k < list.size(); ++k) {
            std::string where = at + ": " + key + " " + std::to_string(k + 1);
            if (perSpeaker && k < real.size())
                where = at + ": " + key + " of " +
                        d.layout.speakers[static_cast<std::size_t>(real[k])].label(real[k]);
            checkRange(Range{"value", range.lo, range.hi, range.unit}, list[k].get<double>(),
                       list[k].dump(), where);
        }
    };
    each("Weights", kOrderGainRange, false);
    each("HighFrequencyWeights", kOrderGainRange, false);
    one("CrossoverFrequency", kCrossoverRange);
    one("CrossoverRatioDb", kCrossoverRatioRange);
    one("ReferenceRadius", kReferenceRadiusRange);
    // Gains and delays go by real speaker in layout order, and the delays are tested in
    // milliseconds as the file has them, although d.delays already holds seconds.
    each("Gains", kSpeakerGainRange, true);
    each("DelaysMs", kDelayMsRange, true);
}

// "Routing", the output channel of each real speaker in order, as written
// from the speakers' Channel: where given, it must say the same.
void checkRouting(const json& o, const DecoderDescription& d, const std::string& at)
{
    if (!o.contains("Routing"))
        return;
    const json& routing = o.at("Routing");
    std::vector<int> channels;
    for (int i : d.layout.realIndices())
        channels.push_back(d.layout.speakers[static_cast<std::size_t>(i)].channel);
    std::string wanted;
    for (int c : channels)
        wanted += (wanted.empty() ? "" : ", ") + std::to_string(c);
    bool same = routing.is_array() && routing.size() == channels.size();
    // Once same turns false the loop ends. Values are compared as doubles, so 3.0 equals channel 3
    // and 3.5 does not; the size test in front keeps routing[k] in range.
    for (std::size_t k = 0; same && k < channels.size(); ++k)
        same = routing[k].is_number() && routing[k].get<double>() == channels[k];
    std::string written = routing.dump();
    if (written.size() > 60)
        written = written.substr(0, 57) + "...";
    if (!same)
        throw RigError(at + ": Routing " + written + " is not the real speakers' channels [" +
                       wanted +
                       "]: set each speaker's output with its Channel (Routing repeats them)");
}

}  // namespace

std::string formatDecoderJson(const DecoderDescription& d)
{
    // WeightsAlreadyApplied is written as false whatever the decoder, because the matrix goes out
    // as d.lf holds it with its weights beside it; parseDecoderJson refuses true.
    json dec = {{"Name", d.name},
                {"Description", d.description},
                {"Method", d.method},
                {"Order", d.order},
                {"Horizontal", d.horizontal},
                {"ExpectedInputNormalization", normalisationName(d.normalisation)},
                {"InputNormalization", normalisationName(d.inputNormalisation)},
                {"Bands", d.dualBand ? 2 : 1},
                {"Matrix", matrixToJson(d, d.lf)},
                {"Weights", d.lfWeights},
                {"WeightsAlreadyApplied", false},
                {"NearField", d.nearField},
                {"NearFieldForm", d.nearFieldPerSpeaker ? "output" : "input"},
                {"ReferenceRadius", d.referenceRadius},
                {"SpeedOfSound", d.speedOfSound},
                {"WholeSampleDelays", d.wholeSampleDelays},
                {"DelayCompensation", d.delayCompensation},
                {"LevelCompensation", d.levelCompensation},
                {"ImaginarySpeakers", imaginaryHandlingName(d.imaginary)},
                {"Gains", d.gains}};
    // Delays are seconds in memory and milliseconds in the file: 0.0025 becomes 2.5.
    std::vector<double> ms;
    for (double t : d.delays)
        ms.push_back(t * 1000.0);
    dec["DelaysMs"] = ms;
    // The latency is worked out for each of kLatencyRates and keyed by the rate as text.
    // parseDecoderJson accepts the key but takes nothing from it.
    json latency = json::object();
    for (int rate : kLatencyRates)
        latency[std::to_string(rate)] = rigDecodeLatency(d, rate);
    dec["LatencySamples"] = latency;
    // A one-band file has none of these keys. With two bands parseDecoderJson reads the second
    // matrix, its weights and the crossover frequency without first asking whether they are there,
    // so they are written together.
    if (d.dualBand) {
        dec["HighFrequencyMatrix"] = matrixToJson(d, d.hf);
        dec["HighFrequencyWeights"] = d.hfWeights;
        dec["CrossoverFrequency"] = d.crossoverHz;
        dec["CrossoverRatioDb"] = d.crossoverRatioDb;
        dec["CrossoverForm"] = crossoverFormName(d.crossoverForm);
    }
    // The channels stand in the order of the real speakers, the order checkRouting expects when it
    // compares them on reading.
    std::vector<int> routing;
    for (int i : d.layout.realIndices())
        routing.push_back(d.layout.speakers[static_cast<std::size_t>(i)].channel);
    dec["Routing"] = routing;
    const json file = {{"Name", d.name}, {"Description", d.description}, {"Decoder", dec},
                       {"LoudspeakerLayout", layoutToJson(d.layout)}};
    // Names and descriptions from an AmbDec preset may be in another
    // encoding than UTF-8: their stray bytes become U+FFFD.
    return file.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void writeDecoderJson(const DecoderDescription& d, const std::string& path)
{
    writeTextFile(path, formatDecoderJson(d));
}

DecoderDescription parseDecoderJson(const std::string& text, const std::string& origin)
{
    const json j = parseJsonText(text, origin);
    refuseUnknownKeys(j, {"Name", "Description", "Decoder", "LoudspeakerLayout"}, origin, "the file");
    if (!j.contains("Decoder"))
        throw RigError(origin + ": no \"Decoder\" object (a layout file?)");
    // Tested before refuseUnknownKeys sees the Decoder object, because Kind is not in its list and
    // a binaural file would be reported for an unknown key instead.
    if (j.at("Decoder").is_object() && j.at("Decoder").value("Kind", "") == "binaural")
        throw RigError(origin + ": a binaural decoder (two ears, a filter per component), not a rig's");
    DecoderDescription d;
    // The layout comes from the same text and must be in d before checkWrittenNumbers and
    // checkRouting ask for the real speakers.
    d.layout = parseLayoutJson(text, origin, false);
    const json& o = j.at("Decoder");
    refuseUnknownKeys(o, {"Name", "Description", "Method", "Order", "Horizontal", "ExpectedInputNormalization",
                          "InputNormalization", "Bands", "Matrix", "Weights", "WeightsAlreadyApplied",
                          "HighFrequencyMatrix", "HighFrequencyWeights", "CrossoverFrequency", "CrossoverRatioDb",
                          "CrossoverForm", "NearField", "NearFieldForm", "NearFieldPerSpeaker", "ReferenceRadius",
                          "SpeedOfSound", "WholeSampleDelays", "DelayCompensation", "LevelCompensation",
                          "ImaginarySpeakers", "Gains", "DelaysMs", "LatencySamples", "Routing"},
                      origin, "Decoder");
    const Fields f{o, origin + ": Decoder"};
    d.name = o.contains("Name") ? f.text("Name") : "";
    d.description = o.contains("Description") ? f.text("Description") : "";
    d.method = o.contains("Method") ? f.text("Method") : "";
    const double order = f.number("Order");
    // The test is on the double: 1.5 fails against floor, and a value outside the range never
    // reaches the cast to int.
    if (order != std::floor(order) || order < 0 || order > kMaxOrder)
        throw RigError(f.at + ": Order " + o.at("Order").dump() + " is not 0 to 3");
    d.order = static_cast<int>(order);
    d.horizontal = f.flag("Horizontal");
    // The components follow from Order and Horizontal and are not read from the file, so both must
    // be known before either matrix is.
    d.components = componentSet(d.order, d.horizontal);
    auto norm = [&](const char* key) {
        const auto n = parseNormalisation(f.text(key));
        if (!n)
            throw RigError(f.at + ": " + key + " \"" + f.text(key) + "\" is none of sn3d, n3d, fuma");
        return *n;
    };
    d.normalisation = norm("ExpectedInputNormalization");
    // Without its own key the input is taken to be in the matrix's normalisation.
    d.inputNormalisation = o.contains("InputNormalization") ? norm("InputNormalization") : d.normalisation;
    const double bands = f.number("Bands");
    if (bands != 1 && bands != 2)
        throw RigError(f.at + ": Bands " + o.at("Bands").dump() + " is not 1 or 2");
    d.dualBand = bands == 2;
    // Nothing below would carry this mark into d, so a matrix already weighted could not be told
    // from a plain one.
    if (o.contains("WeightsAlreadyApplied") && f.flag("WeightsAlreadyApplied"))
        throw RigError(f.at + ": WeightsAlreadyApplied true is not supported; give the plain matrix and its Weights");
    d.lf = matrixFromJson(f, "Matrix", d);
    d.lfWeights = f.numbers("Weights");
    // With one band these fields keep their initial values. The crossover ratio may be left out
    // and is then 0 dB.
    if (d.dualBand) {
        d.hf = matrixFromJson(f, "HighFrequencyMatrix", d);
        d.hfWeights = f.numbers("HighFrequencyWeights");
        d.crossoverHz = f.number("CrossoverFrequency");
        d.crossoverRatioDb = o.contains("CrossoverRatioDb") ? f.number("CrossoverRatioDb") : 0.0;
    }
    // Files from before the split, the near-field form and the speed of
    // sound were named decode as they did: quadrature, the input-side
    // stage (whatever NearFieldPerSpeaker asked for), 342 m/s, delays to a
    // tenth of a sample.
    if (o.contains("CrossoverForm")) {
        const std::string form = f.text("CrossoverForm");
        if (form != crossoverFormName(CrossoverForm::Quadrature) &&
            form != crossoverFormName(CrossoverForm::PhaseAligned))
            throw RigError(f.at + ": CrossoverForm \"" + form + "\" is neither phase-aligned nor quadrature");
        d.crossoverForm = form == crossoverFormName(CrossoverForm::PhaseAligned) ? CrossoverForm::PhaseAligned
                                                                                  : CrossoverForm::Quadrature;
    }
    d.nearField = f.flag("NearField");
    if (o.contains("NearFieldPerSpeaker"))  // older files: asked for, never done; still a flag
        (void)f.flag("NearFieldPerSpeaker");
    // Without this key nearFieldPerSpeaker keeps its initial value; NearFieldPerSpeaker above has
    // no influence on it.
    if (o.contains("NearFieldForm")) {
        const std::string form = f.text("NearFieldForm");
        if (form != "input" && form != "output")
            throw RigError(f.at + ": NearFieldForm \"" + form + "\" is neither input nor output");
        d.nearFieldPerSpeaker = form == "output";
    }
    d.referenceRadius = f.number("ReferenceRadius");
    d.speedOfSound = o.contains("SpeedOfSound") ? f.number("SpeedOfSound") : kSpeedOfSound;
    d.wholeSampleDelays = o.contains("WholeSampleDelays") && f.flag("WholeSampleDelays");
    d.delayCompensation = f.flag("DelayCompensation");
    d.levelCompensation = f.flag("LevelCompensation");
    const std::string im = o.contains("ImaginarySpeakers") ? f.text("ImaginarySpeakers") : "drop";
    if (im != "drop" && im != "share")
        throw RigError(f.at + ": ImaginarySpeakers \"" + im + "\" is neither drop nor share");
    d.imaginary = im == "share" ? ImaginaryHandling::Share : ImaginaryHandling::Drop;
    d.gains = f.numbers("Gains");
    for (double ms : f.numbers("DelaysMs"))
        d.delays.push_back(ms / 1000.0);
    // The JSON values are checked, not the converted ones, so that a message shows the number and
    // unit the file uses.
    checkWrittenNumbers(o, d, f.at);
    checkRouting(o, d, f.at);
    // This is the last step, since it takes the description as a whole and each field has to be in
    // place.
    validateDescription(d, origin);
    return d;
}

DecoderDescription readDecoderJson(const std::string& path) { return parseDecoderJson(readTextFile(path), path); }

}  // namespace kivrig
