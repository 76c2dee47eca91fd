// Designing a decoder for a rig: mode matching (the pseudo-inverse of the
// speakers' harmonics) where the rig is regular enough, AllRAD (a regular
// virtual decoder on a t-design, panned onto the rig by VBAP, with imaginary
// speakers in its holes) elsewhere; basic weights below the crossover and
// max-rE above it, the two bands' energy matched, or a single band; or
// either of them optimised for Gerzon's criteria (Optimise.h).
#pragma once

#include <optional>
#include <string>

#include "DecoderDescription.h"
#include "Optimise.h"

namespace kivrig {

enum class Method { Auto, ModeMatching, AllRAD, Optimise };

const char* methodName(Method m);  // "auto", "mode-matching", "allrad", "optimise"
std::optional<Method> parseMethod(const std::string& text);

enum class Dimension { Auto, Horizontal, FullSphere };

struct DesignRequest {
    Layout layout;
    int order = 1;
    Dimension dimension = Dimension::Auto;  // Auto: horizontal when every speaker is
    Method method = Method::Auto;
    Method optimiseFrom = Method::AllRAD;    // Optimise: the start (Auto, AllRAD or ModeMatching)
    OptimiseOptions optimise;                // Optimise: weights, seed, runs, progress
    bool dualBand = true;
    double crossoverHz = 400.0;
    bool maxReSingleBand = true;             // a single band's weights: max-rE, else basic
    bool addImaginary = true;                // AllRAD: fill the hull's holes
    double maxHoleDegrees = 80.0;            // the widest hole left open
    ImaginaryHandling imaginary = ImaginaryHandling::Drop;
    bool nearField = true;
    bool delayCompensation = true;
    bool levelCompensation = true;
    Normalisation normalisation = Normalisation::SN3D;  // of the files written
    std::string name;
};

// Conditioning of mode matching on a rig: the ratio of the largest to the
// smallest singular value of the speakers' orthonormal harmonics (1 on a
// regular rig), infinite with fewer speakers than components.
double modeMatchingCondition(const Layout& layout, int order, bool horizontal);
// Mode matching beyond this condition number is refused; Auto uses mode
// matching up to kAutoModeMatchingCondition and AllRAD above.
constexpr double kMaxModeMatchingCondition = 10.0;
constexpr double kAutoModeMatchingCondition = 2.0;

// Basic-weight gains (speakers x components, SN3D) of every speaker of the
// layout that takes part: the real ones for mode matching, all (imaginary
// included) for AllRAD.
Eigen::MatrixXd modeMatchingGains(const Layout& layout, int order, bool horizontal);
Eigen::MatrixXd allradGains(const Layout& layout, int order, bool horizontal);

struct Design {
    DecoderDescription decoder;
    Method method = Method::Auto;  // the one used
    Method start = Method::Auto;   // Optimise: the method of the start it was optimised from
    double condition = 0.0;        // of mode matching on the real speakers
    int imaginaryAdded = 0;
    bool symmetrised = false;      // a mirror-symmetric rig's matrix made exactly so
    std::optional<OptimiseReport> optimised;  // Optimise: the start and what the runs found
};

// RigError with the reason (and the method that works) where the request
// cannot be met: order outside 1..3, too few speakers, ill-conditioned, an
// optimisation from itself.
Design design(const DesignRequest& request);

}  // namespace kivrig
