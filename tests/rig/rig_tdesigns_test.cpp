// The tabulated t-designs are what they claim: unit vectors on which every
// Legendre polynomial of degree 1..t sums to zero over all pairs, which
// holds exactly when every spherical harmonic of those degrees sums to zero.
#include <gtest/gtest.h>

#include <cmath>

#include "design/TDesigns.h"

using namespace kivrig;

namespace {

double legendre(int l, double x)
{
    double p0 = 1.0, p1 = x;
    for (int n = 2; n <= l; ++n) {
        const double p2 = ((2.0 * n - 1.0) * x * p1 - (n - 1.0) * p0) / n;
        p0 = p1;
        p1 = p2;
    }
    return l == 0 ? 1.0 : p1;
}

}  // namespace

TEST(RigTDesigns, EveryTableIsADesignOfItsDegreeAndNoMore)
{
    for (const TDesign& d : {tDesign7(), tDesign21()}) {
        const auto& p = d.points;
        for (const auto& v : p)
            EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 1.0, 1e-12);
        auto pairSum = [&](int l) {
            double s = 0.0;
            for (const auto& a : p)
                for (const auto& b : p)
                    s += legendre(l, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
            return s / static_cast<double>(p.size() * p.size());
        };
        for (int l = 1; l <= d.degree; ++l)
            EXPECT_LT(std::fabs(pairSum(l)), 1e-12) << p.size() << " points, degree " << l;
        // The sum is a positive measure of irregularity beyond the degree.
        EXPECT_GT(pairSum(d.degree + 1) + pairSum(d.degree + 2), 1e-6) << p.size() << " points";
    }
}
