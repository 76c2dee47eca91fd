/*
 * Loads a rig decoder, measures it and writes its figure, with the same numbers as CSV on request.
 * plotDecoder makes the checks that need no measurement, opens the outputs, then has analyse fill
 * a RigPlotReport, which the drawing, the CSV and the summary all read. A second decoder to
 * compare passes through the same analyse with the same rate and grid step, and ends up nested in
 * the first report. Interruptions and measurement errors leave analyse as exceptions, which
 * plotDecoder turns into an error text and an empty result.
 */
#include "RigPlot.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>

#include "DecoderFile.h"
#include "FigureFiles.h"
#include "RigError.h"
#include "RigFigure.h"
#include "Wording.h"
#include "design/DesignReport.h"

namespace kivrender {

namespace {

constexpr double kDeg = 180.0 / std::numbers::pi;

// Nine significant digits fit the buffer with room to spare even with sign and exponent. A NaN, as
// signedAngle may return, comes out as the C library's word for it.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// On the circle: the angle from the source to the vector, anticlockwise
// positive.
double signedAngle(const Eigen::Vector3d& v, double azimuth)
{
    // A vector with no horizontal part points nowhere on the circle. atan2(0, 0) would give 0 and
    // pass for a real angle, so NaN marks the gap.
    if (v.head<2>().norm() == 0.0)
        return NAN;
    // The remainder wraps the difference into -180 to 180: a vector at -170 degrees for a source
    // at 175 differs by -345, which becomes +15.
    return std::remainder(std::atan2(v.y(), v.x()) * kDeg - azimuth, 360.0);
}

// Each measured gain as the part of it in phase with the pressure all the
// gains of its direction sum to (the reference rV takes), [speaker][direction].
std::vector<std::vector<double>> inPhaseGains(const std::vector<std::vector<std::complex<double>>>& measured,
                                              int speakers)
{
    // Sized before the loop, so that even with no directions there is one (empty) list per
    // speaker.
    std::vector<std::vector<double>> out(static_cast<std::size_t>(speakers));
    for (const auto& direction : measured) {
        std::complex<double> p = 0.0;
        double size = 0.0;
        for (const auto& g : direction) {
            p += g;
            size += std::abs(g);
        }
        // Multiplying by conj(p)/|p| turns the summed pressure onto the positive real axis, so the
        // real part of a gain is its share in phase. Gains 0.6i and -0.2i sum to 0.4i, the unit is
        // -i, and the results are 0.6 and -0.2. Where the gains cancel almost fully the phase of p
        // is rounding noise, so the plain real parts are kept; the strict comparison also keeps
        // all-zero gains from dividing by zero.
        const std::complex<double> unit = std::abs(p) > 1e-9 * size ? std::conj(p) / std::abs(p) : 1.0;
        for (int s = 0; s < speakers; ++s)
            out[static_cast<std::size_t>(s)].push_back((direction[static_cast<std::size_t>(s)] * unit).real());
    }
    return out;
}

// Fills all of r but compared; r.decoder must be set beforehand. It replaces options.progress with
// callbacks that refer to its own locals, so the caller has to set that member again before using
// the options once more, as plotDecoder does.
void analyse(RigPlotReport& r, const RigPlotRequest& request, kivrig::MeasureOptions& options)
{
    const kivrig::DecoderDescription& d = r.decoder;
    // A copy, because options.progress is overwritten below with callbacks that call this one;
    // through a reference they would call themselves without end.
    const auto progress = options.progress;
    // The gains of a horizontal decoder take a third of the work.
    const double share = d.horizontal ? 2.0 / 3.0 : 1.0;
    // For a horizontal decoder this pass reports 0 to 2/3, the low-band gains 2/3 to 5/6 and the
    // high-band gains 5/6 to 1.
    options.progress = [&](double f) { progress(f * share); };
    r.figures = kivrig::measureGerzon(d, options);
    for (const kivrig::DirectionFigures& f : r.figures.directions) {
        r.rVAngle.push_back(d.horizontal ? signedAngle(f.rV, f.azimuth) : f.rVError);
        r.rEAngle.push_back(d.horizontal ? signedAngle(f.rE, f.azimuth) : f.rEError);
    }
    if (d.horizontal) {
        // The gains have to be measured on the same directions as r.figures, since writeRigCsv
        // reads both with one index. The band frequencies also come from r.figures, so
        // measureGerzon must have run first.
        const auto grid = kivrig::measurementGrid(true, options.stepDegrees);
        options.progress = [&](double f) { progress(share + f * (1.0 - share) / 2.0); };
        r.lowGains = inPhaseGains(kivrig::measureGains(d, grid, r.figures.lowHz, options), d.speakerCount());
        options.progress = [&](double f) { progress(share + (1.0 + f) * (1.0 - share) / 2.0); };
        r.highGains = inPhaseGains(kivrig::measureGains(d, grid, r.figures.highHz, options), d.speakerCount());
    }
    progress(1.0);
    r.labels = speakerLabels(d);
    r.title = "Decoder " + decoderTitle(d, std::filesystem::path(request.decoder).filename().string());
    r.subtitle = describeDecoder(d) + "; measured at " + number(request.sampleRate) + " Hz";
}

}  // namespace

std::optional<RigPlotReport> plotDecoder(const RigPlotRequest& request, std::string* error,
                                         const Progress& progress, const std::atomic<bool>* cancel)
{
    auto decoder = loadDecoder(request.decoder, error);
    if (!decoder)
        return std::nullopt;
    // The comma drops what fail returns and yields the empty optional, so one return statement
    // both sets the error and refuses.
    if (const std::string why = rateProblem(*decoder, request.sampleRate); !why.empty())
        return fail(error, "decoder ", request.decoder, ": ", why, "; --rate is ", number(request.sampleRate), " Hz"),
               std::nullopt;
    std::optional<kivrig::DecoderDescription> other;
    if (!request.against.empty()) {
        if (!(other = loadDecoder(request.against, error)))
            return std::nullopt;
        // Both decoders are still intact here; their contents are moved into the reports further
        // down, after which these variables must not be read.
        if (other->speakerCount() != decoder->speakerCount() || other->horizontal != decoder->horizontal)
            return fail(error, "--against ", request.against, ": not a decoder of the rig of ", request.decoder,
                        " (", counted(other->speakerCount(), "speaker"), ", ",
                        other->horizontal ? "horizontal" : "full sphere", "; against ",
                        counted(decoder->speakerCount(), "speaker"), ", ",
                        decoder->horizontal ? "horizontal" : "full sphere", ")"),
                   std::nullopt;
    }
    // Opened after the cheap refusals but before the measurement, so that an output that cannot be
    // created is reported without the long wait.
    auto files = FigureFiles::create(request.output, request.csv, error);
    if (!files)
        return std::nullopt;
    RigPlotReport report;
    report.decoder = std::move(*decoder);
    const Progress whole = kivrender::cancellable(progress, cancel);
    // With a second decoder each measurement gets half of the progress: 0.6 of the first shows as
    // 0.3, and 0.6 of the second as 0.8.
    const double share = other ? 0.5 : 1.0;
    kivrig::MeasureOptions options;
    options.sampleRate = request.sampleRate;
    options.stepDegrees = request.stepDegrees;
    try {
        options.progress = [&](double f) { whole(f * share); };
        analyse(report, request, options);
        if (other) {
            RigPlotReport start;
            start.decoder = std::move(*other);
            // analyse takes the file name for the title from the request, so the second decoder
            // needs a copy that names its own file.
            RigPlotRequest startRequest = request;
            startRequest.decoder = request.against;
            options.progress = [&](double f) { whole(share + f * (1.0 - share)); };
            analyse(start, startRequest, options);
            report.compared.push_back(std::move(start));
        }
    } catch (const kivrender::Interrupted&) {
        return fail(error, "interrupted"), std::nullopt;
    } catch (const kivrig::RigError& e) {
        return fail(error, "decoder ", request.decoder, ": ", e.what()), std::nullopt;
    }
    if (cancel && cancel->load())  // after the last progress call
        return fail(error, "interrupted"), std::nullopt;
    // Stays empty when no CSV was asked for.
    std::ostringstream csv;
    if (!request.csv.empty())
        writeRigCsv(csv, report);
    if (!files->write([&](cairo_t* cr) { drawRigFigure(cr, report); }, csv.str(), error))
        return std::nullopt;
    return report;
}

void writeRigCsv(std::ostream& out, const RigPlotReport& r)
{
    out << "# " << r.title << "; " << r.subtitle << "; rV at " << number(r.figures.lowHz)
        << " Hz, rE and energy at " << number(r.figures.highHz) << " Hz; angles in degrees"
        << (r.decoder.horizontal ? ", + anticlockwise of the source" : "") << "\n";
    out << "azimuth_deg,elevation_deg,rV,rV_angle_deg,rE,rE_angle_deg,lf_energy,hf_energy";
    // All low-band columns come before the high-band ones, and the row loop below must keep that
    // order. Four speakers give 8 + 2 * 4 = 16 columns; a full-sphere decoder has no gain lists,
    // so both loops add nothing.
    for (const char* band : {"lf", "hf"})
        for (std::size_t s = 0; s < r.lowGains.size(); ++s)
            out << "," << band << "_gain_" << r.labels[s];
    out << "\n";
    for (std::size_t k = 0; k < r.figures.directions.size(); ++k) {
        const kivrig::DirectionFigures& d = r.figures.directions[k];
        out << number(d.azimuth) << "," << number(d.elevation) << "," << number(d.rVLength) << ","
            << number(r.rVAngle[k]) << "," << number(d.rELength) << "," << number(r.rEAngle[k]) << ","
            << number(d.lowEnergy) << "," << number(d.highEnergy);
        for (const auto* band : {&r.lowGains, &r.highGains})
            for (const auto& speaker : *band)
                out << "," << number(speaker[k]);
        out << "\n";
    }
}

void printRigPlotSummary(std::ostream& out, const RigPlotReport& r)
{
    out << r.title << "\n" << r.subtitle << "\n" << kivrig::formatFigures(r.figures);
    // The decoder compared against goes first in both pairs, its method and its figures, and the
    // report's own second; swapping one pair alone would credit the figures to the wrong method.
    for (const RigPlotReport& s : r.compared)
        out << "beside " << s.title << ", measured alike: "
            << kivrig::formatComparison({s.decoder.method, r.decoder.method, s.figures, r.figures});
}

}  // namespace kivrender
