// Optimising a decoder for Gerzon's criteria: starting from a designed
// decoder (AllRAD or mode matching), the low band's matrix is moved towards
// a velocity vector of length 1 along the source with a flat pressure, the
// high band's towards an energy vector as long as it can be along the
// source with a flat energy, each over a grid of source directions with a
// weight per region and at frequencies across its band, where the other
// band leaks in through the crossover (OptimiseCost.h); each band alone,
// then both together. A mirror-symmetric rig keeps its symmetry exactly:
// only one speaker of each mirror pair is free, and the components that are
// odd in y stay 0 on the median plane. Gradient-based (NLopt's L-BFGS) and
// deterministic; further runs from starts perturbed by a seeded generator
// keep the best.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DecoderDescription.h"

namespace kivrig {

// How much each region's directions count (the regions of GerzonMeasure's
// regionOf); a weight of 0 leaves a region out.
struct RegionWeights {
    double front = 12.0;
    double sides = 1.0;
    double back = 1.0;
    double above = 1.0;
    double below = 0.25;  // domes rarely have speakers there

    double of(const char* region) const;
};

// How much each criterion counts against the others, per band.
struct CriterionWeights {
    double velocity = 1.0;    // low band: |rV - source|^2
    double velocityAngle = 100.0;  // low band: 1 - cos(the angle between rV and the source)
    double pressure = 1.0;    // low band: |p / mean p - 1|^2
    double lowEnergy = 0.05;  // low band: ln(E / mean E)^2, keeps its gains in bounds
    double radial = 1.0;      // high band: 1 - rE . source, on the circle
    double radialOnSphere = 3.0;  // the same on the sphere, where the energy's flatness
                                  // pulls harder against the length
    double angle = 1000.0;    // high band: 1 - cos(the angle between rE and the source)
    double energy = 30.0;     // high band: ln(E / mean E)^2
    // Both bands together: the high band's cost relative to what it reached
    // alone counts this many times the low band's, likewise relative.
    double bothHigh = 10.0;
};

struct OptimiseProgress {
    const char* band = "";  // "low", "high", then "both" (a dual band's two together)
    int run = 0, runs = 1;  // the run, 0 from the start itself
    int evaluations = 0, maxEvaluations = 0;  // of this run
    double startCost = 0.0, cost = 0.0;       // of the start and the best so far, this band
};

struct OptimiseOptions {
    RegionWeights regions;
    CriterionWeights criteria;
    unsigned seed = 1;          // of the perturbed starts
    int restarts = 2;           // runs after the first of each band alone, each from a
                                // perturbed start (the two bands together: one run)
    int maxEvaluations = 4000;  // per run and band
    double gridStepDegrees = 0.0;  // 0: 2° on the circle, 10° on the sphere
    // The split the optimised decoder is made for: each band is judged over
    // its span (GerzonMeasure's bandSpan) with the other's leak through it.
    CrossoverForm crossoverForm = CrossoverForm::PhaseAligned;
    // Called every few evaluations; returning false stops, keeping the best
    // decoder so far.
    std::function<bool(const OptimiseProgress&)> progress;
};

struct BandOutcome {
    double startCost = 0.0, cost = 0.0;
    int evaluations = 0;  // over all runs
    int bestRun = 0;
    std::vector<double> hz;  // the frequencies judged at (a single band: 0, any)
};

struct OptimiseReport {
    DecoderDescription start;   // the decoder the optimiser started from
    BandOutcome low, high;      // low: empty for a single band
    BandOutcome both;           // the two bands together, each cost relative to its own
                                // band's (1 each at the start); empty for a single band
    double seconds = 0.0;
    bool stopped = false;       // the progress callback asked to stop
};

struct Optimised {
    DecoderDescription decoder;  // method "optimise", the weights folded into the matrices
    OptimiseReport report;
};

// A single band is optimised for the high band's criteria (the energy
// vector and energy), which every frequency above a few hundred hertz hears.
// RigError when the start has no speakers or components.
Optimised optimiseDecoder(const DecoderDescription& start, const OptimiseOptions& options = {});

}  // namespace kivrig
