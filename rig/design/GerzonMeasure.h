// Gerzon's figures of a decoder measured from decoded signals: a plane wave
// (a sine below, then above the crossover) encoded from each direction of a
// grid is run through the real-time decoder, each speaker's steady-state
// amplitude and phase are fitted, and the velocity vector
// rV = Re(sum g_i u_i / sum g_i) and the energy vector
// rE = sum |g_i|^2 u_i / sum |g_i|^2 are formed from those measured gains.
#pragma once

#include <Eigen/Core>

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "DecoderDescription.h"

namespace kivrig {

// A dual band's headline figures are taken this many times below and above
// its crossover (three octaves), where the other band is nearly silent.
constexpr double kBandFigureRatio = 8.0;

// Where each band of a dual-band decoder is judged, by the optimiser and by
// the figures: the low band from four octaves below the crossover to one
// below it, the high band from one octave above it to 16 kHz. The octave
// either side of the crossover belongs to both bands and to neither.
constexpr double kBandEdgeRatio = 2.0;
constexpr double kLowBandBottomRatio = 16.0;
constexpr double kHighBandTopHz = 16000.0;

struct BandSpan {
    double fromHz = 0.0, toHz = 0.0;  // fromHz <= toHz
};
BandSpan bandSpan(double crossoverHz, bool high);

// The three frequencies each band's figures are shown at, ascending: one
// and three octaves from the crossover and the band's far end, each within
// its span (fewer where they meet).
std::vector<double> bandFigureFrequencies(double crossoverHz, bool high);

struct MeasureOptions {
    double sampleRate = 48000.0;
    double lowHz = 0.0;     // 0: three octaves below the crossover (1 kHz for a single band)
    double highHz = 0.0;    // 0: three octaves above it, at most 0.4 of the rate
    double stepDegrees = 0.0;  // grid step; 0: 1° on the circle, 10° on the sphere
    bool nearField = false; // the near-field stage is a frequency response, off here
    // Feeds carried to the listening position (each speaker's 1/r and r/c),
    // so that the per-speaker delays and gains count as a listener hears them.
    bool atListener = true;
    // Called with the fraction of the directions measured, 0..1; it may
    // throw to stop the measurement.
    std::function<void(double)> progress;
    // Decoded by ScalarRigDecoder, the plain reference, instead of RigDecoder.
    bool scalarReference = false;
    // A dual band's figures also across each band (GerzonFigures::across).
    bool acrossBands = true;
};

struct DirectionFigures {
    double azimuth = 0.0, elevation = 0.0;  // degrees
    Eigen::Vector3d rV, rE;
    double rVLength = 0.0, rELength = 0.0;
    double rVError = 0.0, rEError = 0.0;    // degrees between the vector and the source
    double lowEnergy = 0.0, highEnergy = 0.0;  // sum |g_i|^2 of each band
};

struct RegionFigures {
    std::string name;  // "all", "front", "sides", "back", "above", "below"
    int count = 0;
    double rVMin = 0, rVMean = 0, rVMax = 0, rVErrorMax = 0, rVErrorMean = 0;
    double rEMin = 0, rEMean = 0, rEMax = 0, rEErrorMax = 0, rEErrorMean = 0;
    double energySpreadDb = 0;     // of the high band: max over min
    double lowEnergySpreadDb = 0;
};

// Every figure at one frequency, rV, rE and the energy all from the gains
// measured there: what a band holds across its span.
struct FrequencyFigures {
    double hz = 0.0;
    bool highBand = false;               // above the crossover (a single band: true)
    std::vector<RegionFigures> regions;  // "all" first, then those with directions
    const RegionFigures& region(const std::string& name) const;
};

struct GerzonFigures {
    double lowHz = 0.0, highHz = 0.0;
    std::vector<DirectionFigures> directions;
    std::vector<RegionFigures> regions;  // "all" first, then those with directions
    const RegionFigures& region(const std::string& name) const;
    // A dual band's figures at each band's bandFigureFrequencies (at most
    // 0.4 of the rate), the low band's first; empty for a single band.
    std::vector<FrequencyFigures> across;
};

// The region of a source direction (degrees): "front" within 30° of ahead,
// "sides" to 120°, "back" beyond, all within 45° of the horizon; "above"
// and "below" past it.
const char* regionOf(double azimuth, double elevation);

// Source directions (azimuth, elevation in degrees): the circle, or the
// sphere in rings of `stepDegrees` with one point at each pole.
std::vector<std::pair<double, double>> measurementGrid(bool horizontal, double stepDegrees);

// Complex gain of every real speaker for a unit plane wave of `hz` from
// (azimuth, elevation), measured from the decoded signals.
std::vector<std::vector<std::complex<double>>> measureGains(
    const DecoderDescription& decoder, const std::vector<std::pair<double, double>>& directions,
    double hz, const MeasureOptions& options);

GerzonFigures measureGerzon(const DecoderDescription& decoder, const MeasureOptions& options = {});
// The figures at one frequency only.
FrequencyFigures measureAt(const DecoderDescription& decoder, double hz, const MeasureOptions& options = {});

// The figures as tables show them: a figure that could not be measured
// (not finite, or a minimum that found no direction) as NaN ("nan").
RegionFigures shownFigures(const RegionFigures& measured);

// The regions' figures as a table of plain text, one region a line; then,
// for a dual band, one line per frequency of `across`: the low band's rV,
// the high band's rE, and the spread of the energy, over every direction.
std::string formatFigures(const GerzonFigures& figures);

}  // namespace kivrig
