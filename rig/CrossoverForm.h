// The two ways a rig decoder splits its input into a low and a high band
// around the crossover, and the complex gain each band has at a frequency,
// for the designers that weigh one band's leak into the other.
//
// Both are built on the first-order all-pass A(s) = (wc - s) / (wc + s):
// - Quadrature: low = (1 + A) / 2, high = (1 - A) / 2: first-order bands
//   90 degrees apart whose energies add to one.
// - PhaseAligned: low = ((1 + A) / 2)^2, high = -((1 - A) / 2)^2:
//   second-order bands exactly in phase whose amplitudes add to A.
#pragma once

#include <complex>

namespace kivrig {

enum class CrossoverForm { Quadrature, PhaseAligned };

const char* crossoverFormName(CrossoverForm f);  // "quadrature", "phase-aligned"

struct BandGains {
    std::complex<double> low, high;
};

// The bands' gains at hz for a crossover at crossoverHz (analogue
// prototype; the digital filters match it closely below a quarter of the
// rate).
BandGains crossoverBandGains(CrossoverForm form, double hz, double crossoverHz);

}  // namespace kivrig
