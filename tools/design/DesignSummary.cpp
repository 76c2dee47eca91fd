/*
 * Turns a DesignReport into the text its user reads, without changing the report. printDesignPlan
 * needs only the finished design, so it can run before the measurement, while printDesignFigures
 * needs the figures and the written outputs. The reasons given for the method and the dimension
 * are worked out again from the request and the result, so they must stay in step with the rules
 * by which the design chooses.
 */
#include "DesignSummary.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "Wording.h"
#include "files/DecoderJson.h"

namespace kivdesign {

namespace {

using kivrig::Method;

// `pattern` must take exactly one double. Text beyond 63 characters is cut: number("%.3g", 13.72)
// gives "13.7".
std::string number(const char* pattern, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, v);
    return text;
}

std::string condition(double c)
{
    // A NaN is also shown as "infinite", because isfinite refuses both.
    return std::isfinite(c) ? number("%.3g", c) : "infinite";
}

// Why mode matching cannot serve: too few speakers, or its conditioning.
std::string modeMatchingVerdict(const DesignReport& r, double limit)
{
    const kivrig::DecoderDescription& d = r.design.decoder;
    const int components = static_cast<int>(d.components.size());
    const int real = r.request.layout.realCount();
    // The count is tested first, because with too few speakers the condition number would not tell
    // the user what to change. An order 1 decoder with 4 components on a layout of 3 real speakers
    // gets this sentence.
    if (real < components)
        return "mode matching needs " + std::to_string(components) + " speakers for order " +
               std::to_string(d.order) + (d.horizontal ? " horizontal" : " on the full sphere") +
               ", the layout has " + std::to_string(real);
    return "mode matching's condition number " + condition(r.design.condition) + " is above " +
           number("%g", limit);
}

}  // namespace

std::string methodNames()
{
    // Every method the rig module names, whatever it adds: the values of the
    // enumeration up to the first it has no name for.
    std::string names;
    // Relies on the enumeration running from 0 without gaps: a gap would hide every method after
    // it. It also relies on parseMethod refusing what methodName returns for an unknown value. The
    // bound of 64 merely ends the loop if that never happens.
    for (int m = 0; m < 64; ++m) {
        const std::string name = kivrig::methodName(static_cast<Method>(m));
        if (!kivrig::parseMethod(name))
            break;
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

std::string methodReason(const DesignReport& r)
{
    const Method used = r.design.method;
    const std::string name = kivrig::methodName(used);
    // Anything but Auto was the user's choice, so no cause is given, only the condition number for
    // information. The branches below explain automatic choices, and the last return serves a
    // method that has no explanation of its own.
    if (r.request.method != Method::Auto)
        return name + ", as asked (the condition number of mode matching: " + condition(r.design.condition) + ")";
    if (used == Method::ModeMatching)
        return name + " (automatic: its condition number " + condition(r.design.condition) + " is at most " +
               number("%g", kivrig::kAutoModeMatchingCondition) + ")";
    if (used == Method::AllRAD)
        return name + " (automatic: " + modeMatchingVerdict(r, kivrig::kAutoModeMatchingCondition) + ")";
    return name + " (automatic)";
}

std::string dimensionReason(const DesignReport& r)
{
    const bool horizontal = r.design.decoder.horizontal;
    const std::string kind = horizontal ? "horizontal" : "full sphere";
    if (r.request.dimension != kivrig::Dimension::Auto)
        return kind + (horizontal ? " (as asked, --2d)" : " (as asked, --3d)");
    if (horizontal)
        return kind + " (automatic: every speaker at elevation 0)";
    int off = 0;
    // Each comparison adds 0 or 1. The tolerance keeps rounding in an elevation of 0 from counting
    // as height, and imaginary speakers are left out because the sentence speaks of real ones.
    for (const kivrig::Speaker& s : r.request.layout.speakers)
        off += !s.imaginary && std::fabs(s.elevation) >= 1e-9;
    return kind + " (automatic: " + kivrender::counted(off, "speaker") + " above or below elevation 0)";
}

namespace {

// "optimised in 0.39 s: the low band judged at 4 frequencies from 25 to
// 200 Hz, the high band at 6 frequencies from 800 to 16000 Hz, then both
// together, for phase-aligned bands"; for a single band, "optimised in 0.02 s".
std::string optimiserLine(const kivrig::OptimiseReport& o, const kivrig::DecoderDescription& d)
{
    std::string line = "optimised in " + number("%.2f", o.seconds) + " s";
    if (!d.dualBand)
        return line;
    // Needs a list that is not empty, as front and back are read unchecked, and one in ascending
    // order for "from" and "to" to be true.
    auto judged = [](const std::vector<double>& hz) {
        return std::to_string(hz.size()) + " frequencies from " + number("%.0f", hz.front()) + " to " +
               number("%.0f", hz.back()) + " Hz";
    };
    line += ": the low band judged at " + judged(o.low.hz) + ", the high band at " + judged(o.high.hz) +
            ", then both together, for " + kivrig::crossoverFormName(d.crossoverForm) + " bands";
    return o.stopped ? line + " (stopped early)" : line;
}

void printSpeakers(std::ostream& out, const kivrig::DecoderDescription& d)
{
    const std::vector<std::string> labels = kivrender::speakerLabels(d);
    out << "  speaker  label       azimuth  elevation  distance  channel  delay ms  gain dB\n";
    char line[200];
    int real = 0;
    for (std::size_t i = 0; i < d.layout.speakers.size(); ++i) {
        const kivrig::Speaker& s = d.layout.speakers[i];
        if (s.imaginary) {
            std::snprintf(line, sizeof line, "        -  %-10s %8.1f  %9.1f   imaginary: its feed %s\n",
                          s.name.c_str(), s.azimuth, s.elevation,
                          d.imaginary == kivrig::ImaginaryHandling::Drop ? "dropped" : "shared by its neighbours");
        } else {
            // Labels, delays and gains hold real speakers only, so they need their own index. In a
            // list of real, imaginary, real, the last has i = 2 but k = 1, and is printed as
            // speaker 2, since `real` has by then been incremented.
            const std::size_t k = static_cast<std::size_t>(real++);
            // Delays are kept in seconds and shown in milliseconds. Gains are linear factors shown
            // in decibels: 0.5 prints as -6.02.
            std::snprintf(line, sizeof line, "  %7d  %-10s %8.1f  %9.1f  %6.2f m  %7d  %8.3f  %7.2f\n", real,
                          labels[k].c_str(), s.azimuth, s.elevation, s.distance, s.channel,
                          d.delays[k] * 1000.0, 20.0 * std::log10(d.gains[k]));
        }
        out << line;
    }
    for (const kivrig::SilentChannel& c : d.layout.silent) {
        // The width of 39 puts the channel under its heading by spanning the columns between,
        // separators included: 9 for azimuth, 11 for elevation, 10 for distance and 9 for the
        // channel.
        std::snprintf(line, sizeof line, "        -  %-10s%39d  silent: fed nothing\n",
                      c.name.c_str(), c.channel);
        out << line;
    }
}

// How the decoder decodes, and the latency a real-time use of it has.
void printDecoding(std::ostream& out, const kivrig::DecoderDescription& d)
{
    out << "         " << kivrender::decodingDetails(d) << "\n";
    out << "         latency in real time: "
        << kivrender::latencyAt(d, std::vector<int>(std::begin(kivrig::kLatencyRates), std::end(kivrig::kLatencyRates)))
        << " (the decoder file records it)\n";
}

}  // namespace

void printDesignSummary(std::ostream& out, const DesignReport& r, const std::string& output,
                        const std::string& startOutput)
{
    printDesignPlan(out, r);
    printDesignFigures(out, r, output, startOutput);
}

void printDesignPlan(std::ostream& out, const DesignReport& r)
{
    const kivrig::DecoderDescription& d = r.design.decoder;
    out << "layout:  " << r.layout.origin << " (" << r.layout.kind << "): \"" << r.layout.layout.name
        << "\", " << kivrender::counted(r.layout.layout.realCount(), "speaker");
    // This is the layout as loaded; the design worked on a copy in the request. Speakers it added
    // are therefore not in this count and get their own line below.
    const int imaginary = static_cast<int>(r.layout.layout.speakers.size()) - r.layout.layout.realCount();
    if (imaginary > 0)
        out << " and " << kivrender::counted(imaginary, "imaginary one");
    out << "\n";
    out << "design:  order " << d.order << ", " << dimensionReason(r) << "\n";
    out << "method:  " << methodReason(r) << "\n";
    if (r.design.imaginaryAdded > 0)
        out << "         " << kivrender::counted(r.design.imaginaryAdded, "imaginary speaker")
            << " added where the rig leaves a hole wider than " << number("%g", r.request.maxHoleDegrees)
            << "°\n";
    if (r.design.symmetrised)
        out << "         left and right made exact mirror images\n";
    if (r.design.optimised)
        out << "         " << optimiserLine(*r.design.optimised, d) << "\n";
    out << "decoder: " << kivrender::describeDecoder(d) << "\n";
    printDecoding(out, d);
    printSpeakers(out, d);
}

void printDesignFigures(std::ostream& out, const DesignReport& r, const std::string& output,
                        const std::string& startOutput)
{
    out << "figures measured from decoded signals: ";
    out << kivrig::formatFigures(r.figures);
    if (r.comparison)
        out << "what the optimiser bought, measured alike: " << kivrig::formatComparison(*r.comparison);
    // `output` must be the path the job was run with: only then is r.format set, and it is read
    // here unchecked. The report keeps no format for the start, so its line names the method
    // instead.
    if (!output.empty())
        out << "wrote:   " << output << " (" << kivrender::decoderFormatName(*r.format) << ")\n";
    if (!startOutput.empty())
        out << "wrote:   " << startOutput << " (the start, " << kivrig::methodName(r.design.start) << ")\n";
}

}  // namespace kivdesign
