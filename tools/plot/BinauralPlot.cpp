/*
 * Measures a binaural decoder against an HRTF set and presents the outcome as a four-panel figure,
 * as CSV and as a text summary. plotBinaural claims the output files, reads the decoder, picks and
 * resamples the set and fills a BinauralPlotReport; the panels, the CSV writer and the summary
 * only read that report. The error map and the two ear-difference panels use just the directions
 * near the horizontal plane, sorted by azimuth, while the band panel also averages over the full
 * set and the CSV lists it.
 */
#include "BinauralPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "FigureFiles.h"
#include "PlotMap.h"
#include "RigError.h"
#include "files/BinauralJson.h"
#include "files/SofaFile.h"

namespace kivrender {

namespace {

// Degrees per radian: the directions hold their angles in radians.
constexpr double kDeg = 180.0 / std::numbers::pi;
constexpr double kErrorScaleDb = 10.0;  // the colour bar's top

std::string number(double v)
{
    // Six significant digits fit easily, exponent included: 48000 stays "48000" and 0.12345678
    // becomes "0.123457".
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// The horizontal plane's directions, by azimuth 0..360.
std::vector<const kivrig::BinauralDirectionError*> horizontal(const BinauralPlotReport& r)
{
    // Pointers into r.directions, valid only while that vector is neither changed nor destroyed.
    std::vector<const kivrig::BinauralDirectionError*> h;
    for (const auto& d : r.directions)
        if (std::abs(d.elevation) < 0.5 / kDeg)
            h.push_back(&d);
    auto az = [](const kivrig::BinauralDirectionError* d) {
        // Wraps into 0..360, with 360 itself going to 0: -90° becomes 270°. Adding one turn covers
        // azimuths down to -360°.
        const double a = std::fmod(d->azimuth * kDeg + 360.0, 360.0);
        return a;
    };
    std::sort(h.begin(), h.end(), [&](auto* a, auto* b) { return az(a) < az(b); });
    return h;
}

double azimuthOf(const kivrig::BinauralDirectionError* d)
{
    // Must wrap exactly as the sort in horizontal does, or the azimuths of its result would no
    // longer rise from one entry to the next.
    return std::fmod(d->azimuth * kDeg + 360.0, 360.0);
}

void errorMapPanel(cairo_t* cr, const BinauralPlotReport& r)
{
    const Box p = figurePanel(0, 0);
    panelTitle(cr, p, "Magnitude error in the horizontal plane (dB)");
    const std::vector<double> centres = kivrig::thirdOctaveCentres();
    // The frequency limits lie a sixth of an octave (a factor of about 1.12) outside the first and
    // last centres, which is half a third-octave band.
    const Axes axes(panelPlotArea(p), 0.0, 360.0, centres.front() / std::pow(2.0, 1.0 / 6),
                    centres.back() * std::pow(2.0, 1.0 / 6), false);
    const auto h = horizontal(r);
    const Box& b = axes.box();
    for (std::size_t i = 0; i < h.size(); ++i) {
        // Each column reaches half-way to its neighbours, and the outer ones to the edges of the
        // plot: azimuths 0, 30 and 60 give columns 0 to 15, 15 to 45 and 45 to 360. A single
        // direction fills the whole width.
        const double a0 = i == 0 ? 0.0 : (azimuthOf(h[i - 1]) + azimuthOf(h[i])) / 2;
        const double a1 = i + 1 == h.size() ? 360.0 : (azimuthOf(h[i]) + azimuthOf(h[i + 1])) / 2;
        for (std::size_t k = 0; k < centres.size(); ++k) {
            // Errors beyond the top of the scale share its last colour: 5 dB gives 0.5, while 12
            // dB is held at 1.0.
            setColour(cr, rampColour(std::min(1.0, h[i]->bandErrorDb[k] / kErrorScaleDb)));
            // Cairo's y grows downwards, so band 0 lies at the bottom and y1 is above y0. Rows are
            // placed by band index, not by frequency, and are equally high.
            const double y0 = b.y + b.h * (1.0 - static_cast<double>(k) / centres.size());
            const double y1 = b.y + b.h * (1.0 - static_cast<double>(k + 1) / centres.size());
            // The extra half unit overlaps the neighbouring cell; antialiased edges that merely
            // touch would show a thin seam.
            cairo_rectangle(cr, axes.px(a0), y1, axes.px(a1) - axes.px(a0) + 0.5, y0 - y1 + 0.5);
            cairo_fill(cr);
        }
    }
    // Band labels on the left, azimuths below, the colour bar at the right.
    setColour(cr, kInk);
    // Three third-octaves make an octave, so successive labels are an octave apart; k + 0.5 puts
    // each in the middle of its row.
    for (std::size_t k = 0; k < centres.size(); k += 3)
        drawText(cr, hzLabel(std::round(centres[k] / 10) * 10), b.x - 8,
                 b.y + b.h * (1.0 - (k + 0.5) / centres.size()) + 4, 12, Align::Right);
    for (double a = 0; a <= 360; a += 90)
        drawText(cr, number(a) + "°", axes.px(a), b.y + b.h + 18, 12, Align::Centre);
    drawText(cr, "source azimuth (anticlockwise from ahead)", b.x + b.w / 2, b.y + b.h + 40, 13,
             Align::Centre);
    // Dividing by 49 rather than 50 lets the last of the 50 steps reach 1.0, the colour of the
    // scale's top.
    for (int i = 0; i < 50; ++i) {
        setColour(cr, rampColour(i / 49.0));
        cairo_rectangle(cr, b.x + b.w + 8, b.y + b.h * (1.0 - (i + 1) / 50.0), 12,
                        b.h / 50.0 + 0.5);
        cairo_fill(cr);
    }
    setColour(cr, kInk);
    drawText(cr, "0", b.x + b.w + 24, b.y + b.h, 11);
    drawText(cr, number(kErrorScaleDb), b.x + b.w + 24, b.y + 10, 11);
}

void bandPanel(cairo_t* cr, const BinauralPlotReport& r)
{
    const Box p = figurePanel(1, 0);
    panelTitle(cr, p, "Mean magnitude error per third-octave band (dB)");
    const std::vector<double> centres = kivrig::thirdOctaveCentres();
    // Running means: each term is divided by the number of directions before it is added. With no
    // horizontal direction the inner loop never runs, so nothing is divided by zero, flat stays 0
    // and its curve is left out below.
    std::vector<double> all(centres.size(), 0.0), flat(centres.size(), 0.0);
    const auto h = horizontal(r);
    for (std::size_t k = 0; k < centres.size(); ++k) {
        for (const auto& d : r.directions)
            all[k] += d.bandErrorDb[k] / static_cast<double>(r.directions.size());
        for (const auto* d : h)
            flat[k] += d->bandErrorDb[k] / static_cast<double>(h.size());
    }
    double hi = std::max(*std::max_element(all.begin(), all.end()),
                         *std::max_element(flat.begin(), flat.end()));
    double lo = 0.0;
    niceRange(lo, hi, 5);
    const Axes axes(panelPlotArea(p), centres.front(), centres.back(), lo, hi, true);
    axes.draw(cr, {100, 200, 500, 1000, 2000, 5000, 10000, 16000}, niceTicks(lo, hi, 5),
              "frequency (Hz)", "dB", true);
    axes.curve(cr, centres, all, kEnergy, 2.4);
    if (!h.empty())
        axes.curve(cr, centres, flat, kVelocity, 2.4, true);
    drawLegend(cr,
               {{"every direction of the set", kEnergy}, {"the horizontal plane", kVelocity, true}},
               axes.box().x + 14, axes.box().y + 24, 13);
}

void differencePanel(cairo_t* cr, const BinauralPlotReport& r, int row, bool time)
{
    const Box p = figurePanel(row, 1);
    panelTitle(cr, p,
               time ? "Interaural time difference below 1.5 kHz (µs)"
                    : "Interaural level difference, 100 Hz to 16 kHz (dB)");
    std::vector<double> az, decoded, own;
    for (const auto* d : horizontal(r)) {
        az.push_back(azimuthOf(d));
        decoded.push_back(time ? d->itdUs : d->ildDb);
        own.push_back(time ? d->itdSetUs : d->ildSetDb);
    }
    // Both limits start at 0, so the zero line drawn below falls inside the range even when the
    // values share one sign. The limits cover both curves, which are thus compared on one scale.
    double lo = 0.0, hi = 0.0;
    for (double v : decoded)
        lo = std::min(lo, v), hi = std::max(hi, v);
    for (double v : own)
        lo = std::min(lo, v), hi = std::max(hi, v);
    niceRange(lo, hi, 6);
    const Axes axes(panelPlotArea(p), 0.0, 360.0, lo, hi, false);
    axes.draw(cr, {0, 45, 90, 135, 180, 225, 270, 315, 360}, niceTicks(lo, hi, 6),
              "source azimuth (°)", time ? "µs" : "dB");
    axes.horizontal(cr, 0.0, kFaint);
    // The set's curve goes first, so that the decoder's lies on top where the two agree.
    axes.curve(cr, az, own, kInk, 2.0, true);
    axes.curve(cr, az, decoded, kEnergy, 2.4);
    drawLegend(cr, {{"decoder", kEnergy}, {"the HRTF set", kInk, true}}, axes.box().x + 14,
               axes.box().y + 24, 13);
}

void drawBinauralFigure(cairo_t* cr, const BinauralPlotReport& r)
{
    drawHeading(cr, r.title, r.subtitle);
    errorMapPanel(cr, r);
    bandPanel(cr, r);
    differencePanel(cr, r, 0, false);
    differencePanel(cr, r, 1, true);
    if (!r.setCredit.empty()) {
        setColour(cr, kInk);
        drawText(cr, r.setCredit, kFigureWidth / 2.0, kFigureHeight - 12, 12, Align::Centre);
    }
}

}  // namespace

std::optional<BinauralPlotReport> plotBinaural(const BinauralPlotRequest& request,
                                               std::string* error)
{
    // Comes before the reading and measuring, so that an output that cannot be created is reported
    // without that work.
    auto files = FigureFiles::create(request.output, request.csv, error);
    if (!files)
        return std::nullopt;
    BinauralPlotReport r;
    // Only a RigError becomes a message, written through error, which must not be null here; other
    // exceptions pass on to the caller.
    try {
        r.decoder = kivrig::readBinauralJson(request.decoder);
        // The requested set wins, then the one named in the decoder file if it can be opened, then
        // the default. A named set that has moved away therefore leads to the default, not to a
        // refusal.
        r.sofa = !request.sofa.empty() ? request.sofa
                 : !r.decoder.hrtfFile.empty() && std::ifstream(r.decoder.hrtfFile)
                     ? r.decoder.hrtfFile
                     : kivrig::kDefaultSofaPath;
        // The set is brought to the decoder's sample rate first, so that both are measured at the
        // same rate.
        const kivrig::HrirSet set = kivrig::resampleHrirs(kivrig::readSofa(r.sofa), r.decoder.rate);
        r.setName = set.name;
        r.setCredit = set.credit;
        r.directions = kivrig::measureBinaural(r.decoder, set);
        r.figures = kivrig::evaluateBinaural(r.decoder, set);
    } catch (const kivrig::RigError& e) {
        *error = e.what();
        return std::nullopt;
    }
    const kivrig::BinauralDecoder& d = r.decoder;
    r.title = "Binaural decoder " + std::filesystem::path(request.decoder).filename().string();
    r.subtitle = std::string(kivrig::binauralMethodName(d.method)) +
                 (d.covarianceConstraint ? " + covariance" : "") + ", order " +
                 std::to_string(d.order) + (d.horizontal ? " horizontal" : " full sphere") + ", " +
                 std::to_string(d.length) + " taps at " + number(d.rate) + " Hz; against " +
                 r.setName + ", " + std::to_string(r.directions.size()) + " directions" +
                 (d.headphoneEq.empty() ? ""
                                        : "; its headphone equalisation " + d.headphoneEq +
                                              " in the filters measured");
    // Built after title and subtitle, which the CSV's first line repeats; the text stays empty
    // when no CSV was asked for.
    std::ostringstream csv;
    if (!request.csv.empty())
        writeBinauralCsv(csv, r);
    if (!files->write([&](cairo_t* cr) { drawBinauralFigure(cr, r); }, csv.str(), error))
        return std::nullopt;
    return r;
}

void writeBinauralCsv(std::ostream& out, const BinauralPlotReport& r)
{
    out << "# " << r.title << "; " << r.subtitle
        << "; band errors |decoder - set| in dB, both ears' mean\n";
    if (!r.setCredit.empty())
        out << "# " << r.setCredit << "\n";
    out << "azimuth_deg,elevation_deg,ild_db,set_ild_db,itd_us,set_itd_us";
    // One column per band, in the order of thirdOctaveCentres; the values in bandErrorDb must
    // follow the same order and number. A centre of 99.6 Hz would be headed error_db_100Hz.
    for (double c : kivrig::thirdOctaveCentres())
        out << ",error_db_" << std::lround(c) << "Hz";
    out << "\n";
    for (const auto& d : r.directions) {
        // The azimuth is converted but not wrapped: -90° is written as -90 here, though the figure
        // places it at 270.
        out << number(d.azimuth * kDeg) << "," << number(d.elevation * kDeg) << ","
            << number(d.ildDb) << "," << number(d.ildSetDb) << "," << number(d.itdUs) << ","
            << number(d.itdSetUs);
        for (double e : d.bandErrorDb)
            out << "," << number(e);
        out << "\n";
    }
}

void printBinauralPlotSummary(std::ostream& out, const BinauralPlotReport& r)
{
    const kivrig::BinauralFigures& f = r.figures;
    out << r.title << "\n  " << r.subtitle << " (" << r.sofa << ")\n";
    if (!r.setCredit.empty())
        out << "  " << r.setCredit << "\n";
    out
        << "  over every direction of the set (the design's own among them): magnitude error "
        << formatted("%.2f", f.magnitudeErrorDb) << " dB (below 2 kHz "
        << formatted("%.2f", f.magnitudeErrorLowDb) << ", above "
        << formatted("%.2f", f.magnitudeErrorHighDb) << "), ILD error "
        << formatted("%.2f", f.ildErrorDb) << " dB, ITD error " << formatted("%.0f", f.itdErrorUs)
        << " µs\n";
    // Printed only when the decoder file carries figures of its own; they cover other directions
    // than the line above, so the two need not agree.
    if (const auto& held = r.decoder.figures)
        out << "  on the directions held out of its design (the file's figures): magnitude error "
            << formatted("%.2f", held->magnitudeErrorDb) << " dB, above 2 kHz "
            << formatted("%.2f", held->magnitudeErrorHighDb) << " dB\n";
}

}  // namespace kivrender
