// The rig edition's outputs as a host played them, against `bformat-decode
// render --decoder` of the same input and decoder file: bit for bit, but for
// the near-field filters' residue where the render is silent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "RendererTestKit.h"

namespace rigrendermatch {

using renderertest::Audio;

// The host's outputs (one channel per plug-in output, `lag` frames late)
// against the render; the outputs the decoder leaves unused are silent.
struct Comparison {
    long differing = 0;  // samples not bit for bit the render's
    long sounding = 0;   // of those, where the render is not silent
    double largest = 0.0;
};

inline Comparison compare(const Audio& ours, const Audio& want, int lag)
{
    Comparison c;
    for (long t = 0; t + lag < ours.frames(); ++t)
        for (int k = 0; k < ours.channels; ++k) {
            const float o = ours.at(t + lag, k);
            const float w = k < want.channels && t < want.frames() ? want.at(t, k) : 0.0f;
            if (std::bit_cast<uint32_t>(o) != std::bit_cast<uint32_t>(w)) {
                ++c.differing;
                c.sounding += w != 0.0f;
                c.largest = std::max(c.largest, std::fabs(static_cast<double>(o) - w));
            }
        }
    return c;
}

// A host does not reset the plug-in before it plays: it starts from the
// state the plug-in's filters reached on the silence before. The near-field
// filters keep a bias of 1e-30 against denormals, which a render, started
// from zero, has not built up yet: where the render is exactly silent (the
// first frames of the feeds that distance compensation delays) the host's
// outputs hold that residue. Everything else is bit for bit.
constexpr double kResidue = 1e-25;

inline void expectRendered(const Audio& ours, const Audio& want, int lag, const std::string& what)
{
    const Comparison c = compare(ours, want, lag);
    EXPECT_LE(c.largest, kResidue) << what << ": " << c.differing << " samples differ";
    EXPECT_EQ(c.sounding, 0) << what << ": samples differ where the render is not silent";
    std::printf("%s: %ld samples not bit for bit the render's, at most %.3g apart\n", what.c_str(),
                c.differing, c.largest);
}

}  // namespace rigrendermatch
