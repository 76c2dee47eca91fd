// Binaural decoders designed from an HRTF set: the filters that turn
// B-format (ACN, SN3D) into the two ear signals, by least squares over the
// set's directions, by virtual loudspeakers, or by magnitude least squares
// with, optionally, the diffuse-field covariance constraint; full-sphere or
// horizontal, orders 1 to 3; an optional headphone equalisation after.
#pragma once

#include <string>
#include <vector>

#include "BinauralDecoder.h"
#include "HrirSet.h"

namespace kivrig {

// MagLS's default cutoff: least squares below, magnitudes only above.
constexpr double kMagLsCutoffHz = 2000.0;

struct BinauralRequest {
    int order = 3;
    bool horizontal = false;
    BinauralMethod method = BinauralMethod::MagLS;
    bool covarianceConstraint =
        false;  // MagLS: the diffuse-field coherence of the set kept above the cutoff
    double cutoffHz = kMagLsCutoffHz;
    int length = 0;  // taps; 0: the set's own length (made even)
    // A headphone equalisation at the set's rate, convolved with every filter
    // (which grow by its length less one); empty for none. Where
    // headphoneEqRight is given (of the same length), headphoneEq is the
    // left ear's and headphoneEqRight the right ear's.
    std::vector<float> headphoneEq, headphoneEqRight;
    std::string headphoneEqName;
    std::string name;
};

// RigError with the reason where the set cannot make the decoder: order
// outside 1..3, fewer directions (in the horizontal plane, for a horizontal
// decoder) than the decoder has components, a length outside 16..65536.
BinauralDecoder designBinaural(const HrirSet& set, const BinauralRequest& request);

// The directions held out of the design its figures come from: every
// fourth of the set's, in its order.
bool heldOut(int direction);

// The decoder designed from every direction of the set, with its figures
// measured on the held-out directions against a twin designed without them.
BinauralDecoder designBinauralWithFigures(const HrirSet& set, const BinauralRequest& request);

}  // namespace kivrig
