#include "BinauralDesign.h"

#include <Eigen/Cholesky>
#include <Eigen/LU>
#include <Eigen/SVD>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "BinauralEvaluation.h"
#include "HrtfBins.h"
#include "RigError.h"
#include "TDesigns.h"

namespace kivrig {

namespace {

using Eigen::Index;
using Eigen::MatrixXcd;
using Eigen::MatrixXd;
using cd = std::complex<double>;

// Relative Tikhonov regularisation of the least-squares fits: keeps the
// components the set's grid barely sees (below its lowest ring) from
// growing without bound.
constexpr double kRegularisation = 1e-3;

struct Problem {
    HrirSet set;  // the directions the fit is made on
    std::vector<int> components;
    MatrixXd y;         // directions x components, SN3D
    Eigen::VectorXd w;  // quadrature weights
    HrtfBins h;
    MatrixXd fit;  // components x directions: the weighted, regularised least-squares solution
};

Problem makeProblem(const HrirSet& all, const BinauralRequest& r, int size)
{
    Problem p;
    p.components = componentSet(r.order, r.horizontal);
    p.set = r.horizontal ? subset(all, horizontalDirections(all)) : all;
    const int need = static_cast<int>(p.components.size());
    if (p.set.directions() < need)
        throw RigError(all.origin + ": " + std::to_string(p.set.directions()) + " directions" +
                       (r.horizontal ? " in the horizontal plane" : "") + "; a decoder of order " +
                       std::to_string(r.order) + " needs at least " + std::to_string(need));
    p.y = harmonicsMatrix(p.set, p.components);
    p.w = r.horizontal ? circleWeights(p.set) : sphereWeights(p.set);
    p.h = hrtfBins(p.set, size);
    const MatrixXd yw = p.y.transpose() * p.w.asDiagonal();
    MatrixXd gram = yw * p.y;
    gram.diagonal().array() += kRegularisation * gram.trace() / static_cast<double>(need);
    p.fit = gram.ldlt().solve(yw);
    return p;
}

// components x 2 per bin: the filters' spectra.
using Design = std::vector<MatrixXcd>;

Design leastSquares(const Problem& p)
{
    Design f(static_cast<std::size_t>(p.h.ear[0].rows()));
    for (Index k = 0; k < p.h.ear[0].rows(); ++k) {
        MatrixXcd target(p.set.directions(), 2);
        target.col(0) = p.h.ear[0].row(k).transpose();
        target.col(1) = p.h.ear[1].row(k).transpose();
        f[static_cast<std::size_t>(k)] = p.fit.cast<cd>() * target;
    }
    return f;
}

// The median over directions and ears of the sample where each response peaks.
double medianPeak(const HrirSet& set)
{
    std::vector<int> peaks;
    for (int d = 0; d < set.directions(); ++d)
        for (Ear e : {Ear::Left, Ear::Right}) {
            const float* x = set.ir(d, e);
            peaks.push_back(static_cast<int>(
                std::max_element(x, x + set.length,
                                 [](float a, float b) { return std::abs(a) < std::abs(b); }) -
                x));
        }
    std::nth_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(peaks.size() / 2),
                     peaks.end());
    return peaks[peaks.size() / 2];
}

// Magnitude least squares: least squares below the cutoff; above it, each
// bin fits the set's magnitudes with the phase the previous bin's decoder
// gives every direction, so that the phase follows smoothly where its fit
// no longer can. After C. Schörkhuber, M. Zaunschirm and R. Höldrich,
// "Binaural rendering of Ambisonic signals via magnitude least squares",
// DAGA 2018.
//
// The phase carried from bin to bin advances as a delay of the set's
// typical onset would (its responses' median peak): a phase held constant
// over frequency would spread each filter's high band around time zero,
// half of it before the start.
Design magLs(const Problem& p, double cutoffHz)
{
    Design f = leastSquares(p);
    const double binHz = p.h.rate / p.h.size;
    const auto first = static_cast<std::size_t>(std::max(1.0, std::ceil(cutoffHz / binHz)));
    const MatrixXcd fit = p.fit.cast<cd>();
    const MatrixXcd y = p.y.cast<cd>();
    const cd step = std::polar(1.0, -2.0 * std::numbers::pi * medianPeak(p.set) / p.h.size);
    for (std::size_t k = first; k < f.size(); ++k) {
        const MatrixXcd previous = y * f[k - 1];  // directions x ears
        MatrixXcd target(p.set.directions(), 2);
        for (int e = 0; e < 2; ++e)
            for (Index d = 0; d < target.rows(); ++d)
                target(d, e) = std::abs(p.h.ear[e](static_cast<Index>(k), d)) *
                               std::polar(1.0, std::arg(previous(d, e))) * step;
        f[k] = fit * target;
    }
    return f;
}

// Upper Cholesky factor of a 2 x 2 Hermitian matrix (made positive definite).
Eigen::Matrix2cd upperFactor(Eigen::Matrix2cd r)
{
    r.diagonal().array() += 1e-12 * (r.trace().real() + 1e-30);
    return r.llt().matrixU();
}

// The diffuse-field covariance constraint: above the cutoff, each bin's
// filters mixed (2 x 2) so that the ear signals' covariance in a diffuse
// field equals the set's own, with the mix nearest to none. After M.
// Zaunschirm, C. Schörkhuber and R. Höldrich, "Binaural rendering of
// Ambisonic signals by head-related impulse response time alignment and a
// diffuseness constraint", J. Acoust. Soc. Am. 143(6), 2018.
void constrainCovariance(const Problem& p, double cutoffHz, Design& f)
{
    const double binHz = p.h.rate / p.h.size;
    const auto first = static_cast<std::size_t>(std::max(1.0, std::ceil(cutoffHz / binHz)));
    const MatrixXcd gram = (p.y.transpose() * p.w.asDiagonal() * p.y).cast<cd>();
    for (std::size_t k = first; k < f.size(); ++k) {
        MatrixXcd h(p.set.directions(), 2);
        h.col(0) = p.h.ear[0].row(static_cast<Index>(k)).transpose();
        h.col(1) = p.h.ear[1].row(static_cast<Index>(k)).transpose();
        const Eigen::Matrix2cd target = h.adjoint() * p.w.cast<cd>().asDiagonal() * h;
        const Eigen::Matrix2cd actual = f[k].adjoint() * gram * f[k];
        const Eigen::Matrix2cd x = upperFactor(target), xHat = upperFactor(actual);
        const Eigen::Matrix2cd xHatInv = xHat.inverse();
        Eigen::JacobiSVD<Eigen::Matrix2cd> svd(x * xHatInv,
                                               Eigen::ComputeFullU | Eigen::ComputeFullV);
        const Eigen::Matrix2cd q = svd.matrixV() * svd.matrixU().adjoint();
        f[k] = f[k] * (xHatInv * q * x);
    }
}

int nearestDirection(const HrirSet& set, const double v[3])
{
    int best = 0;
    double bestDot = -2.0;
    for (int d = 0; d < set.directions(); ++d) {
        const double az = set.azimuth[static_cast<std::size_t>(d)],
                     el = set.elevation[static_cast<std::size_t>(d)];
        const double dot = v[0] * std::cos(az) * std::cos(el) + v[1] * std::sin(az) * std::cos(el) +
                           v[2] * std::sin(el);
        if (dot > bestDot)
            bestDot = dot, best = d;
    }
    return best;
}

// Virtual loudspeakers: a mode-matching decoder on a t-design (on the
// circle, 2N+2 speakers evenly spaced), each speaker's feed then filtered
// by the HRIRs of the set's direction nearest it.
Design virtualSpeakers(const Problem& p, const BinauralRequest& r)
{
    std::vector<std::array<double, 3>> speakers;
    if (r.horizontal) {
        const int n = 2 * r.order + 2;
        for (int s = 0; s < n; ++s) {
            const double az = 2 * std::numbers::pi * s / n;
            speakers.push_back({std::cos(az), std::sin(az), 0.0});
        }
    } else {
        for (const auto& v : tDesign7().points)
            speakers.push_back({v[0], v[1], v[2]});
    }
    HrirSet at;
    std::vector<int> nearest;
    for (const auto& v : speakers)
        nearest.push_back(nearestDirection(p.set, v.data()));
    MatrixXd ys(static_cast<Index>(speakers.size()), static_cast<Index>(p.components.size()));
    double all[kMaxComponents];
    for (std::size_t s = 0; s < speakers.size(); ++s) {
        const auto& v = speakers[s];
        sn3dAll(r.order, std::atan2(v[1], v[0]), std::asin(std::clamp(v[2], -1.0, 1.0)), all);
        for (std::size_t c = 0; c < p.components.size(); ++c)
            ys(static_cast<Index>(s), static_cast<Index>(c)) = all[p.components[c]];
    }
    // Feeds g = G b with G the pseudo-inverse of the speakers' re-encoding.
    const MatrixXd g =
        ys.transpose().completeOrthogonalDecomposition().pseudoInverse();  // speakers x components
    Design f(static_cast<std::size_t>(p.h.ear[0].rows()));
    for (Index k = 0; k < p.h.ear[0].rows(); ++k) {
        MatrixXcd hs(static_cast<Index>(speakers.size()), 2);
        for (std::size_t s = 0; s < speakers.size(); ++s)
            for (int e = 0; e < 2; ++e)
                hs(static_cast<Index>(s), e) = p.h.ear[e](k, nearest[s]);
        f[static_cast<std::size_t>(k)] = g.transpose().cast<cd>() * hs;
    }
    return f;
}

std::vector<float> convolve(const std::vector<double>& a, const std::vector<float>& b)
{
    std::vector<float> out(a.size() + b.size() - 1, 0.0f);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            out[i + j] += static_cast<float>(a[i] * b[j]);
    return out;
}

// The filters in the time domain: the first `taps` of each (designed at
// twice as many points, so that what MagLS's phase puts before the onset
// wraps into the half cut away), faded out over their last eighth.
void writeFilters(const Design& f, const BinauralRequest& r, int taps, BinauralDecoder& d)
{
    const int size = 2 * (static_cast<int>(f.size()) - 1);
    RealFft fft(size);
    const int eq = r.headphoneEq.empty() ? 1 : static_cast<int>(r.headphoneEq.size());
    d.length = taps + eq - 1;
    d.filters.assign(2 * d.components.size() * static_cast<std::size_t>(d.length), 0.0f);
    std::vector<cd> bins(f.size());
    std::vector<double> all(static_cast<std::size_t>(size));
    const int fade = taps / 8;
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < d.componentCount(); ++c) {
            for (std::size_t k = 0; k < f.size(); ++k)
                bins[k] = f[k](c, e);
            bins.front() = bins.front().real();
            bins.back() = bins.back().real();
            fft.inverse(bins.data(), all.data());
            std::vector<double> kept(all.begin(), all.begin() + taps);
            for (int n = 0; n < fade; ++n)
                kept[static_cast<std::size_t>(taps - fade + n)] *=
                    0.5 + 0.5 * std::cos(std::numbers::pi * (n + 1) / fade);
            const std::vector<float>& headphones =
                e == 1 && !r.headphoneEqRight.empty() ? r.headphoneEqRight : r.headphoneEq;
            const std::vector<float> out = headphones.empty()
                                               ? std::vector<float>(kept.begin(), kept.end())
                                               : convolve(kept, headphones);
            std::copy(out.begin(), out.end(), d.filter(static_cast<Ear>(e), c));
        }
}

}  // namespace

BinauralDecoder designBinaural(const HrirSet& set, const BinauralRequest& r)
{
    if (r.order < 1 || r.order > kMaxOrder)
        throw RigError("order " + std::to_string(r.order) + " is outside 1.." +
                       std::to_string(kMaxOrder));
    const int taps = r.length > 0 ? r.length + r.length % 2 : set.length + set.length % 2;
    if (taps < 16 || taps > 65536)
        throw RigError("filters of " + std::to_string(taps) + " taps; from 16 to 65536 are taken");
    if (!r.headphoneEqRight.empty() && r.headphoneEqRight.size() != r.headphoneEq.size())
        throw RigError("a headphone equalisation of " + std::to_string(r.headphoneEq.size()) +
                       " taps for the left ear and " + std::to_string(r.headphoneEqRight.size()) +
                       " for the right; both ears take one length");
    const Problem p = makeProblem(set, r, 2 * taps);
    Design f = r.method == BinauralMethod::LeastSquares      ? leastSquares(p)
               : r.method == BinauralMethod::VirtualSpeakers ? virtualSpeakers(p, r)
                                                             : magLs(p, r.cutoffHz);
    const bool constrained = r.covarianceConstraint && r.method == BinauralMethod::MagLS;
    if (constrained)
        constrainCovariance(p, r.cutoffHz, f);
    BinauralDecoder d;
    d.name = r.name.empty() ? set.name + ", " + binauralMethodName(r.method) + ", order " +
                                  std::to_string(r.order) + (r.horizontal ? " horizontal" : "")
                            : r.name;
    d.hrtfName = set.name;
    d.hrtfCredit = set.credit;
    d.hrtfFile = set.origin;
    d.headphoneEq = r.headphoneEq.empty() ? "" : r.headphoneEqName;
    d.rate = set.rate;
    d.method = r.method;
    d.covarianceConstraint = constrained;
    d.cutoffHz = r.method == BinauralMethod::MagLS ? r.cutoffHz : 0.0;
    d.order = r.order;
    d.horizontal = r.horizontal;
    d.components = p.components;
    writeFilters(f, r, taps, d);
    return d;
}

bool heldOut(int direction) { return direction % 4 == 1; }

BinauralDecoder designBinauralWithFigures(const HrirSet& set, const BinauralRequest& r)
{
    std::vector<int> train, test;
    for (int d = 0; d < set.directions(); ++d)
        (heldOut(d) ? test : train).push_back(d);
    BinauralRequest twin = r;
    twin.headphoneEq.clear();  // measured against the set, before the headphones
    twin.headphoneEqRight.clear();
    BinauralDecoder decoder = designBinaural(set, r);
    decoder.figures = evaluateBinaural(designBinaural(subset(set, train), twin), subset(set, test));
    return decoder;
}

}  // namespace kivrig
