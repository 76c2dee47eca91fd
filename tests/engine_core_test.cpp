// The decoder engine's layout choice, value mapping and scratch handling.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "AmbiDecoderClass.h"

namespace {

// The order matters: the tests below expect positions 0, 1 and 2 to read back as 0, 0.5 and 1.
const DecShape kShapes[3] = {kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv};

}  // namespace

TEST(EngineLayout, SetDecRoundsHalvesUpAndClampsTheRest)
{
    KivAmbisonicDecoder engine(3, kShapes, 5, 8, 64);
    struct Case {
        float value;
        int index;
        float readBack;
    };
    // With three layouts the value is in effect doubled and rounded: 0.25 gives 0.5 and goes up to
    // 1, while 0.2499999 stays at 0. Values outside 0 to 1 land on the nearest end, and NaN
    // selects the first layout.
    for (auto c : {Case{0.0f, 0, 0.0f}, Case{0.2499999f, 0, 0.0f}, Case{0.25f, 1, 0.5f},
                   Case{0.7499999f, 1, 0.5f}, Case{0.75f, 2, 1.0f}, Case{1.0f, 2, 1.0f},
                   Case{1.5f, 2, 1.0f}, Case{-0.3f, 0, 0.0f}, Case{-5.0f, 0, 0.0f},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0, 0.0f},
                   Case{-std::numeric_limits<float>::infinity(), 0, 0.0f},
                   Case{std::numeric_limits<float>::infinity(), 2, 1.0f}}) {
        engine.setDec(c.value);
        EXPECT_EQ(engine.getiDec(), c.index) << c.value;
        EXPECT_EQ(engine.getDec(), c.readBack) << c.value;
    }
    // chooseDec takes the position itself, and one out of range is clamped as well: 3 becomes 2,
    // -1 becomes 0.
    for (auto [asked, chosen] : {std::pair{3, 2}, {-1, 0}, {1, 1}, {100, 2}}) {
        engine.chooseDec(asked);
        EXPECT_EQ(engine.getiDec(), chosen) << asked;
    }
    engine.chooseDec(1);
    EXPECT_STREQ(engine.getDecDisplay(), "2o Hexagon without CF");
}

TEST(EngineMapping, EndsOfTheRanges)
{
    using D = KivAmbisonicDecoder;
    EXPECT_EQ(D::FloatToHz(0.0f), 50.0f);
    EXPECT_EQ(D::FloatToHz(1.0f), 1200.0f);
    EXPECT_EQ(D::FloatToDist(1.0f), 8.0f);
    EXPECT_EQ(D::DistToFloat(8.0f), 1.0f);
    EXPECT_EQ(D::FloatToGain(1.0f), 2.0f);
    // The round trip has to return exactly 760, not merely a close value.
    EXPECT_EQ(D::FloatToHz(D::HzToFloat(760.0f)), 760.0f);
}

TEST(EngineScratch, WithoutScratchEveryOutputIsSilent)
{
    KivAmbisonicDecoder engine(3, kShapes, 5, 8, 0);
    engine.setSEQ(0.0f);  // plain gains: no filter needs a design first
    EXPECT_EQ(engine.getScratchFrames(), 0);
    // Outputs start at 4, so silence has to be written by the engine and cannot be left over.
    std::vector<std::vector<float>> in(5, std::vector<float>(32, 1.0f)), out(8, std::vector<float>(32, 4.0f));
    std::vector<float*> ip, op;
    for (auto& c : in) ip.push_back(c.data());
    for (auto& c : out) op.push_back(c.data());
    engine.processReplacing(ip.data(), op.data(), 32);
    for (const auto& c : out)
        for (float x : c)
            ASSERT_EQ(x, 0.0f);

    engine.setBlockSize(16);
    EXPECT_EQ(engine.getBlockSize(), 16);
    EXPECT_EQ(engine.getScratchFrames(), 16);
    engine.processReplacing(ip.data(), op.data(), 32);
    // Frame 31 lies beyond the 16 scratch frames, so a call longer than the scratch must still be
    // processed to its end.
    EXPECT_NE(out[0][31], 0.0f);
    engine.setBlockSize(-4);  // a host that breaks the promise: silence, no crash
    engine.processReplacing(ip.data(), op.data(), 32);
    // The previous call left this sample nonzero, so the 0 comes from this call.
    EXPECT_EQ(out[0][31], 0.0f);
}
