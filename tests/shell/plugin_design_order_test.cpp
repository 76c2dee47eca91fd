// Filter designs follow the settings in the order they came, however many
// changes fall between two blocks: the plug-in, loaded from its file as a host
// loads it, against the plain chain, whose setters design at once, driven by
// the same calls. Every output sample the same bit for bit.
#include <gtest/gtest.h>

#include "AmbiDecoderClass.h"
#include "PlainDecoder.h"
#include "PluginTwins.h"

using namespace twins;

namespace {

const DecShape kOffered[3] = {kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv};

// The plain chain as the plug-in would drive it.
void applyPlain(plain::Decoder& d, int index, float v)
{
    switch (index) {
    case 0: d.setLPGain(v); break;
    case 1: d.setHPGain(v); break;
    case 2: d.setFCut(v); break;
    case 3: d.chooseDec(KivAmbisonicDecoder::decIndexOf(v, 3)); break;
    case 4: d.setDistComp(v); break;
    case 5: d.setNFC(v); break;
    default: d.setSEQ(v); break;
    }
}

std::string runPlain(const Case& c)
{
    plain::Decoder decoder(3, kOffered, product::kNumInputs, product::kNumOutputs, 1024);
    Twin<plain::Decoder, applyPlain> twin(decoder);
    return run(c, twin);
}

}  // namespace

TEST(PluginDesignOrder, DesignsFollowTheCallsAsTheyCame)
{
    constexpr float shelves = 1.0f, crossover = 0.5f;
    const Case cases[] = {
        {"rate 48 kHz, then the LF pattern at 2",
         {param(6, shelves), rate(48000), param(0, 1.0f), mainsOn(), block(4096)}},
        {"rate 22.05 kHz, then the LF pattern at 0",
         {param(6, shelves), rate(22050), param(0, 0.0f), mainsOn(), block(4096)}},
        {"rate 96 kHz, then the HF pattern at 2",
         {param(6, shelves), rate(96000), param(1, 1.0f), mainsOn(), block(4096)}},
        {"the LF pattern at 2, then the rate changed",
         {param(6, shelves), param(0, 1.0f), rate(48000), mainsOn(), block(4096)}},
        {"two pattern changes within one block, ending at an end",
         {param(6, shelves), rate(48000), mainsOn(), block(512), param(0, 0.15f), param(0, 0.0f),
          block(2048), param(1, 0.8f), param(1, 1.0f), block(2048)}},
        {"a program change whose patterns straddle the ends",
         {rate(44100), program(1), param(6, shelves), param(0, 1.0f), param(1, 0.6f), program(2),
          param(6, shelves), param(0, 0.3f), param(1, 1.0f), program(0), param(6, shelves),
          param(0, 1.0f), mainsOn(), block(1024), program(1), block(2048), program(2),
          block(2048)}},
        {"cut-off, distance and encoded distance changed several times within one block",
         {param(6, shelves), param(0, 0.4f), rate(48000), mainsOn(), block(700), param(2, 0.1f),
          param(4, 0.2f), param(2, 0.9f), param(5, 0.3f), param(4, 0.5f), param(5, 0.05f),
          param(2, 0.35f), block(3000)}},
        {"the same with the crossover",
         {param(6, crossover), param(1, 0.7f), rate(48000), mainsOn(), block(700), param(2, 0.1f),
          param(4, 0.2f), param(2, 0.9f), param(5, 0.3f), param(4, 0.5f), param(2, 0.35f),
          rate(96000), block(3000)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runPlain(c), "") << c.what;
}
