// `render --decoder` with a binaural decoder file: the left and right ear
// through the partitioned convolution, run by the built program. Filters of
// known values show the FIRs at frame 0 and the conventions' weights; a
// decoder designed from Debian's default HRTF set shows the ears apart.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "RendererTestKit.h"
#include "design/BinauralDesign.h"
#include "files/BinauralJson.h"
#include "files/SofaFile.h"

using namespace renderertest;

namespace {

constexpr int kRate = 48000;
constexpr long kFrames = 2400;

// A decoder of made-up filters: every tap of every filter differs, so that
// a filter taken for another, or a tap late, shows.
kivrig::BinauralDecoder madeUp(int order, bool horizontal, int taps)
{
    kivrig::BinauralDecoder d;
    d.name = "made up";
    d.hrtfName = "none";
    d.rate = kRate;
    d.method = kivrig::BinauralMethod::LeastSquares;
    d.order = order;
    d.horizontal = horizontal;
    d.components = kivrig::componentSet(order, horizontal);
    d.length = taps;
    d.filters.resize(2 * d.components.size() * static_cast<std::size_t>(taps));
    for (std::size_t i = 0; i < d.filters.size(); ++i)
        d.filters[i] = static_cast<float>(0.3 * std::sin(0.37 * static_cast<double>(i) + 0.1) *
                                          std::exp(-static_cast<double>(i % static_cast<std::size_t>(taps)) / 80.0));
    return d;
}

// The ears' signals of an impulse at frame 0 from `dir`, in double: the sum
// of each component's filter by its SN3D value.
std::vector<double> expectedEar(const kivrig::BinauralDecoder& d, kivrig::Ear ear, Dir dir)
{
    std::vector<double> y(static_cast<std::size_t>(kFrames), 0.0);
    for (int c = 0; c < d.componentCount(); ++c)
        for (int n = 0; n < d.length; ++n)
            y[static_cast<std::size_t>(n)] += sn3d(d.components[static_cast<std::size_t>(c)], dir) * d.filter(ear, c)[n];
    return y;
}

// An impulse at frame 0 from `dir`, in the channels of `letters` (FuMa) or
// `channels` AmbiX channels.
Audio impulse(const std::string& letters, int channels, Dir dir, int rate = kRate)
{
    Audio a{letters.empty() ? channels : static_cast<int>(letters.size()), rate, 0, {}};
    a.samples.assign(static_cast<std::size_t>(a.channels * kFrames), 0.0f);
    for (int c = 0; c < a.channels; ++c)
        a.samples[static_cast<std::size_t>(c)] = static_cast<float>(
            letters.empty() ? sn3d(c, dir) : fuma(letters[static_cast<std::size_t>(c)], dir));
    return a;
}

double worstError(const Audio& out, int channel, const std::vector<double>& expected)
{
    double worst = 0.0;
    for (long t = 0; t < out.frames(); ++t)
        worst = std::max(worst, std::fabs(out.at(t, channel) - expected[static_cast<std::size_t>(t)]));
    return worst;
}

}  // namespace

// An impulse in W alone and one from a first-order direction, read as AmbiX
// and as FuMa: each ear is the file's filters from frame 0 on (no latency),
// whatever the convention; the summary says what played it, and blocks of
// multiples of one partition give the same bits.
TEST(RigBinauralRender, ImpulseGivesTheFiltersFromFrameZero)
{
    TempDir dir;
    const kivrig::BinauralDecoder d = madeUp(1, false, 300);
    kivrig::writeBinauralJson(d, dir / "b.json");
    struct Case {
        const char* what;
        std::string letters;  // FuMa; empty: AmbiX
        Dir dir;
        bool wOnly;
    };
    for (const Case& c : {Case{"W alone, AmbiX", "", {0, 0}, true}, Case{"left and up, AmbiX", "", {70, 25}, false},
                          Case{"left and up, FuMa", "WXYZ", {70, 25}, false}}) {
        Audio in = impulse(c.letters, 4, c.dir);
        if (c.wOnly)
            for (int ch = 1; ch < 4; ++ch)
                in.samples[static_cast<std::size_t>(ch)] = 0.0f;
        writeAudio(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const Outcome r = runRenderer({"render", dir / "in.wav", dir / "out.wav", "--decoder", dir / "b.json",
                                       "--input", c.letters.empty() ? "ambix" : "fuma"});
        ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
        const Audio out = readAudio(dir / "out.wav");
        ASSERT_EQ(out.channels, 2) << c.what;
        ASSERT_EQ(out.frames(), kFrames) << c.what;
        EXPECT_EQ(channelMap(dir / "out.wav"), (std::vector<int>{SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}))
            << c.what;
        for (int ear = 0; ear < 2; ++ear) {
            std::vector<double> expected(static_cast<std::size_t>(kFrames), 0.0);
            if (c.wOnly)
                std::copy(d.filter(static_cast<kivrig::Ear>(ear), 0), d.filter(static_cast<kivrig::Ear>(ear), 0) + d.length,
                          expected.begin());
            else
                expected = expectedEar(d, static_cast<kivrig::Ear>(ear), c.dir);
            EXPECT_NEAR(out.at(0, ear), expected[0], 1e-6) << c.what << ", ear " << ear;
            EXPECT_LT(worstError(out, ear, expected), 1e-6) << c.what << ", ear " << ear;
        }
        for (const char* says : {"binaural, order 1 full sphere, HRTF set \"none\", method ls",
                                 "300 taps per filter at 48000 Hz", "in partitions of 512 frames; latency 0 frames"})
            EXPECT_NE(r.out.find(says), std::string::npos) << c.what << ": " << says << "\n" << r.out;
    }
    // Blocks of 256 and 768 frames: partitions of 256 both, the same bits.
    writeAudio(dir / "in.wav", fumaScene("WXYZ", {{30, 0}, {-120, 10}}, 20000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Audio byBlock[2];
    for (int i = 0; i < 2; ++i) {
        const std::string block = i == 0 ? "256" : "768";
        const Outcome r = runRenderer({"render", dir / "in.wav", dir / ("out" + block + ".wav"), "--decoder",
                                       dir / "b.json", "--input", "fuma", "--block", block});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("in partitions of 256 frames"), std::string::npos) << r.out;
        byBlock[i] = readAudio(dir / ("out" + block + ".wav"));
    }
    EXPECT_EQ(byBlock[0].samples, byBlock[1].samples);
}

// Our first product's horizontal second order, W X Y U V in FuMa, through a
// horizontal second-order decoder: each component found in its channel and
// brought to SN3D.
TEST(RigBinauralRender, HorizontalSecondOrderFumaStream)
{
    TempDir dir;
    const kivrig::BinauralDecoder d = madeUp(2, true, 200);
    kivrig::writeBinauralJson(d, dir / "b.json");
    for (const Dir at : {Dir{0, 0}, Dir{100, 0}, Dir{-35, 0}}) {
        writeAudio(dir / "in.wav", impulse("WXYUV", 5, at), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const Outcome r = runRenderer({"render", dir / "in.wav", dir / "out.wav", "--decoder", dir / "b.json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("FuMa W X Y U V"), std::string::npos) << r.out;
        const Audio out = readAudio(dir / "out.wav");
        ASSERT_EQ(out.channels, 2);
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LT(worstError(out, ear, expectedEar(d, static_cast<kivrig::Ear>(ear), at)), 1e-6)
                << "from " << at.az << "°, ear " << ear;
    }
}

// Files the decoder cannot play are refused with the reason, and nothing is
// written.
TEST(RigBinauralRender, RefusesAnotherRateOrMissingComponents)
{
    TempDir dir;
    kivrig::writeBinauralJson(madeUp(1, false, 64), dir / "b.json");
    struct Case {
        Audio in;
        std::vector<std::string> says;
    };
    for (const Case& c : {Case{impulse("", 4, {0, 0}, 44100), {"its filters are for 48000 Hz", "has 44100 Hz"}},
                          Case{impulse("WXYUV", 5, {0, 0}), {"which needs W X Y Z", "without Z"}}}) {
        writeAudio(dir / "in.wav", c.in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const Outcome r = runRenderer({"render", dir / "in.wav", dir / "out.wav", "--decoder", dir / "b.json"});
        EXPECT_NE(r.exitCode, 0);
        for (const std::string& says : c.says)
            EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
        EXPECT_FALSE(std::ifstream(dir / "out.wav")) << r.err;
    }
}

// A decoder designed from the default set, fed a 3 kHz tone from the left
// (and from the right) as W X Y U V: the near ear is the louder, by what a
// head shadows at that frequency.
TEST(RigBinauralRender, SourceOnTheLeftIsLouderInTheLeftEar)
{
    if (!std::ifstream(kivrig::kDefaultSofaPath))
        GTEST_SKIP() << "no " << kivrig::kDefaultSofaPath << " (Debian package libmysofa1)";
    const kivrig::HrirSet set = kivrig::readSofa(kivrig::kDefaultSofaPath);
    kivrig::BinauralRequest q;
    q.order = 2;
    q.horizontal = true;
    q.length = 256;
    TempDir dir;
    kivrig::writeBinauralJson(kivrig::designBinaural(set, q), dir / "b.json");
    const int rate = static_cast<int>(set.rate);
    for (const double az : {90.0, -90.0}) {
        const long frames = rate / 2;
        Audio in{5, rate, 0, std::vector<float>(static_cast<std::size_t>(5 * frames))};
        for (long t = 0; t < frames; ++t)
            for (int c = 0; c < 5; ++c)
                in.samples[static_cast<std::size_t>(5 * t + c)] = static_cast<float>(
                    0.3 * std::sin(2 * std::numbers::pi * 3000.0 * t / rate) * fuma("WXYUV"[c], {az, 0}));
        writeAudio(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const Outcome r = runRenderer({"render", dir / "in.wav", dir / "out.wav", "--decoder", dir / "b.json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Audio out = readAudio(dir / "out.wav");
        ASSERT_EQ(out.channels, 2);
        double energy[2] = {0, 0};
        for (long t = frames / 4; t < frames; ++t)  // past the filters' onset
            for (int ear = 0; ear < 2; ++ear)
                energy[ear] += out.at(t, ear) * out.at(t, ear);
        const double nearOverFarDb = 10 * std::log10(az > 0 ? energy[0] / energy[1] : energy[1] / energy[0]);
        EXPECT_GT(nearOverFarDb, 6.0) << "from " << az << "°";
    }
}
