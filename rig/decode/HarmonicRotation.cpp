/*
 * Turns three angles, or a quaternion, into a rotation matrix, and that into the matrix acting on
 * spherical harmonic components. cartesianRotation() composes three single-axis turns;
 * anglesFromQuaternion() supplies angles for its yaw-pitch-roll order. harmonicRotation() permutes
 * the 3 x 3 matrix into the first order's block, then builds each further block from the first and
 * the one before, so the orders must be worked out in ascending sequence.
 */
#include "HarmonicRotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kivrig {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

// out must be a different array from a and b, since it is written while they are still being read.
void multiply(const double a[3][3], const double b[3][3], double out[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// A right-handed turn by `degrees` about axis 0 (x), 1 (y) or 2 (z).
void axisTurn(int axis, double degrees, double r[3][3])
{
    const double c = std::cos(degrees * kRadians), s = std::sin(degrees * kRadians);
    // Taking the other two axes in cyclic order keeps the turn right-handed: for axis 1 they are 2
    // and 0, so r[2][0] = -s and r[0][2] = s.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[row][col] = row == col ? 1.0 : 0.0;
    r[i][i] = c;
    r[i][j] = -s;
    r[j][i] = s;
    r[j][j] = c;
}

// One order's block, indexed [m + l][n + l].
struct Block {
    double v[2 * kMaxOrder + 1][2 * kMaxOrder + 1] = {};
};

// The recursion's helper P of Ivanic and Ruedenberg: i is -1, 0 or 1, a
// lies within the previous order, b within this one.
double helperP(const Block& first, const Block& prev, int l, int i, int a, int b)
{
    const int p = l - 1;
    auto r1 = [&](int m, int n) { return first.v[m + 1][n + 1]; };
    auto rp = [&](int m, int n) { return prev.v[m + p][n + p]; };
    // Columns l and -l lie outside the previous block, which ends at p, so both are built from its
    // edge columns p and -p.
    if (b == l)
        return r1(i, 1) * rp(a, p) - r1(i, -1) * rp(a, -p);
    if (b == -l)
        return r1(i, 1) * rp(a, -p) + r1(i, -1) * rp(a, p);
    return r1(i, 0) * rp(a, b);
}

// Element (m, n) of order l's block from the first order's and order l-1's.
double element(const Block& first, const Block& prev, int l, int m, int n)
{
    const int am = std::abs(m);
    const bool m0 = m == 0;
    // (l + n)(l - n) is zero in the edge columns |n| = l, which take another divisor: 12 for l =
    // 2.
    const double denom = std::abs(n) < l ? double((l + n) * (l - n)) : double(2 * l * (2 * l - 1));
    const double u = std::sqrt(double((l + m) * (l - m)) / denom);
    const double v =
        0.5 * std::sqrt((m0 ? 2.0 : 1.0) * (l + am - 1) * (l + am) / denom) * (m0 ? -1.0 : 1.0);
    const double w = m0 ? 0.0 : -0.5 * std::sqrt(double((l - am - 1) * (l - am)) / denom);
    double sum = 0.0;
    // u is zero at |m| = l, where the previous block has no row m; the test keeps helperP from
    // reading outside it.
    if (u != 0.0)
        sum += u * helperP(first, prev, l, 0, m, n);
    if (v != 0.0) {
        double vv;
        if (m0)
            vv = helperP(first, prev, l, 1, 1, n) + helperP(first, prev, l, -1, -1, n);
        else if (m > 0)
            vv = helperP(first, prev, l, 1, m - 1, n) * (m == 1 ? std::sqrt(2.0) : 1.0) -
                 (m == 1 ? 0.0 : helperP(first, prev, l, -1, -m + 1, n));
        else
            vv = (m == -1 ? 0.0 : helperP(first, prev, l, 1, m + 1, n)) +
                 helperP(first, prev, l, -1, -m - 1, n) * (m == -1 ? std::sqrt(2.0) : 1.0);
        sum += v * vv;
    }
    // w is zero at m = 0 and from |m| = l - 1 up, where row |m| + 1 would fall outside the
    // previous block.
    if (w != 0.0) {
        const double ww =
            m > 0 ? helperP(first, prev, l, 1, m + 1, n) + helperP(first, prev, l, -1, -m - 1, n)
                  : helperP(first, prev, l, 1, m - 1, n) - helperP(first, prev, l, -1, -m + 1, n);
        sum += w * ww;
    }
    return sum;
}

}  // namespace

void cartesianRotation(const RotationAngles& a, RotationOrder order, double r[3][3])
{
    double rz[3][3], ry[3][3], rx[3][3], t[3][3];
    axisTurn(2, a.yaw, rz);
    axisTurn(1, a.pitch, ry);
    axisTurn(0, a.roll, rx);
    if (order == RotationOrder::YawPitchRoll) {
        multiply(ry, rx, t);
        multiply(rz, t, r);
    } else {
        multiply(ry, rz, t);
        multiply(rx, t, r);
    }
}

RotationAngles anglesFromQuaternion(double w, double x, double y, double z)
{
    const double norm = std::sqrt(w * w + x * x + y * y + z * z);
    w /= norm;
    x /= norm;
    y /= norm;
    z /= norm;
    RotationAngles a;
    a.yaw = std::atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z)) / kRadians;
    // Rounding can push the sine just past 1, where asin would give NaN.
    a.pitch = std::asin(std::clamp(2.0 * (w * y - z * x), -1.0, 1.0)) / kRadians;
    a.roll = std::atan2(2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y)) / kRadians;
    return a;
}

void harmonicRotation(const double r[3][3], int order, double* h)
{
    constexpr int n = kMaxComponents;
    std::fill(h, h + n * n, 0.0);
    h[0] = 1.0;
    if (order < 1)
        return;
    // The first order's harmonics are y, z, x (ACN 1, 2, 3).
    constexpr int axis[3] = {1, 2, 0};
    Block first;
    // Indices 0, 1, 2 stand for m = -1, 0, 1. At a yaw of 90 degrees r[1][0] = 1 lands in
    // first.v[0][2]: x feeds y.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            first.v[i][j] = r[axis[i]][axis[j]];
    Block prev = first;
    for (int l = 1; l <= order; ++l) {
        Block cur;
        if (l == 1)
            cur = first;
        else
            for (int m = -l; m <= l; ++m)
                for (int k = -l; k <= l; ++k)
                    cur.v[m + l][k + l] = element(first, prev, l, m, k);
        // The ACN of m = 0: 6 for l = 2, whose block fills rows and columns 4 to 8.
        const int base = l * l + l;
        for (int m = -l; m <= l; ++m)
            for (int k = -l; k <= l; ++k)
                h[(base + m) * n + base + k] = cur.v[m + l][k + l];
        prev = cur;
    }
}

}  // namespace kivrig
