// The cost the optimiser minimises, and its gradient: Gerzon's criteria for
// a decoder's two matrices, judged over a grid of source directions and at
// frequencies across each band, where the crossover mixes both bands'
// feeds with complex gains (the other band's leak). At a frequency the
// feeds are G = a L y + b H y for the gains a, b of the bands there; the
// low band's criteria are rV = Re(sum G u / sum G), the pressure sum G and
// the energy sum |G|^2, the high band's rE = sum |G|^2 u / sum |G|^2 and the
// energy.
#pragma once

#include <Eigen/Core>

#include <complex>
#include <vector>

#include "DecoderDescription.h"
#include "Optimise.h"

namespace kivrig {

// The source directions: harmonics, unit vectors, and weights (the area
// each stands for times its region's weight times how well the rig covers
// it, summing to 1); `aim` the same without the coverage, for rE's angle,
// which a rig can hold even across its holes; `area` the area alone.
struct CriteriaGrid {
    Eigen::MatrixXd y;      // directions x components, SN3D
    Eigen::MatrixXd theta;  // directions x 3
    Eigen::VectorXd weight, aim, area;
};

// A frequency at which one band's criteria are judged.
struct CriteriaPoint {
    double hz = 0.0;
    double weight = 1.0;                         // its share of its band's cost
    bool highBand = true;                        // the high band's criteria, or the low band's
    std::complex<double> low = 0.0, high = 1.0;  // the gains of each band's matrix there
};

// The frequencies a band of a dual-band decoder is judged at: spread evenly
// over the octaves of its bandSpan at most half an octave apart, each
// carrying the share of the octaves nearest to it, with the gains of the
// decoder's crossover (of its form, the high band's level applied). A single
// band: one point, its matrix alone.
std::vector<CriteriaPoint> criteriaPoints(const DecoderDescription& d, bool high);

class CriteriaCost {
public:
    // `speakers`: unit vectors, one row each; low0 and high0: the start's
    // matrices (low0 empty for a single band), whose mean energy and
    // pressure at each point are the levels the criteria keep.
    CriteriaCost(const CriteriaGrid& grid, const Eigen::MatrixXd& speakers,
                 const CriterionWeights& weights, bool horizontal,
                 std::vector<CriteriaPoint> points, const Eigen::MatrixXd& low0,
                 const Eigen::MatrixXd& high0);

    struct Value {
        double low = 0.0, high = 0.0;  // each band's cost over its points
    };
    // The costs at the matrices `low` and `high` (0 for a band whose scale
    // is 0); with dLow or dHigh, the gradient of lowScale * low +
    // highScale * high with respect to each.
    Value operator()(const Eigen::MatrixXd& low, const Eigen::MatrixXd& high, double lowScale,
                     double highScale, Eigen::MatrixXd* dLow, Eigen::MatrixXd* dHigh);

private:
    struct Level {
        double energy = 0.0;            // the start's mean energy
        std::complex<double> pressure;  // and pressure
    };
    void feeds(const CriteriaPoint& p);
    void addThroughEnergy(const CriteriaPoint& p, const Eigen::ArrayXXd& f);
    double energyTerms(const CriteriaPoint& p, const Level& start, double radial, double angle,
                       double level, double scale);
    double velocityTerms(const CriteriaPoint& p, const Level& start, double scale);

    const CriteriaGrid& grid;
    Eigen::MatrixXd u;
    CriterionWeights w;
    double radialWeight;
    std::vector<CriteriaPoint> points;
    std::vector<Level> levels;
    // Directions x speakers: each band's gains, the feeds' real and
    // imaginary parts at a point, and the gradient with respect to the gains.
    Eigen::MatrixXd gLow, gHigh, gr, gi, dgLow, dgHigh;
};

}  // namespace kivrig
