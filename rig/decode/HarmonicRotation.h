// Rotation of a sound field given as real spherical harmonics up to third
// order (ACN, SN3D or N3D: the two differ by one factor per order, so one
// matrix serves both). A direction d of the scene moves to R d, with R made
// of three turns, all right-handed about the listener's axes (x ahead,
// y left, z up): yaw about z (positive: ahead moves to the left), pitch
// about y (positive: ahead moves down), roll about x (positive: the left
// moves up). Angles in degrees. Nothing here allocates: the real-time
// rotation builds its matrices with it on the audio thread.
#pragma once

#include "Harmonics.h"

namespace kivrig {

// How the three turns compose. Yaw-pitch-roll: R = Rz(yaw) Ry(pitch) Rx(roll),
// the aircraft's convention (turn, then tilt about the turned lateral axis,
// then roll about the turned forward axis); roll-pitch-yaw: R = Rx(roll)
// Ry(pitch) Rz(yaw).
enum class RotationOrder { YawPitchRoll, RollPitchYaw };

struct RotationAngles {
    double yaw = 0.0, pitch = 0.0, roll = 0.0;  // degrees
    bool operator==(const RotationAngles&) const = default;
};

// R of the turns, row-major: new direction = R * old direction.
void cartesianRotation(const RotationAngles& a, RotationOrder order, double r[3][3]);

// The yaw, pitch and roll (degrees, yaw-pitch-roll order) of the unit
// quaternion w + xi + yj + zk; the quaternion need not be normalised but must
// not be zero.
RotationAngles anglesFromQuaternion(double w, double x, double y, double z);

// The matrix H, kMaxComponents x kMaxComponents row-major by ACN, with
// b(R d) = H b(d) for the harmonics b of every order up to `order` (entries
// between different orders, and of orders above `order`, are zero). Built by
// the recursion of Ivanic and Ruedenberg, "Rotation matrices for real
// spherical harmonics. Direct determination by recursion", J. Phys. Chem.
// 100 (1996) 6342-6347, with the corrections of J. Phys. Chem. A 102 (1998)
// 9099-9100: each order's matrix from the first order's and the previous one's.
void harmonicRotation(const double r[3][3], int order, double* h);

}  // namespace kivrig
