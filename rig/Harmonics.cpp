/*
 * Maps between component numbers, orders, degrees, stream channels and normalisations, and
 * evaluates the harmonics at a direction. The functions keep no state and work from constant
 * tables and written-out polynomials. ACN is the common index: stream layouts are translated to
 * it, and a harmonic is computed in SN3D first and then scaled by fromSn3d. The tables and
 * polynomials end at third order, so raising kMaxOrder means extending each of them.
 */
#include "Harmonics.h"

#include <cmath>

namespace kivrig {

namespace {

// Indexed by ACN, whereas kFuma below is indexed by place in the Furse-Malham order. The two must
// agree: the fifth channel is R, kFuma[4] is 6 and kLetters[6] is "R".
constexpr const char* kLetters[kMaxComponents] = {"W", "Y", "Z", "X", "V", "T", "R", "S",
                                                  "U", "Q", "O", "M", "K", "L", "N", "P"};

// The Furse-Malham weight of each component relative to SN3D.
double fumaFactor(int acn)
{
    switch (acn) {
    case 0: return 1.0 / std::sqrt(2.0);
    case 4: case 5: case 7: case 8: return 2.0 / std::sqrt(3.0);
    case 10: case 14: return 3.0 / std::sqrt(5.0);
    case 11: case 13: return std::sqrt(45.0 / 32.0);
    case 9: case 15: return std::sqrt(8.0 / 5.0);
    default: return 1.0;  // X Y Z R K
    }
}

// FuMa channel order W X Y Z R S T U V K L M N O P Q as ACN.
constexpr int kFuma[kMaxComponents] = {0, 3, 1, 2, 6, 7, 5, 8, 4, 12, 13, 11, 14, 10, 15, 9};

}  // namespace

int orderOf(int acn)
{
    // Finds the largest l with l * l <= acn: for ACN 6, 4 fits and 9 does not, so l = 2. A
    // negative acn also gives 0, so callers have to test for it themselves.
    int l = 0;
    while ((l + 1) * (l + 1) <= acn)
        ++l;
    return l;
}

int degreeOf(int acn)
{
    const int l = orderOf(acn);
    // ACN 4 gives 4 - 4 - 2 = -2 and ACN 6 gives 0.
    return acn - l * l - l;
}

bool isSectoral(int acn) { return std::abs(degreeOf(acn)) == orderOf(acn); }

bool isOddInY(int acn) { return degreeOf(acn) < 0; }

// A horizontal set of order 3 is 0, 1, 3, 4, 8, 9, 15: W and one pair per order.
std::vector<int> componentSet(int order, bool horizontal)
{
    std::vector<int> set;
    for (int acn = 0; acn < (order + 1) * (order + 1); ++acn)
        if (!horizontal || isSectoral(acn))
            set.push_back(acn);
    return set;
}

// Writes just the (order + 1)^2 values asked for, so out needs no more room than that. The
// formulas use the unit vector x, y, z of the direction, with no further trigonometry.
void sn3dAll(int order, double azimuth, double elevation, double* out)
{
    const double ce = std::cos(elevation);
    const double x = ce * std::cos(azimuth), y = ce * std::sin(azimuth), z = std::sin(elevation);
    out[0] = 1.0;
    if (order < 1)
        return;
    out[1] = y;
    out[2] = z;
    out[3] = x;
    if (order < 2)
        return;
    const double r3 = std::sqrt(3.0);
    out[4] = r3 * x * y;
    out[5] = r3 * y * z;
    out[6] = (3.0 * z * z - 1.0) * 0.5;
    out[7] = r3 * x * z;
    out[8] = r3 * 0.5 * (x * x - y * y);
    if (order < 3)
        return;
    const double a = std::sqrt(5.0 / 8.0), b = std::sqrt(15.0), c = std::sqrt(3.0 / 8.0);
    out[9] = a * y * (3.0 * x * x - y * y);
    out[10] = b * x * y * z;
    out[11] = c * y * (5.0 * z * z - 1.0);
    out[12] = z * (5.0 * z * z - 3.0) * 0.5;
    out[13] = c * x * (5.0 * z * z - 1.0);
    out[14] = b * 0.5 * z * (x * x - y * y);
    out[15] = a * x * (x * x - 3.0 * y * y);
}

double sn3d(int acn, double azimuth, double elevation)
{
    // Only the entries up to acn's own order are filled, which includes the one returned. acn must
    // lie in 0..15.
    double all[kMaxComponents];
    sn3dAll(orderOf(acn), azimuth, elevation, all);
    return all[acn];
}

double fromSn3d(int acn, Normalisation n)
{
    switch (n) {
    case Normalisation::SN3D: return 1.0;
    // Depends on the order alone: every second-order component is scaled by sqrt(5), about 2.236.
    case Normalisation::N3D: return std::sqrt(2.0 * orderOf(acn) + 1.0);
    case Normalisation::FuMa: return fumaFactor(acn);
    }
    return 1.0;
}

const char* fumaLetter(int acn) { return acn >= 0 && acn < kMaxComponents ? kLetters[acn] : "?"; }

const char* normalisationName(Normalisation n)
{
    switch (n) {
    case Normalisation::SN3D: return "sn3d";
    case Normalisation::N3D: return "n3d";
    case Normalisation::FuMa: return "fuma";
    }
    return "?";
}

std::optional<Normalisation> parseNormalisation(const std::string& text)
{
    for (Normalisation n : {Normalisation::SN3D, Normalisation::N3D, Normalisation::FuMa})
        if (text == normalisationName(n))
            return n;
    return std::nullopt;
}

const char* conventionName(Convention c) { return c == Convention::FuMa ? "FuMa" : "AmbiX"; }

std::vector<int> streamComponents(Convention c, int channels)
{
    if (c == Convention::AmbiX) {
        // Only full sets match, so the count must be a square: 9 channels are order 2, while 8
        // find no order and give an empty list.
        for (int order = 0; order <= kMaxOrder; ++order)
            if ((order + 1) * (order + 1) == channels)
                return componentSet(order, false);
        return {};
    }
    // Furse-Malham letters by position; the mixed-order sets leave some out.
    std::vector<int> letters;
    // The numbers are places in W X Y Z R S T U V K L M N O P Q, not ACNs. Five channels, W X Y U
    // V, are places 0 1 2 7 8 and come out as ACN 0 3 1 8 4, in channel order and not ascending.
    switch (channels) {
    case 3: letters = {0, 1, 2}; break;
    case 4: letters = {0, 1, 2, 3}; break;
    case 5: letters = {0, 1, 2, 7, 8}; break;
    case 6: letters = {0, 1, 2, 3, 7, 8}; break;
    case 7: letters = {0, 1, 2, 7, 8, 14, 15}; break;
    case 8: letters = {0, 1, 2, 3, 7, 8, 14, 15}; break;
    case 9: letters = {0, 1, 2, 3, 4, 5, 6, 7, 8}; break;
    case 11: letters = {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 15}; break;
    case 16: letters = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}; break;
    default: return {};
    }
    std::vector<int> acn;
    for (int letter : letters)
        acn.push_back(kFuma[letter]);
    return acn;
}

std::string streamChannelCounts(Convention c)
{
    // Has to name the same counts that streamComponents accepts.
    return c == Convention::AmbiX ? "1, 4, 9 or 16" : "3, 4, 5, 6, 7, 8, 9, 11 or 16";
}

}  // namespace kivrig
