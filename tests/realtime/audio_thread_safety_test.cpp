// The audio path allocates nothing, frees nothing and takes no lock: counted
// on the audio thread for every method, layout and block size, and after
// parameter and program changes, with the plug-in loaded as a host loads it.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "AllocationCounter.h"
#include "Parameters.h"
#include "VstHost.h"

namespace {

struct Buffers {
    explicit Buffers(int frames)
        : in(5, std::vector<float>(static_cast<std::size_t>(frames), 0.1f)),
          out(8, std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (auto& c : in) inPtrs.push_back(c.data());
        for (auto& c : out) outPtrs.push_back(c.data());
        for (std::size_t t = 0; t < in[0].size(); ++t)
            in[1][t] = (t % 7 == 0) ? 0.9f : -0.2f;
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
};

}  // namespace

TEST(AudioThread, CountsNothingForEverySetting)
{
    // Counting must see what it should: an allocation on this thread counts.
    rtcount::start();
    {
        std::vector<int> v(100, 1);
        asm volatile("" : : "r"(v.data()) : "memory");  // keep the allocation
        std::mutex m;
        std::lock_guard<std::mutex> lock(m);
    }
    const rtcount::Counts probe = rtcount::stop();
    ASSERT_EQ(probe.allocations, 1u);
    ASSERT_EQ(probe.frees, 1u);
    ASSERT_EQ(probe.locks, 1u);

    std::string error;
    auto plugin = vsthost::Plugin::load(KIV_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin) << error;

    for (int blockSize : {32, 64, 256, 1024}) {
        plugin->mains(false);
        plugin->start(48000.0f, blockSize);
        Buffers buffers(blockSize * 4);  // also longer blocks than announced
        for (int program = 0; program < 3; ++program) {
            plugin->setProgram(program);
            for (float method : {0.0f, 0.5f, 1.0f}) {
                for (float nfc : {1.0f, 0.3f}) {
                    plugin->setParameter(product::kParamSpatialEQ, method);
                    plugin->setParameter(product::kParamNFCDistance, nfc);
                    plugin->setParameter(product::kParamDistanceComp, nfc < 1.0f ? 0.2f : 1.0f);
                    rtcount::start();
                    for (int frames : {blockSize, blockSize / 2, blockSize * 4}) {
                        plugin->processReplacing(buffers.inPtrs.data(), buffers.outPtrs.data(), frames);
                        // automation played back on the audio thread
                        plugin->setParameter(product::kParamLFPattern, 0.3f);
                        plugin->setParameter(product::kParamCutOff, 0.7f);
                        plugin->setParameter(product::kParamNFCDistance, nfc);
                        plugin->processReplacing(buffers.inPtrs.data(), buffers.outPtrs.data(), frames);
                    }
                    const rtcount::Counts c = rtcount::stop();
                    EXPECT_EQ(c.total(), 0u)
                        << "block " << blockSize << " program " << program << " method " << method
                        << " nfc " << nfc << ": " << c.allocations << " allocations, " << c.frees
                        << " frees, " << c.locks << " locks";
                }
            }
        }
    }
}
