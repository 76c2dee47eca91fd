// Head tracking over OSC with real UDP senders (liblo's own, and a raw
// socket for what no OSC library would send): every address form moves the
// rotation; junk, wrong arguments, oversized packets and bad bundles are
// counted and leave the receiver listening; a port in use is reported; a
// pose turns the very next block the audio thread processes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RigError.h"
#include "UdpProbe.h"
#include "decode/SceneRotation.h"
#include "tracking/OscHeadTracker.h"

using namespace kivrig;

namespace {

// Waits up to two seconds for `done`.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 400; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Sends raw bytes to 127.0.0.1:port.
void sendRaw(int port, const std::vector<unsigned char>& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A message as liblo serialises it.
std::vector<unsigned char> serialised(const char* path, lo_message m)
{
    std::size_t size = 0;
    void* data = lo_message_serialise(m, path, nullptr, &size);
    std::vector<unsigned char> bytes(static_cast<unsigned char*>(data),
                                     static_cast<unsigned char*>(data) + size);
    free(data);
    lo_message_free(m);
    return bytes;
}

std::vector<unsigned char> floats(const char* path, std::vector<float> v)
{
    lo_message m = lo_message_new();
    for (float f : v)
        lo_message_add_float(m, f);
    return serialised(path, m);
}

class Tracking : public ::testing::Test {
protected:
    void SetUp() override
    {
        tracker.start({});
        port = tracker.port();
        ASSERT_GT(port, 0);
        target = lo_address_new("127.0.0.1", std::to_string(port).c_str());
    }
    void TearDown() override { lo_address_free(target); }
    // Waits for the receiver's counts to add up to `seen` packets' parts.
    bool settled(std::uint64_t seen)
    {
        return eventually([&] {
            const TrackingCounts c = tracker.counts();
            return c.poses + c.malformed + c.unknown >= seen;
        });
    }
    RotationAngles angles() { return controls.read({}).angles; }

    RotationControls controls;
    OscHeadTracker tracker{controls};
    int port = 0;
    lo_address target = nullptr;
};

}  // namespace

TEST_F(Tracking, EveryAddressFormMovesTheRotation)
{
    // The quaternion of yaw 40, pitch -25, roll 15 (yaw-pitch-roll).
    const double h = std::acos(-1.0) / 360.0;
    const double cy = std::cos(40 * h), sy = std::sin(40 * h), cp = std::cos(-25 * h),
                 sp = std::sin(-25 * h), cr = std::cos(15 * h), sr = std::sin(15 * h);
    const float qw = float(cr * cp * cy + sr * sp * sy), qx = float(sr * cp * cy - cr * sp * sy),
                qy = float(cr * sp * cy + sr * cp * sy), qz = float(cr * cp * sy - sr * sp * cy);
    struct Case {
        std::function<int(lo_address)> send;
        RotationAngles want;
    };
    const std::vector<Case> cases = {
        {[](lo_address a) { return lo_send(a, "/SceneRotator/ypr", "fff", 30.0f, -10.0f, 5.0f); },
         {30, -10, 5}},
        {[](lo_address a) { return lo_send(a, "/ypr", "fff", -120.0f, 45.0f, -7.5f); },
         {-120, 45, -7.5}},
        {[](lo_address a) { return lo_send(a, "/rotation", "fff", 12.0f, 60.0f, 3.0f); },
         {60, 12, 3}},
        {[&](lo_address a) {
             return lo_send(a, "/SceneRotator/quaternions", "ffff", qw, qx, qy, qz);
         },
         {40, -25, 15}},
        {[&](lo_address a) {
             return lo_send(a, "/quaternion", "ffff", 2 * qw, 2 * qx, 2 * qy, 2 * qz);
         },
         {40, -25, 15}},
        {[](lo_address a) { return lo_send(a, "/ypr", "iii", 90, 0, -45); }, {90, 0, -45}},
        {[](lo_address a) { return lo_send(a, "/ypr", "ddd", 1.5, 2.5, -3.5); }, {1.5, 2.5, -3.5}},
    };
    std::uint64_t sent = 0;
    for (const Case& c : cases) {
        ASSERT_GT(c.send(target), 0) << lo_address_errstr(target);
        ASSERT_TRUE(settled(++sent));
        EXPECT_EQ(tracker.counts().poses, sent);
        EXPECT_NEAR(angles().yaw, c.want.yaw, 1e-3) << sent;
        EXPECT_NEAR(angles().pitch, c.want.pitch, 1e-3) << sent;
        EXPECT_NEAR(angles().roll, c.want.roll, 1e-3) << sent;
    }
}

// Each packet a part that is not a pose; the rotation stays where the last
// good pose put it, and the receiver keeps listening.
TEST_F(Tracking, BadPacketsAreCountedAndIgnored)
{
    ASSERT_GT(lo_send(target, "/ypr", "fff", 10.0f, 20.0f, 30.0f), 0);
    ASSERT_TRUE(settled(1));
    lo_message text = lo_message_new();
    lo_message_add_string(text, "up");
    lo_message_add_float(text, 1.0f);
    lo_message_add_float(text, 2.0f);
    const std::vector<unsigned char> good = floats("/ypr", {1, 2, 3});
    std::vector<unsigned char> truncated(good.begin(), good.end() - 4);
    std::vector<unsigned char> badBundle = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0,
                                            0,   0,   0,   0,   0,   1,   0,   0, 1, 0};
    badBundle.insert(badBundle.end(), good.begin(), good.end());
    const std::vector<std::vector<unsigned char>> malformed = {
        {'h', 'e', 'l', 'l', 'o'},
        truncated,
        floats("/ypr", {1, 2}),
        floats("/SceneRotator/ypr", {1, 2, 3, 4}),
        floats("/quaternion", {1, 0, 0}),
        floats("/quaternion", {0, 0, 0, 0}),
        floats("/rotation", {NAN, 0, 0}),
        floats("/ypr", {INFINITY, 0, 0}),
        serialised("/ypr", text),
        std::vector<unsigned char>(OscHeadTracker::kMaxPacket + 100, 0),
        badBundle,
    };
    for (const auto& bytes : malformed)
        sendRaw(port, bytes);
    ASSERT_TRUE(settled(1 + malformed.size()));
    EXPECT_EQ(angles().yaw, 10);
    sendRaw(port, floats("/SceneRotator/yaw", {5}));
    sendRaw(port, floats("/ypr", {3e38f, -3e38f, 0}));  // silly but finite: a pose
    ASSERT_TRUE(settled(3 + malformed.size()));
    const TrackingCounts c = tracker.counts();
    EXPECT_EQ(c.malformed, malformed.size());
    EXPECT_EQ(c.unknown, 1u);
    EXPECT_EQ(c.poses, 2u);

    // A bundle of two poses, nested in a bundle: both read, the last wins.
    std::vector<unsigned char> inner = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0,
                                        0,   0,   0,   0,   0,   0,   0,   1};
    for (const auto& m : {floats("/ypr", {7, 8, 9}), floats("/rotation", {-1, -2, -3})}) {
        inner.insert(inner.end(), {0, 0, 0, static_cast<unsigned char>(m.size())});
        inner.insert(inner.end(), m.begin(), m.end());
    }
    std::vector<unsigned char> outer = {
        '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0,
        0,   0,   0,   0,   0,   1,   0,   0, 0, static_cast<unsigned char>(inner.size())};
    outer.insert(outer.end(), inner.begin(), inner.end());
    sendRaw(port, outer);
    ASSERT_TRUE(eventually([&] { return tracker.counts().poses == 4; }));  // two more
    EXPECT_EQ(angles().yaw, -2);
    EXPECT_EQ(angles().pitch, -1);
    EXPECT_EQ(angles().roll, -3);
}

// Listening on the loopback address unless told otherwise, as the socket
// itself says.
TEST_F(Tracking, ListensOnLoopbackByDefault)
{
    std::vector<std::string> addresses;
    for (const udpprobe::BoundSocket& s : udpprobe::boundSockets())
        if (s.port == port)
            addresses.push_back(s.address);
    EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});
}

TEST_F(Tracking, PortInUseAndBadSetupsAreReported)
{
    RotationControls other;
    OscHeadTracker second(other);
    struct Case {
        TrackingSetup setup;
        const char* reason;
    };
    for (const Case& c : {Case{{port, "127.0.0.1"}, "Address already in use"},
                          Case{{9000, "localhost"}, "numeric address"},
                          Case{{70000, "127.0.0.1"}, "not a UDP port"},
                          Case{{9000, "192.0.2.1"}, "Cannot assign requested address"}}) {
        try {
            second.start(c.setup);
            ADD_FAILURE() << "started on " << c.setup.address << " " << c.setup.port;
        } catch (const RigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_FALSE(second.running());
    }
    EXPECT_TRUE(tracker.running());
    tracker.stop();
    EXPECT_FALSE(tracker.running());
    second.start({port, "127.0.0.1"});  // free again once stopped
    EXPECT_TRUE(second.running());
}

// The audio thread's side: a pose that arrived before a block turns that
// block, ending on the new rotation at its last frame.
TEST(TrackingToAudio, PoseTurnsTheNextBlock)
{
    SceneRotation rotation;
    rotation.prepare(Convention::AmbiX, 16);
    OscHeadTracker tracker(rotation.controls());
    tracker.start({});
    constexpr int kBlock = 256;
    std::vector<std::vector<float>> buf(16, std::vector<float>(kBlock));
    std::vector<float*> ptr;
    for (auto& b : buf)
        ptr.push_back(b.data());
    auto block = [&] {  // a plane wave from ahead, one block of it
        double ahead[kMaxComponents];
        sn3dAll(3, 0.0, 0.0, ahead);
        for (int c = 0; c < 16; ++c)
            std::fill(buf[std::size_t(c)].begin(), buf[std::size_t(c)].end(), float(ahead[c]));
        rotation.process(ptr.data(), ptr.data(), kBlock);
    };
    block();
    EXPECT_FLOAT_EQ(buf[1][kBlock - 1], 0.0f);  // Y: nothing to the left yet
    lo_address target = lo_address_new("127.0.0.1", std::to_string(tracker.port()).c_str());
    ASSERT_GT(lo_send(target, "/SceneRotator/ypr", "fff", 90.0f, 0.0f, 0.0f), 0);
    lo_address_free(target);
    ASSERT_TRUE(eventually([&] { return tracker.counts().poses == 1; }));
    block();
    double left[kMaxComponents];
    sn3dAll(3, std::acos(-1.0) / 2, 0.0, left);
    for (int c = 0; c < 16; ++c)
        EXPECT_NEAR(buf[std::size_t(c)][kBlock - 1], left[c], 1e-5) << "ACN " << c;
}
