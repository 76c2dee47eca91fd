#include "DecoderCatalogue.h"

#include <cmath>

#include "LiteralLayouts.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kW = 0.7071067811865476;
constexpr double k15 = 0.2617993877991494;
constexpr double k22_5 = 0.39269908169872414;
constexpr double k30 = 0.5235987755982988;
constexpr double k45 = 0.7853981633974483;
constexpr double k90 = 1.5707963267948966;
constexpr double k35 = 0.6108652381980153;
constexpr double k50 = 0.8726646259971648;
constexpr double k60 = 1.0471975511965976;
constexpr double k70 = 1.2217304763960306;

// Counts first, then the name where the layout has one (otherwise the store
// keeps the name it had).
void begin(KivDecoderCoefs& store, int components, int speakers, const char* name)
{
    store.setInOutChannels(components, speakers);
    if (name)
        store.name = name;
}

// count speakers from `first` on, equally spaced from `offset` at one
// elevation, each with the angle form, g = 1.
void ring(KivDecoderCoefs& store, int first, int count, double offset, double elevation)
{
    for (int k = 0; k < count; ++k)
        store.setCoef(first + k, 1.0, offset + k * 2.0 * kPi / count, elevation);
}

// First-order horizontal ring with explicit cos and sin; the counter's k-th
// direction goes to speaker order[k] (speaker k without an order).
void firstOrderRing(KivDecoderCoefs& store, double offset, const int* order = nullptr)
{
    const int n = store.getOutChannels();
    for (int k = 0; k < n; ++k) {
        const double a = offset + k * 2.0 * kPi / n;
        store.setCoef(order ? order[k] : k, kW, 0.5 * std::cos(a), 0.5 * std::sin(a), 0.0);
    }
}

// Third-order horizontal ring, W X Y U V P Q, every order weighted 0.25.
void thirdOrderRing(KivDecoderCoefs& store, double offset)
{
    const int n = store.getOutChannels();
    for (int k = 0; k < n; ++k) {
        const double a = offset + k * 2.0 * kPi / n;
        const double a2 = a * 2.0;
        const double a3 = a * 3.0;
        store.setCoef(k, kW, 0.25 * std::cos(a), 0.25 * std::sin(a), 0.25 * std::cos(a2),
                      0.25 * std::sin(a2), 0.25 * std::cos(a3), 0.25 * std::sin(a3));
    }
}

// Corners at 45° + i·90°, the upper four first, then the lower four in the
// same order.
void cube(KivDecoderCoefs& store)
{
    constexpr double kElevation = 0.6143558967020041;  // 35.2°
    for (int i = 0; i < 8; ++i) {
        const double a = k45 + i * k90;
        const double e = i < 4 ? kElevation : -kElevation;
        store.setCoef(i, kW, 0.5 * std::cos(a) * std::cos(e), 0.5 * std::sin(a) * std::cos(e),
                      0.5 * std::sin(e));
    }
}

// Front up, back up, left, right, front down, back down.
void octahedron(KivDecoderCoefs& store)
{
    constexpr double kDirections[6][2] = {{0.0, k45}, {kPi, k45},  {k90, 0.0},
                                          {-k90, 0.0}, {0.0, -k45}, {kPi, -k45}};
    for (int s = 0; s < 6; ++s)
        store.setCoef(s, 1.0, kDirections[s][0], kDirections[s][1]);
}

}  // namespace

void setupLayout(KivDecoderCoefs& store, DecShape shape)
{
    if (setupLiteralLayout(store, shape))
        return;
    switch (shape) {
    case kQuad: {
        static constexpr int kOrder[4] = {0, 2, 3, 1};
        begin(store, 3, 4, "Quad (square)");
        firstOrderRing(store, k45, kOrder);
        break;
    }
    case kHexagonWithCF:
        begin(store, 3, 6, "Hexagon with CF");
        firstOrderRing(store, 0.0);
        break;
    case kHexagonWithoutCF:
        begin(store, 3, 6, "Hexagon without CF");
        firstOrderRing(store, k30);
        break;
    case kOctagonWithCF:
        begin(store, 3, 8, "Octagon with CF");
        firstOrderRing(store, 0.0);
        break;
    case kOctagonWithoutCF:
        begin(store, 3, 8, "Octagon without CF");
        firstOrderRing(store, k22_5);
        break;
    case kCube:
        begin(store, 4, 8, "8 Speaker Cube (3D)");
        cube(store);
        break;
    case kOctahedron:
        begin(store, 4, 6, "Octahedron (3D)");
        octahedron(store);
        break;
    case kTwentyFour3D:
        begin(store, 4, 24, "24 Speaker 3D (1st)");
        ring(store, 0, 8, k22_5, 0.0);
        ring(store, 8, 8, k22_5, k60);
        ring(store, 16, 8, k22_5, -k60);
        break;
    case kDodecagon2o:
        begin(store, 5, 12, nullptr);
        ring(store, 0, 12, k15, 0.0);
        break;
    case kRings8x4x3:
        begin(store, 9, 15, nullptr);
        ring(store, 0, 8, k22_5, 0.0);
        ring(store, 8, 4, k45, k35);
        ring(store, 12, 3, 0.0, k70);
        break;
    case kOctagon2oWithCF:
        begin(store, 9, 8, "2o Octagon with CF");
        ring(store, 0, 8, 0.0, 0.0);
        break;
    case kOctagon2oWithoutCF:
        begin(store, 9, 8, "2o Octagon without CF");
        ring(store, 0, 8, k22_5, 0.0);
        break;
    case kRings8x4:
        begin(store, 9, 12, nullptr);
        ring(store, 0, 8, k22_5, 0.0);
        ring(store, 8, 4, k45, k50);
        break;
    case kOctagon3oWithCF:
        begin(store, 7, 8, "3o Oct with CF");
        thirdOrderRing(store, 0.0);
        break;
    case kOctagon3oWithoutCF:
        begin(store, 7, 8, "3o Oct without CF");
        thirdOrderRing(store, k22_5);
        break;
    case kHexagon2oWithCF:
        begin(store, 5, 6, "2o Hexagon with CF");
        ring(store, 0, 6, 0.0, 0.0);
        break;
    case kHexagon2oWithoutCF:
        begin(store, 5, 6, "2o Hexagon without CF");
        ring(store, 0, 6, k30, 0.0);
        break;
    default:
        break;  // not a layout of the catalogue: the store stays as it was
    }
}
