// The numbers behind `plot`: vectors of plane-wave decodes against what the
// matrix implies, and chain responses measured through the engine against
// the transfer functions of the filters.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "ALLPASS.h"
#include "AmbiDecoderClass.h"
#include "ChainResponse.h"
#include "DirectionAnalysis.h"
#include "SARNSEQ.h"

namespace {

using namespace kivrender;
using D = KivAmbisonicDecoder;
using cd = std::complex<double>;

DecodeSettings settingsFor(DecShape shape, const PhysicalSettings& p)
{
    DecodeSettings s;
    s.layout = shape;
    s.values = parameterValues(p, shape);
    return s;
}

DecodeSettings patterns(DecShape shape, double lf, double hf)
{
    PhysicalSettings p;
    p.lfPattern = lf;
    p.hfPattern = hf;
    return settingsFor(shape, p);
}

TEST(PlotVectors, VelocityAndEnergyVectorsOfHandMadeGains)
{
    struct Case {
        std::vector<double> gains;
        std::vector<Direction> speakers;
        double source;  // degrees
        double rV, rVError, rE, rEError;
    };
    const double h = std::numbers::sqrt2 / 2;
    const Case cases[] = {
        // Two equal speakers 90° apart: both vectors halfway, 45° left of a source ahead.
        {{1, 1}, {{0, 0}, {90, 0}}, 0, h, 45, h, 45},
        // The same seen from a source at 90°: the vectors lie clockwise of it.
        {{1, 1}, {{0, 0}, {90, 0}}, 90, h, -45, h, -45},
        // A negative gain: the velocity vector leaves the pair; the energy vector does not.
        {{2, -1}, {{0, 0}, {90, 0}}, 0, std::sqrt(5.0), -26.56505118, std::sqrt(17.0) / 5, 14.03624347},
        // Height: the angle in space, signed by the horizontal side (none here).
        {{1, 1}, {{0, 0}, {0, 90}}, 0, h, 45, h, 45},
    };
    for (const Case& c : cases) {
        const double src = c.source * std::numbers::pi / 180;
        const GerzonVector v = velocityVector(c.gains, c.speakers, src);
        const GerzonVector e = energyVector(c.gains, c.speakers, src);
        EXPECT_NEAR(v.length, c.rV, 1e-9) << c.source;
        EXPECT_NEAR(v.error, c.rVError, 1e-6) << c.source;
        EXPECT_NEAR(e.length, c.rE, 1e-9) << c.source;
        EXPECT_NEAR(e.error, c.rEError, 1e-6) << c.source;
    }
    // Gains that cancel make no velocity vector.
    EXPECT_TRUE(std::isnan(velocityVector({1, -1}, {{0, 0}, {90, 0}}, 0).length));
}

TEST(PlotVectors, RegularHexagonsPointAtTheSourceFromEveryAzimuth)
{
    for (DecShape shape : {kHexagon2oWithCF, kHexagon2oWithoutCF})
        for (double p : {0.5, 1.0, 1.3, 1.6, 1.9}) {
            const DirectionAnalysis a = analyseDirections(patterns(shape, p, p), 720);
            ASSERT_EQ(a.rV.size(), 720u);
            EXPECT_LT(DirectionAnalysis::worstError(a.rV), 0.5) << shape << " pattern " << p;
            EXPECT_LT(DirectionAnalysis::worstError(a.rE), 0.5) << shape << " pattern " << p;
            for (std::size_t t = 0; t < a.rV.size(); ++t)
                ASSERT_FALSE(std::isnan(a.rV[t].error) || std::isnan(a.rE[t].error)) << t;
        }
}

// A plane wave from ahead: W arrives with 1/√2, each speaker's directional
// rows with their cos-type harmonics at 1. rV(p) = p A / ((2 - p) B) with B
// the W weight and A the directional weight along the source, both summed
// over the speakers; they balance (rV = 1) at p = 2B / (A + B).
struct Balance {
    double a, b;
    double pattern() const { return 2 * b / (a + b); }
    double rV(double p) const { return p * a / ((2 - p) * b); }
};

Balance balanceOf(DecShape shape)
{
    KivDecoderCoefs store;
    setupLayout(store, shape);
    double** c = store.getCoef();
    Balance bal{0, 0};
    for (int s = 0; s < store.getOutChannels(); ++s) {
        const double toward = c[1][s] / std::hypot(c[1][s], c[2][s]);  // speaker's cos from X, Y
        bal.b += c[0][s] / std::numbers::sqrt2;
        bal.a += (c[1][s] + c[3][s]) * toward;  // X and U at azimuth 0
    }
    return bal;
}

TEST(PlotVectors, HexagonVelocityVectorFollowsTheBalanceOfTheMatrix)
{
    for (DecShape shape : {kHexagon2oWithCF, kHexagon2oWithoutCF}) {
        const Balance bal = balanceOf(shape);
        EXPECT_NEAR(bal.pattern(), 1.6, 1e-12) << shape;
        for (double p : {0.4, 1.0, 1.3, bal.pattern(), 1.9}) {
            const DirectionAnalysis a = analyseDirections(patterns(shape, p, 1.0), 360);
            for (std::size_t t = 0; t < a.rV.size(); ++t)
                ASSERT_NEAR(a.rV[t].length, bal.rV(p), 2e-6 * bal.rV(p))
                    << shape << " pattern " << p << " azimuth " << a.azimuths[t];
        }
        const DirectionAnalysis at = analyseDirections(patterns(shape, 1.6, 1.0), 360);
        EXPECT_NEAR(at.rV[17].length, 1.0, 2e-6) << shape;
    }
}

TEST(PlotVectors, ItuDirectionErrorIsMeasuredAndMirrorSymmetric)
{
    for (double p : {1.0, 1.3}) {
        const DirectionAnalysis a = analyseDirections(patterns(kItu502oKiv, p, p), 360);
        const double worstV = DirectionAnalysis::worstError(a.rV);
        const double worstE = DirectionAnalysis::worstError(a.rE);
        std::cout << "ITU 5.0, pattern " << p << ": worst rV direction error " << worstV
                  << " degrees, worst rE direction error " << worstE << " degrees\n";
        RecordProperty("itu50_pattern_" + std::to_string(static_cast<int>(p * 10)) + "_rV_deg",
                       std::to_string(worstV));
        RecordProperty("itu50_pattern_" + std::to_string(static_cast<int>(p * 10)) + "_rE_deg",
                       std::to_string(worstE));
        // The layout mirrors about the front-back axis, and so do the errors.
        for (std::size_t t = 0; t < a.azimuths.size(); ++t) {
            const std::size_t m = (a.azimuths.size() - t) % a.azimuths.size();
            ASSERT_NEAR(a.rV[t].error, -a.rV[m].error, 1e-4) << a.azimuths[t];
            ASSERT_NEAR(a.rE[t].error, -a.rE[m].error, 1e-4) << a.azimuths[t];
            ASSERT_NEAR(a.rV[t].length, a.rV[m].length, 1e-6) << a.azimuths[t];
        }
        EXPECT_NEAR(a.rV[0].error, 0.0, 1e-4);
        EXPECT_NEAR(a.rE[180].error, 0.0, 1e-4);
        // An irregular layout does not point exactly everywhere; it is within reason.
        EXPECT_GT(worstV, 0.01);
        EXPECT_LT(worstV, 30.0);
        EXPECT_LT(worstE, 30.0);
    }
}

TEST(PlotVectors, SpeakerGainsAreThePatternWeightedMatrixOnThePlaneWave)
{
    // The centre speaker of the hexagon at pattern p, source at azimuth t:
    // (2 - p)/2 + p/4 (cos t + cos 2t).
    const DirectionAnalysis a = analyseDirections(patterns(kHexagon2oWithCF, 0.6, 1.7), 36);
    for (std::size_t t = 0; t < a.azimuths.size(); ++t) {
        const double r = a.azimuths[t] * std::numbers::pi / 180;
        auto expected = [&](double p) { return (2 - p) / 2 + p / 4 * (std::cos(r) + std::cos(2 * r)); };
        EXPECT_NEAR(a.lfGains[0][t], expected(0.6), 1e-6) << a.azimuths[t];
        EXPECT_NEAR(a.hfGains[0][t], expected(1.7), 1e-6) << a.azimuths[t];
    }
    EXPECT_FLOAT_EQ(a.lfPattern, 0.6f);
    EXPECT_FLOAT_EQ(a.hfPattern, 1.7f);
}

// Transfer functions of the stages at z = e^{jw}.
cd shelfAt(float fs, float fc, float glf, float ghf, double w)
{
    sarnshelf s;
    s.init(fs, fc, glf, ghf);
    const cd zi = std::polar(1.0, -w);
    return static_cast<double>(s.getG()) * (static_cast<double>(s.getA()) + zi) /
           (1.0 + static_cast<double>(s.getB()) * zi);
}

cd crossoverAt(float fs, float fc, float glf, float ghf, double w)
{
    AllPass ap(16);
    ap.SetCutOff(fc, fs);
    const double k = ap.getK();
    const cd zi = std::polar(1.0, -w);
    const cd a = (k + zi) / (1.0 + k * zi);
    return static_cast<double>(glf) * (1.0 + a) / 2.0 + static_cast<double>(ghf) * (1.0 - a) / 2.0;
}

// (s + w1)/(s + w2) through s = 2 (1 - z^-1)/(1 + z^-1).
cd nearFieldAt(double w1, double w2, double w)
{
    const cd zi = std::polar(1.0, -w);
    const cd s = 2.0 * (1.0 - zi) / (1.0 + zi);
    return (s + w1) / (s + w2);
}

struct ChainCase {
    DecShape shape;
    EqMethod eq;
    double lf, hf, fc;
    float speakers, nfc;  // metres, 8 = off
    float fs;
};

cd expectedAt(const ChainCase& c, bool omni, double hz)
{
    const double w = 2 * std::numbers::pi * hz / c.fs;
    // The engine's patterns and cut-off, as its setters store them.
    const float lp = D::FloatToGain(D::GainToFloat(static_cast<float>(c.lf)));
    const float hp = D::FloatToGain(D::GainToFloat(static_cast<float>(c.hf)));
    const float fc = D::FloatToHz(D::HzToFloat(static_cast<float>(c.fc)));
    const float glf = omni ? 2.0f - lp : lp, ghf = omni ? 2.0f - hp : hp;
    cd h = c.eq == EqMethod::Shelves     ? shelfAt(c.fs, fc, glf, ghf, w)
           : c.eq == EqMethod::Crossover ? crossoverAt(c.fs, fc, glf, ghf, w)
                                         : cd(glf);
    if (!omni && c.speakers < 8.0f)
        h *= nearFieldAt(c.nfc < 8.0f ? 342.0 / (c.nfc * c.fs) : 0.0, 342.0 / (c.speakers * c.fs), w);
    return h;
}

TEST(PlotResponse, MeasuredChainMatchesTheFiltersTransferFunctions)
{
    const ChainCase cases[] = {
        {kHexagon2oWithCF, EqMethod::Shelves, 1.3, 1.6, 380, 8, 8, 48000},
        {kHexagon2oWithoutCF, EqMethod::Crossover, 0.7, 1.5, 760, 8, 8, 44100},
        {kItu502oKiv, EqMethod::Gains, 1.2, 0.4, 500, 8, 8, 48000},
        {kItu502oKiv, EqMethod::Shelves, 1.5, 0.8, 50, 2, 1, 48000},             // full near-field
        {kHexagon2oWithCF, EqMethod::Crossover, 1.6, 1.2, 1200, 1.5, 8, 96000},  // poles only
        {kQuad, EqMethod::Shelves, 1.1, 1.4, 300, 0.5, 0.5, 44100},              // first order only
        {kHexagon2oWithCF, EqMethod::Gains, 1.0, 1.0, 760, 7.9, 3, 48000},       // slowest pole
    };
    for (const ChainCase& c : cases) {
        PhysicalSettings p;
        p.lfPattern = c.lf;
        p.hfPattern = c.hf;
        p.crossoverHz = c.fc;
        p.speakerDistance = c.speakers;
        p.nfcDistance = c.nfc;
        p.eq = c.eq;
        const ChainResponse r = measureChain(settingsFor(c.shape, p), c.fs, 12);
        ASSERT_EQ(r.w.response.size(), r.hz.size());
        ASSERT_EQ(r.first.response.size(), r.hz.size());
        EXPECT_EQ(r.first.channel, "X");
        double worstDb = 0, worstComplex = 0;
        for (std::size_t i = 0; i < r.hz.size(); ++i)
            for (bool omni : {true, false}) {
                const cd measured = omni ? r.w.response[i] : r.first.response[i];
                const cd expected = expectedAt(c, omni, r.hz[i]);
                worstDb = std::max(worstDb, std::fabs(20 * std::log10(std::abs(measured) / std::abs(expected))));
                worstComplex = std::max(worstComplex, std::abs(measured - expected) / std::abs(expected));
            }
        std::cout << "shape " << c.shape << ": worst deviation " << worstDb << " dB, " << worstComplex
                  << " relative (complex)\n";
        EXPECT_LT(worstDb, 1e-4) << "shape " << c.shape;
        EXPECT_LT(worstComplex, 1e-5) << "shape " << c.shape;
    }
}

TEST(PlotResponse, FrequenciesSpanTheAudioBandOnALogScale)
{
    const auto hz = logFrequencies(20, 20000, 24, 48000);
    ASSERT_FALSE(hz.empty());
    EXPECT_DOUBLE_EQ(hz.front(), 20);
    EXPECT_NEAR(hz.back(), 20000, 1e-6);
    EXPECT_NEAR(hz[24], 40, 1e-9);
    // Below 0.49 of a low rate.
    EXPECT_NEAR(logFrequencies(20, 20000, 24, 22050).back(), 0.49 * 22050, 1e-6);
}

}  // namespace
