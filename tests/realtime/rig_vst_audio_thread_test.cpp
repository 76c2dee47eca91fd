// The rig edition's VST 2.4 processReplacing allocates, frees and locks
// nothing on the audio thread while the host's main thread sets decoders
// (programs and chunks, their predecessors faded out and collected),
// automation plays on the audio thread (the rotation's, and head tracking
// switched off and on) and a head tracker sends poses over UDP all along:
// the plug-in file loaded by our host.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AllocationCounter.h"
#include "RigParameters.h"
#include "UdpProbe.h"
#include "VstHost.h"
#include "design/Design.h"
#include "files/DecoderJson.h"
#include "files/SpeakerString.h"

TEST(AudioThread, RigVstProcessCountsNothingWhileDecodersLoad)
{
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("rig-vst-rt-" + std::to_string(getpid()));
    const auto folder = data / "kivambidec-rig" / "decoders";
    std::filesystem::create_directories(folder);
    int n = 0;
    for (const char* rig : {"0@2,45@1.7,90,135@2.3,180,-135,-90@1.9,-45,30/40,150/40,-150/40",
                            "30,-30,110,-110,0"}) {
        kivrig::DesignRequest r;
        r.layout = kivrig::parseSpeakerString(rig);
        r.order = 3;
        kivrig::writeDecoderJson(kivrig::design(r).decoder,
                                 (folder / ("d" + std::to_string(n++) + ".json")).string());
    }
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", (data / "none").c_str(), 1);

    std::string error;
    auto plugin = vsthost::Plugin::load(KIV_RIG_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin) << error;
    const int block = 256;
    plugin->start(48000.0f, block);
    ASSERT_EQ(plugin->record().numPrograms, 2);
    plugin->setProgram(1);

    std::vector<std::vector<float>> in(16, std::vector<float>(4 * block, 0.1f)),
        out(64, std::vector<float>(4 * block));
    std::vector<float*> ip, op;
    for (auto& c : in)
        ip.push_back(c.data());
    for (auto& c : out)
        op.push_back(c.data());

    // Head tracking on a port of its own, a tracker sending to it throughout.
    const int port = udpprobe::freePort();
    const productrig::RigParameterInfo& portInfo = productrig::rigParameter(productrig::kParamTrackingPort);
    plugin->setParameter(productrig::kParamTrackingPort,
                         (static_cast<float>(port) - portInfo.min) / (portInfo.max - portInfo.min));
    plugin->setParameter(productrig::kParamTracking, 1.0f);
    ASSERT_EQ(udpprobe::boundPorts().count(port), 1u);
    std::atomic<bool> done{false};
    udpprobe::PoseSender tracker(port);
    std::atomic<int> blocks{0};
    rtcount::Counts counted;
    std::thread audio([&] {
        rtcount::start();
        for (int i = 0; !done.load() || i < 400; ++i) {
            const int frames = i % 3 == 0 ? 4 * block : i % 3 == 1 ? block : 77;
            plugin->processReplacing(ip.data(), op.data(), frames);
            // automation played back on the audio thread, the decoder's among it
            plugin->setParameter(1, (i % 10) / 10.0f);
            plugin->setParameter(0, (i % 3) / 2.0f);
            plugin->setParameter(6, (i % 2 + 1) / 255.0f);
            plugin->setParameter(productrig::kParamYaw, static_cast<float>(i % 36) / 36.0f);
            plugin->setParameter(productrig::kParamTracking, i / 100 % 2 == 0 ? 1.0f : 0.0f);
            blocks.fetch_add(1);
        }
        counted = rtcount::stop();
    });
    std::vector<char> chunk;
    for (int round = 0; round < 12; ++round) {
        const int at = blocks.load();
        while (blocks.load() < at + 20)
            std::this_thread::yield();
        plugin->setProgram(round % 2);
        plugin->dispatch(effEditIdle);  // the host's idle: collects, announces the latency
        if (round == 5) {
            void* bytes = nullptr;
            const auto size = plugin->dispatch(effGetChunk, 0, 0, &bytes);
            chunk.assign(static_cast<char*>(bytes), static_cast<char*>(bytes) + size);
        }
        if (round > 5) {
            EXPECT_EQ(plugin->dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()),
                                       chunk.data()),
                      1);
        }
    }
    done.store(true);
    audio.join();
    EXPECT_GT(tracker.stop(), 10);
    EXPECT_EQ(counted.total(), 0u) << counted.allocations << " allocations, " << counted.frees
                                   << " frees, " << counted.locks << " locks";
    EXPECT_GT(*std::max_element(out[0].begin(), out[0].end()), 0.0f);
    std::filesystem::remove_all(data);
}
