/*
 * Checks a render request against the input file and builds the decode stage with the text that
 * describes it. planEngine() and planPlugin() both refuse parameter numbers out of range, and for
 * the engine and our own plug-in planLayout() maps the file's channels to the layout's components;
 * any other plug-in gets the channels as they are. The stage is made last, once everything that
 * can be refused has been checked. Neither plan sets feeds, so each written output takes the stage
 * output of the same number.
 */
#include "RenderPlan.h"

#include <algorithm>

#include "LayoutInfo.h"
#include "VstHost.h"
#include "Wording.h"

namespace kivrender {

namespace {



bool checkIndices(const DecodeSettings& settings, int params, std::string* error)
{
    // The message gives the valid range: "0..2" for 3 parameters, "none" for 0.
    for (const ParamValue& v : settings.values)
        if (v.index >= params)
            return fail(error, "--param ", std::to_string(v.index), "=...: no such parameter (",
                        params > 0 ? "0.." + std::to_string(params - 1) : "none", ")");
    return true;
}

// Where a first-order file meets a layout of higher order: the two ways
// that decode it.
std::string lowerOrderHint(const std::vector<Component>& has, const std::vector<Component>& needs)
{
    auto holds = [](const std::vector<Component>& set, Component c) {
        return std::find(set.begin(), set.end(), c) != set.end();
    };
    // U serves as the mark of second order. A file of W X Y Z on a layout that needs W X Y U V
    // gets the hint; a file that has U, or a channel count that gives no components, does not.
    if (has.empty() || holds(has, Component::U) || !holds(needs, Component::U))
        return "";
    return ". A first-order file decodes with a first-order layout (those of W X Y or W X Y Z in "
           "`bformat-decode layouts`; for ITU 5.0, --layout 13) or with a decoder designed for "
           "the rig: bformat-decode design --speakers AZIMUTH,AZIMUTH,... --order 1 -o rig.json, "
           "then render with --decoder rig.json";
}

// The layout's components from the file, for the engine and for our plug-in.
bool planLayout(const RenderRequest& r, const InputFile& in, Convention convention, Plan& plan,
                DecShape& shape, int& speakers, std::string* error)
{
    shape = layoutOf(r.settings);
    const LayoutInfo layout = describeLayout(shape);
    speakers = layout.speakers;
    std::string why;
    // The sources come in the order of layout.components, which is the order of the stage's
    // inputs.
    auto sources = mapChannels(convention, in.channels(), layout.components, &why);
    if (!sources)
        return fail(error, r.input, " does not fit layout ", layoutTitle(shape), ", which needs ",
                    componentList(layout.components), ": ", why,
                    lowerOrderHint(fileComponents(convention, in.channels()), layout.components));
    plan.sources = std::move(*sources);
    return true;
}

}  // namespace

std::optional<Plan> planEngine(const RenderRequest& r, const InputFile& in, Convention convention,
                               std::string* error)
{
    Plan plan;
    DecShape shape{};
    int speakers = 0;
    // The order matters: planLayout() fills the shape and speakers that the stage and the labels
    // below are made from.
    if (!checkIndices(r.settings, kNumParams, error) ||
        !planLayout(r, in, convention, plan, shape, speakers, error))
        return std::nullopt;
    plan.stage = engineStage(shape, r.settings, static_cast<float>(in.info().samplerate), r.block);
    // With all outputs wanted, those beyond the layout's speakers are written too. For 5 speakers
    // and 8 stage outputs, the last three are labelled "Unused" unless the layout has labels for
    // them.
    const int written = r.allOutputs ? plan.stage->outputs() : speakers;
    for (int s = 0; s < written; ++s)
        plan.labels.push_back(outputLabel(shape, s, speakers));
    plan.decoder = "built-in engine, " + programText(r.settings.program) + ", layout " +
                   layoutTitle(shape) + "; " + describeSettings(r.settings);
    return plan;
}

std::optional<Plan> planPlugin(const RenderRequest& r, const InputFile& in, Convention convention,
                               std::string* error)
{
    const float rate = static_cast<float>(in.info().samplerate);
    std::string why;
    vsthost::HostOptions options;
    options.sampleRate = rate;
    options.blockSize = r.block;
    auto plugin = vsthost::Plugin::load(r.plugin, &why, options);
    if (!plugin)
        return fail(error, "cannot load plug-in ", r.plugin, ": ", why), std::nullopt;
    if (!plugin->canReplacing())
        return fail(error, r.plugin, " has no 32-bit replacing processing"), std::nullopt;
    const AEffect& e = plugin->record();
    // A plug-in that reports no programs still accepts program 0, hence at least 1.
    if (r.settings.program >= std::max(e.numPrograms, 1))
        return fail(error, "--program ", std::to_string(r.settings.program), ": ", r.plugin,
                    " has ", std::to_string(e.numPrograms), " programs"),
               std::nullopt;
    // The limit is the loaded plug-in's own number of parameters, which is why this check cannot
    // come before the load.
    if (!checkIndices(r.settings, e.numParams, error))
        return std::nullopt;

    Plan plan;
    // The product name if there is one, else the effect's name, else the path as given.
    const std::string name = plugin->product().value_or(plugin->effectName().value_or(r.plugin));
    int written = e.numOutputs;
    if (isOurPlugin(*plugin)) {
        DecShape shape{};
        int speakers = 0;
        if (!planLayout(r, in, convention, plan, shape, speakers, error))
            return std::nullopt;
        // The plug-in can be set only to the layouts it offers, while the engine takes the whole
        // catalogue, so a layout that suits the file may still be refused here.
        if (offeredIndex(shape) < 0)
            return fail(error, "the plug-in offers layouts 30, 31 and 28 only; layout ",
                        layoutTitle(shape), " decodes with the built-in engine (without --plugin)"),
                   std::nullopt;
        written = r.allOutputs ? e.numOutputs : speakers;
        for (int s = 0; s < written; ++s)
            plan.labels.push_back(outputLabel(shape, s, speakers));
        plan.decoder = "plug-in \"" + name + "\" (" + r.plugin + "), " +
                       programText(r.settings.program) + ", layout " + layoutTitle(shape) + "; " +
                       describeSettings(r.settings);
    } else {
        // These options are meant for our plug-in's parameters and would have no meaning for
        // another's, so they are refused rather than ignored.
        if (r.physicalOptions || r.settings.layout)
            return fail(error, listed(settingsOptionNames()),
                        " set our plug-in's parameters; set those of ", r.plugin,
                        " with --param INDEX=VALUE"),
                   std::nullopt;
        // Fewer channels than inputs is accepted: the plan then has sources for the first inputs
        // only.
        if (in.channels() > e.numInputs)
            return fail(error, r.input, " has ", counted(in.channels(), "channel"), "; ",
                        r.plugin, " takes ", counted(e.numInputs, "input")),
                   std::nullopt;
        plan.bFormat = false;
        // Channel c goes to input c at a factor of 1, with no conversion; the convention plays no
        // part on this branch.
        for (int c = 0; c < in.channels(); ++c)
            plan.sources.push_back({c, 1.0f});
        for (int s = 0; s < written; ++s) {
            auto pin = plugin->outputProperties(s);
            // A pin without a label is numbered from 1, so output 0 becomes "Out 1".
            plan.labels.push_back(pin && !pin->label.empty() ? pin->label : "Out " + std::to_string(s + 1));
        }
        plan.decoder = "plug-in \"" + name + "\" (" + r.plugin + "), program " +
                       std::to_string(r.settings.program) + ", the file's channels on its inputs";
        for (const ParamValue& v : r.settings.values)
            plan.decoder += ", parameter " + std::to_string(v.index) + " = " + std::to_string(v.value);
    }
    // The move gives the plug-in away, so every use of plugin and of its record e has to come
    // before this line.
    plan.stage = pluginStage(std::move(plugin), r.settings, rate, r.block);
    return plan;
}

}  // namespace kivrender
