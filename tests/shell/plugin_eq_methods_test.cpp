// The spatial-equalisation methods and the near-field stage as a host meets
// them: the plug-in loaded from its file against an engine of ours, set up
// and driven as the plug-in drives its own, sample for sample. What each
// method does to the sound is measured on the engine itself (the engine's
// filter-stage tests); here it is the path from the host to the engine.
#include <gtest/gtest.h>

#include "AmbiDecoderClass.h"
#include "Parameters.h"
#include "PluginTwins.h"

using namespace product;
using namespace twins;

namespace {

void applyEngine(KivAmbisonicDecoder& e, int index, float v) { product::apply(e, index, v); }

std::string runEngine(const Case& c)
{
    KivAmbisonicDecoder engine(product::kNumOfferedLayouts, DecList, product::kNumInputs,
                               product::kNumOutputs, 1024);
    Twin<KivAmbisonicDecoder, applyEngine> twin(engine);
    return run(c, twin);
}

// Dual-band patterns, a crossover off its default, the distance and
// near-field stages in play.
std::vector<Step> dualBand(float selector)
{
    return {rate(48000),
            param(kParamLFPattern, 0.3f),
            param(kParamHFPattern, 0.8f),
            param(kParamCutOff, 0.2f),
            param(kParamDistanceComp, 0.2f),
            param(kParamNFCDistance, 0.1f),
            param(kParamSpatialEQ, selector),
            mainsOn()};
}

Case withBlocks(const char* what, std::vector<Step> steps, std::initializer_list<Step> more)
{
    steps.insert(steps.end(), more);
    return {what, std::move(steps)};
}

}  // namespace

TEST(PluginEqMethods, EveryMethodDecodesExactlyAsTheEngine)
{
    const Case cases[] = {
        withBlocks("selector 0", dualBand(0.0f),
                   {display(kParamSpatialEQ, "No-Use LF"), block(256), block(700)}),
        withBlocks("selector 0.2499", dualBand(0.2499f),
                   {display(kParamSpatialEQ, "No-Use LF"), block(1000)}),
        withBlocks("selector 0.25", dualBand(0.25f),
                   {display(kParamSpatialEQ, "Kiv EQ"), block(1000)}),
        withBlocks("selector 0.7499", dualBand(0.7499f),
                   {display(kParamSpatialEQ, "Kiv EQ"), block(1000)}),
        withBlocks("selector 0.75", dualBand(0.75f),
                   {display(kParamSpatialEQ, "Sarn EQ"), block(1000)}),
        withBlocks("selector 1", dualBand(1.0f),
                   {display(kParamSpatialEQ, "Sarn EQ"), block(3000)}),
        {"patterns at 1 with every method",
         {rate(44100), mainsOn(), param(kParamSpatialEQ, 0.0f), block(512),
          param(kParamSpatialEQ, 0.5f), block(512), param(kParamSpatialEQ, 1.0f), block(512)}},
        withBlocks("patterns at the ends", dualBand(1.0f),
                   {param(kParamLFPattern, 0.0f), block(512), param(kParamHFPattern, 1.0f),
                    block(512), param(kParamSpatialEQ, 0.5f), block(512)}),
        withBlocks("from the shelves to the crossover and back", dualBand(1.0f),
                   {block(300), param(kParamSpatialEQ, 0.5f), block(300),
                    param(kParamSpatialEQ, 1.0f), block(300)}),
        withBlocks("resume, then silence", dualBand(0.5f),
                   {block(1024), mainsOn(), silence(1024), param(kParamSpatialEQ, 1.0f), block(512),
                    mainsOn(), silence(1024)}),
        {"every program",
         {rate(96000), mainsOn(), program(1), block(600), program(2), block(600), program(0),
          block(600)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runEngine(c), "") << c.what;
}
