/*
 * Measures two decoders of one rig with the same options and prints their figures side by side,
 * before on the left of each bar and after on the right. The comparison of an optimised design
 * with its start goes through the general one, which checks the rig and then measures both
 * decoders in full. Formatting measures nothing: it walks the rows of the after figures and looks
 * up each one's partner in the before figures, so a row without a partner is left out.
 */
#include "DesignReport.h"

#include <cstdio>
#include <optional>

#include "RigError.h"

namespace kivrig {

DesignComparison compareDecoders(const DecoderDescription& before, const std::string& beforeName,
                                 const DecoderDescription& after, const std::string& afterName,
                                 const MeasureOptions& options)
{
    // An equal kind also gives both decoders the same source grid, which depends on nothing but
    // the kind and the step in the options.
    if (before.speakerCount() != after.speakerCount() || before.horizontal != after.horizontal)
        throw RigError("decoders \"" + beforeName + "\" and \"" + afterName +
                       "\" are not of one rig: they cannot be compared direction by direction");
    return {beforeName, afterName, measureGerzon(before, options), measureGerzon(after, options)};
}

DesignComparison compareWithStart(const Design& design, const MeasureOptions& options)
{
    if (!design.optimised)
        throw RigError("the design was not optimised: it has no start to compare with");
    return compareDecoders(design.optimised->start, methodName(design.start), design.decoder,
                           methodName(design.method), options);
}

std::string formatComparison(const DesignComparison& c)
{
    std::string out;
    char line[320];
    std::snprintf(line, sizeof line, "rV at %.0f Hz, rE and energy at %.0f Hz; each column %s | %s\n",
                  c.after.lowHz, c.after.highHz, c.beforeName.c_str(), c.afterName.c_str());
    out += line;
    out += "region  |rV| mean      rV angle max     |rE| min       |rE| mean      rE angle max     "
           "energy dB\n";
    for (const RegionFigures& measured : c.after.regions) {
        const RegionFigures a = shownFigures(measured);
        std::optional<RegionFigures> b;
        for (const RegionFigures& r : c.before.regions)
            if (r.name == a.name)
                b = shownFigures(r);
        if (!b)
            continue;
        std::snprintf(line, sizeof line,
                      "%-6s  %.3f | %.3f  %5.1f° | %4.1f°    %.3f | %.3f  %.3f | %.3f  %5.1f° | %4.1f°    "
                      "%5.2f | %.2f\n",
                      a.name.c_str(), b->rVMean, a.rVMean, b->rVErrorMax, a.rVErrorMax, b->rEMin, a.rEMin,
                      b->rEMean, a.rEMean, b->rEErrorMax, a.rEErrorMax, b->energySpreadDb, a.energySpreadDb);
        out += line;
    }
    // Rows pair on the exact frequency and the band. Crossovers of 400 and 500 Hz share just the
    // 16 kHz row at a 48 kHz rate, since their other frequencies (50 against 62.5 Hz, 800 against
    // 1000 Hz) differ; a single band has no such rows.
    for (const FrequencyFigures& a : c.after.across) {
        const FrequencyFigures* b = nullptr;
        for (const FrequencyFigures& f : c.before.across)
            if (f.hz == a.hz && f.highBand == a.highBand)
                b = &f;
        if (!b)
            continue;
        // Both bands' fields of such a row come from one set of gains, so energySpreadDb is the
        // spread at this frequency for low rows too.
        const RegionFigures &x = b->region("all"), &y = a.region("all");
        const bool high = a.highBand;
        std::snprintf(line, sizeof line,
                      "%-4s %6.0f Hz, %s over every direction: |%s| least %.3f | %.3f, mean %.3f | %.3f, "
                      "angle max %.2f° | %.2f°, energy %.2f | %.2f dB\n",
                      high ? "high" : "low", a.hz, high ? "rE" : "rV", high ? "rE" : "rV",
                      high ? x.rEMin : x.rVMin, high ? y.rEMin : y.rVMin, high ? x.rEMean : x.rVMean,
                      high ? y.rEMean : y.rVMean, high ? x.rEErrorMax : x.rVErrorMax,
                      high ? y.rEErrorMax : y.rVErrorMax, x.energySpreadDb, y.energySpreadDb);
        out += line;
    }
    return out;
}

}  // namespace kivrig
