/*
 * Turns the text of decode options into normalised parameter values, and such values back into
 * words and a layout. parameterValues() makes index and value pairs from physical settings;
 * finalValues() lays pairs over the preset of the chosen program, and describeSettings() and
 * layoutOf() work from its result. Conversions go through KivAmbisonicDecoder instead of formulas
 * of their own, so what is reported follows the decoder's own scaling.
 */
#include "DecodeSettings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "AmbiDecoderClass.h"

namespace kivrender {

namespace {

// The number must use up the whole text: "1.5m", " 1" and an empty string are refused.
// from_chars() ignores the locale but accepts "inf" and "nan", which the finite test turns away.
std::optional<double> parseNumber(const std::string& text)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}  // namespace

std::optional<float> parseDistance(const std::string& text, std::string* error)
{
    // "off" and "8" give the same value: the top of the range stands for no distance at all, and
    // describeSettings() prints it as off.
    if (text == "off")
        return 8.0f;
    const auto v = parseNumber(text);
    if (v && *v >= 0.5 && *v <= 8.0)
        return static_cast<float>(*v);
    if (error)
        *error = "\"" + text + "\" is not a distance from 0.5 to 8 metres, nor off";
    return std::nullopt;
}

std::optional<ParamValue> parseParam(const std::string& text, std::string* error)
{
    // At most five digits may stand before the sign, so stoi() can neither fail nor overflow.
    // "3=0.5" gives index 3 and value 0.5; "=0.5" and "-1=0.5" are refused. Whether the index
    // exists is not checked here: finalValues() skips those out of range.
    const auto eq = text.find('=');
    if (eq != std::string::npos && eq > 0 &&
        text.substr(0, eq).find_first_not_of("0123456789") == std::string::npos && eq < 6) {
        const auto v = parseNumber(text.substr(eq + 1));
        if (v && *v >= 0.0 && *v <= 1.0)
            return ParamValue{std::stoi(text.substr(0, eq)), static_cast<float>(*v)};
    }
    if (error)
        *error = "\"" + text + "\" is not INDEX=VALUE with a normalised VALUE from 0 to 1";
    return std::nullopt;
}

std::optional<EqMethod> parseEq(const std::string& text)
{
    if (text == "shelf")
        return EqMethod::Shelf;
    if (text == "crossover")
        return EqMethod::Crossover;
    if (text == "gains")
        return EqMethod::Gains;
    return std::nullopt;
}

// Only settings that were given produce a pair; the others keep the value of the program's preset.
std::vector<ParamValue> parameterValues(const PhysicalSettings& p, std::optional<DecShape> layout)
{
    using D = KivAmbisonicDecoder;
    std::vector<ParamValue> values;
    if (p.lfPattern)
        values.push_back({kParamLFPattern, D::GainToFloat(static_cast<float>(*p.lfPattern))});
    if (p.hfPattern)
        values.push_back({kParamHFPattern, D::GainToFloat(static_cast<float>(*p.hfPattern))});
    if (p.crossoverHz)
        values.push_back({kParamCutOff, D::HzToFloat(static_cast<float>(*p.crossoverHz))});
    // Offered layouts are spread evenly over 0 to 1: with five of them, index 2 would become 2 / 4
    // = 0.5. A layout that is not offered has no such value and adds no pair; layoutOf() handles
    // it.
    if (layout && offeredIndex(*layout) >= 0)
        values.push_back({kParamLayout, static_cast<float>(offeredIndex(*layout)) /
                                            static_cast<float>(kNumOfferedLayouts - 1)});
    if (p.speakerDistance)
        values.push_back({kParamDistanceComp, D::DistToFloat(*p.speakerDistance)});
    if (p.nfcDistance)
        values.push_back({kParamNFCDistance, D::DistToFloat(*p.nfcDistance)});
    if (p.eq) {
        const float selector = *p.eq == EqMethod::Shelf ? 1.0f : *p.eq == EqMethod::Crossover ? 0.5f : 0.0f;
        values.push_back({kParamSpatialEQ, selector});
    }
    return values;
}

std::vector<float> finalValues(const DecodeSettings& settings)
{
    const KivProgramPreset& preset = initialProgram(settings.program);
    std::vector<float> values(preset.values, preset.values + kNumParams);
    // Pairs apply in order, so the last one for an index wins: 3=0 followed by 3=1 leaves 1.
    for (const ParamValue& v : settings.values)
        if (v.index >= 0 && v.index < kNumParams)
            values[static_cast<std::size_t>(v.index)] = v.value;
    return values;
}

// A temporary decoder picks the list entry, so the rounding of a value between two layouts is the
// decoder's own.
DecShape offeredLayout(float value)
{
    KivAmbisonicDecoder probe(kNumOfferedLayouts, DecList, 5, 0, 0);
    probe.setDec(value);
    return DecList[probe.getiDec()];
}

// Returns the position in DecList, or -1 for a shape that is not offered; callers test for the
// negative result.
int offeredIndex(DecShape shape)
{
    for (int i = 0; i < kNumOfferedLayouts; ++i)
        if (DecList[i] == shape)
            return i;
    return -1;
}

std::string describeSettings(const DecodeSettings& settings)
{
    const std::vector<float> v = finalValues(settings);
    // The setters take normalised values and the display getters return physical ones, so the text
    // shows what the decoder made of the settings.
    KivAmbisonicDecoder probe(kNumOfferedLayouts, DecList, 5, 0, 0);
    probe.setLPGain(v[kParamLFPattern]);
    probe.setHPGain(v[kParamHFPattern]);
    probe.setFCut(v[kParamCutOff]);
    probe.setDistComp(v[kParamDistanceComp]);
    probe.setNFC(v[kParamNFCDistance]);
    probe.setSEQ(v[kParamSpatialEQ]);
    // %g drops trailing zeros: 700 prints as "700" and 1.5 as "1.5".
    auto number = [](float x) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(x));
        return std::string(text);
    };
    auto metres = [&](float m) { return m == 8.0f ? std::string("off") : number(m) + " m"; };
    return "LF pattern " + number(probe.getLPGainDisplay()) + ", HF pattern " +
           number(probe.getHPGainDisplay()) + ", crossover " + number(probe.getFCutDisplay()) +
           " Hz, speaker distance " + metres(probe.getDistCompDisplay()) + ", NFC " +
           metres(probe.getNFCDisplay()) + ", EQ \"" + probe.getSEQDisplay() + "\"";
}

// A layout outside the offered list overrides the parameter values, since none of them can express
// it.
DecShape layoutOf(const DecodeSettings& settings)
{
    // An offered layout is a value of the layout parameter like any other,
    // so that a later --param 3=... decides for the engine as for the plug-in.
    if (settings.layout && offeredIndex(*settings.layout) < 0)
        return *settings.layout;
    return offeredLayout(finalValues(settings)[kParamLayout]);
}

}  // namespace kivrender
