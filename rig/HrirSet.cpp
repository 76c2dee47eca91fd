#include "HrirSet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "RigError.h"

namespace kivrig {

HrirSet subset(const HrirSet& set, const std::vector<int>& keep)
{
    HrirSet out = set;
    out.azimuth.clear();
    out.elevation.clear();
    out.samples.clear();
    const auto n = static_cast<std::ptrdiff_t>(set.length);
    for (int d : keep) {
        out.azimuth.push_back(set.azimuth[static_cast<std::size_t>(d)]);
        out.elevation.push_back(set.elevation[static_cast<std::size_t>(d)]);
        for (Ear e : {Ear::Left, Ear::Right})
            out.samples.insert(out.samples.end(), set.ir(d, e), set.ir(d, e) + n);
    }
    return out;
}

std::string directionText(double azimuth, double elevation)
{
    const double deg = 180.0 / std::numbers::pi;
    auto rounded = [](double v) { return messageNumber(std::round(v * 10.0) / 10.0 + 0.0); };
    return "azimuth " + rounded(azimuth * deg) + "°, elevation " + rounded(elevation * deg) + "°";
}

}  // namespace kivrig
