/*
 * Copies the chosen layout's coefficients into fixed arrays once, at construction, so that gain()
 * can then sum them without touching the coefficient store again.
 */
#include "Directivity.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DecoderValues.h"
#include "Programs.h"

namespace product {

Directivity::Directivity(int layout)
{
    KivDecoderCoefs store;
    setupLayout(store, DecList[std::clamp(layout, 0, kNumOfferedLayouts - 1)]);
    // Both limits keep the loops inside matrix; whatever a larger store holds beyond them is left
    // out.
    components = std::min(store.getInChannels(), kMaxComponents);
    speakerCount = std::min(store.getOutChannels(), kMaxSpeakers);
    for (int c = 0; c < components; ++c)
        for (int s = 0; s < speakerCount; ++s)
            matrix[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] =
                store.getCoef()[c][s];
}

double Directivity::gain(int speaker, float pattern, double azimuthDegrees) const
{
    if (speaker < 0 || speaker >= speakerCount)
        return 0.0;
    const auto s = static_cast<std::size_t>(speaker);
    const double a = azimuthDegrees * std::numbers::pi / 180.0;
    const double p = pattern;
    double directional = 0.0;
    // Components after W come in pairs per order m: cos ma, then sin ma.
    for (int c = 1; c < components; ++c) {
        // c = 1, 2 give order 1, c = 3, 4 order 2 and c = 5, 6 order 3.
        const int order = (c + 1) / 2;
        const double harmonic = c % 2 == 1 ? std::cos(order * a) : std::sin(order * a);
        directional += matrix[static_cast<std::size_t>(c)][s] * harmonic;
    }
    // At p = 0 the directional sum drops out and the gain is the same from every azimuth.
    return (decodervalues::kPatternMax - p) * matrix[0][s] / std::numbers::sqrt2 + p * directional;
}

}  // namespace product
