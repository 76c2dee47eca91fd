#include "OptimiseCost.h"

#include <cmath>

#include "CrossoverForm.h"
#include "GerzonMeasure.h"
#include "RigError.h"

namespace kivrig {

namespace {

// The widest step between the frequencies a band is judged at, in octaves.
constexpr double kPointOctaves = 1.0;

using Complex = std::complex<double>;

}  // namespace

std::vector<CriteriaPoint> criteriaPoints(const DecoderDescription& d, bool high)
{
    if (!d.dualBand)
        return {CriteriaPoint{}};
    const BandSpan span = bandSpan(d.crossoverHz, high);
    const double octaves = std::log2(span.toHz / span.fromHz);
    const int steps = static_cast<int>(std::ceil(octaves / kPointOctaves - 1e-9));
    const double level = std::pow(10.0, d.crossoverRatioDb / 20.0);
    std::vector<CriteriaPoint> points;
    for (int i = 0; i <= steps; ++i) {
        CriteriaPoint p;
        p.hz = steps == 0 ? span.fromHz : span.fromHz * std::exp2(octaves * i / steps);
        p.weight = steps == 0 ? 1.0 : (i == 0 || i == steps ? 0.5 : 1.0) / steps;
        p.highBand = high;
        const BandGains b = crossoverBandGains(d.crossoverForm, p.hz, d.crossoverHz);
        p.low = b.low;
        p.high = b.high * level;
        points.push_back(p);
    }
    return points;
}

CriteriaCost::CriteriaCost(const CriteriaGrid& directions, const Eigen::MatrixXd& speakers,
                           const CriterionWeights& weights, bool horizontal,
                           std::vector<CriteriaPoint> frequencies, const Eigen::MatrixXd& low0,
                           const Eigen::MatrixXd& high0)
    : grid(directions), u(speakers), w(weights),
      radialWeight(horizontal ? weights.radial : weights.radialOnSphere),
      points(std::move(frequencies))
{
    gLow = low0.size() > 0 ? Eigen::MatrixXcd(grid.y * low0.transpose()) : Eigen::MatrixXcd();
    gHigh = grid.y * high0.transpose();
    for (const CriteriaPoint& p : points) {
        feeds(p);
        Level level;
        level.energy = grid.area.dot(g.cwiseAbs2().rowwise().sum());
        level.pressure = grid.area.cast<Complex>().dot(g.rowwise().sum());
        if (!(level.energy > 0.0) || (!p.highBand && !(std::abs(level.pressure) > 0.0)))
            throw RigError("the start decoder radiates no sound to optimise");
        levels.push_back(level);
    }
}

CriteriaCost::Value CriteriaCost::operator()(const Eigen::MatrixXd& low,
                                             const Eigen::MatrixXd& high, double lowScale,
                                             double highScale, Eigen::MatrixXd* dLow,
                                             Eigen::MatrixXd* dHigh)
{
    if (low.size() > 0)
        gLow.noalias() = (grid.y * low.transpose()).cast<Complex>();
    gHigh.noalias() = (grid.y * high.transpose()).cast<Complex>();
    Eigen::MatrixXd dgLow = Eigen::MatrixXd::Zero(gHigh.rows(), gHigh.cols()), dgHigh = dgLow;
    Value v;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const CriteriaPoint& p = points[k];
        const double scale = p.weight * (p.highBand ? highScale : lowScale);
        feeds(p);
        dG.setZero(g.rows(), g.cols());
        double c = p.highBand ? energyTerms(levels[k], radialWeight, w.angle, w.energy, scale)
                              : energyTerms(levels[k], 0.0, 0.0, w.lowEnergy, scale) +
                                    velocityTerms(levels[k], scale);
        (p.highBand ? v.high : v.low) += p.weight * c;
        // dC/dg = Re(conj(dG) a) for the feeds' part a g.
        if (dLow && low.size() > 0)
            dgLow += (dG.conjugate() * p.low).real();
        if (dHigh)
            dgHigh += (dG.conjugate() * p.high).real();
    }
    if (dLow)
        *dLow = dgLow.transpose() * grid.y;
    if (dHigh)
        *dHigh = dgHigh.transpose() * grid.y;
    return v;
}

void CriteriaCost::feeds(const CriteriaPoint& p)
{
    g = gHigh * p.high;
    if (gLow.size() > 0)
        g += gLow * p.low;
}

// rE, for every direction at once: how far its part along the source falls
// short of 1 (linear, so that every direction's gain in length counts
// alike), 1 - the cosine of its angle to the source, and the level of E,
// weighted. Adds scale times dC/dG to dG.
double CriteriaCost::energyTerms(const Level& start, double radial, double angle, double level,
                                 double scale)
{
    const Eigen::Index n = g.rows();
    const Eigen::ArrayXXd squares = g.cwiseAbs2().array();
    const Eigen::ArrayXd e = squares.rowwise().sum().max(1e-300);
    const Eigen::ArrayXXd rE = (squares.matrix() * u).array().colwise() / e;
    const Eigen::ArrayXd r = (rE * grid.theta.array()).rowwise().sum();
    const Eigen::ArrayXd len = rE.matrix().rowwise().norm().array().max(1e-300);
    const Eigen::ArrayXd db = (e / start.energy).log();
    // Each direction's weights folded in: the angle's, and the others'.
    const Eigen::ArrayXd wr = grid.weight.array(), wa = grid.aim.array() * angle;
    const Eigen::ArrayXd cost =
        wr * (radial * (1.0 - r) + level * db.square()) + wa * (1.0 - r / len);
    // dC/drE: d(1 - r / |rE|)/drE = -(theta - r rE / |rE|^2) / |rE|.
    Eigen::ArrayXXd q(n, 3);
    for (int j = 0; j < 3; ++j)
        q.col(j) = -radial * wr * grid.theta.array().col(j) -
                   wa * (grid.theta.array().col(j) - rE.col(j) * r / len.square()) / len;
    // drE/dE_s = (u_s - rE) / E and dE/dE_s = 1; dE_s/dG_s = 2 G_s.
    const Eigen::ArrayXd offset = (q * rE).rowwise().sum() - 2.0 * level * wr * db;
    const Eigen::ArrayXXd dE =
        ((q.matrix() * u.transpose()).array().colwise() - offset).colwise() * (scale / e);
    dG.array() += 2.0 * dE.cast<Complex>() * g.array();
    return cost.sum();
}

// rV = Re(V / P) with V = sum G u and P = sum G, for every direction at
// once: its miss of the source, 1 - the cosine of its angle to the source,
// and how far P is from the start's mean pressure, weighted. Adds scale
// times dC/dG to dG: for C = f(h(G)) with h holomorphic,
// dC/dRe G + j dC/dIm G = conj(f'(h) h'(G)).
double CriteriaCost::velocityTerms(const Level& start, double scale)
{
    using Complexes = Eigen::ArrayXcd;
    const Eigen::Index n = g.rows();
    Complexes pressure = g.rowwise().sum().array();
    pressure = (pressure.abs() < 1e-12).select(Complex(1e-12), pressure);
    const Eigen::ArrayXXcd z = (g * u.cast<Complex>()).array().colwise() / pressure;
    const Eigen::ArrayXXd rV = z.real(), miss = rV - grid.theta.array();
    const Eigen::ArrayXd r = (rV * grid.theta.array()).rowwise().sum();
    const Eigen::ArrayXd len = rV.matrix().rowwise().norm().array().max(1e-300);
    const Complexes dp = pressure / start.pressure - 1.0;
    const Eigen::ArrayXd wr = grid.weight.array(), wa = grid.aim.array() * w.velocityAngle;
    const Eigen::ArrayXd cost =
        wr * (w.velocity * miss.square().rowwise().sum() + w.pressure * dp.abs2()) +
        wa * (1.0 - r / len);
    // dC/drV, then drV/dG_s = Re of dz/dG_s = (u_s - z) / P; dP/dG_s = 1.
    Eigen::ArrayXXd q(n, 3);
    for (int j = 0; j < 3; ++j)
        q.col(j) = 2.0 * w.velocity * wr * miss.col(j) -
                   wa * (grid.theta.array().col(j) - rV.col(j) * r / len.square()) / len;
    const Complexes qz = (z * q.cast<Complex>()).rowwise().sum();
    const Eigen::ArrayXXcd dz =
        ((q.matrix() * u.transpose()).array().cast<Complex>().colwise() - qz).colwise() / pressure;
    dG.array() += scale * dz.conjugate();
    dG.array().colwise() +=
        2.0 * w.pressure * (dp / std::conj(start.pressure)) * (wr * scale).cast<Complex>();
    return cost.sum();
}

}  // namespace kivrig
