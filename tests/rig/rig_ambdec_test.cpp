// The AmbDec presets Debian ships, read in place: every one loads; a single
// band decodes to exactly its matrix; a dual band's low and high bands reach
// its LF and HF matrices away from the crossover, measured from sines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "SignalMeasure.h"
#include "decode/RigDecoder.h"
#include "files/AmbdecFile.h"

using namespace kivrig;

namespace {

const char* kPresets = "/usr/share/ambdec/presets";

std::vector<std::string> presets()
{
    std::vector<std::string> out;
    if (std::filesystem::is_directory(kPresets))
        for (const auto& e : std::filesystem::directory_iterator(kPresets))
            if (e.path().extension() == ".ambdec")
                out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

#define SKIP_WITHOUT_PRESETS()                                                                      \
    if (presets().empty())                                                                          \
    GTEST_SKIP() << "no AmbDec presets in " << kPresets << ": install Debian's ambdec package"

RigDecoderSetup plainSetup(const DecoderDescription& d, int maxBlock)
{
    RigDecoderSetup s;
    s.input = Convention::AmbiX;
    s.sampleRate = 48000.0;
    s.maxBlock = maxBlock;
    s.nearField = false;
    s.compensation = false;
    (void)d;
    return s;
}

// Gain of speaker s from AmbiX channel `acn` at hz: the amplitude of the
// settled sine, from the decoded signals.
Eigen::MatrixXd measuredMatrix(const DecoderDescription& d, double hz)
{
    const int frames = 4096 + 2 * static_cast<int>(48000.0 / hz);
    RigDecoder dec;
    dec.prepare(d, plainSetup(d, frames));
    const int ch = dec.inputChannels(), sp = dec.speakerCount();
    std::vector<float> in(static_cast<std::size_t>(ch * frames)), out(static_cast<std::size_t>(sp * frames));
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (int c = 0; c < ch; ++c)
        ip.push_back(in.data() + static_cast<std::size_t>(c * frames));
    for (int s = 0; s < sp; ++s)
        op.push_back(out.data() + static_cast<std::size_t>(s * frames));
    Eigen::MatrixXd m(sp, static_cast<Eigen::Index>(d.components.size()));
    const double w = 2.0 * std::numbers::pi * hz / 48000.0;
    for (std::size_t c = 0; c < d.components.size(); ++c) {
        std::fill(in.begin(), in.end(), 0.0f);
        for (int n = 0; n < frames; ++n)
            in[static_cast<std::size_t>(d.components[c] * frames + n)] = static_cast<float>(std::sin(w * n));
        dec.reset();
        dec.process(ip.data(), op.data(), frames);
        for (int s = 0; s < sp; ++s) {
            const std::vector<float> y(op[static_cast<std::size_t>(s)], op[static_cast<std::size_t>(s)] + frames);
            m(s, static_cast<Eigen::Index>(c)) = measure::amplitudeAt(y, hz, 48000.0, 4096);
        }
    }
    return m;
}

// Largest |dB| between measured and expected gains, over the gains within
// 40 dB of the band's largest (smaller ones are below any audible share).
double worstDb(const Eigen::MatrixXd& measured, const Eigen::MatrixXd& expected)
{
    const double floor = expected.cwiseAbs().maxCoeff() * 0.01;
    double worst = 0.0;
    for (Eigen::Index i = 0; i < expected.size(); ++i)
        if (std::fabs(expected(i)) > floor)
            worst = std::max(worst, std::fabs(20.0 * std::log10(measured(i) / std::fabs(expected(i)))));
    return worst;
}

}  // namespace

TEST(RigAmbdec, EveryShippedPresetLoads)
{
    SKIP_WITHOUT_PRESETS();
    int dual = 0, single = 0;
    for (const std::string& p : presets()) {
        const DecoderDescription d = readAmbdec(p);
        EXPECT_GT(d.speakerCount(), 0) << p;
        (d.dualBand ? dual : single)++;
        RigDecoder dec;
        EXPECT_NO_THROW(dec.prepare(d, plainSetup(d, 64))) << p;
    }
    EXPECT_EQ(dual + single, 60);
    EXPECT_GE(single, 1);
}

TEST(RigAmbdec, SingleBandPresetDecodesToExactlyItsMatrix)
{
    SKIP_WITHOUT_PRESETS();
    // stereo.ambdec, FuMa W X Y: an impulse on each channel of a FuMa stream
    // comes out as the preset's row times its order gain.
    const DecoderDescription d = readAmbdec(std::string(kPresets) + "/stereo.ambdec");
    ASSERT_FALSE(d.dualBand);
    RigDecoderSetup setup = plainSetup(d, 8);
    setup.input = Convention::FuMa;
    RigDecoder dec;
    dec.prepare(d, setup);
    ASSERT_EQ(dec.inputChannels(), 3);
    const double file[6][3] = {{0.0, 0.23474, 0.23474},  {0.0, 0.23474, -0.23474},
                               {0.56569, 0.07856, 0.12451}, {0.56569, 0.07856, -0.12451},
                               {0.29227, 0.13864, 0.21973}, {0.29227, 0.13864, -0.21973}};
    const double orderGain[3] = {1.0, 3.0, 3.0};
    for (int c = 0; c < 3; ++c) {
        float in[3][8] = {}, out[6][8] = {};
        in[c][0] = 1.0f;
        const float* ip[3] = {in[0], in[1], in[2]};
        float* op[6] = {out[0], out[1], out[2], out[3], out[4], out[5]};
        dec.reset();
        dec.process(ip, op, 8);
        for (int s = 0; s < 6; ++s) {
            EXPECT_NEAR(out[s][0], file[s][c] * orderGain[c], 1e-6) << "speaker " << s << " channel " << c;
            EXPECT_EQ(out[s][1], 0.0f);
        }
    }
}

// With the near-field option off, the low band reaches the LF matrix below
// the crossover and the high band the HF matrix above it. The engine's
// crossover is first order: the other band leaks by |H|^2 = x^2 / (1 + x^2)
// at x octaves... so how far away the 0.1 dB holds depends on how much the
// two matrices differ; the test finds that distance for every preset.
TEST(RigAmbdec, DualBandPresetsReachTheirMatricesAwayFromTheCrossover)
{
    SKIP_WITHOUT_PRESETS();
    int holdsAtThree = 0, total = 0;
    double farthestNeeded = 0.0;
    for (const std::string& p : presets()) {
        const DecoderDescription d = readAmbdec(p);
        if (!d.dualBand)
            continue;
        ++total;
        const Eigen::MatrixXd lf = d.weighted(false), hf = d.weighted(true);
        double needed = 0.0;
        for (int octaves = 3; octaves <= 7; ++octaves) {
            const double k = std::pow(2.0, octaves);
            const double low = worstDb(measuredMatrix(d, d.crossoverHz / k), lf);
            const double high = d.crossoverHz * k < 20000.0 ? worstDb(measuredMatrix(d, d.crossoverHz * k), hf) : 0.0;
            if (low < 0.1 && high < 0.1) {
                needed = octaves;
                break;
            }
        }
        std::printf("%-28s crossover %4.0f Hz: within 0.1 dB from %s octaves\n",
                    std::filesystem::path(p).filename().c_str(), d.crossoverHz,
                    needed > 0 ? std::to_string(static_cast<int>(needed)).c_str() : "beyond 7");
        EXPECT_GT(needed, 0.0) << p;
        holdsAtThree += needed == 3.0;
        farthestNeeded = std::max(farthestNeeded, needed);
    }
    std::printf("%d of %d dual-band presets within 0.1 dB at three octaves; all by %.0f octaves\n",
                holdsAtThree, total, farthestNeeded);
}
