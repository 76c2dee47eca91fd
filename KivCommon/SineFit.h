// A settled sinusoid's complex amplitude in a stretch of a signal, by the
// least-squares fit of a sin(w n) + b cos(w n) (exact for a pure sinusoid
// over any window): how filters and decoders are measured by running sines
// through them. Plain C++ and double throughout.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>

namespace sinefit {

// y[from .. to), w in radians per sample: a + jb, relative to sin(w n).
inline std::complex<double> fit(const float* y, std::size_t from, std::size_t to, double w)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (std::size_t n = from; n < to; ++n) {
        const double s = std::sin(w * static_cast<double>(n));
        const double c = std::cos(w * static_cast<double>(n));
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y[n] * s;
        yc += y[n] * c;
    }
    const double det = ss * cc - sc * sc;
    return {(ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det};
}

}  // namespace sinefit
