#include "Design.h"

#include <Eigen/Dense>

#include <cmath>
#include <limits>
#include <sstream>

#include "Interruption.h"
#include "RigError.h"
#include "TDesigns.h"
#include "Vbap.h"
#include "Weights.h"

namespace kivrig {

namespace {

// y_orthonormal = scale * y_SN3D, up to one factor for all components: N3D
// on the sphere; on the circle 1 for W and sqrt(2) cos(l az) for the others.
double orthonormalScale(int acn, bool horizontal)
{
    const int l = orderOf(acn);
    if (!horizontal)
        return std::sqrt(2.0 * l + 1.0);
    return l == 0 ? 1.0 : std::sqrt(2.0) / sn3d(l * l + 2 * l, 0.0, 0.0);
}

Eigen::VectorXd harmonicsAt(const Eigen::Vector3d& v, const std::vector<int>& components)
{
    double all[kMaxComponents];
    const double el = std::asin(std::clamp(v.z(), -1.0, 1.0));
    sn3dAll(kMaxOrder, std::atan2(v.y(), v.x()), el, all);
    Eigen::VectorXd y(static_cast<Eigen::Index>(components.size()));
    for (std::size_t c = 0; c < components.size(); ++c)
        y[static_cast<Eigen::Index>(c)] = all[components[c]];
    return y;
}

Eigen::Vector3d speakerDirection(const Speaker& s, bool horizontal)
{
    Speaker flat = s;
    if (horizontal)
        flat.elevation = 0.0;
    return flat.direction();
}

// Components x real speakers, orthonormal.
Eigen::MatrixXd orthonormalHarmonics(const Layout& layout, const std::vector<int>& components,
                                     bool horizontal)
{
    const std::vector<int> real = layout.realIndices();
    Eigen::MatrixXd y(static_cast<Eigen::Index>(components.size()), static_cast<Eigen::Index>(real.size()));
    for (std::size_t i = 0; i < real.size(); ++i)
        y.col(static_cast<Eigen::Index>(i)) =
            harmonicsAt(speakerDirection(layout.speakers[static_cast<std::size_t>(real[i])], horizontal), components);
    for (std::size_t c = 0; c < components.size(); ++c)
        y.row(static_cast<Eigen::Index>(c)) *= orthonormalScale(components[c], horizontal);
    return y;
}

Eigen::VectorXd orthonormalScales(const std::vector<int>& components, bool horizontal)
{
    Eigen::VectorXd s(static_cast<Eigen::Index>(components.size()));
    for (std::size_t c = 0; c < components.size(); ++c)
        s[static_cast<Eigen::Index>(c)] = orthonormalScale(components[c], horizontal);
    return s;
}

// The virtual loudspeakers of AllRAD: the 21-design with its mirror image
// (so that the grid is left-right symmetric), or a ring at every degree.
std::vector<Eigen::Vector3d> virtualSpeakers(bool horizontal)
{
    std::vector<Eigen::Vector3d> v;
    if (horizontal) {
        for (int k = 0; k < 360; ++k) {
            const double a = k * std::numbers::pi / 180.0;
            v.emplace_back(std::cos(a), std::sin(a), 0.0);
        }
        return v;
    }
    for (const auto& p : tDesign21().points) {
        v.emplace_back(p[0], p[1], p[2]);
        v.emplace_back(p[0], -p[1], p[2]);
    }
    return v;
}

// (g + mirrored g) / 2: speaker i takes the gains of its mirror image with
// the components that are odd in y negated.
Eigen::MatrixXd symmetrised(const Eigen::MatrixXd& g, const std::vector<int>& mirror,
                            const std::vector<int>& components)
{
    Eigen::MatrixXd m(g.rows(), g.cols());
    for (Eigen::Index i = 0; i < g.rows(); ++i)
        for (Eigen::Index c = 0; c < g.cols(); ++c)
            m(i, c) = g(mirror[static_cast<std::size_t>(i)], c) *
                      (isOddInY(components[static_cast<std::size_t>(c)]) ? -1.0 : 1.0);
    return 0.5 * (g + m);
}

Layout realOnly(const Layout& layout)
{
    Layout r = layout;
    r.speakers.clear();
    for (const Speaker& s : layout.speakers)
        if (!s.imaginary)
            r.speakers.push_back(s);
    return r;
}

std::string kindName(bool horizontal) { return horizontal ? "horizontal" : "full-sphere"; }

}  // namespace

const char* methodName(Method m)
{
    switch (m) {
    case Method::Auto: return "auto";
    case Method::ModeMatching: return "mode-matching";
    case Method::AllRAD: return "allrad";
    case Method::Optimise: return "optimise";
    }
    return "?";
}

std::optional<Method> parseMethod(const std::string& text)
{
    for (Method m : {Method::Auto, Method::ModeMatching, Method::AllRAD, Method::Optimise})
        if (text == methodName(m))
            return m;
    return std::nullopt;
}

double modeMatchingCondition(const Layout& layout, int order, bool horizontal)
{
    const std::vector<int> components = componentSet(order, horizontal);
    if (layout.realCount() < static_cast<int>(components.size()))
        return std::numeric_limits<double>::infinity();
    const Eigen::VectorXd sv =
        Eigen::JacobiSVD<Eigen::MatrixXd>(orthonormalHarmonics(layout, components, horizontal)).singularValues();
    return sv[sv.size() - 1] > 0.0 ? sv[0] / sv[sv.size() - 1] : std::numeric_limits<double>::infinity();
}

Eigen::MatrixXd modeMatchingGains(const Layout& layout, int order, bool horizontal)
{
    const std::vector<int> components = componentSet(order, horizontal);
    const Eigen::MatrixXd y = orthonormalHarmonics(layout, components, horizontal);
    const Eigen::MatrixXd pinv = y.completeOrthogonalDecomposition().pseudoInverse();
    return pinv * orthonormalScales(components, horizontal).asDiagonal();
}

Eigen::MatrixXd allradGains(const Layout& layout, int order, bool horizontal)
{
    const std::vector<int> components = componentSet(order, horizontal);
    const Vbap vbap(layout, horizontal);
    const std::vector<Eigen::Vector3d> grid = virtualSpeakers(horizontal);
    const Eigen::VectorXd s = orthonormalScales(components, horizontal);
    // The basic sampling decoder of the grid, row j: y(x_j)^T diag(s^2) / J.
    Eigen::MatrixXd g = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(layout.speakers.size()),
                                              static_cast<Eigen::Index>(components.size()));
    for (const auto& x : grid) {
        const Eigen::RowVectorXd row = harmonicsAt(x, components).cwiseProduct(s.cwiseProduct(s)).transpose();
        g += vbap.gains(x) * row;
    }
    return g / static_cast<double>(grid.size());
}

namespace {

Design optimisedDesign(const DesignRequest& request)
{
    if (request.optimiseFrom == Method::Optimise)
        throw RigError("an optimisation starts from allrad, mode-matching or auto, not from itself");
    DesignRequest first = request;
    first.method = request.optimiseFrom;
    Design d = design(first);
    d.start = d.method;
    d.method = Method::Optimise;
    Optimised o = optimiseDecoder(d.decoder, request.optimise);
    d.decoder = std::move(o.decoder);
    d.optimised = std::move(o.report);
    d.symmetrised = d.symmetrised || !mirrorPairs(realOnly(d.decoder.layout)).empty();
    return d;
}

}  // namespace

Design design(const DesignRequest& request)
{
    if (request.method == Method::Optimise)
        return optimisedDesign(request);
    const int order = request.order;
    if (order < 1 || order > kMaxOrder)
        throw RigError("order " + std::to_string(order) + " is outside 1..3");
    Layout layout = request.layout;
    const bool horizontal = request.dimension == Dimension::Auto ? layout.horizontal()
                                                                : request.dimension == Dimension::Horizontal;
    const std::vector<int> components = componentSet(order, horizontal);
    const int k = static_cast<int>(components.size());
    const int real = layout.realCount();

    Design out;
    out.condition = modeMatchingCondition(layout, order, horizontal);
    Method method = request.method;
    if (method == Method::Auto)
        method = out.condition <= kAutoModeMatchingCondition ? Method::ModeMatching : Method::AllRAD;
    if (method == Method::ModeMatching) {
        std::ostringstream why;
        if (real < k)
            why << "mode matching needs at least " << k << " speakers for a " << kindName(horizontal)
                << " decoder of order " << order << " (" << k << " components); the layout has "
                << real << ": use the method allrad or a lower order";
        else if (out.condition > kMaxModeMatchingCondition)
            why << "mode matching is ill-conditioned on this layout at order " << order
                << " (condition number " << out.condition << ", above " << kMaxModeMatchingCondition
                << "): use the method allrad";
        if (!why.str().empty())
            throw RigError(why.str());
    }
    if (real < (horizontal ? 2 : 3))
        throw RigError("a " + kindName(horizontal) + " decoder needs at least " +
                       std::to_string(horizontal ? 2 : 3) + " real speakers; the layout has " +
                       std::to_string(real));

    stopIfInterrupted();
    Eigen::MatrixXd gains;  // rows: the speakers that take part
    Layout used = layout;
    if (method == Method::ModeMatching) {
        used = realOnly(layout);
        gains = modeMatchingGains(used, order, horizontal);
    } else {
        if (request.addImaginary)
            out.imaginaryAdded = addImaginarySpeakers(used, horizontal, request.maxHoleDegrees);
        gains = allradGains(used, order, horizontal);
        // Loudness of a regular rig's basic decoder: mean energy K / L.
        const double e = meanEnergy(gains, components, horizontal);
        if (e > 0.0)
            gains *= std::sqrt(static_cast<double>(k) / real / e);
    }
    const std::vector<int> mirror = mirrorPairs(used);
    if (!mirror.empty()) {
        gains = symmetrised(gains, mirror, components);
        out.symmetrised = true;
    }

    // The real speakers' rows; an imaginary speaker's feed dropped or shared
    // among its real neighbours (each 1/sqrt(n) of it, its energy kept).
    DecoderDescription& d = out.decoder;
    const std::vector<int> rows = used.realIndices();
    Eigen::MatrixXd realGains(static_cast<Eigen::Index>(rows.size()), k);
    for (std::size_t r = 0; r < rows.size(); ++r)
        realGains.row(static_cast<Eigen::Index>(r)) = gains.row(rows[r]);
    if (method == Method::AllRAD && request.imaginary == ImaginaryHandling::Share) {
        const Vbap vbap(used, horizontal);
        for (int i = 0; i < static_cast<int>(used.speakers.size()); ++i) {
            if (!used.speakers[static_cast<std::size_t>(i)].imaginary)
                continue;
            std::vector<int> near;
            for (int n : vbap.neighbours(i))
                if (!used.speakers[static_cast<std::size_t>(n)].imaginary)
                    near.push_back(n);
            for (int n : near) {
                const auto r = std::find(rows.begin(), rows.end(), n) - rows.begin();
                realGains.row(r) += gains.row(i) / std::sqrt(static_cast<double>(near.size()));
            }
        }
    }

    out.method = method;
    d.name = request.name;
    d.method = methodName(method);
    d.layout = method == Method::ModeMatching ? layout : used;
    d.order = order;
    d.horizontal = horizontal;
    d.components = components;
    d.normalisation = request.normalisation;
    d.inputNormalisation = request.normalisation;
    d.dualBand = request.dualBand;
    d.crossoverHz = request.crossoverHz;
    d.crossoverForm = CrossoverForm::PhaseAligned;
    d.nearField = request.nearField;
    d.delayCompensation = request.delayCompensation;
    d.levelCompensation = request.levelCompensation;
    d.imaginary = request.imaginary;
    d.lf = realGains;
    d.hf = realGains;
    // Max-rE weights scaled so that they radiate the energy of the basic ones.
    std::vector<double> re = maxReWeights(order, horizontal);
    const double basic = meanEnergy(realGains, components, horizontal);
    const double weighted = meanEnergy(applyWeights(realGains, components, re), components, horizontal);
    if (weighted > 0.0)
        for (double& w : re)
            w *= std::sqrt(basic / weighted);
    d.lfWeights = request.dualBand || !request.maxReSingleBand ? basicWeights(order) : re;
    d.hfWeights = request.dualBand ? re : std::vector<double>{};
    if (!request.dualBand)
        d.hf.resize(0, 0);
    if (const std::string why = distanceSpreadProblem(d); !why.empty())
        throw RigError(why);
    applyCompensation(d);
    return out;
}

}  // namespace kivrig
