/*
 * Turns a set of head-related impulse responses into one complex spectrum matrix per ear, and
 * computes harmonics and integration weights for the same directions. hrtfBins passes each
 * response through a single RealFft, whose member buffers are overwritten by every call. Matrix
 * columns or rows and weights keep the set's direction order, so they can be combined by index.
 */
#include "HrtfBins.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace kivrig {

RealFft::RealFft(int size)
    : size_(size), time_(static_cast<std::size_t>(size)), freq_(static_cast<std::size_t>(size))
{
    // A real signal's upper bins are conjugates of the lower ones, so only size / 2 + 1 are
    // handled. Eigen's default scaling stays on: the inverse divides by size.
    fft_.SetFlag(Eigen::FFT<double>::HalfSpectrum);
}

void RealFft::forward(const double* x, int n, std::complex<double>* out)
{
    // Clears what an earlier, longer input left behind the new samples.
    std::fill(time_.begin(), time_.end(), 0.0);
    std::copy(x, x + std::min(n, size_), time_.begin());
    fft_.fwd(freq_.data(), time_.data(), size_);
    std::copy(freq_.begin(), freq_.begin() + bins(), out);
}

void RealFft::forward(const float* x, int n, std::complex<double>* out)
{
    std::vector<double> d(x, x + std::min(n, size_));
    forward(d.data(), static_cast<int>(d.size()), out);
}

void RealFft::inverse(const std::complex<double>* in, double* out)
{
    std::copy(in, in + bins(), freq_.begin());
    fft_.inv(time_.data(), freq_.data(), size_);
    std::copy(time_.begin(), time_.end(), out);
}

HrtfBins hrtfBins(const HrirSet& set, int size)
{
    HrtfBins s;
    s.size = size;
    s.rate = set.rate;
    RealFft fft(size);
    std::vector<std::complex<double>> bins(static_cast<std::size_t>(fft.bins()));
    for (int e = 0; e < 2; ++e) {
        s.ear[e].resize(fft.bins(), set.directions());
        for (int d = 0; d < set.directions(); ++d) {
            fft.forward(set.ir(d, static_cast<Ear>(e)), set.length, bins.data());
            for (int k = 0; k < fft.bins(); ++k)
                s.ear[e](k, d) = bins[static_cast<std::size_t>(k)];
        }
    }
    return s;
}

Eigen::MatrixXd harmonicsMatrix(const HrirSet& set, const std::vector<int>& components)
{
    Eigen::MatrixXd y(set.directions(), static_cast<Eigen::Index>(components.size()));
    double all[kMaxComponents];
    // Relies on a non-empty list whose last component has the highest order; a higher one earlier
    // would read values sn3dAll was not asked for.
    const int order = orderOf(components.back());
    for (int d = 0; d < set.directions(); ++d) {
        sn3dAll(order, set.azimuth[static_cast<std::size_t>(d)],
                set.elevation[static_cast<std::size_t>(d)], all);
        for (std::size_t c = 0; c < components.size(); ++c)
            y(d, static_cast<Eigen::Index>(c)) = all[components[c]];
    }
    return y;
}

std::vector<int> horizontalDirections(const HrirSet& set)
{
    std::vector<int> h;
    for (int d = 0; d < set.directions(); ++d)
        if (std::abs(set.elevation[static_cast<std::size_t>(d)]) < 0.5 * std::numbers::pi / 180.0)
            h.push_back(d);
    return h;
}

Eigen::VectorXd sphereWeights(const HrirSet& set)
{
    const int n = set.directions();
    // Rings: elevations to a hundredth of a degree.
    std::map<long, std::vector<int>> rings;
    // Rounding puts elevations differing by float noise in one ring (pi / 6 gives key 3000), and
    // the map sorts rings upwards.
    for (int d = 0; d < n; ++d)
        rings[std::lround(set.elevation[static_cast<std::size_t>(d)] * 18000.0 / std::numbers::pi)]
            .push_back(d);
    Eigen::VectorXd w = Eigen::VectorXd::Constant(n, 1.0 / n);
    // Below four points per ring on average, weights stay equal: 100 directions may form 25 rings,
    // not 26. Two rings are needed for el[1] below.
    if (rings.size() < 2 || static_cast<int>(rings.size()) * 4 > n)
        return w;
    std::vector<double> el;
    for (const auto& r : rings)
        el.push_back(static_cast<double>(r.first) * std::numbers::pi / 18000.0);
    const double half = std::numbers::pi / 2;
    std::size_t i = 0;
    for (const auto& r : rings) {
        // An outermost ring extends as far outwards as inwards, stopping at the pole: with rings
        // at -30, 0 and 30 degrees, the lowest spans -45 to -15.
        const double lo =
            i == 0 ? std::max(-half, el[0] - (el[1] - el[0]) / 2) : (el[i - 1] + el[i]) / 2;
        const double hi = i + 1 == el.size() ? std::min(half, el[i] + (el[i] - el[i - 1]) / 2)
                                             : (el[i] + el[i + 1]) / 2;
        const double area = std::sin(hi) - std::sin(lo);
        for (int d : r.second)
            w(d) = area / static_cast<double>(r.second.size());
        ++i;
    }
    // The bands may stop short of the poles, so the areas need not sum to a fixed total.
    return w / w.sum();
}

Eigen::VectorXd circleWeights(const HrirSet& set)
{
    const int n = set.directions();
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int d = 0; d < n; ++d)
        order[static_cast<std::size_t>(d)] = d;
    auto az = [&](int d) {
        return std::remainder(set.azimuth[static_cast<std::size_t>(d)], 2 * std::numbers::pi);
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return az(a) < az(b); });
    Eigen::VectorXd w(n);
    for (int i = 0; i < n; ++i) {
        const int prev = order[static_cast<std::size_t>((i + n - 1) % n)];
        const int next = order[static_cast<std::size_t>((i + 1) % n)];
        const int self = order[static_cast<std::size_t>(i)];
        double gap = std::remainder(az(next) - az(prev), 2 * std::numbers::pi);
        // A gap over half a turn wraps to negative: for azimuths 0, 30 and 60 degrees, the point
        // at 0 gets 30 - 60 = -30, hence 330. Two points give 0, hence a full turn each.
        if (gap <= 0.0)
            gap += 2 * std::numbers::pi;
        w(self) = n == 1 ? 1.0 : gap / 2;
    }
    return w / w.sum();
}

}  // namespace kivrig
