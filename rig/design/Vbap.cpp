/*
 * Turns a speaker layout into panning bases, each holding the inverse of a matrix of two or three
 * speaker directions, so that a panning gain is one matrix product. The constructor builds the
 * bases from the azimuth order on a ring or from qhull's facets on the sphere, and the other
 * methods only read them. A base that can't pan is kept but marked unusable, so it still counts as
 * a hole and as a link between neighbours. addImaginarySpeakers builds a new Vbap after each
 * speaker it adds for a hole, because a new direction changes the bases around it.
 */
#include "Vbap.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "RigError.h"

namespace kivrig {

namespace {

constexpr double kDeg = 180.0 / std::numbers::pi;

// Flattens a copy of each speaker, so the layout keeps its elevations, and keeps the layout's
// order: an index here is an index into layout.speakers.
std::vector<Eigen::Vector3d> directions(const Layout& layout, bool horizontal)
{
    std::vector<Eigen::Vector3d> d;
    for (const Speaker& s : layout.speakers) {
        Speaker flat = s;
        if (horizontal)
            flat.elevation = 0.0;
        d.push_back(flat.direction());
    }
    return d;
}

// The smallest eigenvalue of the scatter, first in Eigen's ascending order, is the sum of squared
// distances from the best plane through the mean. That plane needn't hold the listener: a ring at
// elevation 30 is coplanar too, and so are any three speakers.
bool coplanar(const std::vector<Eigen::Vector3d>& p)
{
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const auto& v : p)
        mean += v;
    mean /= static_cast<double>(p.size());
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (const auto& v : p)
        scatter += (v - mean) * (v - mean).transpose();
    return Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(scatter).eigenvalues()[0] < 1e-12;
}

// Triangles of the convex hull, each as three point indices.
std::vector<std::array<int, 3>> hullTriangles(const std::vector<Eigen::Vector3d>& p)
{
    // qhull works on this array in place, and qh_pointid derives the index from a point's address
    // in it, so it must outlive the hull.
    std::vector<coordT> coords;
    for (const auto& v : p)
        coords.insert(coords.end(), {v.x(), v.y(), v.z()});
    char* messages = nullptr;
    std::size_t length = 0;
    FILE* err = open_memstream(&messages, &length);
    qhT qhStorage;
    qhT* qh = &qhStorage;
    qh_zero(qh, err);
    // Qt splits facets with more than three corners into triangles, such as the square faces of a
    // cube of speakers.
    char flags[] = "qhull Qt";
    const int code = qh_new_qhull(qh, 3, static_cast<int>(p.size()), coords.data(), False, flags,
                                  nullptr, err);
    std::vector<std::array<int, 3>> triangles;
    if (code == 0) {
        // The qhull macros refer to qh, facet, vertex and vertexp by name, so these locals can't
        // be renamed.
        facetT* facet;
        FORALLfacets
        {
            std::array<int, 3> t{};
            int k = 0;
            vertexT *vertex, **vertexp;
            FOREACHvertex_(facet->vertices)
            {
                // Counting on past 3 without storing lets a facet of another size be recognised
                // and dropped below.
                if (k < 3)
                    t[static_cast<std::size_t>(k)] = qh_pointid(qh, vertex->point);
                ++k;
            }
            if (k == 3)
                triangles.push_back(t);
        }
    }
    // qhull's memory is released on failure too, hence before the throw. The stream must be closed
    // before its text is read, and the text copied before the buffer is freed.
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
    std::fclose(err);
    const std::string text = messages ? messages : "";
    std::free(messages);
    if (code != 0)
        throw RigError("the convex hull of the speakers failed: " + text.substr(0, text.find('\n')));
    return triangles;
}

}  // namespace

Vbap::Vbap(const Layout& layout, bool horizontal)
    : count(static_cast<int>(layout.speakers.size())), ring(horizontal)
{
    const std::vector<Eigen::Vector3d> p = directions(layout, horizontal);
    if (horizontal) {
        if (count < 2)
            throw RigError("panning on a ring needs at least 2 speakers");
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            order[static_cast<std::size_t>(i)] = i;
        auto az = [&](int i) { return std::atan2(p[static_cast<std::size_t>(i)].y(), p[static_cast<std::size_t>(i)].x()); };
        std::sort(order.begin(), order.end(), [&](int a, int b) { return az(a) < az(b); });
        for (int k = 0; k < count; ++k) {
            const int a = order[static_cast<std::size_t>(k)];
            const int b = order[static_cast<std::size_t>((k + 1) % count)];
            // The pair that closes the ring crosses the ±180 degree seam: from 135 to -135 the
            // difference is -270, which becomes a gap of 90 and a radius of 45.
            double gap = az(b) - az(a);
            if (gap <= 0.0)
                gap += 2.0 * std::numbers::pi;
            Base base{{a, b, -1}, Eigen::Matrix3d::Zero(), gap * 0.5 * kDeg, {}, false};
            const double mid = az(a) + gap * 0.5;
            base.centre = {std::cos(mid), std::sin(mid), 0.0};
            Eigen::Matrix2d m;
            m << p[static_cast<std::size_t>(a)].head<2>(), p[static_cast<std::size_t>(b)].head<2>();
            // Across half a circle or more, two speakers can't reach the directions between them
            // with gains of 0 or more, so the pair is stored only as a hole.
            if (gap < std::numbers::pi - 1e-9 && std::fabs(m.determinant()) > 1e-9) {
                base.inverse.topLeftCorner<2, 2>() = m.inverse();
                base.usable = true;
            }
            bases.push_back(base);
        }
        return;
    }
    if (count < 3)
        throw RigError("panning over the sphere needs at least 3 speakers");
    if (coplanar(p))
        throw RigError("the speakers lie in one plane: a full-sphere design needs speakers (or "
                       "imaginary speakers) out of it, or a horizontal design");
    // The mean of the directions lies inside the hull even when the listener doesn't, so it can
    // tell which way is outward.
    Eigen::Vector3d inside = Eigen::Vector3d::Zero();
    for (const auto& v : p)
        inside += v / static_cast<double>(count);
    for (const auto& t : hullTriangles(p)) {
        Eigen::Matrix3d m;
        m << p[static_cast<std::size_t>(t[0])], p[static_cast<std::size_t>(t[1])], p[static_cast<std::size_t>(t[2])];
        Eigen::Vector3d normal = (m.col(1) - m.col(0)).cross(m.col(2) - m.col(0)).normalized();
        if (normal.dot(m.col(0) - inside) < 0.0)
            normal = -normal;  // outward
        // The plane's distance from the listener, negative where the listener
        // is outside the hull: the triangle's angular radius is acos(d).
        const double d = normal.dot(m.col(0));
        Base base{t, Eigen::Matrix3d::Zero(), std::acos(std::clamp(d, -1.0, 1.0)) * kDeg, normal, false};
        // The determinant of m shrinks with d, so a plane through the listener has no usable
        // inverse. Such a triangle is stored with a radius of about 90 degrees or more.
        if (d > 1e-6) {
            base.inverse = m.inverse();
            base.usable = true;
        }
        bases.push_back(base);
    }
}

Eigen::VectorXd Vbap::gains(const Eigen::Vector3d& p) const
{
    Eigen::VectorXd g = Eigen::VectorXd::Zero(count);
    const int used = ring ? 2 : 3;
    for (const Base& b : bases) {
        if (!b.usable)
            continue;
        // The columns of the inverted matrix were the speakers' directions, so w holds the gains
        // whose weighted sum is p. For a pair at ±30 and p ahead, both are 0.577, normalised to
        // 0.707.
        const Eigen::Vector3d w = b.inverse * p;
        // The small tolerance keeps a direction on a shared edge from being refused by both sides
        // through rounding; the first base that holds it wins, and the max below clears the tiny
        // negative.
        if (w.head(used).minCoeff() < -1e-9)
            continue;
        const double norm = w.head(used).norm();
        for (int k = 0; k < used; ++k)
            g[b.speakers[static_cast<std::size_t>(k)]] = std::max(w[k], 0.0) / norm;
        return g;
    }
    return g;
}

std::vector<int> Vbap::neighbours(int i) const
{
    std::vector<int> out;
    for (const Base& b : bases) {
        if (std::find(b.speakers.begin(), b.speakers.end(), i) == b.speakers.end())
            continue;
        for (int s : b.speakers)
            if (s >= 0 && s != i && std::find(out.begin(), out.end(), s) == out.end())
                out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
}

double Vbap::largestHole(Eigen::Vector3d* centre) const
{
    double widest = 0.0;
    for (const Base& b : bases)
        if (b.radius > widest) {
            widest = b.radius;
            *centre = b.centre;
        }
    return widest;
}

int addImaginarySpeakers(Layout& layout, bool horizontal, double maxRadiusDeg)
{
    int added = 0;
    auto add = [&](const Eigen::Vector3d& v) {
        Speaker s;
        s.imaginary = true;
        s.name = "imaginary " + std::to_string(++added);
        s.azimuth = std::fabs(v.x()) + std::fabs(v.y()) < 1e-12 ? 0.0 : std::atan2(v.y(), v.x()) * kDeg;
        s.elevation = horizontal ? 0.0 : std::asin(std::clamp(v.z(), -1.0, 1.0)) * kDeg;
        s.distance = layout.farthest();
        layout.speakers.push_back(s);
    };
    if (!horizontal && coplanar(directions(layout, false))) {
        add({0.0, 0.0, 1.0});
        add({0.0, 0.0, -1.0});
    }
    // Each round puts a speaker in the widest hole. On a ring with speakers at ±30 and a limit of
    // 60, the radius of 150 brings one at 180, the two of 75 bring ±105, and 37.5 ends it: three
    // added. After 16 rounds it stops even if a wider hole remains.
    for (int round = 0; round < 16; ++round) {
        Eigen::Vector3d centre = Eigen::Vector3d::UnitX();
        if (Vbap(layout, horizontal).largestHole(&centre) <= maxRadiusDeg + 1e-9)
            break;
        add(centre);
    }
    return added;
}

}  // namespace kivrig
