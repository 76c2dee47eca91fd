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
    gLow = low0.size() > 0 ? Eigen::MatrixXd(grid.y * low0.transpose()) : Eigen::MatrixXd();
    gHigh = grid.y * high0.transpose();
    for (const CriteriaPoint& p : points) {
        feeds(p);
        Level level;
        level.energy =
            grid.area.dot((gr.array().square() + gi.array().square()).matrix().rowwise().sum());
        level.pressure = {grid.area.dot(gr.rowwise().sum()), grid.area.dot(gi.rowwise().sum())};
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
        gLow.noalias() = grid.y * low.transpose();
    gHigh.noalias() = grid.y * high.transpose();
    dgLow.setZero(gHigh.rows(), gHigh.cols());
    dgHigh.setZero(gHigh.rows(), gHigh.cols());
    Value v;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const CriteriaPoint& p = points[k];
        const double scale = p.weight * (p.highBand ? highScale : lowScale);
        if (scale == 0.0)
            continue;  // a band not counted
        feeds(p);
        double c = p.highBand ? energyTerms(p, levels[k], radialWeight, w.angle, w.energy, scale)
                              : energyTerms(p, levels[k], 0.0, 0.0, w.lowEnergy, scale) +
                                    velocityTerms(p, levels[k], scale);
        (p.highBand ? v.high : v.low) += p.weight * c;
    }
    if (dLow)
        *dLow = dgLow.transpose() * grid.y;
    if (dHigh)
        *dHigh = dgHigh.transpose() * grid.y;
    return v;
}

void CriteriaCost::feeds(const CriteriaPoint& p)
{
    gr = gHigh * p.high.real();
    gi = gHigh * p.high.imag();
    if (gLow.size() > 0) {
        gr += gLow * p.low.real();
        gi += gLow * p.low.imag();
    }
}

// For a matrix whose gains g enter the feeds as a g: dC/dg = Re(conj(dC/dG) a)
// with dC/dG = dC/dRe G + j dC/dIm G; here dC/dG = 2 f G, f real (each
// speaker's energy's part).
void CriteriaCost::addThroughEnergy(const CriteriaPoint& p, const Eigen::ArrayXXd& f)
{
    dgHigh.array() += 2.0 * f * (gr.array() * p.high.real() + gi.array() * p.high.imag());
    if (gLow.size() > 0)
        dgLow.array() += 2.0 * f * (gr.array() * p.low.real() + gi.array() * p.low.imag());
}

// rE, for every direction at once: how far its part along the source falls
// short of 1 (linear, so that every direction's gain in length counts
// alike), 1 - the cosine of its angle to the source, and the level of E,
// weighted. Adds scale times its gradient.
double CriteriaCost::energyTerms(const CriteriaPoint& p, const Level& start, double radial,
                                 double angle, double level, double scale)
{
    const Eigen::Index n = gr.rows();
    const Eigen::ArrayXXd squares = gr.array().square() + gi.array().square();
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
    // drE/dE_s = (u_s - rE) / E and dE/dE_s = 1, E_s = |G_s|^2.
    const Eigen::ArrayXd offset = (q * rE).rowwise().sum() - 2.0 * level * wr * db;
    addThroughEnergy(p, ((q.matrix() * u.transpose()).array().colwise() - offset).colwise() *
                            (scale / e));
    return cost.sum();
}

// rV = Re(V / P) with V = sum G u and P = sum G, for every direction at
// once: its miss of the source, 1 - the cosine of its angle to the source,
// and how far P is from the start's mean pressure, weighted. Adds scale
// times its gradient: for C = f(h(G)) with h holomorphic, dC/dRe G +
// j dC/dIm G = conj(f'(h) h'(G)), so that for feeds a g, dC/dg = Re(f'(h) h'(G) a).
double CriteriaCost::velocityTerms(const CriteriaPoint& p, const Level& start, double scale)
{
    const Eigen::Index n = gr.rows();
    // 1 / P, P kept off 0.
    Eigen::ArrayXd pr = gr.rowwise().sum().array(), pi = gi.rowwise().sum().array();
    const Eigen::ArrayXd p2 = (pr.square() + pi.square()).max(1e-24);
    const Eigen::ArrayXd ir = pr / p2, ii = -pi / p2;
    // z = V / P, rV = Re z.
    const Eigen::ArrayXXd vr = (gr * u).array(), vi = (gi * u).array();
    const Eigen::ArrayXXd zr = vr.colwise() * ir - vi.colwise() * ii;
    const Eigen::ArrayXXd zi = vr.colwise() * ii + vi.colwise() * ir;
    const Eigen::ArrayXXd miss = zr - grid.theta.array();
    const Eigen::ArrayXd r = (zr * grid.theta.array()).rowwise().sum();
    const Eigen::ArrayXd len = zr.matrix().rowwise().norm().array().max(1e-300);
    // dp = P / P0 - 1.
    const Complex i0 = 1.0 / start.pressure;
    const Eigen::ArrayXd dpr = pr * i0.real() - pi * i0.imag() - 1.0;
    const Eigen::ArrayXd dpi = pr * i0.imag() + pi * i0.real();
    const Eigen::ArrayXd wr = grid.weight.array(), wa = grid.aim.array() * w.velocityAngle;
    const Eigen::ArrayXd cost = wr * (w.velocity * miss.square().rowwise().sum() +
                                      w.pressure * (dpr.square() + dpi.square())) +
                                wa * (1.0 - r / len);
    // q = dC/drV; drV/dG_s = Re of dz/dG_s = (u_s - z) / P; dp/dG_s = 1 / P0.
    Eigen::ArrayXXd q(n, 3);
    for (int j = 0; j < 3; ++j)
        q.col(j) = 2.0 * w.velocity * wr * miss.col(j) -
                   wa * (grid.theta.array().col(j) - zr.col(j) * r / len.square()) / len;
    const Eigen::ArrayXd qzr = (q * zr).rowwise().sum(), qzi = (q * zi).rowwise().sum();
    const Eigen::ArrayXXd qu = (q.matrix() * u.transpose()).array();
    // For each band's gain a: Re(((q u_s - q z) / P) a) and Re(2 wp conj(dp) a / P0).
    auto add = [&](Eigen::MatrixXd& dg, Complex a) {
        const Eigen::ArrayXd kr = ir * a.real() - ii * a.imag(), ki = ir * a.imag() + ii * a.real();
        const Complex b = a * i0;
        const Eigen::ArrayXd level =
            2.0 * w.pressure * wr * (dpr * b.real() + dpi * b.imag()) - (qzr * kr - qzi * ki);
        dg.array() += scale * ((qu.colwise() * kr).colwise() + level);
    };
    add(dgHigh, p.high);
    if (gLow.size() > 0)
        add(dgLow, p.low);
    return cost.sum();
}

}  // namespace kivrig
