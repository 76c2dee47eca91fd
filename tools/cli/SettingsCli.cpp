/*
 * Turns the decoding options of the command line into the settings of a decode. While CLI11
 * parses, validators accept or refuse each text, and the options are stored in SettingsOptions as
 * strings or optional numbers. resolve() runs after the parse and converts the same texts again,
 * this time without reporting errors. The help texts take their names, ranges and defaults from
 * the parameter table and the initial programs, so they follow those tables when they change. The
 * refusal beside --decoder is worded from the options that were given.
 */
#include "SettingsCli.h"

#include "CliSupport.h"
#include "LayoutInfo.h"
#include "ParameterText.h"
#include "Programs.h"

namespace kivcli {

using namespace kivrender;
using namespace product;

// Passes null for the errors because the validators have already accepted these texts during the
// parse. An empty string means the option was not given and leaves its field as it was.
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
    // The layout has to be resolved before this, as the conversion reads it. Assigning the list
    // here, rather than appending to it, keeps a second call from piling up values.
    settings.values = parameterValues(p, settings.layout);
    // The --param values go in after the physical ones, so they stand later in the list. The
    // result is dereferenced untested, which holds only for texts that passed the validator in
    // addParamOption.
    for (const std::string& text : params)
        settings.values.push_back(*parseParam(text, nullptr));
    // Distances and the equalisation parsed above count too, as p refers to the same object. A
    // number given as 0 counts as given, since the test is whether the optional holds a value. The
    // layout and --param do not count.
    return p.lfPattern || p.hfPattern || p.crossoverHz || p.speakerDistance || p.nfcDistance || p.eq;
}

namespace {

std::string optionName(Param index) { return std::string("--") + parameter(index).option; }

// " (default: the program's; program 0 has 760 Hz)": what program 0 sets a
// parameter to, read from the product's programs and mappings.
std::string programDefault(Param index)
{
    const ParameterInfo& p = parameter(index);
    // The program's value is converted to the parameter's physical unit first, because p.max,
    // compared below, is in that unit.
    const float value = p.toPhysical(initialProgram(0).values[index]);
    // A parameter with an off text reads as off from its maximum upwards; below that, the number
    // is shown with its unit.
    const std::string text =
        p.offText && value >= p.max ? kOffWord : numberText(value) + unitSuffix(p.unit);
    return " (default: the program's; program 0 has " + text + ")";
}

// "Crossover frequency, 50..1200 Hz (default: ...)", range-checked.
void addNumberOption(CLI::App* r, Param index, std::optional<double>& value)
{
    const ParameterInfo& p = parameter(index);
    // The optional stays empty when the option is absent, which is how resolve() tells "not given"
    // from a number.
    r->add_option(optionName(index), value,
                  std::string(p.description) + ", " + rangeText(p) + programDefault(index))
        ->check(range(p.min, p.max, unitSuffix(p.unit)));
}

// A distance in metres or off.
void addDistanceOption(CLI::App* r, Param index, std::string& text)
{
    const ParameterInfo& p = parameter(index);
    // Only tests the text and drops the distance; resolve() parses it again.
    auto distance = validator("M|off", [](const std::string& t, std::string* e) {
        return parseDistance(t, e).has_value();
    });
    // The transform runs before the check, so the validator sees, and the string keeps, the text
    // as caseless() left it.
    r->add_option(optionName(index), text,
                  std::string(p.description) + ", " + rangeText(p) + " or " + kOffWord +
                      programDefault(index))
        ->transform(caseless())
        ->check(distance);
}

// The methods from shelf filters down to plain gains, each with the name
// hosts show.
std::vector<std::string> eqIds()
{
    const ParameterInfo& p = parameter(kParamSpatialEQ);
    std::vector<std::string> ids;
    for (int position = p.steps - 1; position >= 0; --position)
        ids.emplace_back(p.choiceIds[position]);
    return ids;
}

std::string eqHelp()
{
    const ParameterInfo& p = parameter(kParamSpatialEQ);
    std::string text = std::string(p.description) + ": ";
    // With three methods the positions run 2, 1, 0: a comma follows 2, " or " follows 1 and
    // nothing follows 0.
    for (int position = p.steps - 1; position >= 0; --position)
        text += std::string(p.choiceIds[position]) + " (\"" + p.choiceName(position) + "\")" +
                (position > 1    ? ", "
                 : position == 1 ? " or "
                                 : "");
    const int initial = p.choiceOf(initialProgram(0).values[kParamSpatialEQ]);
    return text + " (default: the program's; program 0 has \"" + p.choiceName(initial) + "\")";
}

// The programs' layouts by id: "0 hex-cf, 1 hex, 2 itu50".
std::string layoutHelp()
{
    const ParameterInfo& p = parameter(kParamLayout);
    std::string defaults;
    for (int program = 0; program < kNumPrograms; ++program)
        defaults += (program ? ", " : "") + std::to_string(program) + " " +
                    p.choiceIds[p.choiceOf(initialProgram(program).values[kParamLayout])];
    return std::string(p.description) + ": the plug-in's by name or as " + choiceIdList(p) +
           "; any of the catalogue by its number 0.." + std::to_string(kNumDecShapes - 1) +
           " or name (see `layouts`) (default: the program's: " + defaults + ")";
}

}  // namespace

// CLI11 keeps references to the fields of `o`, so `o` must outlive the parse.
void addSettingsOptions(CLI::App* r, SettingsOptions& o)
{
    r->add_option("--program", o.settings.program, "Program 0, 1 or 2, the plug-in's presets: 0 and "
                                                   "1 the hexagons, 2 ITU 5.0; each reads W X Y U V "
                                                   "(second order: AmbiX files of 9 channels or more) "
                                                   "(default 0)")
        ->check(CLI::NonNegativeNumber);
    // Kept as text, since a number or name from the whole catalogue is accepted as well as the
    // plug-in's own choices; findLayout() decides both here and in resolve().
    r->add_option(optionName(kParamLayout), o.layout, layoutHelp())
        ->check(validator("LAYOUT", [](const std::string& t, std::string* e) {
            return findLayout(t, e).has_value();
        }));
    addNumberOption(r, kParamLFPattern, o.physical.lfPattern);
    addNumberOption(r, kParamHFPattern, o.physical.hfPattern);
    addNumberOption(r, kParamCutOff, o.physical.crossoverHz);
    addDistanceOption(r, kParamDistanceComp, o.speakerDistance);
    addDistanceOption(r, kParamNFCDistance, o.nfcDistance);
    r->add_option(optionName(kParamSpatialEQ), o.eq, eqHelp())
        ->transform(caseless())
        ->check(CLI::IsMember(eqIds()));
}

CLI::Option* addParamOption(CLI::App* sub, std::vector<std::string>& params)
{
    return sub->add_option("--param", params, "INDEX=VALUE: set a parameter to a normalised value "
                                               "after the program (repeatable)")
        ->check(validator("INDEX=VALUE", [](const std::string& t, std::string* e) { return parseParam(t, e).has_value(); }));
}

// The returned text is both the answer and the message: empty means no conflict. With --layout
// alone it reads "--layout sets … and does not combine"; with two options it turns to "set" and
// "do".
std::string decoderConflict(const CLI::App* sub, const std::vector<std::string>& others)
{
    std::vector<std::string> names = {"--program"};
    for (std::string& name : settingsOptionNames())
        names.push_back(std::move(name));
    names.push_back("--param");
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
