/*
 * Runs a plot request from checking to finished files. plot() validates the request, stages the
 * output files, has analyse() measure directions and frequency responses into one PlotReport, and
 * then hands the drawing and the CSV text to FigureFiles, which puts them in place. The same
 * report feeds the figure, the CSV and the printed summary, so their numbers agree.
 */
#include "PlotCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>

#include "AmbiDecoderClass.h"
#include "LayoutInfo.h"
#include "FigureFiles.h"
#include "Wording.h"

namespace kivrender {

namespace {

// Nine significant digits are enough to tell any two float values apart, and the gains come out of
// the engine as floats.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Without any finite length this returns +infinity and -infinity, so callers check defined()
// first.
std::pair<double, double> lengthRange(const std::vector<GerzonVector>& v)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const GerzonVector& g : v)
        if (std::isfinite(g.length)) {
            lo = std::min(lo, g.length);
            hi = std::max(hi, g.length);
        }
    return {lo, hi};
}

// The phase is wrapped to -180..180°, so a steadily falling phase jumps by 360° in the table.
double phaseDegrees(std::complex<double> h) { return std::arg(h) * 180.0 / std::numbers::pi; }

}  // namespace

// Indices in the request are not checked here; plot() does that before calling.
PlotReport analyse(const PlotRequest& request)
{
    PlotReport report;
    report.directions = analyseDirections(request.settings, request.azimuths);
    report.response = measureChain(request.settings, request.sampleRate);
    report.text.title = "Layout " + layoutTitle(report.directions.shape);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", static_cast<double>(request.sampleRate));
    report.text.subtitle = programText(request.settings.program) + ": " +
                           describeSettings(request.settings) + "; " + rate + " Hz";
    const std::vector<float> values = finalValues(request.settings);
    // The filter methods split at the crossover frequency; plain gains do not.
    if (parameter(kParamSpatialEQ).choiceOf(values[kParamSpatialEQ]) != 0)
        report.text.crossoverHz = parameter(kParamCutOff).toPhysical(values[kParamCutOff]);
    return report;
}

// Writes two tables, one row per azimuth and then one row per frequency, separated by two empty
// lines. The header loops and the row loops must keep the same order, since nothing else ties a
// value to its column. With speakers L and R the first table has 1 + 4 + 4 = 9 columns, with both
// lf gains ahead of the hf ones.
void writeCsv(std::ostream& out, const PlotReport& report)
{
    const DirectionAnalysis& d = report.directions;
    out << "# " << report.text.title << "; " << report.text.subtitle << "\n";
    out << "azimuth_deg";
    for (const char* decode : {"lf", "hf"})
        for (const std::string& label : d.labels)
            out << "," << decode << "_gain_" << label;
    out << ",rV,rV_angle_deg,rE,rE_angle_deg\n";
    for (std::size_t t = 0; t < d.azimuths.size(); ++t) {
        out << number(d.azimuths[t]);
        for (const auto* gains : {&d.lfGains, &d.hfGains})
            for (const auto& speaker : *gains)
                out << "," << number(speaker[t]);
        out << "," << number(d.rV[t].length) << "," << number(d.rV[t].error) << ","
            << number(d.rE[t].length) << "," << number(d.rE[t].error) << "\n";
    }
    const ChainResponse& r = report.response;
    const ChannelResponse* channels[] = {&r.w, &r.first};
    out << "\n\nhz";
    for (const ChannelResponse* c : channels)
        out << "," << c->channel << "_dB";
    for (const ChannelResponse* c : channels)
        out << "," << c->channel << "_phase_deg";
    out << "\n";
    // decibels() returns a new vector each time, so it is called once per channel, outside the
    // loop. The row writes w and then x, matching the order of channels in the header.
    const auto w = r.w.decibels(), x = r.first.decibels();
    for (std::size_t i = 0; i < r.hz.size(); ++i) {
        out << number(r.hz[i]) << "," << number(w[i]) << "," << number(x[i]);
        for (const ChannelResponse* c : channels)
            out << "," << number(phaseDegrees(c->response[i]));
        out << "\n";
    }
}

void printPlotSummary(std::ostream& out, const PlotReport& report)
{
    const DirectionAnalysis& d = report.directions;
    // Prints one line per vector. An undefined vector is reported in words, because lengthRange
    // would give infinities and worstError a misleading 0.
    auto line = [&](const char* name, const char* decode, float pattern,
                    const std::vector<GerzonVector>& v) {
        char text[200];
        if (!DirectionAnalysis::defined(v)) {
            std::snprintf(text, sizeof text, "%s (%s decode, pattern %g): undefined, the gains sum to 0\n",
                          name, decode, static_cast<double>(pattern));
            out << text;
            return;
        }
        const auto [lo, hi] = lengthRange(v);
        std::snprintf(text, sizeof text, "%s (%s decode, pattern %g): length %.4f..%.4f, worst angle to the source %.3f degrees\n",
                      name, decode, static_cast<double>(pattern), lo, hi,
                      DirectionAnalysis::worstError(v));
        out << text;
    };
    out << report.text.title << "\n" << report.text.subtitle << "\n";
    line("rV", "LF", d.lfPattern, d.rV);
    line("rE", "HF", d.hfPattern, d.rE);
}

// Returns the report only when all requested files are in place; otherwise it returns nothing,
// with the reason in *error.
std::optional<PlotReport> plot(const PlotRequest& request, std::string* error,
                               const std::atomic<bool>* cancel)
{
    // Both checks come before any file is staged and before the numbers are used to look up
    // settings.
    if (request.settings.program < 0 || request.settings.program >= kNumPrograms)
        return fail(error, "--program ", std::to_string(request.settings.program), " is outside ", programRange()),
               std::nullopt;
    for (const ParamValue& v : request.settings.values)
        if (v.index < 0 || v.index >= kNumParams)
            return fail(error, "--param ", std::to_string(v.index), "=...: no such parameter (0..6)"),
                   std::nullopt;
    // Staging before the measurement means that a bad extension or an unwritable path is refused
    // at once, not after the work is done.
    auto files = FigureFiles::create(request.output, request.csv, error);
    if (!files)
        return std::nullopt;
    PlotReport report = analyse(request);
    // The flag is read once, after the analysis and before anything is written or renamed, so a
    // cancel takes effect only when the measurement has ended. A null cancel means the plot cannot
    // be interrupted.
    if (cancel && cancel->load())
        return fail(error, "interrupted"), std::nullopt;
    // Stays empty when no CSV was asked for; FigureFiles::write then has no table and ignores the
    // text.
    std::ostringstream csv;
    if (!request.csv.empty())
        writeCsv(csv, report);
    // Captures report by reference, which is sound because write() is handed the lambda and
    // returns before report leaves this function.
    const auto draw = [&](cairo_t* cr) { drawFigure(cr, report.text, report.directions, report.response); };
    if (!files->write(draw, csv.str(), error))
        return std::nullopt;
    return report;
}

}  // namespace kivrender
