// The decoder's settings in physical units and in the normalised form
// (0 to 1) in which they cross every host boundary: the ranges, the mappings
// both ways, the largest distance that means "off", and the selector's
// thresholds between the spatial-equalisation methods. Named here once; the
// engine and the product's parameter table read them.
#pragma once

namespace decodervalues {

// Directivity pattern: W weighted by 2 - p, the directional components by p.
constexpr float kPatternMax = 2.0f;
// Crossover frequency, 50 to 1200 Hz.
constexpr float kCutOffMinHz = 50.0f;
constexpr float kCutOffSpanHz = 1150.0f;
// Loudspeaker and encoded distance, 0.5 to 8 metres; 8 means no compensation.
constexpr float kDistanceMin = 0.5f;
constexpr float kDistanceSpan = 7.5f;
constexpr float kDistanceOff = 8.0f;

// Normalised to physical and back, in single precision.
constexpr float patternOf(float v) { return kPatternMax * v; }
constexpr float normalisedPattern(float p) { return p / kPatternMax; }
constexpr float hertzOf(float v) { return v * kCutOffSpanHz + kCutOffMinHz; }
constexpr float normalisedHertz(float f) { return (f - kCutOffMinHz) / kCutOffSpanHz; }
constexpr float metresOf(float v) { return v * kDistanceSpan + kDistanceMin; }
constexpr float normalisedMetres(float d) { return (d - kDistanceMin) / kDistanceSpan; }

// The spatial-equalisation methods, chosen by the selector (passed as it
// is): shelf filters from 0.75, the crossover from 0.25, plain gains below
// (and for a selector that is not a number).
enum class EqMethod { Gains, Crossover, Shelves };
constexpr float kShelvesFrom = 0.75f;
constexpr float kCrossoverFrom = 0.25f;
constexpr EqMethod methodOf(float selector)
{
    return selector >= kShelvesFrom     ? EqMethod::Shelves
           : selector >= kCrossoverFrom ? EqMethod::Crossover
                                        : EqMethod::Gains;
}
constexpr const char* methodName(EqMethod m)
{
    return m == EqMethod::Shelves ? "Sarn EQ" : m == EqMethod::Crossover ? "Kiv EQ" : "No-Use LF";
}

}  // namespace decodervalues
