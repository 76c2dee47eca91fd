// The rig edition's processor allocates, frees and locks nothing on the
// audio thread: while it plays, fades and meters, and while another thread
// keeps loading decoders into it (each parsed and built there, some
// refused), collecting the ones faded out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "decode/RigPlayer.h"
#include "design/Design.h"
#include "files/DecoderJson.h"
#include "files/DecoderText.h"
#include "files/SpeakerString.h"

TEST(AudioThread, RigPlayerCountsNothingWhileDecodersLoad)
{
    std::vector<std::string> texts;
    for (const char* rig :
         {"0@2,45@1.7,90,135@2.3,180,-135,-90@1.9,-45,30/40,150/40,-150/40,-30/40",
          "30,-30,110,-110,0"}) {
        kivrig::DesignRequest r;
        r.layout = kivrig::parseSpeakerString(rig);
        r.order = 3;
        texts.push_back(kivrig::formatDecoderJson(kivrig::design(r).decoder));
    }
    texts.push_back("{ not a decoder");
    const int block = 256;
    kivrig::RigPlayer player(48000, block);
    ASSERT_EQ(kivrig::loadDecoderText(player, texts[0], "first"), "");
    player.setNoise(0xf0);
    player.setMute(1);
    player.setSolo(0);
    player.setMasterGain(0.7f);

    std::vector<std::vector<float>> in(kivrig::kRigInputs, std::vector<float>(2 * block, 0.1f));
    std::vector<std::vector<float>> out(kivrig::kRigOutputs, std::vector<float>(2 * block));
    const float* ip[kivrig::kRigInputs];
    float* op[kivrig::kRigOutputs];
    for (int c = 0; c < kivrig::kRigInputs; ++c)
        ip[c] = in[static_cast<std::size_t>(c)].data();
    for (int k = 0; k < kivrig::kRigOutputs; ++k)
        op[k] = out[static_cast<std::size_t>(k)].data();

    std::atomic<bool> done{false};
    std::atomic<int> loads{0};
    std::thread loader([&] {
        for (int i = 0; !done.load(); ++i) {
            kivrig::loadDecoderText(player, texts[static_cast<std::size_t>(i) % texts.size()],
                                    "loader");
            loads.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int faded = 0;  // blocks after which a faded-out decoder waited
    rtcount::start();
    for (int k = 0; k < 3000 || loads.load() < 40; ++k) {  // many fades, some loads refused
        player.process(ip, op, k % 3 == 0 ? 2 * block : block - 7);
        faded += player.needsCollect() ? 1 : 0;
        (void)player.latency();
    }
    const rtcount::Counts c = rtcount::stop();
    done.store(true);
    loader.join();
    EXPECT_GE(loads.load(), 40);
    EXPECT_GT(faded, 0);
    EXPECT_EQ(c.total(), 0u) << c.allocations << " allocations, " << c.frees << " frees, "
                             << c.locks << " locks";
}
