// A NaN or an infinity in the input: the block that carries it may be lost,
// the next one is finite again, with every method and the near-field stage.
#include "Parameters.h"
#include "PluginFixture.h"

#include <limits>
#include <random>

TEST_F(PluginTest, NonFiniteInputLosesAtMostItsOwnBlock)
{
    constexpr int kBlock = 128;
    plugin->start(48000.0f, kBlock);
    plugin->setParameter(product::kParamLFPattern, 0.3f);
    plugin->setParameter(product::kParamHFPattern, 0.8f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // Draws from the one generator, so every block is new noise, while the fixed seed keeps the
    // whole run repeatable.
    auto block = [&](Channels& in) {
        for (auto& c : in.data)
            for (float& x : c)
                x = noise(rng);
    };
    for (float method : {0.0f, 0.5f, 1.0f}) {
        for (bool nearField : {false, true}) {
            // The plug-in is not restarted between cases: each one goes on from the filter state
            // the last one left, as in a running host.
            plugin->setParameter(product::kParamSpatialEQ, method);
            plugin->setParameter(product::kParamDistanceComp, nearField ? 0.2f : 1.0f);
            plugin->setParameter(product::kParamNFCDistance, nearField ? 0.05f : 1.0f);
            for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()}) {
                for (int channel : {0, 1, 4}) {
                    Channels in(5, kBlock), out(8, kBlock);
                    block(in);
                    // A clean block goes first, so that the filters are already running when the
                    // bad value arrives.
                    plugin->processReplacing(in.get(), out.get(), kBlock);
                    // One sample on one channel is enough. The output of the block that carries it
                    // is overwritten by the next call and never checked.
                    in[channel][37] = bad;
                    plugin->processReplacing(in.get(), out.get(), kBlock);
                    for (int next = 0; next < 3; ++next) {
                        block(in);
                        plugin->processReplacing(in.get(), out.get(), kBlock);
                        // The bound of 100 catches what finiteness alone would miss: a filter that
                        // came out of the bad block with a huge but finite state. Three blocks are
                        // checked, so that a late effect shows too.
                        for (const auto& c : out.data)
                            for (float x : c)
                                ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 100.0f)
                                    << "method " << method << (nearField ? " with" : " without")
                                    << " near-field, " << bad << " on channel " << channel
                                    << ", block " << next << " after: " << x;
                    }
                }
            }
        }
    }
}
