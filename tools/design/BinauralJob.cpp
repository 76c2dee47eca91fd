/*
 * Designs a binaural decoder from a SOFA file of head-related impulse responses and reports on it.
 * runBinauralDesign() reads the set, resamples it, adds any headphone equalisation, designs,
 * checks the filter length and writes the file; the report it returns feeds
 * printBinauralSummary(). binauralFiguresTable() stands apart: it designs with a range of methods
 * and orders from one set and tabulates their errors on directions kept out of the design.
 */
#include "BinauralJob.h"

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "RigError.h"
#include "design/BinauralEvaluation.h"
#include "files/BinauralJson.h"

namespace kivdesign {

namespace {

// The share of the set's energy a filter should hold.
constexpr double kWholeEnergy = 0.99;

}  // namespace

// A RigError from any step becomes nullopt with its text in `error`, which must not be null; other
// exceptions pass through to the caller.
std::optional<BinauralReport> runBinauralDesign(const BinauralJob& job, std::string* error)
{
    try {
        // The report takes its direction count and rate from the set as read, before resampling,
        // so the summary can show both rates.
        const kivrig::HrirSet read = kivrig::readSofa(job.sofa);
        BinauralReport report;
        report.sofa = job.sofa;
        report.setName = read.name;
        report.setCredit = read.credit;
        report.directions = read.directions();
        report.setRate = read.rate;
        const kivrig::HrirSet set = kivrig::resampleHrirs(read, job.rate);
        // A copy, because the equalisation is added to the request while the job stays const.
        kivrig::BinauralRequest r = job.request;
        if (!job.headphoneEqFile.empty()) {
            // Read at the job's rate, the same one the set was resampled to, since the filters and
            // the equalisation have to share a rate to be combined.
            HeadphoneEq eq = readHeadphoneEq(job.headphoneEqFile, job.rate);
            report.headphoneEqChannels = eq.channels;
            report.headphoneEqRate = eq.fileRate;
            r.headphoneEq = std::move(eq.left);
            r.headphoneEqRight = std::move(eq.right);
            r.headphoneEqName = std::filesystem::path(job.headphoneEqFile).filename().string();
        }
        report.decoder = kivrig::designBinauralWithFigures(set, r);
        // The filters as designed, before the equalisation lengthened them.
        const int designed = report.decoder.length -
                             (r.headphoneEq.empty() ? 0 : static_cast<int>(r.headphoneEq.size()) - 1);
        // Compares the designed length with the taps that hold 99 % of the set's energy. A shorter
        // filter earns a warning but the design goes on; an equal length passes.
        if (const int whole = kivrig::energyLength(set, kWholeEnergy); designed < whole)
            report.warnings.push_back("filters of " + std::to_string(designed) +
                                      " taps end before the HRTF set's responses do (99 % of their "
                                      "energy within " +
                                      std::to_string(whole) +
                                      " taps): expect errors, "
                                      "the time difference between the ears first");
        // Written last, once the design has succeeded. An empty output name gives the report
        // without a file, and a RigError while writing fails the whole job.
        if (!job.output.empty())
            kivrig::writeBinauralJson(report.decoder, job.output);
        return report;
    } catch (const kivrig::RigError& e) {
        *error = e.what();
        return std::nullopt;
    }
}

void printBinauralSummary(std::ostream& out, const BinauralReport& r, const std::string& output)
{
    const kivrig::BinauralDecoder& d = r.decoder;
    out << "HRTF set: " << r.setName << " (" << r.sofa << "), " << r.directions << " directions at "
        << kivrig::messageNumber(r.setRate) << " Hz";
    // The second rate appears only when it differs from the set's own, that is, when resampling
    // changed something.
    if (r.setRate != d.rate)
        out << ", resampled to " << kivrig::messageNumber(d.rate) << " Hz";
    out << "\n";
    if (!r.setCredit.empty())
        out << "  " << r.setCredit << "\n";
    out << "decoder: " << kivrig::binauralMethodName(d.method)
        << (d.covarianceConstraint ? " with the diffuse-field covariance constraint" : "")
        << ", order " << d.order << (d.horizontal ? " horizontal" : " full sphere") << ", "
        << d.componentCount() << " components x 2 ears, " << d.length << " taps at "
        << kivrig::messageNumber(d.rate) << " Hz, no latency";
    // The cutoff is printed for MagLS alone of the methods.
    if (d.method == kivrig::BinauralMethod::MagLS)
        out << ", least squares below " << kivrig::messageNumber(d.cutoffHz) << " Hz";
    out << "\n";
    if (!d.headphoneEq.empty()) {
        out << "headphone equalisation: " << d.headphoneEq << ", "
            << (r.headphoneEqChannels == 2 ? "one response per ear" : "one response for both ears");
        if (r.headphoneEqRate != d.rate)
            out << ", at " << kivrig::messageNumber(r.headphoneEqRate) << " Hz resampled to "
                << kivrig::messageNumber(d.rate) << " Hz";
        out << "\n";
    }
    // The figures are optional, and the block is left out when the decoder carries none. The share
    // within 50 µs is a fraction, so 0.85 prints as 85 %.
    if (const auto& f = d.figures) {
        out << std::fixed << std::setprecision(2) << "figures on " << f->heldOut
            << " directions held out of the design, against the set:\n"
            << "  magnitude error " << f->magnitudeErrorDb << " dB (below 2 kHz "
            << f->magnitudeErrorLowDb << ", above " << f->magnitudeErrorHighDb << "), ILD error "
            << f->ildErrorDb << " dB\n"
            << std::setprecision(0) << "  ITD error below 1.5 kHz " << f->itdErrorUs
            << " µs on average; in the horizontal plane " << 100.0 * f->itdWithin50UsHorizontal
            << " % within 50 µs (90th percentile " << f->itdErrorHorizontalP90Us << " µs)\n"
            << std::defaultfloat;
    }
    if (!output.empty())
        out << "written: " << output << "\n";
}

std::string binauralFiguresTable(const kivrig::HrirSet& set, int taps)
{
    std::vector<int> train, test;
    // Each direction goes to exactly one side. Designing on one part and measuring on the other
    // shows how a decoder does between the directions it was fitted to, not how well it repeats
    // them.
    for (int d = 0; d < set.directions(); ++d)
        (kivrig::heldOut(d) ? test : train).push_back(d);
    const kivrig::HrirSet designSet = kivrig::subset(set, train),
                          heldOutSet = kivrig::subset(set, test);
    std::ostringstream t;
    t << "| method | order | magnitude error (dB) | below 2 kHz | above 2 kHz | ILD error (dB) | "
         "ITD error (µs) "
         "| horizontal ITD within 50 µs | horizontal ITD error, 90th percentile (µs) |\n"
         "|---|---|---|---|---|---|---|---|---|\n";
    struct Row {
        kivrig::BinauralMethod method;
        bool constrained;
    };
    // MagLS appears twice, without and with the covariance constraint, so its effect can be read
    // from the table.
    const Row rows[] = {{kivrig::BinauralMethod::LeastSquares, false},
                        {kivrig::BinauralMethod::VirtualSpeakers, false},
                        {kivrig::BinauralMethod::MagLS, false},
                        {kivrig::BinauralMethod::MagLS, true}};
    // Four methods by four orders give 16 rows, each a complete design, so the running time grows
    // with either list. The pair {2, true} is the horizontal second order, shown as "2 (2D)".
    for (const Row& row : rows)
        for (auto [order, horizontal] : {std::pair{1, false}, {2, false}, {3, false}, {2, true}}) {
            // A new request for each row keeps settings from carrying over; only the filter length
            // is common to all.
            kivrig::BinauralRequest r;
            r.method = row.method;
            r.covarianceConstraint = row.constrained;
            r.order = order;
            r.horizontal = horizontal;
            r.length = taps;
            // The design sees only the training directions and the evaluation only the held-out
            // ones; swapping in the full set on either side would make the errors look smaller.
            const kivrig::BinauralFigures f =
                kivrig::evaluateBinaural(kivrig::designBinaural(designSet, r), heldOutSet);
            // The stream keeps its precision from one row to the next, so each row sets it to 2
            // again after the last one ended at 1. The cells must match the nine columns of the
            // heading.
            t << std::fixed << std::setprecision(2) << "| "
              << kivrig::binauralMethodName(row.method) << (row.constrained ? " + covariance" : "")
              << " | " << order << (horizontal ? " (2D)" : " (3D)") << " | " << f.magnitudeErrorDb
              << " | " << f.magnitudeErrorLowDb << " | " << f.magnitudeErrorHighDb << " | "
              << f.ildErrorDb << " | " << std::setprecision(1) << f.itdErrorUs << " | "
              << std::setprecision(0) << 100.0 * f.itdWithin50UsHorizontal << " % | "
              << std::setprecision(1) << f.itdErrorHorizontalP90Us << " |\n";
        }
    return t.str();
}

}  // namespace kivdesign
