// Order weights and energy: max-rE weights for full-sphere and horizontal
// decoders of orders 0 to 3, and the mean energy a decoder radiates over all
// directions of its kind. (Applying weights to a decoder's gains belongs to
// the decoder description: applyWeights in DecoderDescription.h.)
#pragma once

#include <Eigen/Core>

#include <vector>

namespace kivrig {

// 1 for every order.
std::vector<double> basicWeights(int order);
// Full sphere: P_l(r) with r the largest root of P_{order+1}; horizontal:
// cos(l pi / (2 order + 2)). Their |rE| on a regular rig is maxReLength.
std::vector<double> maxReWeights(int order, bool horizontal);
double maxReLength(int order, bool horizontal);

// The mean over all directions (the sphere, or the horizontal circle) of
// the summed squared gains of `gains` (speakers x components, SN3D, columns
// the ACN components in `components`).
double meanEnergy(const Eigen::MatrixXd& gains, const std::vector<int>& components, bool horizontal);

}  // namespace kivrig
