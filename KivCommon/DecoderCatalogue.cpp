#include "DecoderCatalogue.h"

#include <cmath>

#include "LiteralLayouts.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double k15 = 0.2617993877991494;
constexpr double k22_5 = 0.39269908169872414;
constexpr double k30 = 0.5235987755982988;
constexpr double k45 = 0.7853981633974483;
constexpr double k90 = 1.5707963267948966;
constexpr double k35 = 0.6108652381980153;
constexpr double k35_2 = 0.6143558967020041;
constexpr double k50 = 0.8726646259971648;
constexpr double k60 = 1.0471975511965976;
constexpr double k70 = 1.2217304763960306;

// count speakers at one elevation (radians), equally spaced from `offset`:
// as a counter k runs from `from`, azimuth offset + k·2π/spacing (spacing 0:
// count).
struct Ring {
    int count = 0;
    double offset = 0.0, elevation = 0.0;
    int spacing = 0, from = 0;

    double azimuth(int k) const
    {
        return offset + (from + k) * 2.0 * kPi / (spacing ? spacing : count);
    }
};

// How a speaker's column comes from its direction: the angle form with g = 1;
// or the third-order horizontal set W X Y U V P Q, every order weighted 0.25.
enum class Form { angles, thirdOrder };

// A layout built from angles: its rings in speaker order (the directions
// counted through them go to speakers order[0], order[1], … where there is an
// order), the name (null: the store keeps the name it had).
struct Computed {
    DecShape shape;
    int components;
    const char* name;
    Ring rings[6];
    Form form = Form::angles;
    const int* order = nullptr;
};

constexpr int kQuadOrder[4] = {0, 2, 3, 1};

// The cube's corners at 45° + i·90°, the upper four first, then the lower
// four in the same order; the octahedron front up, back up, left, right,
// front down, back down.
constexpr Computed kComputed[] = {
    {kQuad, 3, "Quad (square)", {{4, k45}}, Form::angles, kQuadOrder},
    {kHexagonWithCF, 3, "Hexagon with CF", {{6, 0.0}}},
    {kHexagonWithoutCF, 3, "Hexagon without CF", {{6, k30}}},
    {kOctagonWithCF, 3, "Octagon with CF", {{8, 0.0}}},
    {kOctagonWithoutCF, 3, "Octagon without CF", {{8, k22_5}}},
    {kCube, 4, "8 Speaker Cube (3D)", {{4, k45, k35_2, 4, 0}, {4, k45, -k35_2, 4, 4}}},
    {kOctahedron,
     4,
     "Octahedron (3D)",
     {{1, 0.0, k45}, {1, kPi, k45}, {1, k90, 0.0}, {1, -k90, 0.0}, {1, 0.0, -k45}, {1, kPi, -k45}}},
    {kTwentyFour3D, 4, "24 Speaker 3D (1st)", {{8, k22_5, 0.0}, {8, k22_5, k60}, {8, k22_5, -k60}}},
    {kDodecagon2o, 5, nullptr, {{12, k15}}},
    {kRings8x4x3, 9, nullptr, {{8, k22_5, 0.0}, {4, k45, k35}, {3, 0.0, k70}}},
    {kOctagon2oWithCF, 9, "2o Octagon with CF", {{8, 0.0}}},
    {kOctagon2oWithoutCF, 9, "2o Octagon without CF", {{8, k22_5}}},
    {kRings8x4, 9, nullptr, {{8, k22_5, 0.0}, {4, k45, k50}}},
    {kOctagon3oWithCF, 7, "3o Oct with CF", {{8, 0.0}}, Form::thirdOrder},
    {kOctagon3oWithoutCF, 7, "3o Oct without CF", {{8, k22_5}}, Form::thirdOrder},
    {kHexagon2oWithCF, 5, "2o Hexagon with CF", {{6, 0.0}}},
    {kHexagon2oWithoutCF, 5, "2o Hexagon without CF", {{6, k30}}},
};

const Computed* computed(DecShape shape)
{
    for (const Computed& c : kComputed)
        if (c.shape == shape)
            return &c;
    return nullptr;
}

// Calls f(speaker, azimuth, elevation) for every speaker of the layout, in
// the order the directions are counted; angles in radians.
template <class F>
void forEachSpeaker(const Computed& c, F&& f)
{
    int k = 0;
    for (const Ring& r : c.rings)
        for (int i = 0; i < r.count; ++i, ++k)
            f(c.order ? c.order[k] : k, r.azimuth(i), r.elevation);
}

int speakerCount(const Computed& c)
{
    int n = 0;
    for (const Ring& r : c.rings)
        n += r.count;
    return n;
}

void thirdOrderColumn(KivDecoderCoefs& store, int speaker, double a)
{
    constexpr double kW = 0.7071067811865476;
    const double a2 = a * 2.0;
    const double a3 = a * 3.0;
    store.setCoef(speaker, kW, 0.25 * std::cos(a), 0.25 * std::sin(a), 0.25 * std::cos(a2),
                  0.25 * std::sin(a2), 0.25 * std::cos(a3), 0.25 * std::sin(a3));
}

double degrees(double radians) { return radians * 180.0 / kPi; }

}  // namespace

void setupLayout(KivDecoderCoefs& store, DecShape shape)
{
    if (setupLiteralLayout(store, shape))
        return;
    const Computed* c = computed(shape);
    if (!c)
        return;  // not a layout of the catalogue: the store stays as it was
    store.setInOutChannels(c->components, speakerCount(*c));
    if (c->name)
        store.name = c->name;
    forEachSpeaker(*c, [&](int speaker, double azimuth, double elevation) {
        if (c->form == Form::thirdOrder)
            thirdOrderColumn(store, speaker, azimuth);
        else
            store.setCoef(speaker, 1.0, azimuth, elevation);
    });
}

std::vector<SpeakerDirection> speakerDirections(DecShape shape)
{
    const Computed* c = computed(shape);
    if (!c)
        return literalDirections(shape);
    std::vector<SpeakerDirection> directions(static_cast<std::size_t>(speakerCount(*c)));
    forEachSpeaker(*c, [&](int speaker, double azimuth, double elevation) {
        directions[static_cast<std::size_t>(speaker)] = {degrees(azimuth), degrees(elevation)};
    });
    return directions;
}
