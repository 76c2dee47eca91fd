// Filter designs follow the settings in the order they came, however many
// changes fall between two blocks: the plug-in, loaded from its file as a host
// loads it, against the plain chain, whose setters design at once, driven by
// the same calls. Every output sample the same bit for bit.
#include <gtest/gtest.h>

#include "AmbiDecoderClass.h"
#include "Parameters.h"
#include "PlainDecoder.h"
#include "PluginTwins.h"

using namespace product;
using namespace twins;

namespace {

// The order counts: the layout parameter is turned into an index into this list, so it has to
// match the order in which the plug-in offers its layouts.
const DecShape kOffered[3] = {kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv};

// The plain chain as the plug-in would drive it.
void applyPlain(plain::Decoder& d, int index, float v)
{
    // Every setter here designs its filters at once, so the order of the calls is the order of the
    // designs. An index without a case of its own goes to setSEQ, which is how the spatial EQ
    // parameter gets there.
    switch (index) {
    case kParamLFPattern: d.setLPGain(v); break;
    case kParamHFPattern: d.setHPGain(v); break;
    case kParamCutOff: d.setFCut(v); break;
    case kParamLayout: d.chooseDec(KivAmbisonicDecoder::decIndexOf(v, 3)); break;
    case kParamDistanceComp: d.setDistComp(v); break;
    case kParamNFCDistance: d.setNFC(v); break;
    default: d.setSEQ(v); break;
    }
}

std::string runPlain(const Case& c)
{
    // A new decoder for every case, so that no filter state or setting carries over from the one
    // before.
    plain::Decoder decoder(3, kOffered, product::kNumInputs, product::kNumOutputs, 1024);
    Twin<plain::Decoder, applyPlain> twin(decoder);
    // The result is empty when both sides agree; otherwise its text ends up in the failure message
    // of the test.
    return run(c, twin);
}

}  // namespace

TEST(PluginDesignOrder, DesignsFollowTheCallsAsTheyCame)
{
    constexpr float shelves = 1.0f, crossover = 0.5f;
    // The steps run in the order listed, and the order is what is tested. The first and fourth
    // cases end with the same settings, but one sets the rate before the pattern and the other
    // after it. Steps between two blocks, such as the LF pattern at 0.15 and then at 0, reach the
    // plug-in with no audio in between, so a design that looked only at the last value could
    // differ from the plain chain's. A pattern of 1.0 here is the 2 of the case names.
    const Case cases[] = {
        {"rate 48 kHz, then the LF pattern at 2",
         {param(kParamSpatialEQ, shelves), rate(48000), param(kParamLFPattern, 1.0f), mainsOn(),
          block(4096)}},
        {"rate 22.05 kHz, then the LF pattern at 0",
         {param(kParamSpatialEQ, shelves), rate(22050), param(kParamLFPattern, 0.0f), mainsOn(),
          block(4096)}},
        {"rate 96 kHz, then the HF pattern at 2",
         {param(kParamSpatialEQ, shelves), rate(96000), param(kParamHFPattern, 1.0f), mainsOn(),
          block(4096)}},
        {"the LF pattern at 2, then the rate changed",
         {param(kParamSpatialEQ, shelves), param(kParamLFPattern, 1.0f), rate(48000), mainsOn(),
          block(4096)}},
        {"two pattern changes within one block, ending at an end",
         {param(kParamSpatialEQ, shelves), rate(48000), mainsOn(), block(512),
          param(kParamLFPattern, 0.15f), param(kParamLFPattern, 0.0f), block(2048),
          param(kParamHFPattern, 0.8f), param(kParamHFPattern, 1.0f), block(2048)}},
        {"a program change whose patterns straddle the ends",
         {rate(44100), program(1), param(kParamSpatialEQ, shelves), param(kParamLFPattern, 1.0f),
          param(kParamHFPattern, 0.6f), program(2), param(kParamSpatialEQ, shelves),
          param(kParamLFPattern, 0.3f), param(kParamHFPattern, 1.0f), program(0),
          param(kParamSpatialEQ, shelves), param(kParamLFPattern, 1.0f), mainsOn(), block(1024),
          program(1), block(2048), program(2), block(2048)}},
        {"cut-off, distance and encoded distance changed several times within one block",
         {param(kParamSpatialEQ, shelves), param(kParamLFPattern, 0.4f), rate(48000), mainsOn(),
          block(700), param(kParamCutOff, 0.1f), param(kParamDistanceComp, 0.2f),
          param(kParamCutOff, 0.9f), param(kParamNFCDistance, 0.3f),
          param(kParamDistanceComp, 0.5f), param(kParamNFCDistance, 0.05f),
          param(kParamCutOff, 0.35f), block(3000)}},
        {"the same with the crossover",
         {param(kParamSpatialEQ, crossover), param(kParamHFPattern, 0.7f), rate(48000), mainsOn(),
          block(700), param(kParamCutOff, 0.1f), param(kParamDistanceComp, 0.2f),
          param(kParamCutOff, 0.9f), param(kParamNFCDistance, 0.3f),
          param(kParamDistanceComp, 0.5f), param(kParamCutOff, 0.35f), rate(96000), block(3000)}},
    };
    // All cases run even if one fails, and the name of the failing one is printed with the
    // difference.
    for (const Case& c : cases)
        EXPECT_EQ(runPlain(c), "") << c.what;
}
