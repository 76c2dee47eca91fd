// The decoder engine's layout choice, value mapping and scratch handling.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "AmbiDecoderClass.h"

namespace {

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
    for (auto [asked, chosen] : {std::pair{3, 2}, {-1, 0}, {1, 1}, {100, 2}}) {
        engine.chooseDec(asked);
        EXPECT_EQ(engine.getiDec(), chosen) << asked;
    }
    engine.chooseDec(1);
    EXPECT_STREQ(engine.getDecDisplay(), "2o Hexagon without CF");
}

TEST(EngineScratch, ADeclaredSizeOfZeroOrLessDecodesThroughTheDefault)
{
    KivAmbisonicDecoder engine(3, kShapes, 5, 8, 0);
    engine.setSEQ(0.5f);  // the crossovers: through the scratch
    EXPECT_EQ(engine.getScratchFrames(), KivAmbisonicDecoder::kDefaultScratchFrames);
    std::vector<std::vector<float>> in(5, std::vector<float>(32, 1.0f)), out(8, std::vector<float>(32, 4.0f));
    std::vector<float*> ip, op;
    for (auto& c : in) ip.push_back(c.data());
    for (auto& c : out) op.push_back(c.data());
    engine.processReplacing(ip.data(), op.data(), 32);
    EXPECT_NE(out[0][31], 0.0f);

    engine.setBlockSize(16);
    EXPECT_EQ(engine.getBlockSize(), 16);
    EXPECT_EQ(engine.getScratchFrames(), 16);
    engine.setBlockSize(-4);
    EXPECT_EQ(engine.getScratchFrames(), KivAmbisonicDecoder::kDefaultScratchFrames);
    std::fill(out[0].begin(), out[0].end(), 0.0f);
    engine.processReplacing(ip.data(), op.data(), 32);
    EXPECT_NE(out[0][31], 0.0f);
}

// Output buffers that overlap input buffers in part (a host's mistake, or a
// shared arena cut carelessly) cannot be decoded frame by frame straight from
// the inputs; the block must still come out as from separate buffers.
TEST(EngineBuffers, OutputsOverlappingInputsInPartDecodeAsIfApart)
{
    constexpr int n = 64, stride = 4 * n;
    std::vector<float> source(5 * n);
    for (std::size_t t = 0; t < source.size(); ++t)
        source[t] = static_cast<float>((t * 37) % 101) / 50.0f - 1.0f;
    for (int offset : {-5, 1, 9, n - 1}) {
        KivAmbisonicDecoder apart(3, kShapes, 5, 8, n), overlapping(3, kShapes, 5, 8, n);
        for (auto* e : {&apart, &overlapping}) {
            e->setSEQ(0.0f);  // plain gains: the path that reads the inputs directly
            e->setLPGain(0.6f);
        }
        // Inputs with room around them; output s < 5 starts offset frames
        // into input s, the others on buffers of their own.
        std::vector<float> arena(5 * stride + 3 * n);
        float* in[5];
        float* out[8];
        for (int c = 0; c < 5; ++c) {
            in[c] = arena.data() + c * stride + n;
            std::copy_n(source.begin() + c * n, n, in[c]);
        }
        for (int s = 0; s < 8; ++s)
            out[s] = s < 5 ? in[s] + offset : arena.data() + 5 * stride + (s - 5) * n;
        std::vector<std::vector<float>> want(8, std::vector<float>(n)), copy(5);
        float* ip[5];
        float* op[8];
        for (int c = 0; c < 5; ++c) {
            copy[static_cast<std::size_t>(c)].assign(in[c], in[c] + n);
            ip[c] = copy[static_cast<std::size_t>(c)].data();
        }
        for (int s = 0; s < 8; ++s)
            op[s] = want[static_cast<std::size_t>(s)].data();
        apart.processReplacing(ip, op, n);
        overlapping.processReplacing(in, out, n);
        for (int s = 0; s < 8; ++s)
            for (int t = 0; t < n; ++t)
                ASSERT_EQ(out[s][t], want[static_cast<std::size_t>(s)][static_cast<std::size_t>(t)])
                    << "offset " << offset << ", output " << s << ", frame " << t;
    }
}
