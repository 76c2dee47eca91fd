#include "SettingsCli.h"

#include "CliSupport.h"
#include "DecoderValues.h"
#include "LayoutInfo.h"
#include "Parameters.h"
#include "Programs.h"

namespace kivcli {

using namespace kivrender;
using namespace product;

bool SettingsOptions::resolve()
{
    if (!layout.empty())
        settings.layout = findLayout(layout, nullptr);
    if (!speakerDistance.empty())
        physical.speakerDistance = parseDistance(speakerDistance, nullptr);
    if (!nfcDistance.empty())
        physical.nfcDistance = parseDistance(nfcDistance, nullptr);
    if (!eq.empty())
        physical.eq = parseEq(eq);
    const PhysicalSettings& p = physical;
    settings.values = parameterValues(p, settings.layout);
    for (const std::string& text : params)
        settings.values.push_back(*parseParam(text, nullptr));
    return p.lfPattern || p.hfPattern || p.crossoverHz || p.speakerDistance || p.nfcDistance || p.eq;
}

namespace {

// " (default: the program's; program 0 has 760 Hz)": what program 0 sets a
// parameter to, read from the product's programs and mappings.
std::string programDefault(Param index, const std::string& unit)
{
    const ParameterInfo& p = parameter(index);
    const float value = p.toPhysical(initialProgram(0).values[index]);
    const std::string text = p.offText && value >= p.max ? "off" : numberText(value) + unit;
    return " (default: the program's; program 0 has " + text + ")";
}

std::string eqChoices()
{
    using decodervalues::EqMethod;
    using decodervalues::methodName;
    const EqMethod initial = decodervalues::methodOf(initialProgram(0).values[kParamSpatialEQ]);
    return std::string("shelf (\"") + methodName(EqMethod::Shelves) + "\"), crossover (\"" +
           methodName(EqMethod::Crossover) + "\") or gains (\"" + methodName(EqMethod::Gains) +
           "\") (default: the program's; program 0 has \"" + methodName(initial) + "\")";
}

}  // namespace

void addSettingsOptions(CLI::App* r, SettingsOptions& o)
{
    r->add_option("--program", o.settings.program, "Program 0, 1 or 2, the plug-in's presets: 0 and "
                                                   "1 the hexagons, 2 ITU 5.0; each reads W X Y U V "
                                                   "(second order: AmbiX files of 9 channels or more) "
                                                   "(default 0)")
        ->check(CLI::NonNegativeNumber);
    r->add_option("--layout", o.layout, "Layout: the plug-in's by name or as hex-cf, hex, "
                                        "itu50; any of the catalogue by its number 0..31 or name "
                                        "(see `layouts`) (default: the program's: 0 hex-cf, 1 hex, 2 itu50)")
        ->check(validator("LAYOUT", [](const std::string& t, std::string* e) { return findLayout(t, e).has_value(); }));
    r->add_option("--lf-pattern", o.physical.lfPattern, "Low-frequency directivity pattern, 0..2" +
                                                 programDefault(kParamLFPattern, ""))
        ->check(range(0.0, 2.0, ""));
    r->add_option("--hf-pattern", o.physical.hfPattern, "High-frequency directivity pattern, 0..2" +
                                                 programDefault(kParamHFPattern, ""))
        ->check(range(0.0, 2.0, ""));
    r->add_option("--crossover", o.physical.crossoverHz, "Crossover frequency, 50..1200 Hz" +
                                                     programDefault(kParamCutOff, " Hz"))
        ->check(range(50.0, 1200.0, " Hz"));
    auto distance = validator("M|off", [](const std::string& t, std::string* e) { return parseDistance(t, e).has_value(); });
    r->add_option("--speaker-distance", o.speakerDistance, "Loudspeaker distance compensation, "
                                                           "0.5..8 m or off" +
                                                           programDefault(kParamDistanceComp, " m"))
        ->transform(caseless())
        ->check(distance);
    r->add_option("--nfc-distance", o.nfcDistance, "Near-field compensation for the encoded "
                                                   "distance, 0.5..8 m or off" +
                                                   programDefault(kParamNFCDistance, " m"))
        ->transform(caseless())
        ->check(distance);
    r->add_option("--eq", o.eq, "Spatial equalisation: " + eqChoices())
        ->transform(caseless())
        ->check(CLI::IsMember({"shelf", "crossover", "gains"}));
}

CLI::Option* addParamOption(CLI::App* sub, std::vector<std::string>& params)
{
    return sub->add_option("--param", params, "INDEX=VALUE: set a parameter to a normalised value "
                                               "after the program (repeatable)")
        ->check(validator("INDEX=VALUE", [](const std::string& t, std::string* e) { return parseParam(t, e).has_value(); }));
}

std::string decoderConflict(const CLI::App* sub, const std::vector<std::string>& others)
{
    std::vector<std::string> names = {"--program", "--layout", "--lf-pattern", "--hf-pattern",
                                      "--crossover", "--speaker-distance", "--nfc-distance", "--eq",
                                      "--param"};
    names.insert(names.end(), others.begin(), others.end());
    const std::vector<std::string> given = givenOptions(sub, names);
    if (given.empty())
        return "";
    return "--decoder takes the layout and the whole design from its file; " + listed(given) +
           (given.size() == 1 ? " sets" : " set") + " the built-in engine or a plug-in and " +
           (given.size() == 1 ? "does" : "do") + " not combine with it (to change the decoder, "
           "design it again with `bformat-decode design`)";
}

}  // namespace kivcli
