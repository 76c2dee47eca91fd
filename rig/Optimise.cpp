#include "Optimise.h"

#include <nlopt.h>

#include <Eigen/Dense>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "GerzonMeasure.h"
#include "RigError.h"
#include "Vbap.h"
#include "Weights.h"

namespace kivrig {

double RegionWeights::of(const char* region) const
{
    const struct {
        const char* name;
        double weight;
    } table[] = {{"front", front}, {"sides", sides}, {"back", back}, {"above", above}, {"below", below}};
    for (const auto& r : table)
        if (std::strcmp(region, r.name) == 0)
            return r.weight;
    return 0.0;
}

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
// The widest hole of a rig counted as covered by its speakers (degrees of
// radius, as AllRAD's imaginary speakers leave them).
constexpr double kCoveredHoleDegrees = 45.0;

// The source directions the criteria are judged over: harmonics, unit
// vectors, and weights (the area each stands for times its region's weight
// times how well the rig covers it, summing to 1); `area` the same with the
// area alone.
struct Grid {
    Eigen::MatrixXd y;      // directions x components, SN3D
    Eigen::MatrixXd theta;  // directions x 3
    Eigen::VectorXd weight, area;
};

// How well the real speakers cover each direction, 0 to 1: the share of
// the energy that amplitude panning gives them once imaginary speakers fill
// the rig's holes (1 everywhere on a rig without holes). A dome's sources
// from below count little, since nothing can bring them from there.
std::vector<double> coverage(const DecoderDescription& d, const std::vector<std::pair<double, double>>& dirs)
{
    std::vector<double> c(dirs.size(), 1.0);
    Layout filled = d.layout;
    std::erase_if(filled.speakers, [](const Speaker& s) { return s.imaginary; });
    if (addImaginarySpeakers(filled, d.horizontal, kCoveredHoleDegrees) == 0)
        return c;
    const Vbap vbap(filled, d.horizontal);
    for (std::size_t k = 0; k < dirs.size(); ++k) {
        Speaker s;
        s.azimuth = dirs[k].first;
        s.elevation = d.horizontal ? 0.0 : dirs[k].second;
        const Eigen::VectorXd g = vbap.gains(s.direction());
        double real = 0.0, all = g.squaredNorm();
        for (Eigen::Index i = 0; i < g.size(); ++i)
            real += filled.speakers[static_cast<std::size_t>(i)].imaginary ? 0.0 : g[i] * g[i];
        c[k] = all > 0.0 ? real / all : 0.0;
    }
    return c;
}

Grid makeGrid(const DecoderDescription& d, const OptimiseOptions& options)
{
    const double step = options.gridStepDegrees > 0.0 ? options.gridStepDegrees : d.horizontal ? 2.0 : 10.0;
    const auto dirs = measurementGrid(d.horizontal, step);
    const std::vector<double> covered = coverage(d, dirs);
    const auto n = static_cast<Eigen::Index>(dirs.size());
    const auto k = static_cast<Eigen::Index>(d.components.size());
    Grid g{Eigen::MatrixXd(n, k), Eigen::MatrixXd(n, 3), Eigen::VectorXd(n), Eigen::VectorXd(n)};
    double h[kMaxComponents];
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto [az, el] = dirs[static_cast<std::size_t>(i)];
        sn3dAll(kMaxOrder, az * kDeg, el * kDeg, h);
        for (Eigen::Index c = 0; c < k; ++c)
            g.y(i, c) = h[d.components[static_cast<std::size_t>(c)]];
        g.theta.row(i) << std::cos(el * kDeg) * std::cos(az * kDeg), std::cos(el * kDeg) * std::sin(az * kDeg),
            std::sin(el * kDeg);
        // A ring point stands for cos(el) step^2 of the sphere, a pole for
        // the cap of radius step / 2 (pi step^2 / 4).
        const bool pole = std::fabs(std::fabs(el) - 90.0) < 1e-9;
        g.area[i] = d.horizontal ? 1.0 : pole ? std::numbers::pi / 4.0 : std::cos(el * kDeg);
        g.weight[i] = g.area[i] * options.regions.of(regionOf(az, el)) * covered[static_cast<std::size_t>(i)];
    }
    if (g.weight.sum() <= 0.0)
        throw RigError("every region's weight is 0: nothing to optimise for");
    g.area /= g.area.sum();
    g.weight /= g.weight.sum();
    return g;
}

// The free numbers of a matrix. On a mirror-symmetric rig the first speaker
// of each pair carries them and its image follows with the components that
// are odd in y negated; a speaker on the median plane has those at 0.
struct Mapping {
    struct Entry {
        Eigen::Index row, col, image;  // image: -1 for none
        double sign;
    };
    std::vector<Entry> entries;
    Eigen::Index rows = 0, cols = 0;

    Mapping(const DecoderDescription& d)
        : rows(d.speakerCount()), cols(static_cast<Eigen::Index>(d.components.size()))
    {
        Layout real = d.layout;
        std::erase_if(real.speakers, [](const Speaker& s) { return s.imaginary; });
        const std::vector<int> mirror = mirrorPairs(real);
        for (Eigen::Index r = 0; r < rows; ++r)
            for (Eigen::Index c = 0; c < cols; ++c) {
                const bool odd = isOddInY(d.components[static_cast<std::size_t>(c)]);
                const Eigen::Index image = mirror.empty() ? -1 : mirror[static_cast<std::size_t>(r)];
                if (image >= 0 && image < r)
                    continue;  // follows its image
                if (image == r && odd)
                    continue;  // 0 on the median plane
                entries.push_back({r, c, image == r ? -1 : image, odd ? -1.0 : 1.0});
            }
    }
    std::vector<double> reduce(const Eigen::MatrixXd& m) const  // a matrix's free numbers
    {
        std::vector<double> x;
        for (const Entry& e : entries)
            x.push_back(e.image < 0 ? m(e.row, e.col) : 0.5 * (m(e.row, e.col) + e.sign * m(e.image, e.col)));
        return x;
    }
    void expand(const double* x, Eigen::MatrixXd& m) const
    {
        m.setZero(rows, cols);
        for (std::size_t p = 0; p < entries.size(); ++p) {
            const Entry& e = entries[p];
            m(e.row, e.col) = x[p];
            if (e.image >= 0)
                m(e.image, e.col) = e.sign * x[p];
        }
    }
    void gradient(const Eigen::MatrixXd& g, double* out) const
    {
        for (std::size_t p = 0; p < entries.size(); ++p) {
            const Entry& e = entries[p];
            out[p] = g(e.row, e.col) + (e.image >= 0 ? e.sign * g(e.image, e.col) : 0.0);
        }
    }
};

// One band's cost over the grid and its gradient with respect to the
// matrix: the criteria are functions of each direction's speaker gains
// g = D y, so dC/dD = (dC/dg)^T Y.
class BandCost {
public:
    // leak: the other band's matrix and its energy relative to this band's
    // where the figures are taken (0: none).
    BandCost(bool highBand, const Grid& directions, const Eigen::MatrixXd& speakers, const Mapping& mapping,
             const Eigen::MatrixXd& start, bool horizontal, const CriterionWeights& weights,
             const Eigen::MatrixXd* leakMatrix = nullptr, double leak = 0.0)
        : high(highBand), grid(directions), u(speakers), map(mapping), w(weights),
          radialWeight(horizontal ? weights.radial : weights.radialOnSphere)
    {
        const Eigen::MatrixXd g = grid.y * start.transpose();
        energy0 = grid.area.dot(g.rowwise().squaredNorm());
        pressure0 = grid.area.dot(g.rowwise().sum());
        if (!(energy0 > 0.0) || (!high && !(pressure0 > 0.0)))
            throw RigError("the start decoder radiates no sound to optimise");
        leakEnergy.setZero(g.rows());
        leakVector.setZero(g.rows(), 3);
        if (leakMatrix && leak > 0.0) {
            const Eigen::MatrixXd squares = (grid.y * leakMatrix->transpose()).array().square().matrix() * leak;
            leakEnergy = squares.rowwise().sum();
            leakVector = squares * u;
        }
    }

    double operator()(const double* x, double* grad)
    {
        map.expand(x, m);
        gains.noalias() = grid.y * m.transpose();
        dg.setZero(gains.rows(), gains.cols());
        double total = high ? energyTerms(radialWeight, w.angle, w.energy) : energyTerms(0.0, 0.0, w.lowEnergy);
        if (!high)
            total += velocityTerms();
        if (grad) {
            dm.noalias() = dg.transpose() * grid.y;
            map.gradient(dm, grad);
        }
        return total;
    }

private:
    // rE = sum g^2 u / E with E = sum g^2 (and the other band's leak), for
    // every direction at once: how far its part along the source falls
    // short of 1 (linear, so that every direction's gain in length counts
    // alike), 1 - the cosine of its angle to the source, and the level of E,
    // weighted. Adds dC/dg to dg.
    double energyTerms(double radial, double angle, double level)
    {
        const Eigen::Index n = gains.rows();
        const Eigen::ArrayXXd squares = gains.array().square();
        const Eigen::ArrayXd e = (squares.rowwise().sum() + leakEnergy.array()).max(1e-300);
        const Eigen::ArrayXXd re = (squares.matrix() * u + leakVector).array().colwise() / e;
        const Eigen::ArrayXd r = (re * grid.theta.array()).rowwise().sum();
        const Eigen::ArrayXd len = re.matrix().rowwise().norm().array().max(1e-300);
        const Eigen::ArrayXd db = (e / energy0).log();
        const Eigen::ArrayXd cost = radial * (1.0 - r) + angle * (1.0 - r / len) + level * db.square();
        // dC/drE: d(1 - r / |rE|)/drE = -(theta - r rE / |rE|^2) / |rE|.
        Eigen::ArrayXXd q(n, 3);
        for (int j = 0; j < 3; ++j)
            q.col(j) = -radial * grid.theta.array().col(j) -
                       angle * (grid.theta.array().col(j) - re.col(j) * r / len.square()) / len;
        // drE/dg_s = 2 g_s (u_s - rE) / E and dE/dg_s = 2 g_s.
        const Eigen::ArrayXd offset = (q * re).rowwise().sum() - 2.0 * level * db;
        const Eigen::ArrayXd scale = grid.weight.array() * 2.0 / e;
        dg.array() += (((q.matrix() * u.transpose()).array().colwise() - offset) * gains.array()).colwise() * scale;
        return grid.weight.dot(cost.matrix());
    }

    // rV = sum g u / p with p = sum g, for every direction at once: its miss
    // of the source and the level of p, weighted. Adds dC/dg to dg.
    double velocityTerms()
    {
        Eigen::ArrayXd p = gains.rowwise().sum().array();
        p = (p.abs() < 1e-12).select(1e-12, p);
        const Eigen::ArrayXXd rv = (gains * u).array().colwise() / p;
        const Eigen::ArrayXXd miss = rv - grid.theta.array();
        const Eigen::ArrayXd dp = p / pressure0 - 1.0;
        const Eigen::ArrayXd cost = w.velocity * miss.square().rowwise().sum() + w.pressure * dp.square();
        // drV/dg_s = (u_s - rV) / p and dp/dg_s = 1.
        const Eigen::ArrayXd offset = (miss * rv).rowwise().sum();
        const Eigen::ArrayXd scale = grid.weight.array() * 2.0 * w.velocity / p;
        dg.array() += ((miss.matrix() * u.transpose()).array().colwise() - offset).colwise() * scale;
        dg.array().colwise() += grid.weight.array() * 2.0 * w.pressure * dp / pressure0;
        return grid.weight.dot(cost.matrix());
    }

    bool high;
    const Grid& grid;
    const Eigen::MatrixXd& u;
    const Mapping& map;
    CriterionWeights w;
    double radialWeight;
    double energy0 = 0.0, pressure0 = 0.0;
    Eigen::VectorXd leakEnergy;
    Eigen::MatrixXd leakVector;
    Eigen::MatrixXd m, gains, dg, dm;
};

// Uniform in -1..1 from the generator's raw bits, the same on every library.
double uniform(std::mt19937& rng) { return rng() / 4294967296.0 * 2.0 - 1.0; }

struct Run {
    BandCost& cost;
    const OptimiseOptions& options;
    OptimiseProgress progress;
    std::vector<double> best;
    double bestCost = 0.0;
    bool stopped = false;
    nlopt_opt opt = nullptr;
};

// Hands the progress to the callback, if any; false once it asked to stop.
bool report(Run& r)
{
    if (!r.stopped && r.options.progress && !r.options.progress(r.progress))
        r.stopped = true;
    return !r.stopped;
}

double objective(unsigned n, const double* x, double* grad, void* data)
{
    Run& r = *static_cast<Run*>(data);
    const double c = r.cost(x, grad);
    if (std::isfinite(c) && c < r.bestCost) {
        r.bestCost = c;
        r.best.assign(x, x + n);
    }
    ++r.progress.evaluations;
    r.progress.cost = r.bestCost;
    if (r.progress.evaluations % 25 == 0 && !r.stopped && !report(r))
        nlopt_force_stop(r.opt);
    return c;
}

// The best matrix of `runs` local optimisations of one band, the first from
// the start, the others from the start perturbed by up to a tenth of its
// typical entry.
Eigen::MatrixXd optimiseBand(BandCost& cost, const Mapping& map, const Eigen::MatrixXd& start, const char* band,
                             std::mt19937& rng, const OptimiseOptions& options, BandOutcome& outcome, bool& stopped)
{
    const std::vector<double> x0 = map.reduce(start);
    const unsigned n = static_cast<unsigned>(x0.size());
    double typical = 0.0;
    for (double v : x0)
        typical += v * v;
    typical = std::sqrt(typical / std::max<std::size_t>(x0.size(), 1));
    Run r{cost, options, {}, x0, cost(x0.data(), nullptr), false, nullptr};
    outcome.startCost = r.bestCost;
    r.progress.band = band;
    r.progress.runs = 1 + std::max(options.restarts, 0);
    r.progress.maxEvaluations = options.maxEvaluations;
    r.progress.startCost = outcome.startCost;
    for (int run = 0; run < r.progress.runs && !stopped; ++run) {
        std::vector<double> x = x0;
        for (double& v : x)
            v += run == 0 ? 0.0 : 0.1 * typical * uniform(rng);
        r.opt = nlopt_create(NLOPT_LD_LBFGS, n);
        if (!r.opt)
            throw RigError("the optimiser could not be set up for " + std::to_string(n) + " numbers");
        nlopt_set_min_objective(r.opt, objective, &r);
        nlopt_set_maxeval(r.opt, std::max(options.maxEvaluations, 1));
        nlopt_set_ftol_rel(r.opt, 1e-12);
        nlopt_set_xtol_rel(r.opt, 1e-10);
        r.progress.run = run;
        r.progress.evaluations = 0;
        const double before = r.bestCost;
        double found = 0.0;
        nlopt_optimize(r.opt, x.data(), &found);  // the best point is kept by the objective
        nlopt_destroy(r.opt);
        outcome.evaluations += r.progress.evaluations;
        if (r.bestCost < before && run > 0)
            outcome.bestRun = run;
        report(r);
        stopped = stopped || r.stopped;
    }
    outcome.cost = r.bestCost;
    Eigen::MatrixXd m;
    map.expand(r.best.data(), m);
    return m;
}

}  // namespace

Optimised optimiseDecoder(const DecoderDescription& start, const OptimiseOptions& options)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (start.speakerCount() == 0 || start.components.empty())
        throw RigError("the start decoder has no speakers or no components");
    const Grid grid = makeGrid(start, options);
    Eigen::MatrixXd u(start.speakerCount(), 3);
    const std::vector<int> real = start.layout.realIndices();
    for (std::size_t s = 0; s < real.size(); ++s)
        u.row(static_cast<Eigen::Index>(s)) = start.layout.speakers[static_cast<std::size_t>(real[s])].direction();
    const Mapping map(start);
    std::mt19937 rng(options.seed);

    Optimised out;
    out.report.start = start;
    DecoderDescription& d = out.decoder;
    d = start;
    d.method = "optimise";
    const Eigen::MatrixXd high0 = start.weighted(true);
    if (start.dualBand) {
        const Eigen::MatrixXd low0 = start.weighted(false);
        BandCost lowCost(false, grid, u, map, low0, start.horizontal, options.criteria);
        d.lf = optimiseBand(lowCost, map, low0, "low", rng, options, out.report.low, out.report.stopped);
    }
    // The crossover's bands are in quadrature, so their energies add: where
    // the figures are taken above the crossover the low band adds (fc / f)^2
    // of its energy, which the high band allows for.
    const double leak = start.dualBand ? 1.0 / (kBandFigureRatio * kBandFigureRatio) : 0.0;
    BandCost highCost(true, grid, u, map, high0, start.horizontal, options.criteria, &d.lf, leak);
    const Eigen::MatrixXd high =
        optimiseBand(highCost, map, high0, "high", rng, options, out.report.high, out.report.stopped);
    (start.dualBand ? d.hf : d.lf) = high;
    d.lfWeights = basicWeights(d.order);
    d.hfWeights = start.dualBand ? basicWeights(d.order) : std::vector<double>{};
    out.report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return out;
}

}  // namespace kivrig
