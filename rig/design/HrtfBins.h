// What the binaural designers and their measure share: a real FFT, the
// spectra of an HRTF set, its directions' harmonics and the weights that
// make sums over its (irregular) grid approximate integrals over the sphere
// or the circle.
#pragma once

#include <Eigen/Core>
#include <unsupported/Eigen/FFT>

#include <complex>
#include <vector>

#include "Harmonics.h"
#include "HrirSet.h"

namespace kivrig {

// Forward and inverse real FFT of one size, scaled so that inverse(forward(x)) = x.
class RealFft {
public:
    explicit RealFft(int size);
    int size() const { return size_; }
    int bins() const { return size_ / 2 + 1; }
    // x of n <= size() samples, zero-padded; out holds bins() values.
    void forward(const float* x, int n, std::complex<double>* out);
    void forward(const double* x, int n, std::complex<double>* out);
    // size() samples from bins() values.
    void inverse(const std::complex<double>* bins, double* out);

private:
    int size_;
    Eigen::FFT<double> fft_;
    std::vector<double> time_;
    std::vector<std::complex<double>> freq_;
};

// Bins x directions, one matrix per ear, of the set's HRIRs at `size` points.
struct HrtfBins {
    int size = 0;
    double rate = 0.0;
    Eigen::MatrixXcd ear[2];
};
HrtfBins hrtfBins(const HrirSet& set, int size);

// Directions x components: the SN3D harmonics of each direction.
Eigen::MatrixXd harmonicsMatrix(const HrirSet& set, const std::vector<int>& components);

// The directions within half a degree of the horizontal plane.
std::vector<int> horizontalDirections(const HrirSet& set);

// A weight per direction, summing to one: on a grid of rings of equal
// elevation, each ring's share of the sphere between the midpoints to its
// neighbours, split among its points; on the circle (horizontal), half the
// gaps to the two neighbours. Equal weights on a grid of no such rings.
Eigen::VectorXd sphereWeights(const HrirSet& set);
Eigen::VectorXd circleWeights(const HrirSet& set);

}  // namespace kivrig
