/*
 * Turns a loudspeaker layout and a request into an Ambisonic decoder: a matrix of gains, one row
 * per real speaker and one column per component, with order weights and compensation. design
 * settles dimension, components and conditioning in a Basis, resolves the method and has
 * modeMatchingDesign or allradDesign return a MethodGains, which described completes. An
 * optimisation runs design once more for its starting decoder and refines that. Gains stay at
 * basic weights throughout; setWeights stores the order weights beside them. Requests that cannot
 * be met end in a RigError.
 */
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
    // l * l + 2 * l is the ACN of the cosine component of degree l, whose value at azimuth 0 is
    // its peak on the circle. For l = 2 that is 0.866, so the scale is 1.633; the sine component
    // shares it.
    return l == 0 ? 1.0 : std::sqrt(2.0) / sn3d(l * l + 2 * l, 0.0, 0.0);
}

Eigen::VectorXd harmonicsAt(const Eigen::Vector3d& v, const std::vector<int>& components)
{
    double all[kMaxComponents];
    // v must be a unit vector; the clamp keeps a z that rounding has put just above 1 from making
    // asin return NaN. The result follows the order of components, not ACN.
    const double el = std::asin(std::clamp(v.z(), -1.0, 1.0));
    sn3dAll(kMaxOrder, std::atan2(v.y(), v.x()), el, all);
    Eigen::VectorXd y(static_cast<Eigen::Index>(components.size()));
    for (std::size_t c = 0; c < components.size(); ++c)
        y[static_cast<Eigen::Index>(c)] = all[components[c]];
    return y;
}

Eigen::Vector3d speakerDirection(const Speaker& s, bool horizontal)
{
    // A horizontal decoder sees a raised speaker at its azimuth on the circle; the copy leaves the
    // layout's own elevation as it was.
    Speaker flat = s;
    if (horizontal)
        flat.elevation = 0.0;
    return flat.direction();
}

// Components x real speakers, orthonormal.
Eigen::MatrixXd orthonormalHarmonics(const Layout& layout, const std::vector<int>& components,
                                     bool horizontal)
{
    // Column i is the i-th real speaker, which is not speaker i of the layout once an imaginary
    // one comes before it.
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
    // A spherical 21-design averages polynomials up to degree 21 exactly over the sphere, so equal
    // weights suffice. Mirroring keeps that property; a point with y = 0 enters twice, and the
    // division by the grid's size in allradGains counts it twice too.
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
    // For a component odd in y, a left gain of 0.5 and a right one of -0.4 become 0.45 and -0.45.
    // A speaker that is its own mirror image ends with exactly 0 there.
    Eigen::MatrixXd m(g.rows(), g.cols());
    for (Eigen::Index i = 0; i < g.rows(); ++i)
        for (Eigen::Index c = 0; c < g.cols(); ++c)
            m(i, c) = g(mirror[static_cast<std::size_t>(i)], c) *
                      (isOddInY(components[static_cast<std::size_t>(c)]) ? -1.0 : 1.0);
    return 0.5 * (g + m);
}

Layout realOnly(const Layout& layout)
{
    // The real speakers keep their order, so row r of a matrix made from the result is also the
    // r-th real speaker of the full layout.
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
    // Matching against methodName keeps the two in step; the comparison is exact, case included. A
    // new method must be added to this list as well as to the switch.
    for (Method m : {Method::Auto, Method::ModeMatching, Method::AllRAD, Method::Optimise})
        if (text == methodName(m))
            return m;
    return std::nullopt;
}

double modeMatchingCondition(const Layout& layout, int order, bool horizontal)
{
    const std::vector<int> components = componentSet(order, horizontal);
    // With fewer speakers than components the matrix cannot have full row rank, whatever their
    // directions.
    if (layout.realCount() < static_cast<int>(components.size()))
        return std::numeric_limits<double>::infinity();
    // Eigen sorts singular values in decreasing order, so first over last is the condition number.
    // The orthonormal scaling keeps normalisation out of it: a square of speakers at horizontal
    // order 1 has three orthogonal rows of equal length and gives 1.
    const Eigen::VectorXd sv =
        Eigen::JacobiSVD<Eigen::MatrixXd>(orthonormalHarmonics(layout, components, horizontal)).singularValues();
    return sv[sv.size() - 1] > 0.0 ? sv[0] / sv[sv.size() - 1] : std::numeric_limits<double>::infinity();
}

Eigen::MatrixXd modeMatchingGains(const Layout& layout, int order, bool horizontal)
{
    const std::vector<int> components = componentSet(order, horizontal);
    const Eigen::MatrixXd y = orthonormalHarmonics(layout, components, horizontal);
    // The pseudoinverse solves for orthonormal components, and the diagonal converts the SN3D
    // input to them. For a square with a speaker in front, a frontal wave gets 0.75 in front, 0.25
    // at each side and -0.25 behind, which add up to the 1 of W.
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
        // The scale enters twice: once for the harmonics at the grid point and once for the SN3D
        // input. Each virtual feed is then panned over the layout by the outer product below,
        // imaginary speakers included, so the result has a row for every speaker.
        const Eigen::RowVectorXd row = harmonicsAt(x, components).cwiseProduct(s.cwiseProduct(s)).transpose();
        g += vbap.gains(x) * row;
    }
    return g / static_cast<double>(grid.size());
}

namespace {

// What a design method works on: the request's layout, the decoder's kind
// and components, and mode matching's conditioning on the real speakers.
struct Basis {
    int order = 1;
    bool horizontal = false;
    std::vector<int> components;
    int real = 0;
    // Infinity where the real speakers are too few or leave a component undetermined.
    double condition = 0.0;
};

// What a method gives: the real speakers' basic-weight gains and the layout
// the decoder describes.
struct MethodGains {
    Eigen::MatrixXd real;  // rows: the real speakers of `layout`
    // May hold more speakers than the request's, as allradDesign adds imaginary ones.
    Layout layout;
    int imaginaryAdded = 0;
    bool symmetrised = false;
};

// gains made exactly mirror-symmetric where `used` is a mirror-symmetric rig.
void symmetrise(Eigen::MatrixXd& gains, const Layout& used, const Basis& b, MethodGains& out)
{
    // The pairs index the speakers of `used`, so gains needs one row for each of them, and this
    // must run before realRows drops the imaginary rows.
    const std::vector<int> mirror = mirrorPairs(used);
    if (!mirror.empty()) {
        gains = symmetrised(gains, mirror, b.components);
        out.symmetrised = true;
    }
}

// The rows of gains that belong to the real speakers of `used`.
Eigen::MatrixXd realRows(const Eigen::MatrixXd& gains, const Layout& used, const Basis& b)
{
    const std::vector<int> rows = used.realIndices();
    Eigen::MatrixXd real(static_cast<Eigen::Index>(rows.size()),
                         static_cast<Eigen::Index>(b.components.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        real.row(static_cast<Eigen::Index>(r)) = gains.row(rows[r]);
    return real;
}

MethodGains modeMatchingDesign(const DesignRequest& request, const Basis& b)
{
    const int k = static_cast<int>(b.components.size());
    // The count is tested first because too few speakers also give an infinite condition, which
    // would hide the plainer reason.
    std::ostringstream why;
    if (b.real < k)
        why << "mode matching needs at least " << k << " speakers for a " << kindName(b.horizontal)
            << " decoder of order " << b.order << " (" << k << " components); the layout has "
            << b.real << ": use the method allrad or a lower order";
    else if (b.condition > kMaxModeMatchingCondition)
        why << "mode matching is ill-conditioned on this layout at order " << b.order
            << " (condition number " << b.condition << ", above " << kMaxModeMatchingCondition
            << "): use the method allrad";
    if (!why.str().empty())
        throw RigError(why.str());
    // With at least as many real speakers as components, a decoder has the
    // two or three real speakers every method needs.
    stopIfInterrupted();
    MethodGains out;
    // The gains come from real speakers alone, while the decoder keeps the request's layout,
    // imaginary speakers included; the rows still match because the order is the same.
    const Layout used = realOnly(request.layout);
    Eigen::MatrixXd gains = modeMatchingGains(used, b.order, b.horizontal);
    symmetrise(gains, used, b, out);
    out.real = realRows(gains, used, b);
    out.layout = request.layout;
    return out;
}

// An imaginary speaker's feed shared among its real neighbours (each
// 1/sqrt(n) of it, its energy kept).
void shareImaginary(const Eigen::MatrixXd& gains, const Layout& used, bool horizontal,
                    Eigen::MatrixXd& real)
{
    const std::vector<int> rows = used.realIndices();
    const Vbap vbap(used, horizontal);
    for (int i = 0; i < static_cast<int>(used.speakers.size()); ++i) {
        if (!used.speakers[static_cast<std::size_t>(i)].imaginary)
            continue;
        // With four real neighbours each takes half the feed, and 4 * 0.25 keeps its energy. An
        // imaginary speaker without real neighbours adds nothing, so its feed is lost.
        std::vector<int> near;
        for (int n : vbap.neighbours(i))
            if (!used.speakers[static_cast<std::size_t>(n)].imaginary)
                near.push_back(n);
        for (int n : near) {
            // From the speaker's index in the layout to its row in `real`: after a real and an
            // imaginary speaker, index 2 is row 1.
            const auto r = std::find(rows.begin(), rows.end(), n) - rows.begin();
            real.row(r) += gains.row(i) / std::sqrt(static_cast<double>(near.size()));
        }
    }
}

MethodGains allradDesign(const DesignRequest& request, const Basis& b)
{
    stopIfInterrupted();
    MethodGains out;
    // A copy, as imaginary speakers are added to it; that must come before the panning, which
    // works on the completed layout.
    Layout used = request.layout;
    if (request.addImaginary)
        out.imaginaryAdded = addImaginarySpeakers(used, b.horizontal, request.maxHoleDegrees);
    Eigen::MatrixXd gains = allradGains(used, b.order, b.horizontal);
    // Loudness of a regular rig's basic decoder: mean energy K / L.
    const double e = meanEnergy(gains, b.components, b.horizontal);
    // Energy goes with the square of the gains, hence the root. Three components on four speakers
    // aim at 0.75; a measured 0.6 scales the gains by sqrt(1.25) = 1.118. The imaginary rows are
    // still present and count in e.
    if (e > 0.0)
        gains *= std::sqrt(static_cast<double>(b.components.size()) / b.real / e);
    symmetrise(gains, used, b, out);
    out.real = realRows(gains, used, b);
    // shareImaginary takes the full gains, since realRows has left the imaginary feeds out; under
    // other handling they stay out.
    if (request.imaginary == ImaginaryHandling::Share)
        shareImaginary(gains, used, b.horizontal, out.real);
    out.layout = used;
    return out;
}

Design optimisedDesign(const DesignRequest& request)
{
    // Without this test design and optimisedDesign would call each other without end.
    if (request.optimiseFrom == Method::Optimise)
        throw RigError(
            "an optimisation starts from allrad, mode-matching or auto, not from itself");
    DesignRequest first = request;
    first.method = request.optimiseFrom;
    Design d = design(first);
    // Here d.method is already resolved, so a start from auto records the method actually chosen.
    d.start = d.method;
    d.method = Method::Optimise;
    // The optimiser starts from a finished decoder, with order weights set and compensation
    // applied.
    Optimised o = optimiseDecoder(d.decoder, request.optimise);
    d.decoder = std::move(o.decoder);
    d.optimised = std::move(o.report);
    d.symmetrised = d.symmetrised || !mirrorPairs(realOnly(d.decoder.layout)).empty();
    return d;
}

// The order weights: basic ones, and max-rE ones scaled so that they
// radiate the energy of the basic ones; below and above the crossover, or
// a single band's.
void setWeights(DecoderDescription& d, const DesignRequest& request)
{
    std::vector<double> re = maxReWeights(d.order, d.horizontal);
    // Both energies are measured on the same unweighted gains. If max-rE weights leave half the
    // energy, each is multiplied by 1.414, which keeps the loudness equal across the crossover and
    // between the two single-band choices.
    const double basic = meanEnergy(d.lf, d.components, d.horizontal);
    const double weighted =
        meanEnergy(applyWeights(d.lf, d.components, re), d.components, d.horizontal);
    if (weighted > 0.0)
        for (double& w : re)
            w *= std::sqrt(basic / weighted);
    // Two bands: basic below, max-rE above. One band: max-rE if asked for, else basic, with
    // hfWeights empty just as hf is.
    d.lfWeights = request.dualBand || !request.maxReSingleBand ? basicWeights(d.order) : re;
    d.hfWeights = request.dualBand ? re : std::vector<double>{};
}

// The decoder a method's gains make, as the request asks for it.
DecoderDescription described(const DesignRequest& request, const Basis& b, Method method,
                             MethodGains g)
{
    DecoderDescription d;
    d.name = request.name;
    d.method = methodName(method);
    d.layout = std::move(g.layout);
    d.order = b.order;
    d.horizontal = b.horizontal;
    d.components = b.components;
    d.normalisation = request.normalisation;
    d.inputNormalisation = request.normalisation;
    d.dualBand = request.dualBand;
    d.crossoverHz = request.crossoverHz;
    d.crossoverForm = CrossoverForm::PhaseAligned;
    d.nearField = request.nearField;
    d.delayCompensation = request.delayCompensation;
    d.levelCompensation = request.levelCompensation;
    d.imaginary = request.imaginary;
    d.lf = std::move(g.real);
    // Both bands start from the same gains and differ in their order weights.
    if (request.dualBand)
        d.hf = d.lf;
    // Needs lf, components, order and dimension filled in. The distance check then sees the
    // described decoder and can refuse it before compensation is applied.
    setWeights(d, request);
    if (const std::string why = distanceSpreadProblem(d); !why.empty())
        throw RigError(why);
    applyCompensation(d);
    return d;
}

}  // namespace

Design design(const DesignRequest& request)
{
    // Ahead of the checks below, which the nested call for the starting decoder goes through.
    if (request.method == Method::Optimise)
        return optimisedDesign(request);
    if (request.order < 1 || request.order > kMaxOrder)
        throw RigError("order " + std::to_string(request.order) + " is outside 1..3");
    const Layout& layout = request.layout;
    Basis b;
    b.order = request.order;
    b.horizontal = request.dimension == Dimension::Auto
                       ? layout.horizontal()
                       : request.dimension == Dimension::Horizontal;
    b.components = componentSet(b.order, b.horizontal);
    b.real = layout.realCount();
    // Computed for every method, since it is reported in the result as well as used to resolve
    // Auto.
    b.condition = modeMatchingCondition(layout, b.order, b.horizontal);

    Design out;
    out.condition = b.condition;
    out.method = request.method;
    // An infinite condition fails this comparison, so Auto turns to AllRAD when speakers are fewer
    // than components.
    if (out.method == Method::Auto)
        out.method =
            b.condition <= kAutoModeMatchingCondition ? Method::ModeMatching : Method::AllRAD;
    // Mode matching is exempt because its own test is at least as strict: order 1 already has 3
    // components on the circle and 4 on the sphere.
    if (out.method != Method::ModeMatching && b.real < (b.horizontal ? 2 : 3))
        throw RigError("a " + kindName(b.horizontal) + " decoder needs at least " +
                       std::to_string(b.horizontal ? 2 : 3) + " real speakers; the layout has " +
                       std::to_string(b.real));
    MethodGains g = out.method == Method::ModeMatching ? modeMatchingDesign(request, b)
                                                       : allradDesign(request, b);
    // Read before g is moved into described.
    out.imaginaryAdded = g.imaginaryAdded;
    out.symmetrised = g.symmetrised;
    out.decoder = described(request, b, out.method, std::move(g));
    return out;
}

}  // namespace kivrig
