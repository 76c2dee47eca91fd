/*
 * Plays sines through a decoder and turns the fitted speaker gains into velocity and energy
 * vectors, then into figures per region. A measurement builds a grid of source directions, runs
 * the decoder once per direction at each distinct frequency, and keeps the complex gains by
 * direction and speaker. Those gains become per-direction vectors and angle errors, which are
 * summarised over the whole grid and over each region that holds directions. The headline figures
 * take rV from a low frequency and rE from a high one, while the figures across the bands take
 * both from the same frequency. Figures that could not be measured stay as they are until a table
 * is printed, where the region rows show them as NaN.
 */
#include "GerzonMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "RigError.h"
#include "SineFit.h"
#include "decode/RigDecoder.h"
#include "decode/ScalarRigDecoder.h"

namespace kivrig {

namespace {

// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kDeg = 180.0 / std::numbers::pi;

// A zero or NaN vector fails the n > 0 test and counts as 180°, the worst error, so a direction
// without a usable vector cannot pass as a good one. The clamp keeps rounding just past ±1 from
// making acos return NaN.
double angleBetween(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const double n = a.norm() * b.norm();
    return n > 0.0 ? std::acos(std::clamp(a.dot(b) / n, -1.0, 1.0)) * kDeg : 180.0;
}

RegionFigures summarise(const std::string& name, const std::vector<const DirectionFigures*>& ds)
{
    RegionFigures r;
    r.name = name;
    r.count = static_cast<int>(ds.size());
    if (ds.empty())
        return r;
    // The minima start at a huge value that any real figure replaces. A NaN length loses each min
    // and max comparison and so leaves these untouched, but it does carry into the mean; if every
    // length is NaN the minimum stays 1e300, which shownFigures later turns into NaN.
    r.rVMin = r.rEMin = 1e300;
    double eMin = 1e300, eMax = 0.0, lMin = 1e300, lMax = 0.0;
    for (const DirectionFigures* d : ds) {
        r.rVMin = std::min(r.rVMin, d->rVLength);
        r.rVMax = std::max(r.rVMax, d->rVLength);
        r.rVMean += d->rVLength / r.count;
        r.rVErrorMax = std::max(r.rVErrorMax, d->rVError);
        r.rVErrorMean += d->rVError / r.count;
        r.rEMin = std::min(r.rEMin, d->rELength);
        r.rEMax = std::max(r.rEMax, d->rELength);
        r.rEMean += d->rELength / r.count;
        r.rEErrorMax = std::max(r.rEErrorMax, d->rEError);
        r.rEErrorMean += d->rEError / r.count;
        eMin = std::min(eMin, d->highEnergy);
        eMax = std::max(eMax, d->highEnergy);
        lMin = std::min(lMin, d->lowEnergy);
        lMax = std::max(lMax, d->lowEnergy);
    }
    // Energies are already squared amplitudes, hence 10 and not 20: a ratio of 2 is 3.01 dB.
    // Silence in every direction gives 0/0, a NaN.
    r.energySpreadDb = 10.0 * std::log10(eMax / eMin);
    r.lowEnergySpreadDb = 10.0 * std::log10(lMax / lMin);
    return r;
}

}  // namespace

const char* regionOf(double azimuth, double elevation)
{
    if (elevation > 45.0)
        return "above";
    if (elevation < -45.0)
        return "below";
    // The remainder folds any azimuth into -180..180, so 330° becomes -30° and is in front. The
    // 1e-9 of slack keeps grid points that rounding puts just past 30° or 120° in the nearer
    // region.
    const double a = std::fabs(std::remainder(azimuth, 360.0));
    return a <= 30.0 + 1e-9 ? "front" : a <= 120.0 + 1e-9 ? "sides" : "back";
}

std::vector<std::pair<double, double>> measurementGrid(bool horizontal, double step)
{
    std::vector<std::pair<double, double>> grid;
    if (step <= 0.0)
        step = horizontal ? 1.0 : 10.0;
    // The step is rounded to a whole number of points so that they close the circle evenly: a step
    // of 7° gives 51 points, 7.06° apart.
    const int around = std::max(4, static_cast<int>(std::lround(360.0 / step)));
    if (horizontal) {
        for (int k = 0; k < around; ++k)
            grid.emplace_back(k * 360.0 / around, 0.0);
        return grid;
    }
    grid.emplace_back(0.0, 90.0);
    grid.emplace_back(0.0, -90.0);
    // The poles are already in, so the rings divide the 180° between them without touching either.
    // A 10° step gives 17 rings from 80° down to -80° with 36 points each, 614 directions in all.
    // Every ring has the same number of points, so plain means over the grid weigh the directions
    // near the poles more heavily than equal areas would.
    const int rings = std::max(1, static_cast<int>(std::lround(180.0 / step)) - 1);
    for (int r = 1; r <= rings; ++r) {
        const double el = 90.0 - r * 180.0 / (rings + 1);
        for (int k = 0; k < around; ++k)
            grid.emplace_back(k * 360.0 / around - 180.0, el);
    }
    return grid;
}

namespace {

// One body serves both decoders, so they get identical signals and an identical fit. The decoder
// is prepared once and reset for each direction; the result is indexed by direction, then by real
// speaker.
template <class Decoder>
std::vector<std::vector<std::complex<double>>> measureGainsWith(
    const DecoderDescription& decoder, const std::vector<std::pair<double, double>>& directions,
    double hz, const MeasureOptions& options)
{
    RigDecoderSetup setup;
    setup.input = Convention::AmbiX;
    setup.sampleRate = options.sampleRate;
    setup.nearField = options.nearField;
    // Radians per sample, the unit both the sine and the fit use.
    const double w = 2.0 * std::numbers::pi * hz / options.sampleRate;
    const int period = static_cast<int>(std::ceil(options.sampleRate / hz));
    double longest = 0.0;
    for (double t : decoder.delays)
        longest = std::max(longest, t * options.sampleRate);
    // The fit must see the steady state alone, so it starts after the longest speaker delay
    // (seconds turned into samples), the delay line's own latency and 1024 samples for the filters
    // to settle.
    const int settle = static_cast<int>(longest) + FractionalDelay::kLatency + 1024;
    // The fitted stretch is at least two periods, which matters for low tones: 25 Hz at 48 kHz has
    // a period of 1920 samples and gets 3840, while 1 kHz gets the minimum of 1024.
    const int frames = settle + std::max(1024, 2 * period);
    // Each direction is processed in a single call, so the largest block must hold the whole run.
    setup.maxBlock = frames;
    Decoder dec;
    dec.prepare(decoder, setup);
    const int channels = dec.inputChannels(), speakers = dec.speakerCount();
    const std::vector<int> stream = streamComponents(Convention::AmbiX, channels);

    std::vector<float> sine(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
        sine[static_cast<std::size_t>(n)] = static_cast<float>(std::sin(w * n));
    // Channels lie one after another in a single buffer, and the pointers below point into it;
    // resizing either vector after this would leave them dangling.
    std::vector<float> in(static_cast<std::size_t>(channels * frames)), out(static_cast<std::size_t>(speakers * frames));
    std::vector<const float*> inp;
    std::vector<float*> outp;
    for (int c = 0; c < channels; ++c)
        inp.push_back(in.data() + static_cast<std::size_t>(c * frames));
    for (int s = 0; s < speakers; ++s)
        outp.push_back(out.data() + static_cast<std::size_t>(s * frames));

    // Carried to the listener: 1/r relative to the farthest, and r/c late.
    const std::vector<int> real = decoder.layout.realIndices();
    const double far = decoder.layout.farthest();
    std::vector<std::complex<double>> path(static_cast<std::size_t>(speakers), 1.0);
    for (int s = 0; s < speakers && options.atListener; ++s) {
        const double r = decoder.layout.speakers[static_cast<std::size_t>(real[static_cast<std::size_t>(s)])].distance;
        // A speaker at half the farthest distance gets a factor of 2. The phase is the travel time
        // r/c in samples times w, negative because the sound arrives later. Without atListener the
        // factors stay 1 and the gains are those of the feeds themselves.
        path[static_cast<std::size_t>(s)] = std::polar(far / r, -w * r / kSpeedOfSound * options.sampleRate);
    }

    std::vector<std::vector<std::complex<double>>> gains;
    double y[kMaxComponents];
    for (const auto& [az, el] : directions) {
        // Reported before each direction, so the fraction starts at 0 and stays below 1 here;
        // measureGerzon reports the final 1.
        if (options.progress)
            options.progress(static_cast<double>(gains.size()) / static_cast<double>(directions.size()));
        sn3dAll(kMaxOrder, az / kDeg, el / kDeg, y);
        for (int c = 0; c < channels; ++c) {
            // All components up to the highest order are computed, and the stream table picks the
            // one each input channel carries. Scaling the shared sine by it encodes the plane
            // wave.
            const float g = static_cast<float>(y[stream[static_cast<std::size_t>(c)]]);
            for (int n = 0; n < frames; ++n)
                in[static_cast<std::size_t>(c * frames + n)] = g * sine[static_cast<std::size_t>(n)];
        }
        // Without the reset, the tail of the previous direction would run into this one.
        dec.reset();
        dec.process(inp.data(), outp.data(), frames);
        std::vector<std::complex<double>> g(static_cast<std::size_t>(speakers));
        for (int s = 0; s < speakers; ++s)
            g[static_cast<std::size_t>(s)] =
                sinefit::fit(outp[static_cast<std::size_t>(s)], static_cast<std::size_t>(settle),
                             static_cast<std::size_t>(frames), w) *
                path[static_cast<std::size_t>(s)];
        gains.push_back(std::move(g));
    }
    return gains;
}

}  // namespace

std::vector<std::vector<std::complex<double>>> measureGains(
    const DecoderDescription& decoder, const std::vector<std::pair<double, double>>& directions,
    double hz, const MeasureOptions& options)
{
    // The flag is a run-time choice between two compile-time types, so the test is made once here
    // and not inside the measuring loops.
    return options.scalarReference ? measureGainsWith<ScalarRigDecoder>(decoder, directions, hz, options)
                                   : measureGainsWith<RigDecoder>(decoder, directions, hz, options);
}

BandSpan bandSpan(double crossoverHz, bool high)
{
    // A 400 Hz crossover gives 800 to 16000 Hz here and 25 to 200 Hz for the low band. Above 8 kHz
    // the high band would start past its top, so the max shrinks the span to a single point and
    // keeps fromHz <= toHz.
    if (high)
        return {crossoverHz * kBandEdgeRatio, std::max(kHighBandTopHz, crossoverHz * kBandEdgeRatio)};
    return {crossoverHz / kLowBandBottomRatio, crossoverHz / kBandEdgeRatio};
}

std::vector<double> bandFigureFrequencies(double crossoverHz, bool high)
{
    const BandSpan span = bandSpan(crossoverHz, high);
    const double far = high ? span.toHz : span.fromHz;
    std::vector<double> hz;
    // A 400 Hz crossover gives 25, 50 and 200 Hz low and 800, 3200 and 16000 Hz high. At 3 kHz the
    // high band's middle value, 24 kHz, is clamped to 16 kHz and meets the far end, leaving 6 and
    // 16 kHz.
    for (double f : {high ? span.fromHz : span.toHz,
                     high ? crossoverHz * kBandFigureRatio : crossoverHz / kBandFigureRatio, far})
        hz.push_back(std::clamp(f, span.fromHz, span.toHz));
    std::sort(hz.begin(), hz.end());
    // unique drops only neighbouring duplicates, so the sort has to come first.
    hz.erase(std::unique(hz.begin(), hz.end()), hz.end());
    return hz;
}

namespace {

using Gains = std::vector<std::vector<std::complex<double>>>;

// rV from the gains `low`, rE and the high band's energy from `high`, per
// direction of the grid.
std::vector<DirectionFigures> directionFigures(const DecoderDescription& decoder,
                                               const std::vector<std::pair<double, double>>& grid,
                                               const Gains& low, const Gains& high)
{
    // Built in the order of the real speakers, which is also the order of the gains within a
    // direction.
    std::vector<Eigen::Vector3d> u;
    for (int i : decoder.layout.realIndices())
        u.push_back(decoder.layout.speakers[static_cast<std::size_t>(i)].direction());
    std::vector<DirectionFigures> out;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        DirectionFigures d;
        d.azimuth = grid[k].first;
        d.elevation = grid[k].second;
        // A Speaker stands in for the source so that its angles become a vector by the same
        // convention as the rig's.
        Speaker src;
        src.azimuth = d.azimuth;
        src.elevation = d.elevation;
        const Eigen::Vector3d source = src.direction();
        std::complex<double> p = 0.0;
        Eigen::Vector3cd v = Eigen::Vector3cd::Zero();
        Eigen::Vector3d e = Eigen::Vector3d::Zero();
        for (std::size_t s = 0; s < u.size(); ++s) {
            p += low[k][s];
            v += low[k][s] * u[s].cast<std::complex<double>>();
            const double energy = std::norm(high[k][s]);
            d.highEnergy += energy;
            d.lowEnergy += std::norm(low[k][s]);
            e += energy * u[s];
        }
        // Dividing by the pressure sum cancels any gain and phase common to all speakers. Two
        // equal, in-phase gains at ±30° give a length of 0.866; gains of 1 and -0.5 there give
        // 1.73, so rV, unlike rE, can be longer than 1.
        d.rV = (v / p).real();
        // A mean of the speaker directions weighted by energy, so its length cannot exceed 1. With
        // no energy at all it is 0/0, and the NaN then counts as a 180° error.
        d.rE = e / d.highEnergy;
        d.rVLength = d.rV.norm();
        d.rELength = d.rE.norm();
        d.rVError = angleBetween(d.rV, source);
        d.rEError = angleBetween(d.rE, source);
        out.push_back(d);
    }
    return out;
}

// "all" first, then each region that has directions.
std::vector<RegionFigures> regionFigures(const std::vector<DirectionFigures>& directions)
{
    std::vector<RegionFigures> out;
    // These lists hold pointers into `directions`, which must stay unchanged while they are
    // summarised.
    std::vector<const DirectionFigures*> all;
    for (const DirectionFigures& d : directions)
        all.push_back(&d);
    out.push_back(summarise("all", all));
    for (const char* name : {"front", "sides", "back", "above", "below"}) {
        std::vector<const DirectionFigures*> in;
        for (const DirectionFigures& d : directions)
            if (std::string(regionOf(d.azimuth, d.elevation)) == name)
                in.push_back(&d);
        if (!in.empty())
            out.push_back(summarise(name, in));
    }
    return out;
}

const RegionFigures& findRegion(const std::vector<RegionFigures>& regions, const std::string& name)
{
    for (const RegionFigures& r : regions)
        if (r.name == name)
            return r;
    // Regions without directions are not stored, so asking a horizontal decoder's figures for
    // "above" ends here.
    throw RigError("no source direction in region " + name);
}

}  // namespace

const RegionFigures& GerzonFigures::region(const std::string& name) const { return findRegion(regions, name); }

const RegionFigures& FrequencyFigures::region(const std::string& name) const
{
    return findRegion(regions, name);
}

GerzonFigures measureGerzon(const DecoderDescription& decoder, const MeasureOptions& options)
{
    GerzonFigures f;
    const double nyquistish = 0.4 * options.sampleRate;
    // A 400 Hz crossover gives 50 Hz here and 3200 Hz below. A single band takes the high figures
    // at the low frequency unless highHz is set, so one pass serves both.
    f.lowHz = options.lowHz > 0.0 ? options.lowHz : decoder.dualBand ? decoder.crossoverHz / kBandFigureRatio : 1000.0;
    f.highHz = options.highHz > 0.0 ? options.highHz
                                    : decoder.dualBand ? std::min(decoder.crossoverHz * kBandFigureRatio, nyquistish) : f.lowHz;
    // Every frequency once, the headline ones first: (hz, high band).
    std::vector<std::pair<double, bool>> wanted{{f.lowHz, false}, {f.highHz, true}};
    // With a 400 Hz crossover at 48 kHz this brings the list to eight entries, of which six are
    // distinct, as 50 and 3200 Hz are there already. The cap of 0.4 of the rate pulls 16 kHz down
    // to 12.8 kHz at a 32 kHz rate.
    if (decoder.dualBand && options.acrossBands)
        for (bool high : {false, true})
            for (double hz : bandFigureFrequencies(decoder.crossoverHz, high))
                wanted.emplace_back(std::min(hz, nyquistish), high);
    std::vector<double> distinct;
    for (const auto& w : wanted)
        if (std::find(distinct.begin(), distinct.end(), w.first) == distinct.end())
            distinct.push_back(w.first);

    const auto grid = measurementGrid(decoder.horizontal, options.stepDegrees);
    std::vector<Gains> gains;
    MeasureOptions pass = options;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        // Each pass reports 0 to 1 for itself, and this maps it onto the whole job: halfway
        // through the third of six frequencies is 2.5/6, about 0.42. The index is captured by
        // value, so each callback keeps its own pass.
        if (options.progress)
            pass.progress = [&, i](double done) {
                options.progress((static_cast<double>(i) + done) / static_cast<double>(distinct.size()));
            };
        gains.push_back(measureGains(decoder, grid, distinct[i], pass));
    }
    if (options.progress)
        options.progress(1.0);
    // Finds gains by exact frequency, so it may be asked only for values taken from `wanted`; any
    // other would index past the end.
    auto at = [&](double hz) -> const Gains& {
        return gains[static_cast<std::size_t>(std::find(distinct.begin(), distinct.end(), hz) - distinct.begin())];
    };

    f.directions = directionFigures(decoder, grid, at(f.lowHz), at(f.highHz));
    f.regions = regionFigures(f.directions);
    // The first two entries are the headline pair handled above. Each later one passes the same
    // gains as low and high, so both vectors and both energies belong to that one frequency.
    for (std::size_t w = 2; w < wanted.size(); ++w) {
        const Gains& g = at(wanted[w].first);
        f.across.push_back({wanted[w].first, wanted[w].second, regionFigures(directionFigures(decoder, grid, g, g))});
    }
    return f;
}

FrequencyFigures measureAt(const DecoderDescription& decoder, double hz, const MeasureOptions& options)
{
    const auto grid = measurementGrid(decoder.horizontal, options.stepDegrees);
    const Gains g = measureGains(decoder, grid, hz, options);
    // In a dual band the crossover frequency itself counts as low.
    return {hz, !decoder.dualBand || hz > decoder.crossoverHz, regionFigures(directionFigures(decoder, grid, g, g))};
}

RegionFigures shownFigures(const RegionFigures& measured)
{
    RegionFigures r = measured;
    for (double* v :
         {&r.rVMin, &r.rVMean, &r.rVMax, &r.rVErrorMax, &r.rVErrorMean, &r.rEMin, &r.rEMean,
          &r.rEMax, &r.rEErrorMax, &r.rEErrorMean, &r.energySpreadDb, &r.lowEnergySpreadDb})
        if (!std::isfinite(*v) || std::fabs(*v) > 1e6)
            *v = std::numeric_limits<double>::quiet_NaN();
    return r;
}

std::string formatFigures(const GerzonFigures& f)
{
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "rV at %.0f Hz, rE and energy at %.0f Hz\n", f.lowHz, f.highHz);
    out += line;
    out += "region  dirs  |rV| min  mean   max  angle max  mean   |rE| min  mean   max  angle max  mean   energy dB\n";
    for (const RegionFigures& measured : f.regions) {
        const RegionFigures r = shownFigures(measured);
        std::snprintf(line, sizeof line,
                      "%-6s %5d     %.3f %.3f %.3f    %6.1f° %5.1f°     %.3f %.3f %.3f    %6.1f° %5.1f°    %5.2f\n",
                      r.name.c_str(), r.count, r.rVMin, r.rVMean, r.rVMax, r.rVErrorMax, r.rVErrorMean,
                      r.rEMin, r.rEMean, r.rEMax, r.rEErrorMax, r.rEErrorMean, r.energySpreadDb);
        out += line;
    }
    if (f.across.empty())
        return out;
    out += "across each band, every direction: the low band's rV, the high band's rE\n";
    out += "band       Hz  vector  min    mean   max    angle max  mean   energy dB\n";
    for (const FrequencyFigures& a : f.across) {
        // One set of gains fills both bands' fields here, so energySpreadDb also holds for the low
        // rows.
        const RegionFigures& r = a.region("all");
        const bool high = a.highBand;
        std::snprintf(line, sizeof line, "%-4s  %7.0f  %-6s  %.3f  %.3f  %.3f  %6.2f°  %5.2f°    %5.2f\n",
                      high ? "high" : "low", a.hz, high ? "rE" : "rV", high ? r.rEMin : r.rVMin,
                      high ? r.rEMean : r.rVMean, high ? r.rEMax : r.rVMax, high ? r.rEErrorMax : r.rVErrorMax,
                      high ? r.rEErrorMean : r.rVErrorMean, r.energySpreadDb);
        out += line;
    }
    return out;
}

}  // namespace kivrig
