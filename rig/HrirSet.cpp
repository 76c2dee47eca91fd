/*
 * Picks directions out of an impulse-response set, finds how many taps hold a share of its energy,
 * and words a direction for messages.
 */
#include "HrirSet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "RigError.h"

namespace kivrig {

HrirSet subset(const HrirSet& set, const std::vector<int>& keep)
{
    // Copying the whole set first carries over its name, origin, credit, rate and length; only the
    // per-direction data is rebuilt.
    HrirSet out = set;
    out.azimuth.clear();
    out.elevation.clear();
    out.samples.clear();
    const auto n = static_cast<std::ptrdiff_t>(set.length);
    for (int d : keep) {
        out.azimuth.push_back(set.azimuth[static_cast<std::size_t>(d)]);
        out.elevation.push_back(set.elevation[static_cast<std::size_t>(d)]);
        // Left before right, as ir expects to find them.
        for (Ear e : {Ear::Left, Ear::Right})
            out.samples.insert(out.samples.end(), set.ir(d, e), set.ir(d, e) + n);
    }
    return out;
}

int energyLength(const HrirSet& set, double share)
{
    std::vector<double> perTap(static_cast<std::size_t>(set.length), 0.0);
    double total = 0.0;
    for (int d = 0; d < set.directions(); ++d)
        for (Ear e : {Ear::Left, Ear::Right})
            for (int n = 0; n < set.length; ++n) {
                const double x = set.ir(d, e)[n];
                perTap[static_cast<std::size_t>(n)] += x * x;
                total += x * x;
            }
    double sum = 0.0;
    // Tap energies 1, 6, 3 with share 0.9 need 9 of 10: the sums 1, 7, 10 get there at the third
    // tap, so 3 is returned. A silent set gives 1.
    for (int n = 0; n < set.length; ++n)
        if ((sum += perTap[static_cast<std::size_t>(n)]) >= share * total)
            return n + 1;
    return set.length;
}

std::string directionText(double azimuth, double elevation)
{
    const double deg = 180.0 / std::numbers::pi;
    // Adding 0.0 turns a negative zero into a plain one, so -0.04 does not read "-0".
    auto rounded = [](double v) { return messageNumber(std::round(v * 10.0) / 10.0 + 0.0); };
    return "azimuth " + rounded(azimuth * deg) + "°, elevation " + rounded(elevation * deg) + "°";
}

}  // namespace kivrig
