/*
 * Derives, describes and checks the per-speaker and per-band numbers of a decoder.
 * applyCompensation fills the delays, gains and reference radius from the layout, and
 * validateDescription holds them and the matrices to their ranges, throwing at the first fault.
 * Matrix rows, delays and gains count real speakers only, while layout.speakers holds imaginary
 * ones too, so realIndices leads from one numbering to the other. distanceSpreadProblem works from
 * the distances alone and needs no delays set.
 */
#include "DecoderDescription.h"

#include <cmath>
#include <cstdio>

#include "RigError.h"
#include "RigLimits.h"

namespace kivrig {

const char* imaginaryHandlingName(ImaginaryHandling h)
{
    return h == ImaginaryHandling::Share ? "share" : "drop";
}

// Column c is scaled by the weight of its component's order, so ACN 6, of order 2, takes
// weights[2]. weights must therefore reach the highest order among the components.
Eigen::MatrixXd applyWeights(const Eigen::MatrixXd& gains, const std::vector<int>& components,
                             const std::vector<double>& weights)
{
    Eigen::MatrixXd out = gains;
    for (std::size_t c = 0; c < components.size(); ++c)
        out.col(static_cast<Eigen::Index>(c)) *= weights[static_cast<std::size_t>(orderOf(components[c]))];
    return out;
}

// Asking a single-band decoder for its high band gives the lf matrix and weights, so callers need
// not test dualBand first.
Eigen::MatrixXd DecoderDescription::weighted(bool high) const
{
    return high && dualBand ? applyWeights(hf, components, hfWeights)
                            : applyWeights(lf, components, lfWeights);
}

void applyCompensation(DecoderDescription& d)
{
    const double far = d.layout.farthest();
    d.referenceRadius = far;
    // Clearing first lets this be called again after the layout or a switch has changed.
    d.delays.clear();
    d.gains.clear();
    for (int i : d.layout.realIndices()) {
        const Speaker& s = d.layout.speakers[static_cast<std::size_t>(i)];
        // With the farthest speaker at 3 m and sound at 342 m/s, one at 2 m waits 1 / 342 s, about
        // 2.9 ms, and is turned down to 2 / 3 before its trim. The trim applies even with level
        // compensation off.
        d.delays.push_back(d.delayCompensation ? (far - s.distance) / d.speedOfSound : 0.0);
        d.gains.push_back((d.levelCompensation ? s.distance / far : 1.0) * s.gain);
    }
}

double meanDistance(const DecoderDescription& d)
{
    double sum = 0.0;
    const std::vector<int> real = d.layout.realIndices();
    for (int i : real)
        sum += d.layout.speakers[static_cast<std::size_t>(i)].distance;
    // A layout without real speakers gives 0 instead of dividing by zero.
    return real.empty() ? 0.0 : sum / static_cast<double>(real.size());
}

const char* nearFieldFormName(const DecoderDescription& d)
{
    return !d.nearField ? "none" : d.nearFieldPerSpeaker ? "output" : "input";
}

std::string distanceSpreadProblem(const DecoderDescription& d)
{
    if (!d.delayCompensation)
        return "";
    const std::vector<int> real = d.layout.realIndices();
    int nearest = -1, farthest = -1;
    // The strict comparisons keep the first of several speakers at the same distance, so the
    // message names the lowest index.
    for (int i : real) {
        const double distance = d.layout.speakers[static_cast<std::size_t>(i)].distance;
        if (nearest < 0 || distance < d.layout.speakers[static_cast<std::size_t>(nearest)].distance)
            nearest = i;
        if (farthest < 0 ||
            distance > d.layout.speakers[static_cast<std::size_t>(farthest)].distance)
            farthest = i;
    }
    if (nearest < 0)
        return "";
    const Speaker& n = d.layout.speakers[static_cast<std::size_t>(nearest)];
    const Speaker& f = d.layout.speakers[static_cast<std::size_t>(farthest)];
    // The longest delay is that of the nearest speaker: 2 m against 50 m at 342 m/s makes 48 / 342
    // s, about 140 ms, which is over the limit. A spread exactly at the limit passes.
    const double ms = (f.distance - n.distance) / d.speedOfSound * 1000.0;
    if (ms <= kDelayMsRange.hi)
        return "";
    char wait[32];
    std::snprintf(wait, sizeof wait, "%.0f ms", ms);
    return n.label(nearest) + " at " + messageNumber(n.distance) + " m would wait " + wait +
           " for " + f.label(farthest) + " at " + messageNumber(f.distance) + " m; delays reach " +
           messageNumber(kDelayMsRange.hi) + " ms (distances within " +
           messageNumber(kDelayMsRange.hi / 1000.0 * d.speedOfSound) +
           " m of each other): check the distances, or turn delay compensation off";
}

// The checks build on each other: the order comes first because components and weights are
// measured against it, and the sizes come before the loops that index by them. Since fail throws,
// later lines can rely on what earlier ones tested.
void validateDescription(const DecoderDescription& d, const std::string& origin)
{
    auto fail = [&](const std::string& why) { throw RigError(origin + ": " + why); };
    if (d.order < 0 || d.order > kMaxOrder)
        fail("order " + std::to_string(d.order) + " is outside 0..3");
    const int speakers = d.layout.realCount();
    const auto cols = static_cast<Eigen::Index>(d.components.size());
    for (int acn : d.components)
        if (acn < 0 || orderOf(acn) > d.order)
            fail("component " + std::to_string(acn) + " is outside order " + std::to_string(d.order));
    auto checkBand = [&](const Eigen::MatrixXd& m, const std::vector<double>& w, const char* band) {
        if (m.rows() != speakers || m.cols() != cols)
            fail(std::string(band) + " matrix is " + std::to_string(m.rows()) + " by " +
                 std::to_string(m.cols()) + ", the layout needs " + std::to_string(speakers) +
                 " speakers by " + std::to_string(cols) + " components");
        if (!m.allFinite())
            fail(std::string(band) + " matrix holds a number that is not finite");
        // One weight for each order from 0 up, so order 3 needs four.
        if (static_cast<int>(w.size()) != d.order + 1)
            fail(std::string(band) + " weights: " + std::to_string(w.size()) + " given, order " +
                 std::to_string(d.order) + " needs " + std::to_string(d.order + 1));
        for (double v : w)
            checkRange(kOrderGainRange, v, messageNumber(v), origin + ": " + band + " weights");
    };
    // For a single band the name "the" makes the messages read "the matrix is ...".
    checkBand(d.lf, d.lfWeights, d.dualBand ? "low-frequency" : "the");
    // A single-band decoder may carry anything in hf, hfWeights and the crossover fields, as they
    // are not looked at.
    if (d.dualBand) {
        checkBand(d.hf, d.hfWeights, "high-frequency");
        checkRange(kCrossoverRange, d.crossoverHz, messageNumber(d.crossoverHz), origin);
        checkRange(kCrossoverRatioRange, d.crossoverRatioDb, messageNumber(d.crossoverRatioDb),
                   origin);
    }
    checkRange(kReferenceRadiusRange, d.referenceRadius, messageNumber(d.referenceRadius), origin);
    // NaN would pass both comparisons, hence the separate test for finite values.
    if (!std::isfinite(d.speedOfSound) || d.speedOfSound < 300.0 || d.speedOfSound > 400.0)
        fail("speed of sound " + messageNumber(d.speedOfSound) + " m/s is outside 300..400 m/s");
    if (static_cast<int>(d.delays.size()) != speakers || static_cast<int>(d.gains.size()) != speakers)
        fail("delays and gains: one each per real speaker (" + std::to_string(speakers) + ")");
    const std::vector<int> real = d.layout.realIndices();
    for (int s = 0; s < speakers; ++s) {
        // s counts real speakers and i is the place in the whole layout, which is the number the
        // label is given.
        const int i = real[static_cast<std::size_t>(s)];
        const std::string who =
            origin + ": " + d.layout.speakers[static_cast<std::size_t>(i)].label(i);
        // Delays are held in seconds but their range is in milliseconds.
        const double ms = d.delays[static_cast<std::size_t>(s)] * 1000.0;
        checkRange(kDelayMsRange, ms, messageNumber(ms), who);
        const double gain = d.gains[static_cast<std::size_t>(s)];
        checkRange(kSpeakerGainRange, gain, messageNumber(gain), who);
    }
}

}  // namespace kivrig
