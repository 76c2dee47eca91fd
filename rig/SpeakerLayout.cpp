/*
 * Checks a loudspeaker layout, numbers its output channels and answers geometric questions about
 * it. validateLayout is the function that changes the layout: it checks the counts first, then
 * each speaker's numbers while handing out channels, then the directions in pairs, and channel
 * clashes last. unusedOutputsProblem relies on the distinct channels this leaves. It and
 * degenerateRigProblem return text instead of throwing, so the caller decides what becomes of a
 * poor but usable rig.
 */
#include "SpeakerLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Interruption.h"
#include "RigError.h"
#include "RigLimits.h"
#include "RigText.h"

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
    // Azimuth 90 at elevation 0 gives (0, 1, 0), hard left, up to rounding; the result has length
    // 1, so a dot product of two directions is the cosine of their angle.
    const double a = radians(azimuth), e = radians(elevation);
    return {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
}

std::string Speaker::label(int index) const
{
    std::string s = "speaker " + std::to_string(index + 1);
    if (!name.empty())
        s += " \"" + printable(name) + "\"";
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
    // Imaginary speakers count here too, so one placed overhead makes an otherwise flat rig not
    // horizontal.
    return std::all_of(speakers.begin(), speakers.end(),
                       [](const Speaker& s) { return std::fabs(s.elevation) < 1e-9; });
}

double Layout::farthest() const
{
    // Stays 0 when the layout has no real speaker.
    double d = 0.0;
    for (const Speaker& s : speakers)
        if (!s.imaginary)
            d = std::max(d, s.distance);
    return d;
}

namespace {

double angleBetween(const Speaker& a, const Speaker& b)
{
    // Rounding can push the dot product of two equal directions just past 1, where acos gives NaN.
    // NaN < 0.5 is false, so without the clamp validateLayout could let coinciding speakers
    // through.
    return std::acos(std::clamp(a.direction().dot(b.direction()), -1.0, 1.0)) * 180.0 /
           std::numbers::pi;
}

void checkCounts(const Layout& layout, const std::string& origin)
{
    // The total comes before the real count, and both before the loops over speakers and pairs
    // whose work grows with them.
    const int n = static_cast<int>(layout.speakers.size());
    if (n > kMaxLayoutSpeakers)
        throw RigError(origin + ": the layout has " + std::to_string(n) + " speakers; at most " +
                       std::to_string(kMaxLayoutSpeakers) + " (" +
                       std::to_string(kMaxRealSpeakers) + " real) are taken");
    const int real = layout.realCount();
    if (real > kMaxRealSpeakers)
        throw RigError(origin + ": the layout has " + std::to_string(real) +
                       " real speakers; a decoder feeds at most " +
                       std::to_string(kMaxRealSpeakers));
    if (real == 0)
        throw RigError(origin + ": the layout has no real loudspeaker");
}

void checkSpeaker(const Speaker& s, const std::string& where)
{
    checkRange(kAzimuthRange, s.azimuth, messageNumber(s.azimuth), where);
    checkRange(kElevationRange, s.elevation, messageNumber(s.elevation), where);
    checkRange(kDistanceRange, s.distance, messageNumber(s.distance), where);
    // An imaginary speaker's trim goes unchecked, as there is no loudspeaker behind it to turn up
    // or down.
    if (!s.imaginary)
        checkRange(kTrimRange, s.gain, messageNumber(s.gain), where);
    // 0 means that no channel was given; validateLayout fills it in for real speakers after this
    // check.
    if (s.channel != 0)
        checkRange(kChannelRange, s.channel, std::to_string(s.channel), where);
}

// Every output channel at most once: the real speakers' and the silent ones.
void checkChannels(const Layout& layout, const std::string& origin)
{
    // Indexed by channel number directly, hence one entry more than there are channels, with entry
    // 0 unused. An empty string marks a free channel; the names stored here are never empty.
    std::vector<std::string> owner(kMaxOutputChannels + 1);
    auto take = [&](int channel, const std::string& who) {
        // Must come before the lookup below, which would otherwise index outside `owner`. It also
        // catches numbers that validateLayout handed out beyond the last channel, and is the range
        // check for the silent channels.
        checkRange(kChannelRange, channel, std::to_string(channel), origin + ": " + who);
        std::string& o = owner[static_cast<std::size_t>(channel)];
        if (!o.empty())
            throw RigError(origin + ": " + who + ": output channel " + std::to_string(channel) +
                           " is taken by " + o);
        o = who;
    };
    for (int i = 0; i < static_cast<int>(layout.speakers.size()); ++i) {
        const Speaker& s = layout.speakers[static_cast<std::size_t>(i)];
        if (!s.imaginary)
            take(s.channel, s.label(i));
    }
    for (const SilentChannel& c : layout.silent) {
        const std::string who = "silent channel \"" + printable(c.name) + "\"";
        take(c.channel, who);
    }
}

}  // namespace

void validateLayout(Layout& layout, const std::string& origin, bool forDesign)
{
    checkCounts(layout, origin);
    const int n = static_cast<int>(layout.speakers.size());
    // Speakers without a channel take the next after the last one given,
    // passing over the silent channels.
    auto silent = [&](int channel) {
        return std::any_of(layout.silent.begin(), layout.silent.end(),
                           [&](const SilentChannel& c) { return c.channel == channel; });
    };
    int nextChannel = 1;
    for (int i = 0; i < n; ++i) {
        Speaker& s = layout.speakers[static_cast<std::size_t>(i)];
        checkSpeaker(s, origin + ": " + s.label(i));
        if (!s.imaginary) {
            // With channel 4 silent and five speakers at 0, the numbers become 1, 2, 3, 5 and 6. A
            // channel given explicitly is not moved, even onto a silent one; checkChannels refuses
            // that later.
            while (s.channel == 0 && silent(nextChannel))
                ++nextChannel;
            if (s.channel == 0)
                s.channel = nextChannel;
            // An explicit 7 makes the next unnumbered speaker 8, while the maximum keeps a lower
            // explicit number from sending the count back over channels already handed out.
            nextChannel = std::max(nextChannel, s.channel + 1);
        }
    }
    // Compares each pair once, imaginary speakers included, and looks for an interruption once per
    // outer speaker because the work grows with the square of their number.
    for (int i = 0; i < n && forDesign; ++i) {
        stopIfInterrupted();
        for (int j = i + 1; j < n; ++j) {
            const Speaker& a = layout.speakers[static_cast<std::size_t>(i)];
            const Speaker& b = layout.speakers[static_cast<std::size_t>(j)];
            if (angleBetween(a, b) < 0.5)
                throw RigError(origin + ": " + b.label(j) + ": stands in the direction of " +
                               a.label(i));
        }
    }
    // Runs after the numbering so that assigned channels are compared too: if the first speaker is
    // left at 0 and the second asks for 1, both end up on 1 and the layout is refused.
    checkChannels(layout, origin);
}

std::string unusedOutputsProblem(const Layout& layout)
{
    int highest = 0, speaker = -1;
    for (int i = 0; i < static_cast<int>(layout.speakers.size()); ++i) {
        const Speaker& s = layout.speakers[static_cast<std::size_t>(i)];
        if (!s.imaginary && s.channel > highest) {
            highest = s.channel;
            speaker = i;
        }
    }
    for (const SilentChannel& c : layout.silent)
        highest = std::max(highest, c.channel);
    const int real = layout.realCount();
    // Every real speaker and silent channel accounts for one output, which holds only when
    // channels are distinct. Five speakers with the highest on 1000 leave 1000 - 5 - 0 = 995, well
    // over the limit of 10.
    const int unused = highest - real - static_cast<int>(layout.silent.size());
    if (unused <= 2 * real || speaker < 0)
        return "";
    return layout.speakers[static_cast<std::size_t>(speaker)].label(speaker) + " on channel " +
           std::to_string(highest) + " makes " + std::to_string(highest) + " output channels for " +
           std::to_string(real) + (real == 1 ? " speaker, " : " speakers, ") +
           std::to_string(unused) + " of them silent";
}

std::string degenerateRigProblem(const Layout& layout, bool horizontal)
{
    const std::vector<int> real = layout.realIndices();
    double widest = 0.0;
    int a = 0, b = 0;
    for (std::size_t i = 0; i < real.size(); ++i)
        for (std::size_t j = i + 1; j < real.size(); ++j) {
            const double angle = angleBetween(layout.speakers[static_cast<std::size_t>(real[i])],
                                              layout.speakers[static_cast<std::size_t>(real[j])]);
            if (angle > widest) {
                widest = angle;
                a = real[i];
                b = real[j];
            }
        }
    auto label = [&](int i) { return layout.speakers[static_cast<std::size_t>(i)].label(i); };
    char degrees[32];
    if (widest < 90.0) {
        std::snprintf(degrees, sizeof degrees, "%.3g", widest);
        return "all " + std::to_string(real.size()) + " speakers lie within " + degrees +
               "° of each other (" + label(a) + " and " + label(b) +
               " are the farthest apart): sources from anywhere else "
               "come from them";
    }
    if (!horizontal || real.size() < 2)
        return "";
    // Folded into -180..180 and sorted, so that neighbours in the list are neighbours on the
    // circle whether a direction was written as 270 or -90.
    std::vector<std::pair<double, int>> around;
    for (int i : real)
        around.emplace_back(
            std::remainder(layout.speakers[static_cast<std::size_t>(i)].azimuth, 360.0), i);
    std::sort(around.begin(), around.end());
    double gap = 0.0;
    for (std::size_t k = 0; k < around.size(); ++k) {
        const auto& next = around[(k + 1) % around.size()];
        // The last speaker's neighbour is the first one a full turn on. For 0, 45 and 100 the
        // steps are 45, 55 and 0 + 360 - 100 = 260, so the gap runs from the speaker at 100 to the
        // one at 0.
        const double g = k + 1 < around.size() ? next.first - around[k].first
                                               : next.first + 360.0 - around[k].first;
        if (g > gap) {
            gap = g;
            a = around[k].second;
            b = next.second;
        }
    }
    if (gap <= 180.0)
        return "";
    std::snprintf(degrees, sizeof degrees, "%.3g", gap);
    return "the speakers leave a gap of " + std::string(degrees) + "° from " + label(a) + " to " +
           label(b) + ": sources in it come from the far side";
}

std::vector<int> mirrorPairs(const Layout& layout, double toleranceDeg)
{
    const int n = static_cast<int>(layout.speakers.size());
    std::vector<int> mirror(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const Speaker& a = layout.speakers[static_cast<std::size_t>(i)];
        // Straight up or down the azimuth has no meaning, so a speaker there is its own mirror
        // image whatever azimuth it was given.
        const bool pole = std::fabs(std::fabs(a.elevation) - 90.0) < toleranceDeg;
        for (int j = 0; j < n && mirror[static_cast<std::size_t>(i)] < 0; ++j) {
            const Speaker& b = layout.speakers[static_cast<std::size_t>(j)];
            if (a.imaginary != b.imaginary || std::fabs(a.elevation - b.elevation) > toleranceDeg)
                continue;
            // Negating one azimuth turns the mirror test into a test for equality: 30 and -30
            // differ by 0. A speaker at 180 matches itself, since 180 - (-180) = 360 folds to 0.
            if (pole ? i == j : std::fabs(azimuthGap(a.azimuth, -b.azimuth)) <= toleranceDeg)
                mirror[static_cast<std::size_t>(i)] = j;
        }
        // One speaker without a partner voids the whole result, so a caller never sees a -1 in the
        // list.
        if (mirror[static_cast<std::size_t>(i)] < 0)
            return {};
    }
    return mirror;
}

}  // namespace kivrig
