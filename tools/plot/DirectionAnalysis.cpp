/*
 * Turns a decode into numbers per source direction. Each azimuth becomes one frame of a single
 * block, so one pass through the engine's stage yields every speaker's gain for every direction.
 * analyseDirections runs that pass twice, at the low- and at the high-frequency pattern, then
 * takes the gains of one direction at a time and reduces them to a velocity and an energy vector
 * through the same weighted mean. Speaker directions and stored azimuths are in degrees, while
 * source angles passed to the functions here are in radians.
 */
#include "DirectionAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "AmbiDecoderClass.h"
#include "DecodeStage.h"

namespace kivrender {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Takes the weighted mean of the speakers' unit vectors. Equal weights at +45° and -45° give x =
// 0.707, y = 0, so the length is 0.707 and the error for a source at 0 is 0°. The two vectors must
// run in the same speaker order.
GerzonVector weightedVector(const std::vector<double>& weights,
                            const std::vector<Direction>& speakers, double sourceAzimuth)
{
    double sum = 0.0, x = 0.0, y = 0.0, z = 0.0;
    for (std::size_t s = 0; s < weights.size(); ++s) {
        const double az = speakers[s].azimuth * kRadiansPerDegree;
        const double el = speakers[s].elevation * kRadiansPerDegree;
        sum += weights[s];
        x += weights[s] * std::cos(az) * std::cos(el);
        y += weights[s] * std::sin(az) * std::cos(el);
        z += weights[s] * std::sin(el);
    }
    // Signed gains can cancel, and dividing by a sum near 0 would give a huge, meaningless vector.
    // NaN marks the direction as undefined; worstError and the curves step over it.
    if (std::fabs(sum) < 1e-12) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    x /= sum;
    y /= sum;
    z /= sum;
    const double length = std::sqrt(x * x + y * y + z * z);
    const double sx = std::cos(sourceAzimuth), sy = std::sin(sourceAzimuth);
    // Angle in space from |cross| and dot; the side from the vertical part of
    // the cross product.
    const double cx = sy * z, cy = -sx * z, cz = sx * y - sy * x;
    // atan2 needs no unit vectors, because the length scales both arguments alike, and it stays
    // accurate near 0° and 180°, where acos would not. It gives 0 to 180°, so cz supplies the
    // sign: for a source at 0° and a vector towards 30°, cz is positive and the error is +30°.
    const double angle = std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), sx * x + sy * y);
    return {length, (cz < 0.0 ? -angle : angle) / kRadiansPerDegree};
}

// The engine's gains for every azimuth at one pattern: one block, one frame
// per source direction.
std::vector<std::vector<double>> decodeAt(const DecodeSettings& settings, DecShape shape,
                                          const LayoutInfo& layout, float patternValue,
                                          const std::vector<double>& azimuths)
{
    // A copy, so that the caller's settings keep their own pattern, equalisation and distance.
    DecodeSettings plain = settings;
    plain.values.push_back({kParamLFPattern, patternValue});
    plain.values.push_back({kParamSpatialEQ, 0.0f});     // plain gains
    plain.values.push_back({kParamDistanceComp, 1.0f});  // the largest distance: off
    const int frames = static_cast<int>(azimuths.size());
    auto stage = engineStage(shape, plain, 48000.0f, frames);

    // Inputs that the layout has no component for stay silent. The stage must have at least as
    // many inputs as the layout has components, since row r feeds input r.
    std::vector<std::vector<float>> in(static_cast<std::size_t>(stage->inputs()),
                                       std::vector<float>(azimuths.size(), 0.0f));
    for (std::size_t r = 0; r < layout.components.size(); ++r)
        for (std::size_t t = 0; t < azimuths.size(); ++t)
            in[r][t] = static_cast<float>(
                planeWave(layout.components[r], azimuths[t] * kRadiansPerDegree));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(stage->outputs()),
                                        std::vector<float>(azimuths.size(), 0.0f));
    // These point into the vectors above, so in and out must not be resized before process() has
    // run.
    std::vector<float*> ip, op;
    for (auto& c : in)
        ip.push_back(c.data());
    for (auto& c : out)
        op.push_back(c.data());
    stage->process(ip.data(), op.data(), frames);

    // Keeps the first layout.speakers outputs; output s is taken as the feed of speaker s.
    std::vector<std::vector<double>> gains(static_cast<std::size_t>(layout.speakers));
    for (std::size_t s = 0; s < gains.size(); ++s)
        gains[s].assign(out[s].begin(), out[s].end());
    return gains;
}

// Gains are stored by speaker and then azimuth, but a vector needs all speakers at one azimuth.
std::vector<double> column(const std::vector<std::vector<double>>& gains, std::size_t t)
{
    std::vector<double> c;
    for (const auto& speaker : gains)
        c.push_back(speaker[t]);
    return c;
}

}  // namespace

double planeWave(Component c, double a)
{
    // Furse-Malham weights: W 1/√2, every horizontal harmonic 1; at zero
    // elevation Z, S and T vanish and R is -1/2.
    switch (c) {
    case Component::W: return 1.0 / std::numbers::sqrt2;
    case Component::X: return std::cos(a);
    case Component::Y: return std::sin(a);
    case Component::R: return -0.5;
    case Component::U: return std::cos(2.0 * a);
    case Component::V: return std::sin(2.0 * a);
    case Component::P: return std::cos(3.0 * a);
    case Component::Q: return std::sin(3.0 * a);
    case Component::C4: return std::cos(4.0 * a);
    case Component::S4: return std::sin(4.0 * a);
    case Component::Z: case Component::S: case Component::T: return 0.0;
    }
    return 0.0;
}

GerzonVector velocityVector(const std::vector<double>& gains,
                            const std::vector<Direction>& speakers, double sourceAzimuth)
{
    return weightedVector(gains, speakers, sourceAzimuth);
}

// Squares cannot cancel, so this is undefined only where all gains are practically 0. With
// speakers at 0° and 180° and gains 1 and -0.5, the velocity length is 1.5 / 0.5 = 3, but the
// energy length is 0.75 / 1.25 = 0.6.
GerzonVector energyVector(const std::vector<double>& gains,
                          const std::vector<Direction>& speakers, double sourceAzimuth)
{
    std::vector<double> energy;
    for (double g : gains)
        energy.push_back(g * g);
    return weightedVector(energy, speakers, sourceAzimuth);
}

// Also returns 0 when every entry is NaN, so ask defined() first to tell a perfect result from a
// missing one.
double DirectionAnalysis::worstError(const std::vector<GerzonVector>& v)
{
    double worst = 0.0;
    for (const GerzonVector& g : v)
        if (!std::isnan(g.error))
            worst = std::max(worst, std::fabs(g.error));
    return worst;
}

bool DirectionAnalysis::defined(const std::vector<GerzonVector>& v)
{
    return std::any_of(v.begin(), v.end(), [](const GerzonVector& g) { return !std::isnan(g.length); });
}

DirectionAnalysis analyseDirections(const DecodeSettings& settings, int points)
{
    DirectionAnalysis a;
    a.shape = layoutOf(settings);
    const LayoutInfo layout = describeLayout(a.shape);
    a.labels = layout.labels;
    a.speakers = layout.directions;
    // 360° itself is left out because it repeats 0°: 4 points give 0, 90, 180 and 270.
    for (int t = 0; t < points; ++t)
        a.azimuths.push_back(360.0 * t / points);

    const std::vector<float> values = finalValues(settings);
    // decodeAt takes these raw parameter values; the results of FloatToGain below are kept for
    // reporting only.
    const float lf = values[kParamLFPattern], hf = values[kParamHFPattern];
    a.lfPattern = KivAmbisonicDecoder::FloatToGain(lf);
    a.hfPattern = KivAmbisonicDecoder::FloatToGain(hf);
    a.lfGains = decodeAt(settings, a.shape, layout, lf, a.azimuths);
    a.hfGains = decodeAt(settings, a.shape, layout, hf, a.azimuths);
    for (std::size_t t = 0; t < a.azimuths.size(); ++t) {
        const double source = a.azimuths[t] * kRadiansPerDegree;
        a.rV.push_back(velocityVector(column(a.lfGains, t), a.speakers, source));
        a.rE.push_back(energyVector(column(a.hfGains, t), a.speakers, source));
    }
    return a;
}

}  // namespace kivrender
