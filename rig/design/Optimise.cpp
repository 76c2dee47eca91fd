#include "Optimise.h"

#include <nlopt.h>

#include <Eigen/Dense>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>

#include "GerzonMeasure.h"
#include "OptimiseCost.h"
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

CriteriaGrid makeGrid(const DecoderDescription& d, const OptimiseOptions& options)
{
    const double step = options.gridStepDegrees > 0.0 ? options.gridStepDegrees : d.horizontal ? 2.0 : 10.0;
    const auto dirs = measurementGrid(d.horizontal, step);
    const std::vector<double> covered = coverage(d, dirs);
    const auto n = static_cast<Eigen::Index>(dirs.size());
    const auto k = static_cast<Eigen::Index>(d.components.size());
    CriteriaGrid g{Eigen::MatrixXd(n, k), Eigen::MatrixXd(n, 3), Eigen::VectorXd(n), Eigen::VectorXd(n),
                   Eigen::VectorXd(n)};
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
        g.aim[i] = g.area[i] * options.regions.of(regionOf(az, el));
        g.weight[i] = g.aim[i] * covered[static_cast<std::size_t>(i)];
    }
    if (g.weight.sum() <= 0.0)
        throw RigError("every region's weight is 0: nothing to optimise for");
    g.area /= g.area.sum();
    g.weight /= g.weight.sum();
    g.aim /= g.aim.sum();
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

// Uniform in -1..1 from the generator's raw bits, the same on every library.
double uniform(std::mt19937& rng) { return rng() / 4294967296.0 * 2.0 - 1.0; }

// The cost of a band's free numbers, with its gradient when `grad` is not null.
using Objective = std::function<double(const double* x, double* grad)>;

struct Run {
    const Objective& cost;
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

// The best numbers of `runs` local optimisations, the first from x0, the
// others from x0 perturbed by up to a tenth of its typical entry.
std::vector<double> optimiseNumbers(const Objective& cost, const std::vector<double>& x0, const char* band,
                                    int runs, std::mt19937& rng, const OptimiseOptions& options,
                                    BandOutcome& outcome, bool& stopped)
{
    const unsigned n = static_cast<unsigned>(x0.size());
    double typical = 0.0;
    for (double v : x0)
        typical += v * v;
    typical = std::sqrt(typical / std::max<std::size_t>(x0.size(), 1));
    Run r{cost, options, {}, x0, cost(x0.data(), nullptr), false, nullptr};
    outcome.startCost = r.bestCost;
    r.progress.band = band;
    r.progress.runs = runs;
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
        nlopt_set_ftol_rel(r.opt, 1e-9);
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
    return r.best;
}

struct Bands {
    Eigen::MatrixXd low, high;  // low: empty for a single band
};

// Optimises the bands of `which` ("low", "high" or "both") from `start`,
// the others held, in `runs` runs; each band's cost counts scale times.
Bands optimiseBands(CriteriaCost& cost, const Mapping& map, const Bands& start, const char* which,
                    const double (&scale)[2], int runs, std::mt19937& rng, const OptimiseOptions& options,
                    BandOutcome& outcome, bool& stopped)
{
    const bool low = std::strcmp(which, "high") != 0, high = std::strcmp(which, "low") != 0;
    std::vector<double> x0 = low ? map.reduce(start.low) : std::vector<double>{};
    const std::size_t split = x0.size();
    if (high) {
        const std::vector<double> h = map.reduce(start.high);
        x0.insert(x0.end(), h.begin(), h.end());
    }
    Bands b = start;
    Eigen::MatrixXd dLow, dHigh;
    const Objective f = [&](const double* x, double* grad) {
        if (low)
            map.expand(x, b.low);
        if (high)
            map.expand(x + split, b.high);
        const CriteriaCost::Value v =
            cost(b.low, b.high, scale[0], scale[1], grad && low ? &dLow : nullptr, grad && high ? &dHigh : nullptr);
        if (grad && low)
            map.gradient(dLow, grad);
        if (grad && high)
            map.gradient(dHigh, grad + split);
        return scale[0] * v.low + scale[1] * v.high;
    };
    const std::vector<double> x = optimiseNumbers(f, x0, which, runs, rng, options, outcome, stopped);
    if (low)
        map.expand(x.data(), b.low);
    if (high)
        map.expand(x.data() + split, b.high);
    return b;
}

}  // namespace

Optimised optimiseDecoder(const DecoderDescription& start, const OptimiseOptions& options)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (start.speakerCount() == 0 || start.components.empty())
        throw RigError("the start decoder has no speakers or no components");
    const CriteriaGrid grid = makeGrid(start, options);
    Eigen::MatrixXd u(start.speakerCount(), 3);
    const std::vector<int> real = start.layout.realIndices();
    for (std::size_t s = 0; s < real.size(); ++s)
        u.row(static_cast<Eigen::Index>(s)) = start.layout.speakers[static_cast<std::size_t>(real[s])].direction();
    const Mapping map(start);
    std::mt19937 rng(options.seed);

    Optimised out;
    OptimiseReport& report = out.report;
    report.start = start;
    DecoderDescription& d = out.decoder;
    d = start;
    d.method = "optimise";
    if (start.dualBand)
        d.crossoverForm = options.crossoverForm;
    // Each band over its frequencies, the other's leak through the
    // crossover included: the low band first with the start's high band
    // leaking in, then the high band with the optimised low band's; then
    // both together from there in one run, each band's cost counted
    // relative to what it reached alone, since each band's leak is the
    // other's to keep harmless.
    const Bands from{start.dualBand ? start.weighted(false) : Eigen::MatrixXd(), start.weighted(true)};
    std::vector<CriteriaPoint> points = criteriaPoints(d, true);
    for (const CriteriaPoint& p : points)
        report.high.hz.push_back(p.hz);
    if (start.dualBand) {
        const std::vector<CriteriaPoint> low = criteriaPoints(d, false);
        for (const CriteriaPoint& p : low)
            report.low.hz.push_back(p.hz);
        points.insert(points.begin(), low.begin(), low.end());
    }
    CriteriaCost cost(grid, u, options.criteria, start.horizontal, std::move(points), from.low, from.high);
    const int runs = 1 + std::max(options.restarts, 0);
    Bands b = from;
    if (start.dualBand)
        b = optimiseBands(cost, map, b, "low", {1.0, 0.0}, runs, rng, options, report.low, report.stopped);
    if (!report.stopped)
        b = optimiseBands(cost, map, b, "high", {0.0, 1.0}, runs, rng, options, report.high, report.stopped);
    if (start.dualBand && !report.stopped) {
        const CriteriaCost::Value alone = cost(b.low, b.high, 1.0, 1.0, nullptr, nullptr);
        const double scale[2] = {1.0 / std::max(alone.low, 1e-12),
                                 options.criteria.bothHigh / std::max(alone.high, 1e-12)};
        b = optimiseBands(cost, map, b, "both", scale, 1, rng, options, report.both, report.stopped);
    }
    d.lf = start.dualBand ? b.low : b.high;
    if (start.dualBand)
        d.hf = b.high;
    d.lfWeights = basicWeights(d.order);
    d.hfWeights = start.dualBand ? basicWeights(d.order) : std::vector<double>{};
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return out;
}

}  // namespace kivrig
