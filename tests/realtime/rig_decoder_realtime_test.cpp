// The rig decoder's process() allocates nothing, frees nothing and takes no
// lock, with every stage on (the near-field stage on the inputs, or per
// speaker after the matrix), at any block length (longer than announced
// too) and through the ring buffers' wrap.
#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "decode/RigDecoder.h"
#include "design/Design.h"
#include "files/SpeakerString.h"

TEST(AudioThread, RigDecoderCountsNothing)
{
    kivrig::DesignRequest r;
    r.layout = kivrig::parseSpeakerString("0@2,45@1.7,90,135@2.3,180,-135,-90@1.9,-45,30/40,150/40,-150/40,-30/40");
    r.order = 3;
    const kivrig::DecoderDescription designed = kivrig::design(r).decoder;
    kivrig::DecoderDescription perSpeaker = designed;
    perSpeaker.nearFieldPerSpeaker = perSpeaker.wholeSampleDelays = true;
    for (const kivrig::DecoderDescription& d : {designed, perSpeaker}) {
        for (int maxBlock : {32, 256, 1024}) {
            kivrig::RigDecoder dec;
            kivrig::RigDecoderSetup setup;
            setup.maxBlock = maxBlock;
            dec.prepare(d, setup);
            const int frames = 4 * maxBlock + 13;
            std::vector<std::vector<float>> in(static_cast<std::size_t>(dec.inputChannels()),
                                               std::vector<float>(static_cast<std::size_t>(frames), 0.1f));
            std::vector<std::vector<float>> out(static_cast<std::size_t>(dec.speakerCount()),
                                                std::vector<float>(static_cast<std::size_t>(frames)));
            std::vector<const float*> ip;
            std::vector<float*> op;
            for (auto& c : in)
                ip.push_back(c.data());
            for (auto& c : out)
                op.push_back(c.data());
            rtcount::start();
            for (int k = 0; k < 20; ++k) {
                dec.process(ip.data(), op.data(), maxBlock);
                dec.process(ip.data(), op.data(), frames);
            }
            const rtcount::Counts c = rtcount::stop();
            EXPECT_EQ(c.total(), 0u) << "block " << maxBlock << ": " << c.allocations << " allocations, " << c.frees
                                     << " frees, " << c.locks << " locks";
        }
    }
}
