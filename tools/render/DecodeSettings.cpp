/*
 * Turns option texts into parameter values and settles which value each decoder parameter ends up
 * with. The parse functions read single options, parameterValues converts physical settings to
 * normalised ones, and finalValues lays such a list over a program's preset. describeSettings and
 * layoutOf both go through finalValues, so the printed summary and the chosen layout follow the
 * same precedence.
 */
#include "DecodeSettings.h"

#include <charconv>
#include <cmath>

#include "AmbiDecoderClass.h"
#include "ParameterText.h"

namespace kivrender {

namespace {

// Accepts a number only if it takes up the whole text, whatever the locale: "1.5m", " 1" and "+1"
// are refused. from_chars also reads "inf" and "nan", which the finite test turns away.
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

std::vector<std::string> settingsOptionNames()
{
    std::vector<std::string> names = {std::string("--") + parameter(kParamLayout).option};
    for (const ParameterInfo& p : parameters())
        if (p.index != kParamLayout)
            names.push_back(std::string("--") + p.option);
    return names;
}

std::optional<float> parseDistance(const std::string& text, std::string* error)
{
    const ParameterInfo& distance = parameter(kParamDistanceComp);
    // Off is stored as the top of the range, so the word and the maximum typed as a number give
    // the same value.
    if (text == kOffWord)
        return distance.max;
    const auto v = parseNumber(text);
    if (v && *v >= distance.min && *v <= distance.max)
        return static_cast<float>(*v);
    if (error)
        *error = "\"" + text + "\" is not a distance from " + shortNumber(distance.min) + " to " +
                 shortNumber(distance.max) + " metres, nor " + kOffWord;
    return std::nullopt;
}

std::optional<ParamValue> parseParam(const std::string& text, std::string* error)
{
    const auto eq = text.find('=');
    // The index must be one to five plain digits, so stoi can neither overflow nor meet a sign:
    // "12=0.5" gives index 12 and value 0.5. Whether such a parameter exists is not tested here;
    // finalValues skips indices out of range.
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
    // The position in the parameter's choice list is cast to EqMethod, so list and enum must keep
    // the same order.
    const int position = choiceById(parameter(kParamSpatialEQ), text.c_str());
    if (position < 0)
        return std::nullopt;
    return static_cast<EqMethod>(position);
}

std::vector<ParamValue> parameterValues(const PhysicalSettings& p, std::optional<DecShape> layout)
{
    std::vector<ParamValue> values;
    // Tests whether the optional is set, not its number, so an explicit 0 is kept and an unset
    // setting leaves the preset's value alone.
    auto physical = [&](Param index, auto value) {
        if (value)
            values.push_back({index, parameter(index).toNormalised(static_cast<float>(*value))});
    };
    auto choice = [&](Param index, int position) {
        values.push_back({index, parameter(index).choiceValue(position)});
    };
    physical(kParamLFPattern, p.lfPattern);
    physical(kParamHFPattern, p.hfPattern);
    physical(kParamCutOff, p.crossoverHz);
    // A layout that is not offered has no position in the parameter's list and is left out;
    // layoutOf takes it directly from the settings instead.
    if (layout && offeredIndex(*layout) >= 0)
        choice(kParamLayout, offeredIndex(*layout));
    physical(kParamDistanceComp, p.speakerDistance);
    physical(kParamNFCDistance, p.nfcDistance);
    if (p.eq)
        choice(kParamSpatialEQ, static_cast<int>(*p.eq));
    return values;
}

std::vector<float> finalValues(const DecodeSettings& settings)
{
    const ProgramPreset& preset = initialProgram(settings.program);
    std::vector<float> values(preset.values, preset.values + kNumParams);
    // Later entries overwrite earlier ones: with 3=0.2 followed by 3=0.7, parameter 3 ends at 0.7,
    // and parameters not listed keep the preset's value.
    for (const ParamValue& v : settings.values)
        if (v.index >= 0 && v.index < kNumParams)
            values[static_cast<std::size_t>(v.index)] = v.value;
    return values;
}

std::string programText(int program)
{
    return "program " + std::to_string(program) + " \"" + initialProgram(program).name + "\"";
}

std::string programRange() { return "0.." + std::to_string(kNumPrograms - 1); }

std::string describeSettings(const DecodeSettings& settings)
{
    const std::vector<float> v = finalValues(settings);
    // A decoder object made just to word the values. All parameters are applied before the first
    // text is built, since summaryText reads them from this object.
    KivAmbisonicDecoder probe(kNumOfferedLayouts, DecList, 5, 0, 0);
    for (int i = 0; i < kNumParams; ++i)
        apply(probe, i, v[static_cast<std::size_t>(i)]);
    std::string text;
    for (const ParameterInfo& p : parameters())
        if (p.index != kParamLayout)
            text += (text.empty() ? "" : ", ") + summaryText(p, probe);  // the layout has its title
    return text;
}

DecShape layoutOf(const DecodeSettings& settings)
{
    // An offered layout is a value of the layout parameter like any other,
    // so that a later --param 3=... decides for the engine as for the plug-in.
    if (settings.layout && offeredIndex(*settings.layout) < 0)
        return *settings.layout;
    return offeredLayout(finalValues(settings)[kParamLayout]);
}

}  // namespace kivrender
