// The rig edition's VST 2.4 file as a host loads it, for its scene
// rotation: head tracking off and no socket open until asked for; the
// chunk brings back the rotation's settings and head tracking on its port,
// and a pose sent there turns the scene; a chunk saved before those
// parameters existed leaves them at their defaults; a port in use is
// reported on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "RigParameters.h"
#include "RigPlayerKit.h"
#include "ResidentPlugin.h"
#include "UdpProbe.h"
#include "VstHost.h"

[[maybe_unused]] static void* const kResidentRigPlugin = residentWhenSanitized(KIV_RIG_PLUGIN_PATH);

namespace {

using namespace rigplayertest;
using productrig::rigParameter;

constexpr int kBlock = 256;

// Instances whose only installed decoder (program 0) is a first-order cube.
struct RigRotationHost : ::testing::Test {
    void SetUp() override
    {
        const std::filesystem::path folder = data / "kivambidec-rig/decoders";
        std::filesystem::create_directories(folder);
        designed(data, "kivambidec-rig/decoders/cube.json",
                 {"--speakers", "45/35,135/35,-135/35,-45/35,45/-35,135/-35,-135/-35,-45/-35",
                  "--order", "1", "--3d"});
        setenv("XDG_DATA_HOME", (data / "").c_str(), 1);
        setenv("XDG_DATA_DIRS", (data / "none").c_str(), 1);
    }
    std::unique_ptr<vsthost::Plugin> instance()
    {
        vsthost::HostOptions options;
        options.sampleRate = 48000;
        options.blockSize = kBlock;
        std::string error;
        auto p = vsthost::Plugin::load(KIV_RIG_PLUGIN_PATH, &error, options);
        EXPECT_TRUE(p) << error;
        if (p)
            p->start(48000, kBlock);
        return p;
    }
    TempDir data;
};

float normal(productrig::RigParam p, float physical)
{
    const productrig::RigParameterInfo& i = rigParameter(p);
    return (physical - i.min) / (i.max - i.min);
}

std::vector<char> saved(vsthost::Plugin& p)
{
    void* bytes = nullptr;
    const auto n = p.dispatch(effGetChunk, 0, 0, &bytes);
    return std::vector<char>(static_cast<char*>(bytes), static_cast<char*>(bytes) + (bytes ? n : 0));
}

bool restored(vsthost::Plugin& p, std::vector<char> chunk)
{
    return p.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()) != 0;
}

// Blocks of the stream on a thread of the host's audio, the 64 outputs kept.
Feeds play(vsthost::Plugin& p, const Feeds& in)
{
    Feeds out(kivrig::kRigOutputs, std::vector<float>(in[0].size()));
    std::thread audio([&] {
        float* ip[kivrig::kRigInputs];
        float* op[kivrig::kRigOutputs];
        for (std::size_t t = 0; t + kBlock <= in[0].size(); t += kBlock) {
            for (std::size_t c = 0; c < in.size(); ++c)
                ip[c] = const_cast<float*>(in[c].data() + t);
            for (std::size_t k = 0; k < out.size(); ++k)
                op[k] = out[k].data() + t;
            p.processReplacing(ip, op, kBlock);
        }
    });
    audio.join();
    return out;
}

}  // namespace

TEST_F(RigRotationHost, TheChunkBringsBackTheRotationAndHeadTrackingWhoseOnlyPoseTurnsTheScene)
{
    const std::multiset<int> before = udpprobe::boundPorts();
    const int port = udpprobe::freePort();
    const Feeds in = diffuseStream(16 * kBlock);
    std::vector<char> chunk;
    std::vector<float> settings;
    {
        auto first = instance();
        first->setProgram(0);
        play(*first, in);
        EXPECT_EQ(udpprobe::boundPorts(), before) << "a socket open with tracking off";
        first->setParameter(productrig::kParamYaw, normal(productrig::kParamYaw, 30.0f));
        first->setParameter(productrig::kParamPitch, normal(productrig::kParamPitch, -20.0f));
        first->setParameter(productrig::kParamRoll, normal(productrig::kParamRoll, 10.0f));
        first->setParameter(productrig::kParamInvertPitch, 1.0f);
        first->setParameter(productrig::kParamRotationOrder, 1.0f);
        first->setParameter(productrig::kParamTrackingPort,
                            normal(productrig::kParamTrackingPort, static_cast<float>(port)));
        first->setParameter(productrig::kParamTracking, 1.0f);
        EXPECT_EQ(udpprobe::boundPorts().count(port), 1u);
        for (const productrig::RigParameterInfo& p : productrig::rigParameters())
            settings.push_back(first->getParameter(p.index));
        chunk = saved(*first);
    }
    EXPECT_EQ(udpprobe::boundPorts(), before) << "the socket outlives its instance";

    auto reopened = instance(), byHand = instance();
    ASSERT_TRUE(restored(*reopened, chunk));
    for (const productrig::RigParameterInfo& p : productrig::rigParameters())
        EXPECT_FLOAT_EQ(reopened->getParameter(p.index), settings[static_cast<std::size_t>(p.index)])
            << p.name;
    EXPECT_EQ(udpprobe::boundPorts().count(port), 1u) << "tracking not restored";
    // The same settings by hand, tracking off: until a pose arrives, the same samples.
    byHand->setProgram(0);
    for (const productrig::RigParameterInfo& p : productrig::rigParameters())
        if (p.index != productrig::kParamTracking && p.index != productrig::kParamDecoder)
            byHand->setParameter(p.index, reopened->getParameter(p.index));
    const Feeds want = play(*byHand, in), got = play(*reopened, in);
    EXPECT_EQ(got, want);
    ASSERT_TRUE(udpprobe::sendTo(port, udpprobe::oscFloats("/ypr", {-60.0f, 0.0f, 0.0f})));
    ASSERT_TRUE(udpprobe::awaitRead(port)) << "the receiver read nothing";
    EXPECT_NE(play(*reopened, in), play(*byHand, in));
}

// A chunk of the first seven parameters (as saved before the rotation's
// existed): the rotation's and head tracking's go back to their defaults.
TEST_F(RigRotationHost, AChunkOfTheFirstSevenParametersLeavesTheOthersAtTheirDefaults)
{
    auto p = instance();
    p->setProgram(0);
    p->setParameter(productrig::kParamGain, normal(productrig::kParamGain, -6.0f));
    std::vector<char> old = saved(*p);
    // "KRDC", the version, the count, then the values.
    const std::uint32_t seven = 7;
    std::memcpy(old.data() + 8, &seven, sizeof seven);
    old.erase(old.begin() + 12 + 4 * 7, old.begin() + 12 + 4 * productrig::kNumRigParams);
    p->setParameter(productrig::kParamYaw, 1.0f);
    p->setParameter(productrig::kParamInvertRoll, 1.0f);
    p->setParameter(productrig::kParamTrackingPort, 0.0f);
    ASSERT_TRUE(restored(*p, old));
    EXPECT_FLOAT_EQ(p->getParameter(productrig::kParamGain), normal(productrig::kParamGain, -6.0f));
    for (int i = 7; i < productrig::kNumRigParams; ++i) {
        const productrig::RigParameterInfo& info = rigParameter(i);
        EXPECT_FLOAT_EQ(p->getParameter(i), normal(info.index, info.defaultValue)) << info.name;
    }
}

// A second instance asking for the port the first listens on: the reason
// on standard error (the host's log), naming the port; nothing bound twice.
TEST_F(RigRotationHost, APortInUseIsReportedOnStandardError)
{
    const int port = udpprobe::freePort();
    auto first = instance(), second = instance();
    for (vsthost::Plugin* p : {first.get(), second.get()})
        p->setParameter(productrig::kParamTrackingPort,
                        normal(productrig::kParamTrackingPort, static_cast<float>(port)));
    first->setParameter(productrig::kParamTracking, 1.0f);
    std::fflush(stderr);
    const int kept = dup(STDERR_FILENO);
    FILE* log = std::tmpfile();
    ASSERT_TRUE(log);
    dup2(fileno(log), STDERR_FILENO);
    second->setParameter(productrig::kParamTracking, 1.0f);
    std::fflush(stderr);
    dup2(kept, STDERR_FILENO);
    close(kept);
    std::rewind(log);
    std::string said;
    for (int c; (c = std::fgetc(log)) != EOF;)
        said += static_cast<char>(c);
    std::fclose(log);
    EXPECT_NE(said.find("port " + std::to_string(port)), std::string::npos) << said;
    EXPECT_NE(said.find("in use"), std::string::npos) << said;
    EXPECT_EQ(udpprobe::boundPorts().count(port), 1u);
}
