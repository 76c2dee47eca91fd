/*
 * Renders a decoder's two ear signals for a plane wave from a measured direction and scores them
 * against the HRIRs measured there. measureBinaural builds both signal pairs per direction and
 * passes them to compare, which takes band errors and level differences from zero-padded spectra
 * and time differences from interauralTimeDifference. evaluateBinaural then averages these results
 * into summary figures, matching band errors to thirdOctaveCentres by index.
 */
#include "BinauralEvaluation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "HrtfBins.h"
#include "RigError.h"

namespace kivrig {

namespace {

using cd = std::complex<double>;

constexpr double kMaxItdSeconds = 0.001;

int analysisSize(int a, int b)
{
    // Padding to at least twice the longer signal leaves room for both signs of lag, so a circular
    // correlation taken from these spectra does not wrap. Signals of 5000 samples get 16384. At 48
    // kHz the 100 Hz band, 89 to 112 Hz, holds four bins of 8192.
    int n = 8192;  // bins of 6 Hz or less up to 48 kHz: the 100 Hz band holds several
    while (n < 2 * std::max(a, b))
        n *= 2;
    return n;
}

// Energy of a spectrum's bins within [lo, hi) Hz.
double bandEnergy(const std::vector<cd>& s, double binHz, double lo, double hi)
{
    double e = 0.0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f >= lo && f < hi)
            e += std::norm(s[k]);
    }
    return e;
}

// For energies, hence the factor 10. A ratio of zero gives -300 dB instead of minus infinity.
double db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

// The decoder's ear signal of a plane wave from one direction.
std::vector<double> earSignal(const BinauralDecoder& d, Ear ear, double az, double el)
{
    double y[kMaxComponents];
    sn3dAll(d.order, az, el, y);
    std::vector<double> out(static_cast<std::size_t>(d.length), 0.0);
    for (int c = 0; c < d.componentCount(); ++c) {
        const float* f = d.filter(ear, c);
        const double g = y[d.components[static_cast<std::size_t>(c)]];
        for (int n = 0; n < d.length; ++n)
            out[static_cast<std::size_t>(n)] += g * f[n];
    }
    return out;
}

// Index 0 is the left ear, on which the signs of the level and time differences rest.
struct Pair {
    std::vector<double> ear[2];
};

BinauralDirectionError compare(const Pair& decoded, const Pair& set, double rate)
{
    BinauralDirectionError out;
    // One transform size for both pairs, so that a band takes the same bins from each even where
    // filter and HRIR lengths differ.
    const int size =
        analysisSize(static_cast<int>(decoded.ear[0].size()), static_cast<int>(set.ear[0].size()));
    RealFft fft(size);
    const double binHz = rate / size;
    std::vector<cd> a[2], b[2];
    for (int e = 0; e < 2; ++e) {
        a[e].resize(static_cast<std::size_t>(fft.bins()));
        b[e].resize(static_cast<std::size_t>(fft.bins()));
        fft.forward(decoded.ear[e].data(), static_cast<int>(decoded.ear[e].size()), a[e].data());
        fft.forward(set.ear[e].data(), static_cast<int>(set.ear[e].size()), b[e].data());
    }
    for (double c : thirdOctaveCentres()) {
        const double lo = c * std::pow(2.0, -1.0 / 6), hi = c * std::pow(2.0, 1.0 / 6);
        // The ears' errors are averaged as absolute values: +2 dB left and -2 dB right count as 2
        // dB, not 0.
        double err = 0.0;
        for (int e = 0; e < 2; ++e)
            err += std::abs(db(bandEnergy(a[e], binHz, lo, hi) / bandEnergy(b[e], binHz, lo, hi)));
        out.bandErrorDb.push_back(err / 2);
    }
    const double lo = 100.0 * std::pow(2.0, -1.0 / 6), hi = 16000.0 * std::pow(2.0, 1.0 / 6);
    out.ildDb = db(bandEnergy(a[0], binHz, lo, hi) / bandEnergy(a[1], binHz, lo, hi));
    out.ildSetDb = db(bandEnergy(b[0], binHz, lo, hi) / bandEnergy(b[1], binHz, lo, hi));
    out.itdUs = 1e6 * interauralTimeDifference(decoded.ear[0], decoded.ear[1], rate);
    out.itdSetUs = 1e6 * interauralTimeDifference(set.ear[0], set.ear[1], rate);
    return out;
}

double mean(const std::vector<double>& v)
{
    return v.empty() ? 0.0
                     : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

}  // namespace

std::vector<double> thirdOctaveCentres()
{
    // Exact thirds of an octave, not nominal values: index 13 is 2016 Hz and the last, 22, is
    // 16127 Hz.
    std::vector<double> c;
    for (int i = 0; i <= 22; ++i)
        c.push_back(100.0 * std::pow(2.0, i / 3.0));
    return c;
}

double interauralTimeDifference(const std::vector<double>& left, const std::vector<double>& right,
                                double rate)
{
    const int size = analysisSize(static_cast<int>(left.size()), static_cast<int>(right.size()));
    RealFft fft(size);
    std::vector<cd> l(static_cast<std::size_t>(fft.bins())), r(l.size()), x(l.size());
    fft.forward(left.data(), static_cast<int>(left.size()), l.data());
    fft.forward(right.data(), static_cast<int>(right.size()), r.data());
    const double binHz = rate / size;
    // Weighting the cross-spectrum limits the correlation to low frequencies: the gain is 1 up to
    // 750 Hz, 0.5 at 1125 Hz and 0 from 1500 Hz. The taper reduces the ringing a sharp cutoff
    // would put beside the peak.
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        // A raised-cosine edge an octave wide, ending at kItdBandHz.
        const double g =
            f <= kItdBandHz / 2 ? 1.0
            : f >= kItdBandHz
                ? 0.0
                : 0.5 + 0.5 * std::cos(std::numbers::pi * (f / (kItdBandHz / 2) - 1.0));
        x[k] = g * r[k] * std::conj(l[k]);  // peaks at the lag of right behind left
    }
    std::vector<double> xc(static_cast<std::size_t>(size));
    fft.inverse(x.data(), xc.data());
    const int maxLag = static_cast<int>(std::ceil(kMaxItdSeconds * rate));
    // Negative lags sit at the end of the circular result: lag -1 reads index size - 1.
    auto at = [&](int lag) { return xc[static_cast<std::size_t>((lag + size) % size)]; };
    // Starting from lag 0 with a strict comparison, a silent ear, whose correlation is zero
    // throughout, gives a difference of 0.
    int best = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
        if (at(lag) > at(best))
            best = lag;
    // The peak between samples: the parabola through it and its neighbours.
    const double ym = at(best - 1), y0 = at(best), yp = at(best + 1);
    // With 0.6, 1 and 0.8 around lag 20, den is -0.6 and frac 0.167: 20.167 samples, or 420 µs at
    // 48 kHz. Without a downward curve best stands. The clamp matters at the edge of the search,
    // where a neighbour outside it may be higher.
    const double den = ym - 2 * y0 + yp;
    const double frac = den < 0.0 ? 0.5 * (ym - yp) / den : 0.0;
    return (best + std::clamp(frac, -0.5, 0.5)) / rate;
}

std::vector<BinauralDirectionError> measureBinaural(const BinauralDecoder& d,
                                                    const HrirSet& reference)
{
    if (d.rate != reference.rate)
        throw RigError(reference.origin + ": measured at " + messageNumber(reference.rate) +
                       " Hz, the decoder is at " + messageNumber(d.rate) + " Hz");
    std::vector<int> directions =
        d.horizontal ? horizontalDirections(reference) : std::vector<int>{};
    if (!d.horizontal)
        for (int i = 0; i < reference.directions(); ++i)
            directions.push_back(i);
    std::vector<BinauralDirectionError> out;
    for (int i : directions) {
        const double az = reference.azimuth[static_cast<std::size_t>(i)];
        const double el = reference.elevation[static_cast<std::size_t>(i)];
        Pair decoded, set;
        for (Ear e : {Ear::Left, Ear::Right}) {
            decoded.ear[static_cast<int>(e)] = earSignal(d, e, az, el);
            set.ear[static_cast<int>(e)].assign(reference.ir(i, e),
                                                reference.ir(i, e) + reference.length);
        }
        BinauralDirectionError m = compare(decoded, set, d.rate);
        m.azimuth = az;
        m.elevation = el;
        out.push_back(std::move(m));
    }
    return out;
}

BinauralFigures evaluateBinaural(const BinauralDecoder& d, const HrirSet& reference)
{
    const std::vector<BinauralDirectionError> m = measureBinaural(d, reference);
    const std::vector<double> centres = thirdOctaveCentres();
    std::vector<double> all, low, high, ild, itd, itdFlat;
    for (const BinauralDirectionError& e : m) {
        // Bands from index 13, 2016 Hz, count as high, which makes 13 low and 10 high per
        // direction.
        for (std::size_t b = 0; b < centres.size(); ++b) {
            all.push_back(e.bandErrorDb[b]);
            (centres[b] >= kMagnitudeSplitHz * 0.99 ? high : low).push_back(e.bandErrorDb[b]);
        }
        ild.push_back(std::abs(e.ildDb - e.ildSetDb));
        itd.push_back(std::abs(e.itdUs - e.itdSetUs));
        if (std::abs(e.elevation) < 0.5 * std::numbers::pi / 180.0)
            itdFlat.push_back(itd.back());
    }
    BinauralFigures f;
    // Every direction measured is counted; leaving directions out of the design is the caller's
    // part.
    f.heldOut = static_cast<int>(m.size());
    f.heldOutHorizontal = static_cast<int>(itdFlat.size());
    f.magnitudeErrorDb = mean(all);
    f.magnitudeErrorLowDb = mean(low);
    f.magnitudeErrorHighDb = mean(high);
    f.ildErrorDb = mean(ild);
    f.itdErrorUs = mean(itd);
    if (!itdFlat.empty()) {
        std::sort(itdFlat.begin(), itdFlat.end());
        // Nearest rank: of 24 sorted errors, ceil(21.6) - 1 picks index 21, the 22nd; a single
        // error picks index 0.
        const auto p90 =
            static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(itdFlat.size()))) - 1;
        f.itdErrorHorizontalP90Us = itdFlat[p90];
        f.itdWithin50UsHorizontal =
            static_cast<double>(
                std::count_if(itdFlat.begin(), itdFlat.end(), [](double v) { return v <= 50.0; })) /
            static_cast<double>(itdFlat.size());
    }
    return f;
}

}  // namespace kivrig
