// The computed layouts measured with plane waves: a wave from a speaker's
// direction is loudest in that speaker, and the velocity vector of the
// speaker gains points back at the source. The pin labels are checked
// against the same directions, and so are the directions the catalogue gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "DecoderCatalogue.h"
#include "DecoderCoefsClass.h"
#include "SpeakerLabels.h"

namespace {

struct Dir {
    double az, el;  // degrees
};

double rad(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Furse-Malham plane-wave encoding in the row order of a component set.
std::vector<double> encode(int components, Dir d)
{
    const double a = rad(d.az), e = rad(d.el);
    const double w = 1.0 / std::sqrt(2.0);
    const double x = std::cos(a) * std::cos(e), y = std::sin(a) * std::cos(e), z = std::sin(e);
    const double u = std::cos(2 * a) * std::cos(e) * std::cos(e);
    const double v = std::sin(2 * a) * std::cos(e) * std::cos(e);
    switch (components) {
    case 3: return {w, x, y};
    case 4: return {w, x, y, z};
    case 5: return {w, x, y, u, v};
    case 7: return {w, x, y, u, v, std::cos(3 * a), std::sin(3 * a)};
    case 9:
        return {w, x, y, z, 1.5 * z * z - 0.5, std::cos(a) * std::sin(2 * e),
                std::sin(a) * std::sin(2 * e), u, v};
    }
    return {};
}

// Speaker gains: the matrix transposed times the encoded components.
std::vector<double> decode(const KivDecoderCoefs& store, Dir source)
{
    const std::vector<double> b = encode(store.getInChannels(), source);
    std::vector<double> g(static_cast<std::size_t>(store.getOutChannels()), 0.0);
    for (int r = 0; r < store.getInChannels(); ++r)
        for (std::size_t s = 0; s < g.size(); ++s)
            g[s] += store.getCoef()[r][s] * b[static_cast<std::size_t>(r)];
    return g;
}

using Vec = std::array<double, 3>;

Vec unit(Dir d)
{
    const double a = rad(d.az), e = rad(d.el);
    return {std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
}

// Velocity vector: the speaker directions weighted by their gains.
Vec velocity(const std::vector<double>& gains, const std::vector<Dir>& speakers)
{
    Vec rv{0, 0, 0};
    double sum = 0;
    for (std::size_t s = 0; s < gains.size(); ++s) {
        const Vec u = unit(speakers[s]);
        for (std::size_t i = 0; i < 3; ++i)
            rv[i] += gains[s] * u[i];
        sum += gains[s];
    }
    for (double& c : rv)
        c /= sum;
    return rv;
}

// Angle in degrees between two vectors.
double angle(const Vec& a, const Vec& b)
{
    const Vec cross = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
    const double sine = std::hypot(cross[0], cross[1], cross[2]);
    return std::atan2(sine, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) * 180.0 / std::numbers::pi;
}

double velocityError(const KivDecoderCoefs& store, const std::vector<Dir>& speakers, Dir source)
{
    return angle(velocity(decode(store, source), speakers), unit(source));
}

void ring(std::vector<Dir>& dirs, int n, double offset, double el = 0)
{
    for (int k = 0; k < n; ++k)
        dirs.push_back({offset + k * 360.0 / n, el});
}

std::vector<Dir> ringOf(int n, double offset)
{
    std::vector<Dir> dirs;
    ring(dirs, n, offset);
    return dirs;
}

// Where the speakers of each computed layout stand.
std::vector<Dir> speakersOf(DecShape shape)
{
    std::vector<Dir> d;
    switch (shape) {
    case kQuad: return {{45, 0}, {315, 0}, {135, 0}, {225, 0}};
    case kHexagonWithCF:
    case kHexagon2oWithCF: return ringOf(6, 0);
    case kHexagonWithoutCF:
    case kHexagon2oWithoutCF: return ringOf(6, 30);
    case kOctagonWithCF:
    case kOctagon2oWithCF:
    case kOctagon3oWithCF: return ringOf(8, 0);
    case kOctagonWithoutCF:
    case kOctagon2oWithoutCF:
    case kOctagon3oWithoutCF: return ringOf(8, 22.5);
    case kDodecagon2o: return ringOf(12, 15);
    case kCube:
        ring(d, 4, 45, 35.2);
        ring(d, 4, 45, -35.2);
        return d;
    case kOctahedron: return {{0, 45}, {180, 45}, {90, 0}, {-90, 0}, {0, -45}, {180, -45}};
    case kTwentyFour3D:
        ring(d, 8, 22.5);
        ring(d, 8, 22.5, 60);
        ring(d, 8, 22.5, -60);
        return d;
    case kRings8x4x3:
        ring(d, 8, 22.5);
        ring(d, 4, 45, 35);
        ring(d, 3, 0, 70);
        return d;
    case kRings8x4:
        ring(d, 8, 22.5);
        ring(d, 4, 45, 50);
        return d;
    default: return d;
    }
}

const std::vector<DecShape> kRings = {
    kQuad, kHexagonWithCF, kHexagonWithoutCF, kOctagonWithCF, kOctagonWithoutCF,
    kDodecagon2o, kOctagon2oWithCF, kOctagon2oWithoutCF, kOctagon3oWithCF,
    kOctagon3oWithoutCF, kHexagon2oWithCF, kHexagon2oWithoutCF};

}  // namespace

TEST(CatalogueGeometry, AWaveFromASpeakerIsLoudestInThatSpeaker)
{
    std::vector<DecShape> shapes = kRings;
    shapes.insert(shapes.end(), {kCube, kOctahedron, kTwentyFour3D, kRings8x4x3, kRings8x4});
    for (DecShape shape : shapes) {
        KivDecoderCoefs store;
        setupLayout(store, shape);
        const std::vector<Dir> speakers = speakersOf(shape);
        ASSERT_EQ(speakers.size(), static_cast<std::size_t>(store.getOutChannels())) << shape;
        for (std::size_t s = 0; s < speakers.size(); ++s) {
            const std::vector<double> g = decode(store, speakers[s]);
            for (std::size_t o = 0; o < g.size(); ++o) {
                if (o == s)
                    continue;
                EXPECT_GT(g[s], g[o] + 1e-6)
                    << "DecShape " << shape << ": wave from speaker " << s << ", speaker " << o;
            }
        }
    }
}

// On a regular ring the velocity vector points at the source from every
// direction, between the speakers as well as at them: exactly, by symmetry,
// so the bound is far under a degree.
TEST(CatalogueGeometry, OnRegularRingsTheVelocityVectorPointsAtTheSource)
{
    for (DecShape shape : kRings) {
        KivDecoderCoefs store;
        setupLayout(store, shape);
        const std::vector<Dir> speakers = speakersOf(shape);
        double worst = 0;
        for (double az = 0; az < 360; az += 2.5)
            worst = std::max(worst, velocityError(store, speakers, {az, 0}));
        EXPECT_LT(worst, 1e-6) << "DecShape " << shape;
    }
}

// The arrays round the whole sphere, sampled every 5°: the octahedron keeps
// every direction, the cube (corners at ±35.2°, a little under the true
// corner) nearly so; the 24-speaker array leans towards its horizontal ring,
// most (19.47°) at ±35.26° of elevation, 13.9° at its own upper and lower
// speakers.
TEST(CatalogueGeometry, RoundTheSphereTheVelocityVectorError)
{
    struct Case {
        DecShape shape;
        double atSpeakers, anywhere;  // worst error in degrees
    };
    for (Case c : {Case{kCube, 0.13, 0.14}, Case{kOctahedron, 1e-6, 1e-6},
                   Case{kTwentyFour3D, 13.9, 19.48}}) {
        KivDecoderCoefs store;
        setupLayout(store, c.shape);
        const std::vector<Dir> speakers = speakersOf(c.shape);
        double atSpeakers = 0, anywhere = 0;
        for (Dir d : speakers)
            atSpeakers = std::max(atSpeakers, velocityError(store, speakers, d));
        for (double el = -90; el <= 90; el += 5)
            for (double az = 0; az < 360; az += 5)
                anywhere = std::max(anywhere, velocityError(store, speakers, {az, el}));
        EXPECT_LT(atSpeakers, c.atSpeakers) << "DecShape " << c.shape;
        EXPECT_LT(anywhere, c.anywhere) << "DecShape " << c.shape;
    }
}

// The arrays over the upper half only: W alone already pulls the velocity
// vector upward, so from each speaker's direction it keeps the azimuth and
// points higher.
TEST(CatalogueGeometry, OnTheDomesTheVelocityVectorKeepsTheAzimuthAndLeansUp)
{
    for (DecShape shape : {kRings8x4x3, kRings8x4}) {
        KivDecoderCoefs store;
        setupLayout(store, shape);
        const std::vector<Dir> speakers = speakersOf(shape);
        for (Dir d : speakers) {
            const Vec v = velocity(decode(store, d), speakers);
            const Vec ahead = unit(d);
            const double azError = angle({v[0], v[1], 0}, {ahead[0], ahead[1], 0});
            const double el = std::atan2(v[2], std::hypot(v[0], v[1])) * 180.0 / std::numbers::pi;
            EXPECT_LT(azError, 1.0) << "DecShape " << shape << " from " << d.az << ", " << d.el;
            EXPECT_GT(el, d.el) << "DecShape " << shape << " from " << d.az << ", " << d.el;
        }
    }
}

// The directions the catalogue gives for every layout: the computed ones where
// the list above puts their speakers, the ITU 5.0 ones at their nominal
// places, the rectangle where a wave from each direction is loudest in that
// speaker; one per speaker, none outside the catalogue.
TEST(CatalogueGeometry, TheCatalogueGivesWhereEachLayoutsSpeakersStand)
{
    const std::vector<Dir> itu = {{30, 0}, {-30, 0}, {110, 0}, {-110, 0}, {0, 0}};
    for (int n = 0; n < kNumDecShapes; ++n) {
        const auto shape = static_cast<DecShape>(n);
        KivDecoderCoefs store;
        setupLayout(store, shape);
        const std::vector<SpeakerDirection> got = speakerDirections(shape);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(store.getOutChannels())) << shape;
        std::vector<Dir> expect = speakersOf(shape);
        if (expect.empty() && shape != kMusicLiveRectangle)
            expect.assign(itu.begin(), itu.begin() + store.getOutChannels());
        for (std::size_t s = 0; s < got.size(); ++s) {
            if (shape == kMusicLiveRectangle) {
                const std::vector<double> g = decode(store, {got[s].azimuth, got[s].elevation});
                EXPECT_EQ(std::max_element(g.begin(), g.end()) - g.begin(), static_cast<long>(s));
                continue;
            }
            EXPECT_NEAR(std::remainder(got[s].azimuth - expect[s].az, 360.0), 0.0, 1e-9)
                << "DecShape " << shape << " speaker " << s;
            EXPECT_NEAR(got[s].elevation, expect[s].el, 1e-9)
                << "DecShape " << shape << " speaker " << s;
        }
    }
    for (int shape : {-1, kNumDecShapes})
        EXPECT_TRUE(speakerDirections(static_cast<DecShape>(shape)).empty());
}

namespace {

// Nominal ITU 5.0 directions: front left, front right, surrounds, centre.
const std::vector<Dir> kItu = {{30, 0}, {-30, 0}, {110, 0}, {-110, 0}, {0, 0}};

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

// Whether a speaker label ("FL", "BR_225", "Front_Up", ...) describes the
// direction d: front/back/left/right by quadrant, a bare side or a centre
// exactly on the axis, a number as the azimuth, Up and Dn by elevation.
bool labelFits(const std::string& label, Dir d)
{
    const double az = std::fmod(d.az + 360.0, 360.0);
    const std::size_t cut = label.find('_');
    const std::string head = label.substr(0, cut);
    const std::string tail = cut == std::string::npos ? "" : label.substr(cut + 1);
    bool where = false;
    if (head == "C" || head == "Front")
        where = near(az, 0);
    else if (head == "B" || head == "Back")
        where = near(az, 180);
    else if (head == "L" || head == "Left")
        where = near(az, 90);
    else if (head == "R" || head == "Right")
        where = near(az, 270);
    else if (head == "FL")
        where = az > 0 && az < 90;
    else if (head == "BL" || head == "SL")
        where = az > 90 && az < 180;
    else if (head == "BR" || head == "SR")
        where = az > 180 && az < 270;
    else if (head == "FR")
        where = az > 270 && az < 360;
    if (tail == "Up")
        return where && d.el > 0;
    if (tail == "Dn")
        return where && d.el < 0;
    if (!tail.empty())
        return where && near(az, std::stod(tail)) && d.el == 0;
    return where && d.el == 0;
}

}  // namespace

TEST(SpeakerLabels, EveryLabelledLayoutNamesItsSpeakersByTheirDirections)
{
    for (DecShape shape : {kQuad, kItu50FullRangeV1, kItu50FullRangeV2, kItu502oKiv, kHexagonWithCF,
                           kHexagonWithoutCF, kOctagonWithCF, kOctagonWithoutCF, kOctagon2oWithoutCF,
                           kCube, kOctahedron, kHexagon2oWithCF, kHexagon2oWithoutCF}) {
        KivDecoderCoefs store;
        setupLayout(store, shape);
        const int m = store.getOutChannels();
        const bool itu = shape == kItu50FullRangeV1 || shape == kItu50FullRangeV2 ||
                         shape == kItu502oKiv;
        const std::vector<Dir> speakers = itu ? kItu : speakersOf(shape);
        for (int o = 0; o < 8; ++o) {
            const char* label = speakerLabel(shape, o);
            ASSERT_NE(label, nullptr) << "DecShape " << shape << " output " << o;
            if (o < m) {
                EXPECT_TRUE(labelFits(label, speakers[static_cast<std::size_t>(o)]))
                    << "DecShape " << shape << " output " << o << ": " << label;
            } else if (itu && o == 4) {
                EXPECT_STREQ(label, "C (unused)") << "DecShape " << shape;  // no centre speaker
            } else {
                EXPECT_STREQ(label, "Unused") << "DecShape " << shape << " output " << o;
            }
        }
        EXPECT_EQ(speakerLabel(shape, 8), nullptr);
        EXPECT_EQ(speakerLabel(shape, -1), nullptr);
    }
}

TEST(SpeakerLabels, LayoutsWithoutARowHaveNoLabels)
{
    for (DecShape shape : {kItu502oKivB, kTwentyFour3D, kItu50Tesmar, kOctagon2oWithCF,
                           kOctagon3oWithCF, kDodecagon2o})
        for (int o = 0; o < 8; ++o) {
            EXPECT_EQ(speakerLabel(shape, o), nullptr) << "DecShape " << shape << " output " << o;
        }
}
