// The optimised decoders judged as every design is: Gerzon's figures
// measured from signals decoded by the real-time decoder, beside the AllRAD
// start and the catalogue's hand-optimised ITU 5.0 decoder; symmetry, the
// same matrices from the same seed, weights, progress and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numbers>
#include <iostream>

#include "Harmonics.h"
#include "RigCatalogue.h"
#include "RigError.h"
#include "design/Design.h"
#include "design/DesignReport.h"
#include "design/GerzonMeasure.h"
#include "design/OptimiseCost.h"
#include "files/SpeakerString.h"

using namespace kivrig;

namespace {

DesignRequest request(const std::string& speakers, int order, Method method)
{
    DesignRequest r;
    r.layout = parseSpeakerString(speakers);
    r.order = order;
    r.method = method;
    return r;
}

bool sameBits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b)
{
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<std::size_t>(a.size())) == 0;
}

// How the real-time decoder splits a decoder that asks for phase-aligned
// bands, measured: the low band alone at the crossover, -6 dB when the
// bands are in phase, -3 dB in quadrature. Figures measured from a decoder
// that splits otherwise than the optimiser assumed would be another
// decoder's.
bool splitsPhaseAligned()
{
    Design d = design(request("0,60,120,180,-120,-60", 1, Method::ModeMatching));
    d.decoder.crossoverForm = CrossoverForm::PhaseAligned;
    d.decoder.hf.setZero();
    MeasureOptions m;
    m.atListener = false;
    const auto g = measureGains(d.decoder, {{0.0, 0.0}}, d.decoder.crossoverHz, m);
    const double alone = d.decoder.weighted(false).row(0).sum();  // speaker 0 at 0°, a source at 0°
    return std::abs(g[0][0]) / alone < 0.6;
}

#define SKIP_UNLESS_PHASE_ALIGNED()                                                             \
    if (!splitsPhaseAligned())                                                                  \
    GTEST_SKIP() << "the real-time decoder does not split phase-aligned bands yet: the figures " \
                    "measured from it would be of another decoder"

// The ITU 5.0 decoder optimised for bands of `form`, beside AllRAD, the
// catalogue's hand-optimised single band and a regular hexagon's designed
// decoder, at each of kAcrossHz: the worst rE angle error and the shortest
// and longest |rE| over every direction.
constexpr double kAcrossHz[] = {1600.0, 3200.0, 6400.0, 12800.0};

struct Across {
    RegionFigures ours, catalogue, allrad, hexagon;
};

std::vector<Across> itu50Across(CrossoverForm form)
{
    DesignRequest r = request("30,-30,110,-110,0", 2, Method::Optimise);
    r.optimise.crossoverForm = form;
    const Design ours = design(r);
    EXPECT_EQ(ours.decoder.crossoverForm, form);
    const DecoderDescription catalogue = catalogueItu50();
    Design hexagon = design(request("0,60,120,180,-120,-60", 2, Method::Auto));
    hexagon.decoder.crossoverForm = form;
    std::cout << crossoverFormName(form) << " bands, optimised in " << ours.optimised->seconds
              << " s: worst rE angle, |rE| least..most\n     Hz  optimised              layout 28"
                 "              allrad                 hexagon\n";
    std::vector<Across> out;
    for (double hz : kAcrossHz) {
        out.push_back({measureAt(ours.decoder, hz).region("all"), measureAt(catalogue, hz).region("all"),
                       measureAt(ours.optimised->start, hz).region("all"),
                       measureAt(hexagon.decoder, hz).region("all")});
        std::printf("%7.0f", hz);
        for (const RegionFigures* f : {&out.back().ours, &out.back().catalogue, &out.back().allrad, &out.back().hexagon})
            std::printf("  %5.2f° %.3f..%.3f", f->rEErrorMax, f->rEMin, f->rEMax);
        std::printf("\n");
    }
    return out;
}

// rE's worst angle error at most `slack` times the catalogue's and half of
// AllRAD's at each frequency; the hexagon's |rE| max-rE's 0.866 throughout.
void expectHeldAcross(const std::vector<Across>& across, double slack)
{
    for (std::size_t k = 0; k < across.size(); ++k) {
        const Across& a = across[k];
        EXPECT_LE(a.ours.rEErrorMax, slack * a.catalogue.rEErrorMax) << kAcrossHz[k];
        EXPECT_LE(a.ours.rEErrorMax, 0.5 * a.allrad.rEErrorMax) << kAcrossHz[k];
        EXPECT_NEAR(a.hexagon.rEMin, 0.866, 0.005) << kAcrossHz[k];
        EXPECT_NEAR(a.hexagon.rEMax, 0.866, 0.005) << kAcrossHz[k];
    }
}

}  // namespace

// With bands in phase, the optimised ITU 5.0 decoder holds its figures
// across the high band: from two octaves above the crossover to 12.8 kHz
// its rE points at the source at worst as closely as the catalogue's
// hand-optimised decoder, and at most half as far off as AllRAD's.
TEST(RigOptimise, Itu50HoldsItsFiguresAcrossTheHighBand)
{
    SKIP_UNLESS_PHASE_ALIGNED();
    expectHeldAcross(itu50Across(CrossoverForm::PhaseAligned), 1.0);
}

// In quadrature the low band's energy leaks in at only 6 dB per octave and
// the optimiser allows for it: at worst twice the catalogue's error.
TEST(RigOptimise, Itu50InQuadratureHoldsItsFiguresAcrossTheHighBand)
{
    expectHeldAcross(itu50Across(CrossoverForm::Quadrature), 2.0);
}

// ITU 5.0 at order 2: in every region the optimised decoder's rV and rE
// point at least as close to the source as both AllRAD's and the
// catalogue's, its |rE| in front is at least as long, and its energy is at
// least as even.
TEST(RigOptimise, Itu50BeatsAllradAndTheCatalogueInEveryRegion)
{
    SKIP_UNLESS_PHASE_ALIGNED();
    const DesignRequest r = request("30,-30,110,-110,0", 2, Method::Optimise);
    const Design d = design(r);
    ASSERT_TRUE(d.optimised);
    EXPECT_EQ(d.method, Method::Optimise);
    EXPECT_EQ(d.start, Method::AllRAD);
    EXPECT_EQ(d.decoder.method, "optimise");
    const DesignComparison c = compareWithStart(d);
    const GerzonFigures catalogue = measureGerzon(catalogueItu50());
    std::cout << formatComparison(c) << "catalogue layout 28, single band:\n" << formatFigures(catalogue);
    for (const char* region : {"front", "sides", "back"}) {
        const RegionFigures& ours = c.after.region(region);
        for (const GerzonFigures* other : {&c.before, &catalogue}) {
            const RegionFigures& them = other->region(region);
            EXPECT_LE(ours.rVErrorMax, them.rVErrorMax) << region;
            EXPECT_LE(ours.rEErrorMax, them.rEErrorMax) << region;
            if (std::string(region) == "front") {
                EXPECT_GE(ours.rEMin, them.rEMin);
                EXPECT_GE(ours.rEMean, them.rEMean);
            }
        }
    }
    EXPECT_LE(c.after.region("all").energySpreadDb, c.before.region("all").energySpreadDb);
    EXPECT_LE(c.after.region("all").energySpreadDb, catalogue.region("all").energySpreadDb);
    EXPECT_GT(c.after.region("all").rVMin, 0.9);
}

// A ring of eight with the speaker at 180° missing: the largest angle
// errors of rV and rE, anywhere, less than half of AllRAD's.
TEST(RigOptimise, RingWithAGapHalvesAllradsAngleErrors)
{
    for (int order : {2, 3}) {
        DesignRequest r = request("0,45,90,135,-135,-90,-45", order, Method::Optimise);
        r.optimise.crossoverForm = splitsPhaseAligned() ? CrossoverForm::PhaseAligned : CrossoverForm::Quadrature;
        const Design d = design(r);
        const DesignComparison c = compareWithStart(d);
        std::cout << "ring of 8 without 180°, order " << order << ":\n" << formatComparison(c);
        const RegionFigures& before = c.before.region("all");
        const RegionFigures& after = c.after.region("all");
        EXPECT_LT(after.rVErrorMax, 0.5 * before.rVErrorMax) << order;
        EXPECT_LT(after.rEErrorMax, 0.5 * before.rEErrorMax) << order;
        EXPECT_LT(after.energySpreadDb, before.energySpreadDb) << order;
    }
}

// A mirror-symmetric rig keeps its symmetry exactly, on the circle and on
// the sphere, and the same seed gives the same matrices bit for bit.
TEST(RigOptimise, SymmetricExactlyAndTheSameFromTheSameSeed)
{
    struct Case { const char* speakers; int order; };
    for (const Case k : {Case{"30,-30,110,-110,0", 2},
                         Case{"30,-30,0,90,-90,150,-150,45/45,-45/45,135/45,-135/45", 2}}) {
        DesignRequest r = request(k.speakers, k.order, Method::Optimise);
        r.optimise.gridStepDegrees = 15.0;
        r.optimise.seed = 7;
        const Design a = design(r), b = design(r);
        EXPECT_TRUE(sameBits(a.decoder.lf, b.decoder.lf)) << k.speakers;
        EXPECT_TRUE(sameBits(a.decoder.hf, b.decoder.hf)) << k.speakers;
        EXPECT_TRUE(a.symmetrised);
        Layout real = a.decoder.layout;
        std::erase_if(real.speakers, [](const Speaker& s) { return s.imaginary; });
        const std::vector<int> mirror = mirrorPairs(real);
        ASSERT_FALSE(mirror.empty());
        for (const Eigen::MatrixXd* m : {&a.decoder.lf, &a.decoder.hf})
            for (Eigen::Index s = 0; s < m->rows(); ++s)
                for (Eigen::Index c = 0; c < m->cols(); ++c) {
                    const double sign = isOddInY(a.decoder.components[static_cast<std::size_t>(c)]) ? -1.0 : 1.0;
                    EXPECT_EQ((*m)(s, c), sign * (*m)(mirror[static_cast<std::size_t>(s)], c)) << k.speakers;
                }
        // The optimiser moved the start, and a run from a perturbed start
        // came from that seed's numbers.
        EXPECT_FALSE(sameBits(a.decoder.hf, a.optimised->start.weighted(true)));
        EXPECT_LT(a.optimised->high.cost, a.optimised->high.startCost);
    }
}

// The region weights are the user's: with the front counting no more than
// the rest, rE in front is shorter than by default; a weight of 0
// everywhere is refused.
TEST(RigOptimise, RegionWeightsSteerTheDesign)
{
    DesignRequest r = request("30,-30,110,-110,0", 2, Method::Optimise);
    MeasureOptions m;
    m.stepDegrees = 5.0;
    const double byDefault = measureGerzon(design(r).decoder, m).region("front").rEMean;
    r.optimise.regions.front = 1.0;
    const double even = measureGerzon(design(r).decoder, m).region("front").rEMean;
    EXPECT_LT(even, byDefault - 0.01);
    r.optimise.regions = {0.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_THROW(design(r), RigError);
}

// Progress arrives band by band; asking to stop ends the design early with
// the best decoder found so far, still symmetric and usable.
TEST(RigOptimise, ProgressReportsAndCanStop)
{
    DesignRequest r = request("0,45,90,135,-135,-90,-45", 3, Method::Optimise);
    std::vector<std::string> bands;
    int calls = 0;
    r.optimise.progress = [&](const OptimiseProgress& p) {
        if (bands.empty() || bands.back() != p.band)
            bands.push_back(p.band);
        EXPECT_LE(p.cost, p.startCost);
        EXPECT_EQ(p.runs, 3);
        return ++calls < 3;
    };
    const Design d = design(r);
    EXPECT_TRUE(d.optimised->stopped);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(bands, std::vector<std::string>{"low"});
    EXPECT_LE(d.optimised->low.cost, d.optimised->low.startCost);
    EXPECT_EQ(d.decoder.speakerCount(), 7);
    EXPECT_TRUE(d.decoder.lf.allFinite() && d.decoder.hf.allFinite());

    r.optimise.progress = [&](const OptimiseProgress& p) {
        if (bands.back() != p.band)
            bands.push_back(p.band);
        return true;
    };
    bands.clear();
    bands.push_back("");
    const Design full = design(r);
    EXPECT_FALSE(full.optimised->stopped);
    EXPECT_EQ(bands, (std::vector<std::string>{"", "low", "high", "both"}));
}

// The gradient the optimiser follows is the cost's, for both splits and a
// high band raised above the low: every entry of both matrices against a
// central difference, the bands counted unequally as the joint run counts them.
TEST(RigOptimise, TheCostsGradientIsTheCostsForBothSplits)
{
    for (CrossoverForm form : {CrossoverForm::PhaseAligned, CrossoverForm::Quadrature}) {
        DecoderDescription d = design(request("30,-30,110,-110,0", 2, Method::AllRAD)).decoder;
        d.crossoverForm = form;
        d.crossoverRatioDb = 1.5;
        const auto dirs = measurementGrid(true, 10.0);
        const auto n = static_cast<Eigen::Index>(dirs.size());
        CriteriaGrid g{Eigen::MatrixXd(n, 5), Eigen::MatrixXd(n, 3), Eigen::VectorXd::Constant(n, 1.0 / n),
                       Eigen::VectorXd::Constant(n, 1.0 / n), Eigen::VectorXd::Constant(n, 1.0 / n)};
        double h[kMaxComponents];
        for (Eigen::Index i = 0; i < n; ++i) {
            const double az = dirs[static_cast<std::size_t>(i)].first * std::numbers::pi / 180.0;
            sn3dAll(kMaxOrder, az, 0.0, h);
            for (Eigen::Index c = 0; c < 5; ++c)
                g.y(i, c) = h[d.components[static_cast<std::size_t>(c)]];
            g.theta.row(i) << std::cos(az), std::sin(az), 0.0;
            g.aim[i] *= 1.0 + 0.5 * std::cos(az);  // unlike the other weights
        }
        Eigen::MatrixXd u(5, 3);
        for (int s = 0; s < 5; ++s)
            u.row(s) = d.layout.speakers[static_cast<std::size_t>(d.layout.realIndices()[static_cast<std::size_t>(s)])]
                           .direction();
        std::vector<CriteriaPoint> points = criteriaPoints(d, false), high = criteriaPoints(d, true);
        points.insert(points.end(), high.begin(), high.end());
        CriteriaCost cost(g, u, CriterionWeights{}, true, points, d.weighted(false), d.weighted(true));
        Eigen::MatrixXd low = d.weighted(false) * 1.1, hf = d.weighted(true) * 0.9, dLow, dHigh;
        low(1, 2) += 0.05;
        hf(3, 0) -= 0.07;
        cost(low, hf, 0.7, 1.3, &dLow, &dHigh);
        auto total = [&](const Eigen::MatrixXd& l, const Eigen::MatrixXd& m) {
            const CriteriaCost::Value v = cost(l, m, 0.7, 1.3, nullptr, nullptr);
            return 0.7 * v.low + 1.3 * v.high;
        };
        for (Eigen::Index i = 0; i < low.size(); ++i)
            for (bool ofHigh : {false, true}) {
                Eigen::MatrixXd up = ofHigh ? hf : low, down = up;
                up.data()[i] += 1e-6;
                down.data()[i] -= 1e-6;
                const double central = ofHigh ? (total(low, up) - total(low, down)) / 2e-6
                                              : (total(up, hf) - total(down, hf)) / 2e-6;
                EXPECT_NEAR((ofHigh ? dHigh : dLow).data()[i], central, 1e-6 * (1.0 + std::fabs(central)))
                    << crossoverFormName(form) << " entry " << i << (ofHigh ? " high" : " low");
            }
    }
}

TEST(RigOptimise, RefusesToStartFromItselfAndToCompareUnoptimisedDesigns)
{
    DesignRequest r = request("30,-30,110,-110,0", 2, Method::Optimise);
    r.optimiseFrom = Method::Optimise;
    EXPECT_THROW(design(r), RigError);
    EXPECT_THROW(compareWithStart(design(request("30,-30,110,-110,0", 2, Method::AllRAD))), RigError);
    EXPECT_EQ(parseMethod("optimise"), Method::Optimise);
}
