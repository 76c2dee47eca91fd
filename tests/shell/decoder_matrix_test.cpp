// The decoding matrix against the loop it stands for (out = 0, then
// out += c * (x * gain) component by component, in float): every output
// sample the same bit for bit, for every layout of the catalogue (as it is,
// and with its residues rounded otherwise), with and without gains, for
// blocks of every length, with outputs on the inputs' own memory, at both
// vector widths, and for signals with the values that shortcuts get wrong
// (zeros of both signs, values too small to matter, denormals, infinities,
// NaNs). And the plan of the decoding, which sets its speed, is the same
// however a maths library rounds the residues.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "DecoderCatalogue.h"
#include "DecoderMatrix.h"
#include "Programs.h"

namespace {

using Channels = std::vector<std::vector<float>>;

// The layout's coefficients as the catalogue has them, or as another maths
// library might have rounded them: its residues (0 included) as exact zeros,
// or as other residues, of any sign and of any size up to the largest a
// residue can have, denormals among them.
enum class Rounding { Catalogue, ResiduesAsZeros, OtherResidues };

void reround(KivDecoderCoefs& store, Rounding how, unsigned seed)
{
    const int k = store.getInChannels(), m = store.getOutChannels();
    double largest = 0.0;
    for (int i = 0; i < k; ++i)
        for (int s = 0; s < m; ++s)
            largest = std::max(largest, std::fabs(static_cast<double>(
                                            static_cast<float>(store.getCoef()[i][s]))));
    const double residue = decodermatrix::kResidueOfLargest * largest;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> octaves(0.0, 130.0);
    for (int i = 0; i < k; ++i)
        for (int s = 0; s < m; ++s) {
            double& c = store.getCoef()[i][s];
            if (how == Rounding::Catalogue || !(std::fabs(c) <= residue))
                continue;
            c = how == Rounding::ResiduesAsZeros
                    ? 0.0
                    : (rng() % 2 ? residue : -residue) * std::exp2(-octaves(rng));
        }
}

Channels testSignal(int k, int n, bool nonFinite, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 99);
    const float specials[] = {0.0f, -0.0f, 1e-30f, -1e-30f, 1e-39f, -1e-39f, 3e-45f, 1e-20f};
    const float nonFinites[] = {std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN()};
    Channels x(static_cast<std::size_t>(k), std::vector<float>(static_cast<std::size_t>(n)));
    for (int t = 0; t < n; ++t) {
        // Stretches of quiet frames (every component tiny) as well as single values.
        const bool quietStretch = (t / 300) % 4 == 1;
        for (auto& c : x) {
            const int r = kind(rng);
            float v = u(rng) * (r < 10 ? 4.0f : 0.5f);
            if (quietStretch || r >= 90)
                v = specials[static_cast<std::size_t>(r) % std::size(specials)] * (u(rng) < 0 ? -1 : 1);
            if (nonFinite && r == 50)
                v = nonFinites[static_cast<std::size_t>(t) % std::size(nonFinites)];
            c[static_cast<std::size_t>(t)] = v;
        }
    }
    return x;
}

struct Case {
    const char* name;
    bool gains;
    bool ones;
    bool inPlace;
    bool nonFinite;
    Rounding rounding = Rounding::Catalogue;
};
// By its name, so that the test's name (which shows the value) is the same
// from one build to the next.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DecoderMatrixBits : public testing::TestWithParam<Case> {};

TEST_P(DecoderMatrixBits, EveryLayoutBlockLengthAndWidthMatchesTheLoop)
{
    const Case c = GetParam();
    const bool wideByDefault = decodermatrix::wideVectors();
    const int blocks[] = {1, 7, 8, 13, 64, 255, 256, 257, 1000, 3001};
    int total = 0;
    for (int b : blocks)
        total += b;
    auto matrix = std::make_unique<decodermatrix::Matrix>();
    for (int shape = 0; shape < kNumDecShapes; ++shape) {
        KivDecoderCoefs store;
        setupLayout(store, static_cast<DecShape>(shape));
        reround(store, c.rounding, 11u + static_cast<unsigned>(shape));
        const int k = store.getInChannels(), m = store.getOutChannels();
        matrix->set(store.getCoef(), k, m);
        std::vector<float> gain(static_cast<std::size_t>(k), 1.0f);
        if (!c.ones)
            for (int i = 0; i < k; ++i)
                gain[static_cast<std::size_t>(i)] = i == 0 ? 0.6f : 1.4f - 0.01f * static_cast<float>(i);
        const Channels x = testSignal(k, total, c.nonFinite, 7u + static_cast<unsigned>(shape));

        // The loop the matrix stands for.
        Channels want(static_cast<std::size_t>(m), std::vector<float>(static_cast<std::size_t>(total)));
        for (int s = 0; s < m; ++s)
            for (int t = 0; t < total; ++t) {
                float y = 0.0f;
                for (int i = 0; i < k; ++i) {
                    float xi = x[static_cast<std::size_t>(i)][static_cast<std::size_t>(t)];
                    if (c.gains)
                        xi = xi * gain[static_cast<std::size_t>(i)];
                    y += static_cast<float>(store.getCoef()[i][s]) * xi;
                }
                want[static_cast<std::size_t>(s)][static_cast<std::size_t>(t)] = y;
            }

        for (bool wide : {false, true}) {
            decodermatrix::useWideVectors(wide);
            // Outputs on buffers of their own, or each of the first ones on
            // the memory of the input of its number.
            Channels in = x;
            Channels own(static_cast<std::size_t>(m), std::vector<float>(static_cast<std::size_t>(total), 9.0f));
            int from = 0;
            for (int n : blocks) {
                const float* src[decodermatrix::kMaxComponents];
                float* out[decodermatrix::kMaxSpeakers];
                for (int i = 0; i < k; ++i)
                    src[i] = in[static_cast<std::size_t>(i)].data() + from;
                for (int s = 0; s < m; ++s)
                    out[s] = (c.inPlace && s < k ? in[static_cast<std::size_t>(s)].data()
                                                 : own[static_cast<std::size_t>(s)].data()) + from;
                decodermatrix::apply(src, c.gains ? gain.data() : nullptr, *matrix, out, n);
                from += n;
            }
            for (int s = 0; s < m; ++s) {
                const auto& got = c.inPlace && s < k ? in[static_cast<std::size_t>(s)]
                                                     : own[static_cast<std::size_t>(s)];
                for (int t = 0; t < total; ++t) {
                    const float g = got[static_cast<std::size_t>(t)];
                    const float w = want[static_cast<std::size_t>(s)][static_cast<std::size_t>(t)];
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(g), std::bit_cast<std::uint32_t>(w))
                        << "layout " << shape << ", speaker " << s << ", frame " << t << ": " << g
                        << " for " << w << (wide ? ", wide vectors" : ", narrow vectors");
                }
            }
        }
    }
    decodermatrix::useWideVectors(wideByDefault);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderMatrixBits,
    testing::Values(Case{"NoGains", false, true, false, false},
                    Case{"GainsOfOne", true, true, false, false},
                    Case{"Gains", true, false, false, false},
                    Case{"GainsInPlace", true, false, true, false},
                    Case{"NoGainsInPlace", false, true, true, false},
                    Case{"NotANumberAndInfinity", true, false, false, true},
                    Case{"NotANumberAndInfinityGainsOfOneInPlace", true, true, true, true},
                    Case{"OtherResidues", true, false, false, true, Rounding::OtherResidues},
                    Case{"ResiduesAsZerosInPlace", false, true, true, true,
                         Rounding::ResiduesAsZeros}),
    [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

// What the decoding does (and so its speed) is the same whichever way the
// residues rounded, for every layout of the catalogue; and the plug-in's
// layouts form the products of their mirror images once.
TEST(DecoderMatrix, ThePlanDoesNotHangOnHowResiduesRound)
{
    auto matrix = std::make_unique<decodermatrix::Matrix>();
    const auto planOf = [&](int shape, Rounding how, unsigned seed) {
        KivDecoderCoefs store;
        setupLayout(store, static_cast<DecShape>(shape));
        reround(store, how, seed);
        matrix->set(store.getCoef(), store.getInChannels(), store.getOutChannels());
        return matrix->plan();
    };
    for (int shape = 0; shape < kNumDecShapes; ++shape) {
        const decodermatrix::Plan plan = planOf(shape, Rounding::Catalogue, 0);
        EXPECT_EQ(planOf(shape, Rounding::ResiduesAsZeros, 0), plan) << "layout " << shape;
        for (unsigned seed : {1u, 2u, 3u})
            EXPECT_EQ(planOf(shape, Rounding::OtherResidues, seed), plan)
                << "layout " << shape << ", residues drawn from seed " << seed;
    }
    for (DecShape shape : DecList)
        EXPECT_EQ(planOf(shape, Rounding::Catalogue, 0).pairs, 2) << "layout " << shape;
}

}  // namespace
