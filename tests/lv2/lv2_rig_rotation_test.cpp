// The rig edition's scene rotation in an LV2 host (lilv in-process): the
// yaw, pitch and roll controls turn a plane wave to where the turns say,
// in either order and with each axis inverted, and back to the very
// samples of no rotation; head tracking is off until asked for (no socket
// is open), listens on the port its control gives once on, and a pose sent
// there over UDP turns the scene within a block, winning over the controls
// until tracking is off again; a port in use is refused in the host's log;
// turned from a session's first frame it plays `render --decoder --yaw ...`
// with the same order of the turns and inversions, third- and first-order
// decoders alike; each change of the tracking controls starts one receiver
// and one line in the log, wherever the host runs its worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "RigLv2Host.h"
#include "RigPlayerKit.h"
#include "UdpProbe.h"

using namespace rigplayertest;
using rigl2host::RigInstance;
using rigl2host::RigWorld;

namespace {

constexpr long kBlock = RigInstance::kBlock;
// The decoder is taken after the first block and fades in over 20 ms.
constexpr int kSettleBlocks = 8;

struct Direction {
    double azimuth, elevation;  // degrees
};

// A plane wave of two tones from a direction, in AmbiX to third order.
Feeds planeWave(Direction d, long frames)
{
    double g[kivrig::kRigInputs];
    const double rad = std::numbers::pi / 180.0;
    kivrig::sn3dAll(3, d.azimuth * rad, d.elevation * rad, g);
    Feeds in(kivrig::kRigInputs, std::vector<float>(static_cast<std::size_t>(frames)));
    for (long t = 0; t < frames; ++t) {
        const double s = 0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(t) / 48000.0) +
                         0.1 * std::sin(2.0 * std::numbers::pi * 1310.0 * static_cast<double>(t) / 48000.0);
        for (int c = 0; c < kivrig::kRigInputs; ++c)
            in[static_cast<std::size_t>(c)][static_cast<std::size_t>(t)] = static_cast<float>(g[c] * s);
    }
    return in;
}

// A third-order dome decoder with one band, no near-field filters and the
// speakers at one distance: each output a fixed mix of the frame's input,
// so that a rotated stream and a stream encoded rotated decode alike.
std::string memorylessDome(const TempDir& dir)
{
    return designed(dir, "dome.json",
                    {"--speakers",
                     "0,30,60,90,120,150,180,-150,-120,-90,-60,-30,0/35,45/35,90/35,135/35,"
                     "180/35,-135/35,-90/35,-45/35,0/65,120/65,-120/65,0/90",
                     "--order", "3", "--3d", "--single-band", "--no-near-field"});
}

// An instance playing the decoder file, controls set by the caller.
std::unique_ptr<RigInstance> playing(RigWorld& world, const std::string& decoder)
{
    auto host = std::make_unique<RigInstance>(world);
    host->setFile(decoder);
    return host;
}

// The largest difference between two outputs over blocks [from, to).
float largestDifference(const Feeds& a, const Feeds& b, long from, long to)
{
    float most = 0.0f;
    for (std::size_t k = 0; k < a.size(); ++k)
        for (long t = from * kBlock; t < to * kBlock; ++t)
            most = std::max(most, std::fabs(a[k][static_cast<std::size_t>(t)] -
                                            b[k][static_cast<std::size_t>(t)]));
    return most;
}

float peak(const Feeds& a)
{
    float most = 0.0f;
    for (const auto& f : a)
        for (float v : f)
            most = std::max(most, std::fabs(v));
    return most;
}

void setControl(RigInstance& host, productrig::RigParam p, float v) { host.controls[p] = v; }

}  // namespace

// Each case: the controls, where a wave from the source comes from after
// them (the turns as docs/headphones.md states them: yaw moves ahead to the
// left, pitch ahead downwards, roll the left upwards).
TEST(Lv2RigRotation, TheControlsTurnAPlaneWaveToTheTurnedDirectionAndBackToTheSameSamples)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    TempDir dir;
    const std::string dome = memorylessDome(dir);
    struct Case {
        const char* what;
        float yaw, pitch, roll, invertYaw, order;
        Direction from, to;
    };
    const Case cases[] = {
        {"yaw 90", 90, 0, 0, 0, 0, {0, 0}, {90, 0}},
        {"yaw 90 inverted", 90, 0, 0, 1, 0, {0, 0}, {-90, 0}},
        {"pitch 30", 0, 30, 0, 0, 0, {0, 0}, {0, -30}},
        {"roll 90", 0, 0, 90, 0, 0, {90, 0}, {0, 90}},
        {"yaw 90 pitch -90, yaw-pitch-roll", 90, -90, 0, 0, 0, {0, 0}, {0, 90}},
        {"yaw 90 pitch -90, roll-pitch-yaw", 90, -90, 0, 0, 1, {0, 0}, {90, 0}},
        {"yaw -60 pitch 20 roll 45", -60, 20, 45, 0, 0, {30, 10}, {-46.82041, 8.67727}},
    };
    const long blocks = kSettleBlocks + 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Feeds source = planeWave(c.from, blocks * kBlock);
        const Feeds turned = planeWave(c.to, blocks * kBlock);
        auto rotated = playing(world, dome), reference = playing(world, dome),
             plain = playing(world, dome);
        setControl(*rotated, productrig::kParamYaw, c.yaw);
        setControl(*rotated, productrig::kParamPitch, c.pitch);
        setControl(*rotated, productrig::kParamRoll, c.roll);
        setControl(*rotated, productrig::kParamInvertYaw, c.invertYaw);
        setControl(*rotated, productrig::kParamRotationOrder, c.order);
        const long back = blocks - 2;  // the controls return to no rotation here
        const Feeds got = rotated->play(source, [&](long t) {
            if (t == back * kBlock)
                for (auto p : {productrig::kParamYaw, productrig::kParamPitch, productrig::kParamRoll})
                    setControl(*rotated, p, 0.0f);
        });
        const Feeds want = reference->play(turned, [](long) {});
        const Feeds unturned = plain->play(source, [](long) {});
        ASSERT_GT(peak(want), 0.05f);
        EXPECT_LT(largestDifference(got, want, kSettleBlocks, back), 2e-5f * peak(want));
        EXPECT_GT(largestDifference(got, unturned, kSettleBlocks, back), 0.05f * peak(want));
        // The block of the return ramps back; from the next one the stream
        // passes as it is.
        EXPECT_EQ(largestDifference(got, unturned, back + 1, blocks), 0.0f);
    }
}

// A pose sent as a tracker sends it: until it arrives the controls' rotation
// plays (none here), its block ramps to it, and from the next block the
// scene is turned as by the pose; the yaw control moved meanwhile changes
// nothing, and turns the scene once tracking is off.
TEST(Lv2RigRotation, HeadTrackingIsOffUntilAskedAndAPoseTurnsTheSceneWithinABlock)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    TempDir dir;
    const std::string dome = memorylessDome(dir);
    const std::multiset<int> before = udpprobe::boundPorts();
    const long blocks = 3 * kSettleBlocks;
    const Feeds ahead = planeWave({0, 0}, blocks * kBlock);
    auto tracked = playing(world, dome), plain = playing(world, dome), left = playing(world, dome),
         right = playing(world, dome);
    setControl(*right, productrig::kParamYaw, -90.0f);  // what the yaw control turns to below
    const Feeds unturned = plain->play(ahead, [](long) {});
    const Feeds wantPose = left->play(planeWave({90, 0}, blocks * kBlock), [](long) {});
    const Feeds wantYaw = right->play(ahead, [](long) {});
    EXPECT_EQ(udpprobe::boundPorts(), before) << "a socket open with tracking off";

    const int port = udpprobe::freePort();
    ASSERT_GT(port, 0);
    long sentAt = -1;
    const long yawAt = 2 * kSettleBlocks, offAt = yawAt + 2;
    const Feeds got = tracked->play(ahead, [&](long t) {
        const long b = t / kBlock;
        if (b == 1) {
            setControl(*tracked, productrig::kParamTrackingPort, static_cast<float>(port));
            setControl(*tracked, productrig::kParamTracking, 1.0f);
        } else if (b == kSettleBlocks) {
            EXPECT_EQ(udpprobe::boundPorts().count(port), 1u) << tracked->log;
            ASSERT_TRUE(udpprobe::sendTo(port, udpprobe::oscFloats("/ypr", {90.0f, 0.0f, 0.0f})));
            ASSERT_TRUE(udpprobe::awaitRead(port)) << "the receiver read nothing";
            sentAt = b;
        } else if (b == yawAt) {
            setControl(*tracked, productrig::kParamYaw, -90.0f);
        } else if (b == offAt) {
            setControl(*tracked, productrig::kParamTracking, 0.0f);
        }
    });
    ASSERT_EQ(sentAt, kSettleBlocks);
    const float scale = peak(unturned);
    EXPECT_EQ(largestDifference(got, unturned, kSettleBlocks - 2, sentAt), 0.0f);
    EXPECT_GT(largestDifference(got, unturned, sentAt, sentAt + 1), 0.05f * scale);
    EXPECT_LT(largestDifference(got, wantPose, sentAt + 1, offAt), 2e-5f * scale);
    // The worker stops the receiver after block offAt; the next one ramps.
    EXPECT_LT(largestDifference(got, wantYaw, offAt + 2, blocks), 2e-5f * scale);
    EXPECT_EQ(udpprobe::boundPorts(), before) << "the socket is still open with tracking off";
}

TEST(Lv2RigRotation, APortInUseIsRefusedInTheHostsLogAndTheControlsTurnTheScene)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    TempDir dir;
    const std::string dome = memorylessDome(dir);
    const int port = udpprobe::freePort();
    auto first = playing(world, dome), second = playing(world, dome), plain = playing(world, dome);
    for (RigInstance* host : {first.get(), second.get()}) {
        setControl(*host, productrig::kParamTrackingPort, static_cast<float>(port));
        setControl(*host, productrig::kParamTracking, 1.0f);
    }
    setControl(*second, productrig::kParamYaw, 90.0f);
    setControl(*plain, productrig::kParamYaw, 90.0f);
    const long blocks = kSettleBlocks + 2;
    const Feeds ahead = planeWave({0, 0}, blocks * kBlock);
    first->play(ahead, [](long) {});
    const Feeds got = second->play(ahead, [](long) {});
    const Feeds want = plain->play(ahead, [](long) {});
    EXPECT_EQ(udpprobe::boundPorts().count(port), 1u);
    EXPECT_NE(second->log.find("port " + std::to_string(port)), std::string::npos) << second->log;
    EXPECT_NE(second->log.find("in use"), std::string::npos) << second->log;
    EXPECT_EQ(largestDifference(got, want, kSettleBlocks, blocks), 0.0f);
}

namespace {

// The ports in the host's log's lines saying where head tracking listens.
std::vector<int> listeningLines(const std::string& log)
{
    std::vector<int> ports;
    const std::string said = "head tracking listens on 127.0.0.1 port ";
    for (std::size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1))
        ports.push_back(std::atoi(log.c_str() + at + said.size()));
    return ports;
}

}  // namespace

// The switch and the port set in one block, written again unchanged, the
// port moved, tracking off and on: one socket at a time, on the port asked
// for and no other, and one line in the log for each time it starts
// listening, whether the host's worker runs after the block or inside it.
TEST(Lv2RigRotation, EachChangeOfTrackingStartsOneReceiverOnThePortAskedAndSaysSoOnce)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    const int first = udpprobe::freePort();
    int second = udpprobe::freePort();
    while (second == first)
        second = udpprobe::freePort();
    ASSERT_GT(first, 0);
    const std::multiset<int> before = udpprobe::boundPorts();
    auto with = [&](std::initializer_list<int> ports) {
        std::multiset<int> all = before;
        all.insert(ports);
        return all;
    };
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "worker inside the block" : "worker after the block");
        RigInstance host(world);
        host.workAtOnce = atOnce;
        const Feeds silence(lv2rig::kFirstOutputPort, std::vector<float>(8 * kBlock, 0.0f));
        host.play(silence, [&](long t) {
            const long b = t / kBlock;
            if (b == 1) {
                setControl(host, productrig::kParamTrackingPort, static_cast<float>(first));
                setControl(host, productrig::kParamTracking, 1.0f);
            } else if (b == 3) {
                EXPECT_EQ(udpprobe::boundPorts(), with({first})) << host.log;
                setControl(host, productrig::kParamTrackingPort, static_cast<float>(second));
            } else if (b == 4) {
                EXPECT_EQ(udpprobe::boundPorts(), with({second})) << host.log;
                setControl(host, productrig::kParamTracking, 0.0f);
            } else if (b == 5) {
                EXPECT_EQ(udpprobe::boundPorts(), before) << host.log;
                setControl(host, productrig::kParamTracking, 1.0f);
            }
        });
        EXPECT_EQ(udpprobe::boundPorts(), with({second})) << host.log;
        EXPECT_EQ(listeningLines(host.log), (std::vector<int>{first, second, second})) << host.log;
        EXPECT_EQ(host.log.find("cannot listen"), std::string::npos) << host.log;
    }
    EXPECT_EQ(udpprobe::boundPorts(), before) << "a socket outlives its instance";
}

// Turned by the controls from a session's first frame, the edition plays
// what `render --decoder` writes turned by the same angles, bit for bit: a
// decoder of two bands, near-field filters and unequal distances.
TEST(Lv2RigRotation, TurnedFromTheFirstFrameItPlaysTheRenderTurnedByTheSameAngles)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    TempDir dir;
    const char* speakers = "0@2,45@1.7,90,135@2.3,180,-135,-90@1.9,-45,30/40,150/40,-150/40,-30/40";
    const std::string third = designed(dir, "dome.json", {"--speakers", speakers, "--order", "3"});
    const std::string first = designed(dir, "dome1.json", {"--speakers", speakers, "--order", "1"});
    // Each row: the decoder, the controls (yaw, pitch, roll, the three
    // inversions, the order of the turns) and the render's options for them.
    struct Case {
        const char* what;
        const std::string* decoder;
        float controls[7];
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"third order, yaw-pitch-roll", &third, {30, -20, 10, 0, 0, 0, 0}, {}},
        {"third order, roll-pitch-yaw", &third, {30, -20, 10, 0, 0, 0, 1}, {"--rotation-order", "rpy"}},
        {"third order, every axis inverted, roll-pitch-yaw",
         &third,
         {30, -20, 10, 1, 1, 1, 1},
         {"--invert-yaw", "--invert-pitch", "--invert-roll", "--rotation-order", "rpy"}},
        {"first order, pitch inverted", &first, {30, -20, 10, 0, 1, 0, 0}, {"--invert-pitch"}},
        {"first order, roll-pitch-yaw, yaw inverted",
         &first,
         {-50, 35, -25, 1, 0, 0, 1},
         {"--invert-yaw", "--rotation-order", "rpy"}},
    };
    const productrig::RigParam params[] = {
        productrig::kParamYaw,         productrig::kParamPitch,       productrig::kParamRoll,
        productrig::kParamInvertYaw,   productrig::kParamInvertPitch, productrig::kParamInvertRoll,
        productrig::kParamRotationOrder};
    const Feeds in = diffuseStream(24 * kBlock);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto angle = [&](int k) { return std::to_string(static_cast<int>(c.controls[k])); };
        std::vector<std::string> args = {"render", "-q", dir / "in.wav", dir / "out.wav", "--input",
                                         "ambix", "--decoder", *c.decoder, "--bits", "32f",
                                         "--yaw", angle(0), "--pitch", angle(1), "--roll", angle(2)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = runRenderer(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Audio want = readAudio(dir / "out.wav");

        auto before = playing(world, *c.decoder);
        before->play(diffuseStream(2 * kBlock), [](long) {});
        LilvState* session = before->save();
        ASSERT_TRUE(session);
        RigInstance reopened(world);
        reopened.restore(session);
        lilv_state_free(session);
        for (int k = 0; k < 7; ++k)
            setControl(reopened, params[k], c.controls[k]);
        const Feeds got = reopened.play(in, [](long) {});
        const int latency = static_cast<int>(reopened.latency);
        long differing = 0, compared = 0;
        for (int k = 0; k < want.channels; ++k)
            for (long t = 0; t + latency < static_cast<long>(got[0].size()); ++t, ++compared)
                differing += got[static_cast<std::size_t>(k)][static_cast<std::size_t>(t + latency)] !=
                             want.at(t, k);
        EXPECT_GT(compared, 0);
        EXPECT_EQ(differing, 0);
        // Not the render of the stream unturned.
        ASSERT_EQ(runRenderer({"render", "-q", dir / "in.wav", dir / "plain.wav", "--input", "ambix",
                               "--decoder", *c.decoder, "--bits", "32f"})
                      .exitCode,
                  0);
        EXPECT_NE(readAudio(dir / "plain.wav").samples, want.samples);
    }
}

// Sessions saved before the rotation's controls existed connect their ports
// by index: every earlier port keeps its own, the new ones follow notify.
TEST(Lv2RigRotation, EveryEarlierPortKeepsItsIndexAndTheRotationsFollowNotify)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    const std::pair<const char*, uint32_t> ports[] = {
        {"in_0", 0},     {"out_1", 16},    {"out_64", 79},   {"input", 80},
        {"decoder", 86}, {"latency", 87},  {"control", 88},  {"notify", 89},
        {"yaw", 90},     {"pitch", 91},    {"roll", 92},     {"invert_yaw", 93},
        {"invert_pitch", 94}, {"invert_roll", 95}, {"rotation_order", 96}, {"tracking", 97},
        {"tracking_port", 98}};
    EXPECT_EQ(lilv_plugin_get_num_ports(world.plugin), 99u);
    for (const auto& [symbol, index] : ports) {
        LilvNode* s = lilv_new_string(world.world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(world.plugin, s);
        lilv_node_free(s);
        ASSERT_TRUE(port) << symbol;
        EXPECT_EQ(lilv_port_get_index(world.plugin, port), index) << symbol;
    }
}
