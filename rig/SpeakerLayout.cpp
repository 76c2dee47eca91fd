#include "SpeakerLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "RigError.h"

namespace kivrig {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The difference of two azimuths, folded into -180..180.
double azimuthGap(double a, double b)
{
    return std::remainder(a - b, 360.0);
}

}  // namespace

Eigen::Vector3d Speaker::direction() const
{
    const double a = radians(azimuth), e = radians(elevation);
    return {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
}

std::string Speaker::label(int index) const
{
    std::string s = "speaker " + std::to_string(index + 1);
    if (!name.empty())
        s += " \"" + name + "\"";
    return s;
}

int Layout::realCount() const
{
    return static_cast<int>(std::count_if(speakers.begin(), speakers.end(),
                                          [](const Speaker& s) { return !s.imaginary; }));
}

std::vector<int> Layout::realIndices() const
{
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(speakers.size()); ++i)
        if (!speakers[static_cast<std::size_t>(i)].imaginary)
            out.push_back(i);
    return out;
}

bool Layout::horizontal() const
{
    return std::all_of(speakers.begin(), speakers.end(),
                       [](const Speaker& s) { return std::fabs(s.elevation) < 1e-9; });
}

double Layout::farthest() const
{
    double d = 0.0;
    for (const Speaker& s : speakers)
        if (!s.imaginary)
            d = std::max(d, s.distance);
    return d;
}

void validateLayout(Layout& layout, const std::string& origin, bool forDesign)
{
    auto fail = [&](int i, const std::string& why) {
        throw RigError(origin + ": " + layout.speakers[static_cast<std::size_t>(i)].label(i) +
                       ": " + why);
    };
    if (layout.realCount() == 0)
        throw RigError(origin + ": the layout has no real loudspeaker");
    const int n = static_cast<int>(layout.speakers.size());
    int nextChannel = 1;
    for (int i = 0; i < n; ++i) {
        Speaker& s = layout.speakers[static_cast<std::size_t>(i)];
        if (!std::isfinite(s.azimuth) || !std::isfinite(s.elevation) ||
            !std::isfinite(s.distance) || !std::isfinite(s.gain))
            fail(i, "a number is not finite");
        if (s.elevation < -90.0 || s.elevation > 90.0)
            fail(i, "elevation " + messageNumber(s.elevation) + "° is outside -90..90");
        if (s.distance <= 0.0)
            fail(i, "distance " + messageNumber(s.distance) + " m is not above 0");
        if (s.channel < 0)
            fail(i, "channel " + std::to_string(s.channel) + " is below 1");
        if (!s.imaginary) {
            if (s.channel == 0)
                s.channel = nextChannel;
            nextChannel = std::max(nextChannel, s.channel + 1);
        }
    }
    for (int i = 0; i < n && forDesign; ++i)
        for (int j = i + 1; j < n; ++j) {
            const Eigen::Vector3d a = layout.speakers[static_cast<std::size_t>(i)].direction();
            const Eigen::Vector3d b = layout.speakers[static_cast<std::size_t>(j)].direction();
            const double angle = std::acos(std::clamp(a.dot(b), -1.0, 1.0)) * 180.0 / std::numbers::pi;
            if (angle < 0.5)
                fail(j, "stands in the direction of " +
                            layout.speakers[static_cast<std::size_t>(i)].label(i));
        }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const Speaker& a = layout.speakers[static_cast<std::size_t>(i)];
            const Speaker& b = layout.speakers[static_cast<std::size_t>(j)];
            if (!a.imaginary && !b.imaginary && a.channel == b.channel)
                fail(j, "output channel " + std::to_string(b.channel) + " is taken by " +
                            a.label(i));
        }
}

std::vector<int> mirrorPairs(const Layout& layout, double toleranceDeg)
{
    const int n = static_cast<int>(layout.speakers.size());
    std::vector<int> mirror(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const Speaker& a = layout.speakers[static_cast<std::size_t>(i)];
        const bool pole = std::fabs(std::fabs(a.elevation) - 90.0) < toleranceDeg;
        for (int j = 0; j < n && mirror[static_cast<std::size_t>(i)] < 0; ++j) {
            const Speaker& b = layout.speakers[static_cast<std::size_t>(j)];
            if (a.imaginary != b.imaginary || std::fabs(a.elevation - b.elevation) > toleranceDeg)
                continue;
            if (pole ? i == j : std::fabs(azimuthGap(a.azimuth, -b.azimuth)) <= toleranceDeg)
                mirror[static_cast<std::size_t>(i)] = j;
        }
        if (mirror[static_cast<std::size_t>(i)] < 0)
            return {};
    }
    return mirror;
}

}  // namespace kivrig
