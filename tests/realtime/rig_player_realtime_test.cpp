// The rig edition's processor allocates, frees and locks nothing on the
// audio thread: while it plays, fades and meters, and while another thread
// keeps loading decoders into it (each parsed and built there, some
// refused), collecting the ones faded out; binaural decoders among them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "AlternatingDecoders.h"
#include "MadeUpBinaural.h"
#include "decode/RigPlayer.h"
#include "design/Design.h"
#include "files/DecoderJson.h"
#include "files/DecoderText.h"
#include "files/SpeakerString.h"

namespace {

// Plays in blocks of varied lengths while a thread loads the texts in turn;
// what the audio thread counted, and how often a faded-out decoder waited.
struct Played {
    rtcount::Counts counts;
    int loads = 0, faded = 0;
};

Played playWhileLoading(kivrig::RigPlayer& player, const std::vector<std::string>& texts, int block)
{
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
    Played p;
    rtcount::start();
    for (int k = 0; k < 3000 || loads.load() < 40; ++k) {  // many fades, some loads refused
        player.process(ip, op, k % 3 == 0 ? 2 * block : block - 7);
        p.faded += player.needsCollect() ? 1 : 0;
        (void)player.latency();
    }
    p.counts = rtcount::stop();
    done.store(true);
    loader.join();
    p.loads = loads.load();
    return p;
}

}  // namespace

// Binaural decoders and a loudspeaker decoder loaded in turn, at a host
// block length the partitions divide and at odd ones, bass management on.
TEST(AudioThread, RigPlayerCountsNothingWhileBinauralDecodersPlayAndSwap)
{
    kivrig::DesignRequest r;
    r.layout = kivrig::parseSpeakerString("L:1@30,R:2@-30,LFE:4,C:3,SL:5@110,SR:6@-110");
    r.order = 2;
    const std::vector<std::string> texts = {madeUpBinauralText(3, false),
                                            kivrig::formatDecoderJson(kivrig::design(r).decoder),
                                            madeUpBinauralText(2, true), "{ not a decoder"};
    kivrig::RigPlayer player(48000, 256);
    ASSERT_EQ(kivrig::loadDecoderText(player, texts[0], "first"), "");
    player.setBass(true);
    player.setMute(4);
    const Played p = playWhileLoading(player, texts, 256);
    EXPECT_GE(p.loads, 40);
    EXPECT_GT(p.faded, 0);
    EXPECT_EQ(p.counts.total(), 0u) << p.counts.allocations << " allocations, " << p.counts.frees
                                    << " frees, " << p.counts.locks << " locks";
}

TEST(AudioThread, RigPlayerCountsNothingWhileDecodersLoad)
{
    std::vector<std::string> texts;
    for (const kivrig::DecoderDescription& d : alternatingDecoders())
        texts.push_back(kivrig::formatDecoderJson(d));
    texts.push_back("{ not a decoder");
    const int block = 256;
    kivrig::RigPlayer player(48000, block);
    ASSERT_EQ(kivrig::loadDecoderText(player, texts[0], "first"), "");
    player.setNoise(0xf0);
    player.setMute(1);
    player.setSolo(0);
    player.setMasterGain(0.7f);
    const Played p = playWhileLoading(player, texts, block);
    EXPECT_GE(p.loads, 40);
    EXPECT_GT(p.faded, 0);
    EXPECT_EQ(p.counts.total(), 0u) << p.counts.allocations << " allocations, " << p.counts.frees
                                    << " frees, " << p.counts.locks << " locks";
}
