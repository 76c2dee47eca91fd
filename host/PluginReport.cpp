/*
 * Prints a readable report of a loaded plug-in: its identity, then its parameters, programs and
 * pins. The counts come from the plug-in's own record and bound the loops, while names and values
 * are asked from the plug-in one index at a time. Text that the plug-in does not supply is shown
 * as missing instead of ending the report.
 */
#include "PluginReport.h"

#include <iomanip>

namespace vsthost {

namespace {

// Quotes keep an empty answer, shown as "", apart from no answer at all.
std::string orNone(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "(none)"; }

void pins(Plugin& plugin, std::ostream& out, const char* title, int count, bool input)
{
    out << title << " (" << count << "):\n";
    for (int i = 0; i < count; ++i) {
        auto pin = input ? plugin.inputProperties(i) : plugin.outputProperties(i);
        // setw holds for the next item only, but left and right persist, so right is restored
        // after the label to keep the next index right-aligned. The label is joined with its
        // quotes first so that the padding counts them.
        out << "  " << std::setw(2) << i << "  ";
        if (pin)
            out << std::left << std::setw(12) << ("\"" + pin->label + "\"") << std::right
                << " flags " << pin->flags << "\n";
        else
            out << "(not described)\n";
    }
}

}  // namespace

void describe(Plugin& plugin, std::ostream& out)
{
    const AEffect& e = plugin.record();
    // The two choices at the end share one pair of brackets, giving for example "(editor,
    // replacing processing)" or "(no editor)".
    out << "file        " << plugin.path() << "\n"
        << "product     " << orNone(plugin.product()) << "\n"
        << "vendor      " << orNone(plugin.vendor()) << ", version " << plugin.vendorVersion() << "\n"
        << "effect name " << orNone(plugin.effectName()) << "\n"
        << "unique ID   '" << Plugin::fourCC(e.uniqueID) << "' (" << e.uniqueID << ")\n"
        << "VST version " << plugin.vstVersion() << ", category " << plugin.category()
        << ", plug-in version " << e.version << "\n"
        << "record      " << e.numInputs << " inputs, " << e.numOutputs << " outputs, "
        << e.numParams << " parameters, " << e.numPrograms << " programs, flags " << e.flags
        << (plugin.hasEditor() ? " (editor" : " (no editor")
        << (plugin.canReplacing() ? ", replacing processing)" : ")") << ", latency "
        << e.initialDelay << "\n";

    out << "parameters (" << e.numParams << "):\n";
    // Values have four decimals, so 0.5 prints as 0.5000. defaultfloat then ends the fixed
    // notation, though the precision of 4 stays set on the caller's stream.
    for (int i = 0; i < e.numParams; ++i)
        out << "  " << std::setw(2) << i << "  " << std::left << std::setw(34)
            << ("\"" + plugin.paramName(i) + "\"") << std::right << " value " << std::fixed
            << std::setprecision(4) << plugin.getParameter(i) << std::defaultfloat << "  shows \""
            << plugin.paramDisplay(i) << "\" " << plugin.paramLabel(i) << "\n";

    out << "programs (" << e.numPrograms << "), current " << plugin.getProgram() << ":\n";
    for (int i = 0; i < e.numPrograms; ++i)
        out << "  " << std::setw(2) << i << "  " << orNone(plugin.programNameIndexed(i)) << "\n";

    pins(plugin, out, "inputs", e.numInputs, true);
    pins(plugin, out, "outputs", e.numOutputs, false);
}

}  // namespace vsthost
