// The layout catalogue as a table: names, sizes and telling columns of all 32
// layouts, the symmetry of the literal ones, and the engine built from lists
// of them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AmbiDecoderClass.h"
#include "DecoderCatalogue.h"
#include "DecoderCoefsClass.h"

namespace {

// W's gain in the table's regular layouts is 1/√2. The four constants after it are gains at common
// angles: √2/4 = 0.5·cos 45°, √2/8 = 0.25·cos 45°, √3/4 = 0.5·sin 60° and √3/8 = 0.25·cos 30°.
constexpr double kW = 0.7071067811865476;
constexpr double kR2_4 = std::numbers::sqrt2 / 4;
constexpr double kR2_8 = std::numbers::sqrt2 / 8;
constexpr double kR3_4 = std::numbers::sqrt3 / 4;
constexpr double kR3_8 = std::numbers::sqrt3 / 8;

// The helpers take degrees, as the table's angles are written. Their results are rounded, so
// values built from them are compared with a small tolerance and not bit for bit.
double rad(double degrees) { return degrees * std::numbers::pi / 180.0; }
double c(double degrees) { return std::cos(rad(degrees)); }
double s(double degrees) { return std::sin(rad(degrees)); }

// Runs setupLayout on a newly built store, so nothing of an earlier layout can show in the result,
// and a layout that assigns no name leaves the name empty. The caller owns the store.
std::unique_ptr<KivDecoderCoefs> layout(DecShape shape)
{
    auto store = std::make_unique<KivDecoderCoefs>();
    setupLayout(*store, shape);
    return store;
}

// The matrix is indexed [component][speaker], so one speaker's gains lie across the rows and are
// gathered row by row. The speaker must be below getOutChannels(); callers compare the sizes
// before they rely on it.
std::vector<double> column(const KivDecoderCoefs& store, int speaker)
{
    std::vector<double> col;
    for (int r = 0; r < store.getInChannels(); ++r)
        col.push_back(store.getCoef()[r][speaker]);
    return col;
}

// What one layout must look like. A single column is enough here to tell the layout and its
// speaker order apart; the fingerprint test covers the remaining gains.
struct Case {
    DecShape shape;
    const char* name;  // null: the layout assigns none
    int components, speakers;
    int speaker;                 // the telling column
    // Must hold exactly as many values as there are components, since the test reads one per row.
    std::vector<double> expect;  // its rows
};

// The table is built on the first call and then shared, so references into it stay valid for the
// whole run. An entry's position must equal its DecShape value, because other tests index the
// table by shape.
const std::vector<Case>& cases()
{
    // The regular rows follow from the speaker's direction. For the 24-speaker layout, speaker 8
    // stands at 22.5° and 60° up: 0.5·cos 60° = 0.25 scales the two horizontal gains, and the
    // height gain is 0.5·sin 60° = √3/4. Nine rows do not always mean the same components: the 2o
    // octagons have height rows, so row 4 is 0.25·(1.5·0 − 0.5) = −0.125 even for level speakers,
    // while the nine-row ITU layouts hold cosine and sine pairs.
    static const std::vector<Case> kCases = {
        {kQuad, "Quad (square)", 3, 4, 1, {kW, kR2_4, -kR2_4}},  // written third: 315°
        {kItu50FullRangeV1, "ITU 5.0 Full Range v1", 3, 4, 2,
         {0.6569919502036998, -0.28903887990372495, 0.4507033671738203}},
        {kItu50FullRangeV2, "ITU 5.0 Full Range v2", 3, 4, 0, {0.425, 0.385, 0.33}},
        {kHexagonWithCF, "Hexagon with CF", 3, 6, 0, {kW, 0.5, 0}},
        {kHexagonWithoutCF, "Hexagon without CF", 3, 6, 1, {kW, 0, 0.5}},
        {kOctagonWithCF, "Octagon with CF", 3, 8, 6, {kW, 0, -0.5}},
        {kOctagonWithoutCF, "Octagon without CF", 3, 8, 0, {kW, 0.5 * c(22.5), 0.5 * s(22.5)}},
        {kCube, "8 Speaker Cube (3D)", 4, 8, 4,
         {kW, 0.5 * c(45) * c(35.2), 0.5 * s(45) * c(35.2), -0.5 * s(35.2)}},
        {kOctahedron, "Octahedron (3D)", 4, 6, 0, {kW, kR2_4, 0, kR2_4}},
        {kTwentyFour3D, "24 Speaker 3D (1st)", 4, 24, 8,
         {kW, 0.25 * c(22.5), 0.25 * s(22.5), kR3_4}},
        {kItu50LFOptimisedV1, "ITU 5.0 LF Optimised v1", 3, 5, 4, {0.065, 0.14, 0}},
        {kItu50LFOptimisedV2, "ITU 5.0 LF Optimised v2", 3, 5, 4, {0.13, 0.245, 0}},
        {kItu50HFOptimisedV1, "ITU 5.0 HF Optimised v1", 3, 4, 3, {0.63, -0.275, -0.285}},
        {kItu50FullRangeV3, "ITU 5.0 Full Range v3", 3, 5, 2, {0.47, -0.33, 0.415}},
        {kItu50FullRangeV4, "ITU 5.0 Full Range v4", 3, 4, 1, {0.365, 0.435, -0.34}},
        {kDodecagon2o, nullptr, 5, 12, 0, {kW, 0.25 * c(15), 0.25 * s(15), 0.25 * c(30), 0.125}},
        {kRings8x4x3, nullptr, 9, 15, 12,  // the top ring's first speaker: 0°, 70° up
         {kW, 0.25 * c(70), 0, 0.25 * s(70), 0.25 * (1.5 * s(70) * s(70) - 0.5),
          0.25 * s(140), 0, 0.25 * c(70) * c(70), 0}},
        {kMusicLiveRectangle, "Music Live Decoder (rectangle)", 3, 4, 3,
         {kW, -0.38402313733788, -0.25601477115027}},
        {kItu50MaxRE3o, "ITU 5.0 3o Max rE 1", 7, 5, 4, {0.155, 0.38, 0, 0.245, 0, 0.11, 0}},
        {kItu50MaxMeMv1, "ITU 5.0 Max Me Mv 1", 9, 5, 4,
         {0, 0.225, 0, 0.12, 0, 0.055, 0, -0.005, 0}},
        {kItu50MaxMeMv2, "ITU 5.0 Max Me Mv 2", 9, 5, 2,
         {0.565, -0.35, 0.405, -0.04, -0.01, -0.02, -0.06, -0.025, 0.03}},
        {kItu50MaxAeAv1, "ITU 5.0 Max Ae Av 1", 9, 5, 0,
         {0.33, 0.33, 0.28, 0.03, 0.195, -0.02, 0.06, 0.03, -0.005}},
        {kItu50Tesmar, "ITU 5.0 Tesmar", 9, 5, 3,
         {0.5032, -0.35965, -0.42548, -0.06361, 0.11778, 0.00012, 0.04692, 0.02722, 0.06146}},
        {kOctagon2oWithCF, "2o Octagon with CF", 9, 8, 0, {kW, 0.25, 0, 0, -0.125, 0, 0, 0.25, 0}},
        {kOctagon2oWithoutCF, "2o Octagon without CF", 9, 8, 1,
         {kW, 0.25 * c(67.5), 0.25 * s(67.5), 0, -0.125, 0, 0, 0.25 * c(135), 0.25 * s(135)}},
        {kRings8x4, nullptr, 9, 12, 8,  // the upper ring's first speaker: 45°, 50° up
         {kW, 0.25 * c(45) * c(50), 0.25 * s(45) * c(50), 0.25 * s(50),
          0.25 * (1.5 * s(50) * s(50) - 0.5), 0.25 * c(45) * s(100), 0.25 * s(45) * s(100),
          0, 0.25 * c(50) * c(50)}},
        {kOctagon3oWithCF, "3o Oct with CF", 7, 8, 1,
         {kW, kR2_8, kR2_8, 0, 0.25, -kR2_8, kR2_8}},
        {kOctagon3oWithoutCF, "3o Oct without CF", 7, 8, 0,
         {kW, 0.25 * c(22.5), 0.25 * s(22.5), kR2_8, kR2_8, 0.25 * c(67.5), 0.25 * s(67.5)}},
        {kItu502oKiv, "ITU 5.0 2o Kiv", 5, 5, 4, {0.085, 0.04, 0, 0.045, 0}},
        {kItu502oKivB, "ITU 5.0 2o Kiv", 5, 5, 0, {0.405, 0.32, 0.31, 0.085, 0.125}},
        {kHexagon2oWithCF, "2o Hexagon with CF", 5, 6, 1, {kW, 0.125, kR3_8, -0.125, kR3_8}},
        {kHexagon2oWithoutCF, "2o Hexagon without CF", 5, 6, 0,
         {kW, kR3_8, 0.125, 0.125, kR3_8}},
    };
    return kCases;
}

// The layouts that the mirror test walks through. A layout belongs here only if speakers 0 and 1,
// and 2 and 3, are left and right pairs, and a fifth speaker, if there is one, is the centre.
const std::vector<DecShape> kLiteralShapes = {
    kItu50FullRangeV1, kItu50FullRangeV2, kItu50LFOptimisedV1, kItu50LFOptimisedV2,
    kItu50HFOptimisedV1, kItu50FullRangeV3, kItu50FullRangeV4, kMusicLiveRectangle,
    kItu50MaxRE3o, kItu50MaxMeMv1, kItu50MaxMeMv2, kItu50MaxAeAv1, kItu50Tesmar,
    kItu502oKiv, kItu502oKivB};

// Compares gains exactly, without a tolerance. The sizes come first because the loop uses a's
// speaker count to index b as well. A failed ASSERT leaves this helper only, and the calling test
// goes on.
void expectSameMatrix(const KivDecoderCoefs& a, const KivDecoderCoefs& b)
{
    ASSERT_EQ(a.getInChannels(), b.getInChannels());
    ASSERT_EQ(a.getOutChannels(), b.getOutChannels());
    for (int sp = 0; sp < a.getOutChannels(); ++sp)
        EXPECT_EQ(column(a, sp), column(b, sp)) << "speaker " << sp;
}

}  // namespace

TEST(Catalogue, EveryShapeHasItsNameSizeAndTellingColumn)
{
    // The loop indexes the table by shape, so a missing entry has to stop the test before anything
    // is read.
    ASSERT_EQ(cases().size(), static_cast<std::size_t>(kNumDecShapes));
    for (int i = 0; i < kNumDecShapes; ++i) {
        const Case& cs = cases()[static_cast<std::size_t>(i)];
        // Catches an entry put in the wrong place, which would otherwise compare one layout with
        // another's values.
        ASSERT_EQ(cs.shape, i);
        SCOPED_TRACE(testing::Message() << "DecShape " << i);
        const auto store = layout(cs.shape);
        // A layout without a name of its own must leave the new store's empty one, so null stands
        // for "" here.
        EXPECT_EQ(store->name, cs.name ? cs.name : "");
        ASSERT_EQ(store->getInChannels(), cs.components);
        ASSERT_EQ(store->getOutChannels(), cs.speakers);
        ASSERT_EQ(cs.expect.size(), static_cast<std::size_t>(cs.components));
        const std::vector<double> got = column(*store, cs.speaker);
        // The expected values come from rounded formulas or decimal literals, so 1e-14 absorbs
        // differences in the last bits.
        for (int r = 0; r < cs.components; ++r)
            EXPECT_NEAR(got[static_cast<std::size_t>(r)], cs.expect[static_cast<std::size_t>(r)],
                        1e-14)
                << "row " << r;
    }
}

// Every layout exactly as the releases carry it, which saved sessions and the
// reference decodes rely on: one fingerprint (64-bit FNV-1a) over each
// layout's name, sizes and the bits of every gain, speaker by speaker. A
// change of a single bit of a single gain changes it.
TEST(Catalogue, EveryGainIsTheOneTheReleasesCarryBitForBit)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    // Feeds a word in as eight bytes, lowest first. The shifts make the result independent of the
    // machine's byte order. XOR before multiply is what makes it FNV-1a; swapping the two steps
    // gives another hash.
    const auto add = [&hash](std::uint64_t word) {
        for (int b = 0; b < 8; ++b) {
            hash ^= (word >> (8 * b)) & 0xffu;
            hash *= 0x100000001b3u;
        }
    };
    for (int i = 0; i < kNumDecShapes; ++i) {
        const auto store = layout(static_cast<DecShape>(i));
        // Each character goes in as a full 64-bit word, through unsigned char so that a negative
        // char is not sign-extended. A nameless layout adds nothing here, just its sizes and
        // gains.
        for (char ch : store->name)
            add(static_cast<unsigned char>(ch));
        add(static_cast<std::uint64_t>(store->getInChannels()));
        add(static_cast<std::uint64_t>(store->getOutChannels()));
        // The order of the loops is part of the fingerprint: walking the same gains row by row
        // would change it. Hashing the bits also tells 0.0 from −0.0, which == does not.
        for (int sp = 0; sp < store->getOutChannels(); ++sp)
            for (double g : column(*store, sp))
                add(std::bit_cast<std::uint64_t>(g));
    }
    EXPECT_EQ(hash, 0x39078473c0a9f231u) << std::hex << hash;
}

TEST(Catalogue, ShapesWithoutANameKeepTheOneTheStoreHad)
{
    // These are the three table entries whose name is null.
    for (DecShape shape : {kDodecagon2o, kRings8x4x3, kRings8x4}) {
        KivDecoderCoefs store;
        store.name = "previous";
        setupLayout(store, shape);
        EXPECT_EQ(store.name, "previous") << shape;
        // An untouched store has 8 outputs, while these layouts have 12, 15 and 12, so any count
        // but 8 shows that the matrix was replaced although the name stayed.
        EXPECT_NE(store.getOutChannels(), 8) << "the layout was still set up";
    }
}

TEST(Catalogue, ShapesOutsideTheCatalogueLeaveTheStoreAlone)
{
    // One value below the range, the first one past its end, and one far beyond it.
    for (int shape : {-1, kNumDecShapes, 1000}) {
        KivDecoderCoefs store;
        store.name = "kept";
        // Marks the last speaker of the default 4 by 8 store, so both a resize and an overwritten
        // matrix would be noticed below.
        store.setCoef(7, 0.1, 0.2, 0.3, 0.4);
        setupLayout(store, static_cast<DecShape>(shape));
        EXPECT_EQ(store.name, "kept");
        ASSERT_EQ(store.getInChannels(), 4);
        ASSERT_EQ(store.getOutChannels(), 8);
        EXPECT_EQ(column(store, 7), (std::vector<double>{0.1, 0.2, 0.3, 0.4})) << shape;
    }
}

// Speaker 1 mirrors 0 and 3 mirrors 2: W and the cos-type rows (odd) equal,
// the sin-type rows (even, from 2 on) negated; a centre has no sin part.
TEST(Catalogue, LiteralLayoutsAreMirrorSymmetric)
{
    for (DecShape shape : kLiteralShapes) {
        SCOPED_TRACE(testing::Message() << "DecShape " << shape);
        const auto store = layout(shape);
        double** m = store->getCoef();
        // Each value is the first speaker of a pair, and its partner is the next column: 0 with 1,
        // 2 with 3.
        for (int left : {0, 2}) {
            for (int r = 0; r < store->getInChannels(); ++r) {
                // Row 0 is even but is W, which has no direction, hence the r >= 2. Rows 0 to 4
                // get the signs +, +, −, +, −.
                const double sign = (r >= 2 && r % 2 == 0) ? -1.0 : 1.0;
                EXPECT_EQ(m[r][left + 1], sign * m[r][left]) << "speaker " << left << " row " << r;
            }
        }
        // Layouts with four speakers have no centre, and column 4 exists only when there are five.
        if (store->getOutChannels() == 5) {
            for (int r = 2; r < store->getInChannels(); r += 2)
                EXPECT_EQ(m[r][4], 0.0) << "centre row " << r;
        }
    }
}

// The table checks column 4 of the first and column 0 of the second; equality here makes each
// check count for both.
TEST(Catalogue, TheSecondKivDecoderIsTheFirst)
{
    const auto a = layout(kItu502oKiv);
    const auto b = layout(kItu502oKivB);
    EXPECT_EQ(a->name, b->name);
    expectSameMatrix(*a, *b);
}

// Two decoders reuse the matrix of another layout but keep their own names.
TEST(Catalogue, SharedMatricesComeUnderTheirOwnNames)
{
    // This local Case hides the table's type of the same name, while cases() still returns the
    // table's entries.
    struct Case {
        DecShape shape, original;
    };
    for (Case c : {Case{kItu50HFOptimisedV1, kItu50FullRangeV2},
                   Case{kItu50MaxAeAv1, kItu50MaxMeMv2}}) {
        const auto copy = layout(c.shape);
        const auto original = layout(c.original);
        // The name is checked against the table as well, since a difference from the original
        // alone would also accept a wrong name.
        EXPECT_STREQ(copy->name.c_str(), cases()[static_cast<std::size_t>(c.shape)].name);
        EXPECT_NE(copy->name, original->name);
        expectSameMatrix(*copy, *original);
    }
}

// A layout set up over another one is the layout alone: nothing of the old
// size or matrix survives.
TEST(Catalogue, SettingUpOverAnotherLayoutGivesTheFreshLayout)
{
    // Going from 9 by 15 to 3 by 4 shrinks both dimensions, so leftover rows or columns would show
    // in the sizes.
    KivDecoderCoefs store;
    setupLayout(store, kRings8x4x3);
    setupLayout(store, kQuad);
    const auto fresh = layout(kQuad);
    EXPECT_EQ(store.name, fresh->name);
    expectSameMatrix(store, *fresh);
}

// The engine with 9 inputs and 24 outputs takes any list of layouts: each
// one decodes through its own matrix, leaves the outputs beyond its speakers
// at exactly 0 and shows its name.
TEST(Catalogue, EngineDecodesAndNamesEveryLayoutOfItsList)
{
    // 9 and 24 are the largest component and speaker counts in the table, so each layout fits the
    // engine.
    constexpr int kIn = 9, kOut = 24, kFrames = 256;
    std::vector<DecShape> all;
    for (int i = 0; i < kNumDecShapes; ++i)
        all.push_back(static_cast<DecShape>(i));
    // Short lists mix sizes in different orders. In the second, 24 speakers are followed by 15 and
    // then 4, so outputs used a moment ago must fall silent. The last list is the whole catalogue.
    const std::vector<std::vector<DecShape>> lists = {
        {kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv},
        {kTwentyFour3D, kRings8x4x3, kQuad, kOctagon3oWithoutCF},
        {kItu50Tesmar, kRings8x4},
        all};

    // Each component gets a sine of its own frequency and phase, so that swapped or missing
    // components change the sum.
    std::vector<std::vector<float>> in(kIn, std::vector<float>(kFrames));
    for (int i = 0; i < kIn; ++i)
        for (int t = 0; t < kFrames; ++t)
            in[static_cast<std::size_t>(i)][static_cast<std::size_t>(t)] =
                static_cast<float>(std::sin(0.013 * (i + 1) * t + i));
    std::vector<float*> inPtr;
    for (auto& ch : in)
        inPtr.push_back(ch.data());
    std::vector<std::vector<float>> out(kOut, std::vector<float>(kFrames));
    std::vector<float*> outPtr;
    for (auto& ch : out)
        outPtr.push_back(ch.data());

    for (const auto& list : lists) {
        KivAmbisonicDecoder engine(static_cast<int>(list.size()), list.data(), kIn, kOut, kFrames);
        engine.setLPGain(0.5f);  // pattern 1: every component passes unchanged
        engine.setSEQ(0.0f);     // plain gains
        for (std::size_t j = 0; j < list.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "DecShape " << list[j]);
            // The engine selects by position in its list, not by DecShape: in the second list, 2
            // means kQuad.
            engine.chooseDec(static_cast<int>(j));
            const Case& cs = cases()[static_cast<std::size_t>(list[j])];
            EXPECT_STREQ(engine.getDecDisplay(), cs.name ? cs.name : "");

            // Outputs start from a value the decode would not produce, so one that is never
            // written fails, including those that must become 0.
            for (auto& ch : out)
                std::fill(ch.begin(), ch.end(), 123.0f);
            engine.processReplacing(inPtr.data(), outPtr.data(), kFrames);

            const auto ref = layout(list[j]);
            double** m = ref->getCoef();
            // Works the matrix product out in double from a separately built store. Spare outputs
            // keep the expected value 0 and get a tolerance of 0, while used ones allow 1e-6 for
            // the engine's float samples.
            for (int sp = 0; sp < kOut; ++sp) {
                const auto& got = out[static_cast<std::size_t>(sp)];
                for (int t = 0; t < kFrames; ++t) {
                    double expect = 0.0;
                    if (sp < cs.speakers)
                        for (int r = 0; r < cs.components; ++r)
                            expect += m[r][sp] * in[static_cast<std::size_t>(r)]
                                                   [static_cast<std::size_t>(t)];
                    ASSERT_NEAR(got[static_cast<std::size_t>(t)], expect,
                                sp < cs.speakers ? 1e-6 : 0.0)
                        << "output " << sp << " frame " << t;
                }
            }
        }
    }
}
