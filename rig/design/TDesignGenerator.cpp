// Computes the spherical t-designs that TDesigns.cpp tabulates: N points on
// the unit sphere on which every spherical harmonic of degree 1 to t sums to
// zero. Levenberg-Marquardt on the points' angles, from a Fibonacci spiral,
// minimising the sum of squares of those harmonic sums (the functional of
// Sloan and Womersley's spherical designs). Prints the points as a C++ table
// with the largest harmonic sum reached.
//   rig_tdesign_generator T N [seed]
#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Orthonormal real spherical harmonics of degrees 1..t at (colatitude,
// azimuth), (t + 1)^2 - 1 values.
Eigen::VectorXd harmonics(int t, double theta, double phi)
{
    // The associated Legendre table is filled in an order the recurrences need: first the diagonal
    // m = l from the entry before it, then the entries one above the diagonal, then upward in l at
    // fixed m. Entries with m > l stay 0 and are not read.
    const double x = std::cos(theta), s = std::sin(theta);
    Eigen::VectorXd y((t + 1) * (t + 1) - 1);
    std::vector<double> p((t + 1) * (t + 1), 0.0);  // p[l * (t + 1) + m]
    auto P = [&](int l, int m) -> double& { return p[static_cast<std::size_t>(l * (t + 1) + m)]; };
    P(0, 0) = std::sqrt(1.0 / (4.0 * std::numbers::pi));
    for (int m = 1; m <= t; ++m)
        P(m, m) = -std::sqrt((2.0 * m + 1.0) / (2.0 * m)) * s * P(m - 1, m - 1);
    for (int m = 0; m < t; ++m)
        P(m + 1, m) = std::sqrt(2.0 * m + 3.0) * x * P(m, m);
    for (int m = 0; m <= t; ++m)
        for (int l = m + 2; l <= t; ++l) {
            // Starting at l = m + 2 keeps (l - 1)^2 - m^2 above 0 under the root. For l = 2, m =
            // 0, a = sqrt(15 / 4) and b = sqrt(3), giving sqrt(5) / 2 (3 x^2 - 1) P(0, 0).
            const double a = std::sqrt((4.0 * l * l - 1.0) / (l * l - m * m));
            const double b = std::sqrt((4.0 * (l - 1) * (l - 1) - 1.0) / ((l - 1) * (l - 1) - m * m));
            P(l, m) = a * (x * P(l - 1, m) - P(l - 2, m) / b);
        }
    int k = 0;
    // Degree 0 is left out because its sum is N times a constant and can't vanish. For t = 2 this
    // writes 3 + 5 = 8 values, the (t + 1)^2 - 1 allocated.
    for (int l = 1; l <= t; ++l)
        for (int m = -l; m <= l; ++m) {
            if (m < 0)
                y[k++] = std::sqrt(2.0) * P(l, -m) * std::sin(-m * phi);
            else if (m == 0)
                y[k++] = P(l, 0);
            else
                y[k++] = std::sqrt(2.0) * P(l, m) * std::cos(m * phi);
        }
    return y;
}

// q holds colatitude and azimuth in turn, two entries a point. The sum over the points is the
// vector to be driven to zero.
Eigen::VectorXd residual(int t, const Eigen::VectorXd& q)
{
    const int n = static_cast<int>(q.size() / 2);
    Eigen::VectorXd r = Eigen::VectorXd::Zero((t + 1) * (t + 1) - 1);
    for (int i = 0; i < n; ++i)
        r += harmonics(t, q[2 * i], q[2 * i + 1]);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s T N [seed]\n", argv[0]);
        return 2;
    }
    const int t = std::atoi(argv[1]), n = std::atoi(argv[2]);
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1u;
    std::mt19937 rng(seed);
    std::normal_distribution<double> jitter(0.0, 0.02);
    Eigen::VectorXd q(2 * n);
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    // The heights split the sphere into n bands of equal area: for n = 4 the cosines are 0.75,
    // 0.25, -0.25 and -0.75. The half step keeps the spiral itself off the poles, where azimuth
    // has no effect.
    for (int i = 0; i < n; ++i) {
        q[2 * i] = std::acos(1.0 - 2.0 * (i + 0.5) / n) + jitter(rng);
        q[2 * i + 1] = golden * i + jitter(rng);
    }
    double lambda = 1e-3;
    Eigen::VectorXd r = residual(t, q);
    double cost = r.squaredNorm();
    const double h = 1e-6;
    for (int it = 0; it < 2000 && cost > 1e-28; ++it) {
        Eigen::MatrixXd jac(r.size(), q.size());
        // The residual is a sum over points, so only point i's own harmonics enter its two
        // columns; the others cancel in the central difference.
        for (int i = 0; i < n; ++i) {
            const double th = q[2 * i], ph = q[2 * i + 1];
            jac.col(2 * i) = (harmonics(t, th + h, ph) - harmonics(t, th - h, ph)) / (2.0 * h);
            jac.col(2 * i + 1) = (harmonics(t, th, ph + h) - harmonics(t, th, ph - h)) / (2.0 * h);
        }
        const Eigen::MatrixXd jtj = jac.transpose() * jac;
        const Eigen::VectorXd g = jac.transpose() * r;
        bool stepped = false;
        for (int tries = 0; tries < 20 && !stepped; ++tries) {
            Eigen::MatrixXd a = jtj;
            // Rotating a design gives another design, so near a solution jtj is singular in those
            // directions; the damping makes the solve possible. The 1e-9 keeps it above 0 where a
            // column vanishes.
            a.diagonal() += lambda * (jtj.diagonal().array() + 1e-9).matrix();
            const Eigen::VectorXd step = a.ldlt().solve(-g);
            const Eigen::VectorXd trial = q + step;
            const Eigen::VectorXd rt = residual(t, trial);
            // Only a lower cost is accepted, so q, r and cost stay in step. After a refusal the
            // same jtj serves again with ten times the damping, which shortens the step.
            if (rt.squaredNorm() < cost) {
                q = trial;
                r = rt;
                cost = rt.squaredNorm();
                lambda = std::max(lambda * 0.3, 1e-12);
                stepped = true;
            } else {
                lambda *= 10.0;
            }
        }
        if (!stepped)
            break;
        if (it % 20 == 0)
            std::fprintf(stderr, "iteration %d: cost %.3g\n", it, cost);
    }
    std::fprintf(stderr, "t %d, %d points: largest harmonic sum %.3g\n", t, n, r.cwiseAbs().maxCoeff());
    std::printf("// t = %d, %d points, largest harmonic sum of degree 1..%d: %.2g\n", t, n, t,
                r.cwiseAbs().maxCoeff());
    for (int i = 0; i < n; ++i) {
        const double th = q[2 * i], ph = q[2 * i + 1];
        std::printf("    {%.17g, %.17g, %.17g},\n", std::sin(th) * std::cos(ph),
                    std::sin(th) * std::sin(ph), std::cos(th));
    }
    // The table is printed either way; the exit code tells whether every sum is below 1e-10, a
    // looser bound than the loop's cost target.
    return r.cwiseAbs().maxCoeff() < 1e-10 ? 0 : 1;
}
