#include "Weights.h"

#include <cmath>
#include <numbers>

#include "Harmonics.h"

namespace kivrig {

namespace {

double legendre(int l, double x)
{
    double p0 = 1.0, p1 = x;
    if (l == 0)
        return p0;
    for (int n = 2; n <= l; ++n) {
        const double p2 = ((2.0 * n - 1.0) * x * p1 - (n - 1.0) * p0) / n;
        p0 = p1;
        p1 = p2;
    }
    return p1;
}

// The largest root of P_l, by bisection between its last sign change and 1.
double largestLegendreRoot(int l)
{
    double lo = 0.0, hi = 1.0;
    for (double x = 1.0; x > 0.0; x -= 1e-3)
        if (legendre(l, x) * legendre(l, 1.0) <= 0.0) {
            lo = x;
            hi = x + 1e-3;
            break;
        }
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        (legendre(l, mid) * legendre(l, hi) > 0.0 ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

std::vector<double> basicWeights(int order) { return std::vector<double>(static_cast<std::size_t>(order + 1), 1.0); }

double maxReLength(int order, bool horizontal)
{
    if (horizontal)
        return std::cos(std::numbers::pi / (2.0 * order + 2.0));
    return order == 0 ? 0.0 : largestLegendreRoot(order + 1);
}

std::vector<double> maxReWeights(int order, bool horizontal)
{
    std::vector<double> w;
    for (int l = 0; l <= order; ++l)
        w.push_back(horizontal ? std::cos(l * std::numbers::pi / (2.0 * order + 2.0))
                               : legendre(l, maxReLength(order, false)));
    return w;
}

double meanEnergy(const Eigen::MatrixXd& gains, const std::vector<int>& components, bool horizontal)
{
    // The mean of y y^T over the directions: SN3D gives 1 / (2l + 1) on the
    // sphere; on the circle a sectoral component c_l cos(l az) gives c_l^2 / 2.
    double e = 0.0;
    for (std::size_t c = 0; c < components.size(); ++c) {
        const int acn = components[c];
        const int l = orderOf(acn);
        double mean = 1.0 / (2.0 * l + 1.0);
        if (horizontal && l > 0) {
            const double peak = sn3d(l * l + 2 * l, 0.0, 0.0);  // c_l, the cos(l az) component
            mean = peak * peak * 0.5;
        }
        e += gains.col(static_cast<Eigen::Index>(c)).squaredNorm() * mean;
    }
    return e;
}

}  // namespace kivrig
