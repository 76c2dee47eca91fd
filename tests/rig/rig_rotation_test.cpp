// The scene rotation measured on plane waves: a wave encoded from one
// direction and rotated is the wave encoded from the rotated direction, for
// every order, stream layout, order of the turns and inversion; a change of
// rotation glides across one block and lands on the new one.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "RigError.h"
#include "decode/SceneRotation.h"

using namespace kivrig;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

struct Direction {
    double x, y, z;
};

Direction fromAngles(double azimuthDeg, double elevationDeg)
{
    const double a = azimuthDeg * kDeg, e = elevationDeg * kDeg;
    return {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
}

Direction turned(const RotationSettings& s, Direction d)
{
    double r[3][3];
    cartesianRotation(s.effective(), s.order, r);
    return {r[0][0] * d.x + r[0][1] * d.y + r[0][2] * d.z,
            r[1][0] * d.x + r[1][1] * d.y + r[1][2] * d.z,
            r[2][0] * d.x + r[2][1] * d.y + r[2][2] * d.z};
}

// One frame of a unit plane wave from d, in the stream's channels.
std::vector<float> planeWave(Convention c, int channels, Direction d)
{
    double all[kMaxComponents];
    sn3dAll(kMaxOrder, std::atan2(d.y, d.x), std::atan2(d.z, std::hypot(d.x, d.y)), all);
    const Normalisation n = c == Convention::FuMa ? Normalisation::FuMa : Normalisation::SN3D;
    std::vector<float> frame;
    for (int acn : streamComponents(c, channels))
        frame.push_back(static_cast<float>(fromSn3d(acn, n) * all[acn]));
    return frame;
}

// Runs `frames` frames of a constant frame through the rotation, in place.
std::vector<std::vector<float>> run(SceneRotation& rot, const std::vector<float>& frame, int frames)
{
    std::vector<std::vector<float>> buf;
    std::vector<float*> ptr;
    for (float v : frame)
        buf.emplace_back(static_cast<std::size_t>(frames), v);
    for (auto& b : buf)
        ptr.push_back(b.data());
    rot.process(ptr.data(), ptr.data(), frames);
    return buf;
}

double maxError(const std::vector<std::vector<float>>& got, int frame,
                const std::vector<float>& want)
{
    double e = 0.0;
    for (std::size_t c = 0; c < want.size(); ++c)
        e = std::max(e, std::abs(double(got[c][static_cast<std::size_t>(frame)]) - want[c]));
    return e;
}

void apply(SceneRotation& rot, const RotationSettings& s)
{
    rot.controls().setAngles(s.angles.yaw, s.angles.pitch, s.angles.roll);
    rot.controls().setInversion(s.invertYaw, s.invertPitch, s.invertRoll);
    rot.controls().setOrder(s.order);
}

}  // namespace

// Where the turns take a direction: each axis's sense, the two orders of the
// turns told apart, an inversion the same as the angle negated.
TEST(SceneRotation, TurnsHaveTheirSense)
{
    struct Case {
        RotationAngles a;
        RotationOrder order;
        Direction from, to;
    };
    const Direction ahead{1, 0, 0}, left{0, 1, 0}, up{0, 0, 1}, down{0, 0, -1};
    const RotationOrder ypr = RotationOrder::YawPitchRoll, rpy = RotationOrder::RollPitchYaw;
    for (const Case& c : {Case{{90, 0, 0}, ypr, ahead, left}, Case{{0, 90, 0}, ypr, ahead, down},
                          Case{{0, 0, 90}, ypr, left, up}, Case{{90, 90, 0}, ypr, ahead, down},
                          Case{{90, 90, 0}, rpy, ahead, left}}) {
        RotationSettings s;
        s.angles = c.a;
        s.order = c.order;
        const Direction d = turned(s, c.from);
        EXPECT_NEAR(d.x, c.to.x, 1e-12);
        EXPECT_NEAR(d.y, c.to.y, 1e-12);
        EXPECT_NEAR(d.z, c.to.z, 1e-12) << c.a.yaw << " " << c.a.pitch << " " << c.a.roll;
    }
    RotationSettings inverted;
    inverted.angles = {30, -20, 10};
    inverted.invertYaw = inverted.invertRoll = true;
    EXPECT_EQ(inverted.effective().yaw, -30);
    EXPECT_EQ(inverted.effective().pitch, -20);
    EXPECT_EQ(inverted.effective().roll, -10);
}

// A quaternion's angles turn as the quaternion does: the matrix of the
// yaw, pitch and roll read from it is the quaternion's own rotation matrix.
TEST(SceneRotation, QuaternionAnglesTurnAsTheQuaternion)
{
    std::mt19937 rng(8);
    std::normal_distribution<double> g;
    double worst = 0.0;
    for (int k = 0; k < 200; ++k) {
        double w = g(rng), x = g(rng), y = g(rng), z = g(rng);
        const double n = std::sqrt(w * w + x * x + y * y + z * z);
        const double q[3][3] = {{1 - 2 * (y * y + z * z) / (n * n), 2 * (x * y - w * z) / (n * n),
                                 2 * (x * z + w * y) / (n * n)},
                                {2 * (x * y + w * z) / (n * n), 1 - 2 * (x * x + z * z) / (n * n),
                                 2 * (y * z - w * x) / (n * n)},
                                {2 * (x * z - w * y) / (n * n), 2 * (y * z + w * x) / (n * n),
                                 1 - 2 * (x * x + y * y) / (n * n)}};
        double r[3][3];
        cartesianRotation(anglesFromQuaternion(w, x, y, z), RotationOrder::YawPitchRoll, r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                worst = std::max(worst, std::abs(r[i][j] - q[i][j]));
    }
    EXPECT_LT(worst, 1e-9);
}

// 100 random rotations (both orders of the turns, random inversions) of
// plane waves from random directions, full-sphere streams of orders 1 to 3
// in AmbiX and at third order in FuMa's weights.
TEST(SceneRotation, PlaneWaveTurnsWithItsDirection)
{
    std::mt19937 rng(27);
    std::uniform_real_distribution<double> angle(-180.0, 180.0), unit(-1.0, 1.0);
    std::bernoulli_distribution coin;
    struct Stream {
        Convention c;
        int channels;
    };
    for (const Stream st :
         {Stream{Convention::AmbiX, 4}, Stream{Convention::AmbiX, 9}, Stream{Convention::AmbiX, 16},
          Stream{Convention::FuMa, 16}, Stream{Convention::FuMa, 9}}) {
        double worst = 0.0;
        for (int k = 0; k < 100; ++k) {
            RotationSettings s;
            s.angles = {angle(rng), angle(rng) / 2.0, angle(rng)};
            s.invertYaw = coin(rng);
            s.invertPitch = coin(rng);
            s.invertRoll = coin(rng);
            s.order = coin(rng) ? RotationOrder::RollPitchYaw : RotationOrder::YawPitchRoll;
            const Direction d = fromAngles(angle(rng), std::asin(unit(rng)) / kDeg);
            SceneRotation rot;
            apply(rot, s);
            rot.prepare(st.c, st.channels);
            ASSERT_FALSE(rot.yawOnly());
            const auto out = run(rot, planeWave(st.c, st.channels, d), 3);
            worst = std::max(worst, maxError(out, 2, planeWave(st.c, st.channels, turned(s, d))));
        }
        EXPECT_LT(worst, 1e-5) << conventionName(st.c) << " " << st.channels << " channels";
    }
}

// Horizontal and mixed-order streams turn about the vertical by the yaw
// alone, whatever pitch and roll say: FuMa W X Y U V (the first product's
// stream), W X Y U V P Q, and W X Y Z U V with a source above the horizon.
TEST(SceneRotation, HorizontalStreamsTurnByYaw)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    for (int channels : {3, 5, 6, 7, 8, 11}) {
        double worst = 0.0;
        for (int k = 0; k < 100; ++k) {
            RotationSettings s;
            s.angles = {angle(rng), angle(rng) / 2.0, angle(rng)};
            s.invertYaw = k % 2 == 1;
            const double az = angle(rng), el = channels == 6 || channels == 8 ? 35.0 : 0.0;
            SceneRotation rot;
            apply(rot, s);
            rot.prepare(Convention::FuMa, channels);
            ASSERT_TRUE(rot.yawOnly()) << channels;
            const auto out = run(rot, planeWave(Convention::FuMa, channels, fromAngles(az, el)), 2);
            const double yaw = s.invertYaw ? -s.angles.yaw : s.angles.yaw;
            const auto want = planeWave(Convention::FuMa, channels, fromAngles(az + yaw, el));
            worst = std::max(worst, maxError(out, 1, want));
        }
        EXPECT_LT(worst, 1e-5) << channels << " channels";
    }
}

// A change glides from the old rotation to the new across the next block
// (of any length, one frame too) and holds the new one from its last frame.
TEST(SceneRotation, ChangeGlidesAcrossOneBlock)
{
    const Direction d = fromAngles(20, 10);
    const auto wave = planeWave(Convention::AmbiX, 16, d);
    RotationSettings a, b;
    a.angles = {-40, 10, 5};
    b.angles = {75, -30, 20};
    for (int block : {1, 2, 64, 333}) {
        SceneRotation rot;
        apply(rot, a);
        rot.prepare(Convention::AmbiX, 16);
        run(rot, wave, block);
        apply(rot, b);
        const auto gliding = run(rot, wave, block);
        EXPECT_LT(maxError(gliding, block - 1, planeWave(Convention::AmbiX, 16, turned(b, d))),
                  1e-5)
            << block;
        if (block > 2) {
            EXPECT_GT(maxError(gliding, 0, planeWave(Convention::AmbiX, 16, turned(b, d))), 1e-2);
            EXPECT_GT(maxError(gliding, 0, planeWave(Convention::AmbiX, 16, turned(a, d))), 1e-4);
        }
        const auto after = run(rot, wave, block);
        EXPECT_LT(maxError(after, 0, planeWave(Convention::AmbiX, 16, turned(b, d))), 1e-5)
            << block;
    }
}

// With no rotation the stream passes untouched, bit for bit, in place or not;
// non-finite angles are refused and the rotation keeps the last ones.
TEST(SceneRotation, NoRotationPassesAndBadAnglesAreRefused)
{
    SceneRotation rot;
    rot.prepare(Convention::FuMa, 9);
    std::vector<std::vector<float>> in(9, std::vector<float>(17)), out(9, std::vector<float>(17));
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (int c = 0; c < 9; ++c) {
        for (float& v : in[static_cast<std::size_t>(c)])
            v = u(rng);
        ip.push_back(in[static_cast<std::size_t>(c)].data());
        op.push_back(out[static_cast<std::size_t>(c)].data());
    }
    rot.process(ip.data(), op.data(), 17);
    EXPECT_EQ(in, out);

    EXPECT_TRUE(rot.controls().setAngles(30, 0, 0));
    EXPECT_FALSE(rot.controls().setAngles(NAN, 0, 0));
    EXPECT_FALSE(rot.controls().setAngles(0, INFINITY, 0));
    EXPECT_FALSE(rot.controls().setAngles(0, 0, 1e300));
    EXPECT_EQ(rot.controls().read({}).angles.yaw, 30);
}

TEST(SceneRotation, UnknownStreamIsRefused)
{
    SceneRotation rot;
    EXPECT_THROW(rot.prepare(Convention::AmbiX, 5), RigError);
    EXPECT_THROW(rot.prepare(Convention::FuMa, 10), RigError);
}

// Limited to the orders a decoder reads, the rotation turns those channels
// to the very bits of the whole stream's rotation, steady, gliding and on a
// block's tail of odd frames, into other buffers or in place, and neither
// reads nor writes the channels above; an order taken back up turns at once
// by the rotation reached.
TEST(SceneRotation, LimitedToAnOrderItTurnsThoseChannelsAloneToTheSameBits)
{
    struct Stream {
        Convention convention;
        int channels;
        int turned[kMaxOrder + 1];  // channels turned up to each order
    };
    const Stream streams[] = {{Convention::AmbiX, 16, {1, 4, 9, 16}},
                              {Convention::FuMa, 16, {1, 4, 9, 16}},
                              {Convention::FuMa, 11, {1, 4, 9, 11}}};
    constexpr int kFrames = 101;
    constexpr float kUntouched = 7.0f;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    RotationSettings settings[3];
    settings[0].angles = {30, -10, 5};
    settings[1].angles = {-70, 25, -15};
    settings[1].order = RotationOrder::RollPitchYaw;
    settings[2].angles = {100, 40, 0};
    settings[2].invertPitch = true;
    for (const Stream& s : streams)
        for (int limit = 0; limit <= kMaxOrder; ++limit) {
            SceneRotation whole, limited, inPlace;
            whole.prepare(s.convention, s.channels);
            limited.prepare(s.convention, s.channels);
            limited.limitOrder(limit);
            inPlace.prepare(s.convention, s.channels);
            inPlace.limitOrder(limit);
            ASSERT_EQ(limited.turnedChannels(), s.turned[limit]);
            for (int block = 0; block < 6; ++block) {
                // Steady, then gliding to another rotation every second block;
                // the limit taken back up as one glide starts.
                for (SceneRotation* r : {&whole, &limited, &inPlace})
                    apply(*r, settings[block / 2]);
                if (block == 4) {
                    limited.limitOrder(kMaxOrder);
                    inPlace.limitOrder(kMaxOrder);
                }
                std::vector<std::vector<float>> in(static_cast<std::size_t>(s.channels)),
                    want = in, got = in;
                std::vector<const float*> ip;
                std::vector<float*> wp, gp;
                for (std::size_t c = 0; c < in.size(); ++c) {
                    for (int t = 0; t < kFrames; ++t)
                        in[c].push_back(u(rng));
                    want[c].assign(kFrames, kUntouched);
                    got[c].assign(kFrames, kUntouched);
                    ip.push_back(in[c].data());
                    wp.push_back(want[c].data());
                    gp.push_back(got[c].data());
                }
                whole.process(ip.data(), wp.data(), kFrames);
                limited.process(ip.data(), gp.data(), kFrames);
                auto turnedInPlace = in;
                std::vector<float*> tp;
                for (auto& c : turnedInPlace)
                    tp.push_back(c.data());
                inPlace.process(tp.data(), tp.data(), kFrames);
                const int turned = block < 4 ? s.turned[limit] : s.channels;
                for (int c = 0; c < s.channels; ++c) {
                    const auto& expected = c < turned ? want[static_cast<std::size_t>(c)]
                                                      : std::vector<float>(kFrames, kUntouched);
                    const auto k = static_cast<std::size_t>(c);
                    EXPECT_EQ(got[k], expected)
                        << conventionName(s.convention) << " " << s.channels << " limit " << limit
                        << " block " << block << " channel " << c;
                    EXPECT_EQ(turnedInPlace[k], c < turned ? want[k] : in[k])
                        << conventionName(s.convention) << " " << s.channels << " limit " << limit
                        << " block " << block << " channel " << c << " in place";
                }
            }
        }
}
