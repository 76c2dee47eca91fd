// Spherical harmonics up to third order and the channel conventions of
// B-format streams. Components are numbered by ACN (l^2 + l + m); a value is
// computed in SN3D and converted to N3D or FuMa weights by a factor per
// component. Azimuth anticlockwise from ahead, elevation upward, radians.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kivrig {

constexpr int kMaxOrder = 3;
constexpr int kMaxComponents = (kMaxOrder + 1) * (kMaxOrder + 1);

enum class Normalisation { SN3D, N3D, FuMa };
// How the channels of a stream are laid out: AmbiX (ACN order, SN3D) or
// FuMa (the Furse-Malham letters in order, with their weights).
enum class Convention { AmbiX, FuMa };

int orderOf(int acn);
int degreeOf(int acn);          // m, from -l to l
bool isSectoral(int acn);       // |m| = l: the components of the horizontal plane
bool isOddInY(int acn);         // m < 0: changes sign when left and right swap

// ACN indices of a decoder's components, ascending: all (N+1)^2 of a
// full-sphere decoder, or the 2N+1 sectoral ones of a horizontal one.
std::vector<int> componentSet(int order, bool horizontal);

// Every SN3D harmonic of orders 0..order at one direction, by ACN.
void sn3dAll(int order, double azimuth, double elevation, double* out);
double sn3d(int acn, double azimuth, double elevation);

// value in normalisation n = factor * value in SN3D.
double fromSn3d(int acn, Normalisation n);

const char* fumaLetter(int acn);
const char* normalisationName(Normalisation n);  // "sn3d", "n3d", "fuma"
std::optional<Normalisation> parseNormalisation(const std::string& text);
const char* conventionName(Convention c);        // "AmbiX", "FuMa"

// ACN component of each channel of a stream with `channels` channels: FuMa
// W X Y Z R S T U V K L M N O P Q in its mixed-order sets (3 W X Y, 4 W X Y Z,
// 5 W X Y U V, 6 W X Y Z U V, 7 W X Y U V P Q, 8 W X Y Z U V P Q, 9 second
// order, 11 second order with P Q, 16 third order); AmbiX 1, 4, 9 or 16
// channels in ACN order. Empty when no stream of the convention has that many.
std::vector<int> streamComponents(Convention c, int channels);
std::string streamChannelCounts(Convention c);   // "3, 4, 5, ..." for messages

}  // namespace kivrig
