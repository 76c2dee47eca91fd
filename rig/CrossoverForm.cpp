/*
 * Computes both bands' complex gains at one frequency from the all-pass, without running a filter.
 */
#include "CrossoverForm.h"

namespace kivrig {

const char* crossoverFormName(CrossoverForm f)
{
    return f == CrossoverForm::PhaseAligned ? "phase-aligned" : "quadrature";
}

BandGains crossoverBandGains(CrossoverForm form, double hz, double crossoverHz)
{
    const std::complex<double> s(0.0, hz / crossoverHz);  // s / wc
    const std::complex<double> a = (1.0 - s) / (1.0 + s);
    const std::complex<double> low = (1.0 + a) / 2.0, high = (1.0 - a) / 2.0;
    // At the crossover s = i and a = -i, so both gains are -i / 2 and add to a.
    if (form == CrossoverForm::PhaseAligned)
        return {low * low, -(high * high)};
    return {low, high};
}

}  // namespace kivrig
