// Binaural decoders in the rig edition's processor, as a host runs it: the
// ears on outputs 1 and 2 bit-identical to `bformat-decode render --decoder`
// at the host's blocks, every other output silent, no latency, bass
// management passing the ears by; crossfades from a loudspeaker decoder
// and back; files it cannot play refused while the decoder before plays
// on; gain, mute, solo and meters on the ears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "RigPlayerKit.h"
#include "files/BinauralJson.h"

using namespace rigplayertest;

namespace {

constexpr int kRate = 48000;

// The largest |out - g * want| of an ear.
double worstOff(const Feeds& out, const Feeds& want, int ear, float g)
{
    double worst = 0.0;
    const auto e = static_cast<std::size_t>(ear);
    for (std::size_t t = 0; t < out[e].size(); ++t)
        worst = std::max(worst, std::fabs(static_cast<double>(out[e][t]) - g * want[e][t]));
    return worst;
}

}  // namespace

// Each decoder at the renderer's blocks and a host's odd ones, the host's
// block length the player's: the same bits on the ears, silence on the 62
// other outputs, latency 0. Bass management on (with a subwoofer channel
// of its own) changes none of it.
TEST(RigPlayerBinaural, EarsAreBitIdenticalToTheRendererAndTheOtherOutputsSilent)
{
    TempDir dir;
    const auto cases = binauralCases(dir);
    SKIP_WITHOUT_HRTF_SET(cases);
    eachBinauralRender(dir, cases, [&](const BinauralCase& c, int block, const Feeds& in,
                                       const Audio& want) {
        for (bool bass : {false, true}) {
            kivrig::RigPlayer player(kRate, block);
            player.setBass(bass);
            player.setSubChannel(3);
            ASSERT_EQ(loadFile(player, c.path), "");
            const Feeds out = play(player, in, block);
            EXPECT_EQ(differingFrames(out, want, 0), 0) << (bass ? "bass on" : "bass off");
            EXPECT_EQ(player.latency(), 0);
            EXPECT_EQ(player.meters().outputsInUse.load(), 2);
        }
    });
}

// Loudspeakers, then a binaural decoder, then the loudspeakers again, each
// loaded while audio runs: bit-identical to each decoder alone (started at
// its swap) once its fade is over, in between within rounding of the two
// outputs' linear crossfade.
TEST(RigPlayerBinaural, CrossfadesFromLoudspeakersAndBack)
{
    TempDir dir;
    const auto cases = binauralCases(dir);
    SKIP_WITHOUT_HRTF_SET(cases);
    const std::string speakers =
        designed(dir, "quad.json", {"--speakers", "45,135,-135,-45", "--order", "1", "--2d"});
    const std::string& binaural = cases[2].path;
    const Feeds in = diffuseStream(24000);
    const int block = 256, toBinaural = 16 * block, back = 48 * block;
    const int fade = static_cast<int>(std::lround(kivrig::kFadeSeconds * kRate));

    kivrig::RigPlayer swapping(kRate, block);
    ASSERT_EQ(loadFile(swapping, speakers), "");
    const Feeds y = play(swapping, in, block, [&](long t) {
        if (t == toBinaural) {
            EXPECT_EQ(loadFile(swapping, binaural), "");
        }
        if (t == back) {
            EXPECT_EQ(loadFile(swapping, speakers), "");
        }
    });
    // Each decoder alone from its swap on.
    auto alone = [&](const std::string& path, long from) {
        kivrig::RigPlayer p(kRate, block);
        EXPECT_EQ(loadFile(p, path), "");
        Feeds tail = in;
        for (auto& c : tail)
            c.erase(c.begin(), c.begin() + from);
        Feeds out = play(p, tail, block);
        for (auto& c : out)
            c.insert(c.begin(), static_cast<std::size_t>(from), 0.0f);
        return out;
    };
    const Feeds first = alone(speakers, 0), ears = alone(binaural, toBinaural),
                again = alone(speakers, back);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE("output " + std::to_string(k + 1));
        const auto& out = y[static_cast<std::size_t>(k)];
        long differing = 0;
        double offFade = 0.0;
        for (long t = 0; t < static_cast<long>(out.size()); ++t) {
            const auto i = static_cast<std::size_t>(t);
            const bool second = t >= back;
            const long swap = second ? back : toBinaural;
            const float newer = (second ? again : ears)[static_cast<std::size_t>(k)][i];
            const float older = (second ? ears : first)[static_cast<std::size_t>(k)][i];
            if (t < toBinaural || t >= swap + fade) {
                differing += out[i] != (t < toBinaural ? older : newer);
                continue;
            }
            const double w = std::min(1.0, static_cast<double>(t - swap + 1) / fade);
            offFade = std::max(offFade, std::fabs(out[i] - (w * newer + (1.0 - w) * older)));
        }
        EXPECT_EQ(differing, 0);
        EXPECT_LT(offFade, 1e-6);
    }
}

// A host that announced blocks of 1024 frames and runs blocks of 256: the
// player asks for its collect() (as the shells call it), which builds the
// decoder again in partitions for 256 frames; once that has faded in, the
// ears are those of a player told 256 from the start, to the bit; while it
// fills its memory and fades in, within rounding of them.
TEST(RigPlayerBinaural, BlocksOfAnotherLengthThanAnnouncedGetTheirPartition)
{
    TempDir dir;
    const auto cases = binauralCases(dir);
    SKIP_WITHOUT_HRTF_SET(cases);
    const Feeds in = diffuseStream(24 * 256);
    kivrig::RigPlayer told(kRate, 256), announced(kRate, 1024);
    ASSERT_EQ(loadFile(told, cases[2].path), "");
    ASSERT_EQ(loadFile(announced, cases[2].path), "");
    const Feeds want = play(told, in, 256);
    long asked = -1;
    const Feeds got = play(announced, in, 256, [&](long t) {
        if (announced.needsCollect()) {
            if (asked < 0)
                asked = t;
            announced.collect();
        }
    });
    EXPECT_EQ(asked, 256);  // after its first block
    EXPECT_FALSE(announced.needsCollect());
    const long settled = 2 * 256 + 558 + std::lround(kivrig::kFadeSeconds * kRate);
    long differing = 0;
    for (int ear = 0; ear < 2; ++ear)
        for (std::size_t t = static_cast<std::size_t>(settled); t < in[0].size(); ++t)
            differing += got[static_cast<std::size_t>(ear)][t] != want[static_cast<std::size_t>(ear)][t];
    EXPECT_EQ(differing, 0);
    EXPECT_LT(std::max(worstOff(got, want, 0, 1.0f), worstOff(got, want, 1, 1.0f)), 1e-5);
    EXPECT_EQ(announced.lastError(), "");
}

// A binaural decoder it cannot play, each refused with the file and the
// reason while the loudspeaker decoder before plays on to the bit.
TEST(RigPlayerBinaural, UnplayableDecodersAreRefusedWhileTheDecoderBeforePlaysOn)
{
    TempDir dir;
    const std::string speakers =
        designed(dir, "quad.json", {"--speakers", "45,135,-135,-45", "--order", "1", "--2d"});
    kivrig::BinauralDecoder d;
    d.name = "short";
    d.hrtfName = "none";
    d.rate = 44100;
    d.order = 1;
    d.components = kivrig::componentSet(1, false);
    d.length = 32;
    d.filters.assign(2 * 4 * 32, 0.01f);
    kivrig::writeBinauralJson(d, dir / "at44100.json");
    // At the stream's rate, but with a tap no filter has.
    nlohmann::json bad = nlohmann::json::parse(kivrig::formatBinauralJson(d));
    bad["Decoder"]["SampleRate"] = kRate;
    bad["Decoder"]["Filters"]["Left"][0][3] = 1e9;
    std::ofstream(dir / "tap.json") << bad.dump(1);
    const Feeds in = diffuseStream(4096);
    kivrig::RigPlayer twin(kRate, 512);
    ASSERT_EQ(loadFile(twin, speakers), "");
    const Feeds want = play(twin, in, 512);
    struct Case {
        std::string file, words;
    };
    for (const Case& c : {Case{"at44100.json", "filters for 44100 Hz; the stream has 48000 Hz"},
                          Case{"tap.json", "outside -100..100"}}) {
        SCOPED_TRACE(c.file);
        kivrig::RigPlayer player(kRate, 512);
        ASSERT_EQ(loadFile(player, speakers), "");
        const std::string why = loadFile(player, dir / c.file);
        EXPECT_NE(why.find(dir / c.file), std::string::npos) << why;
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
        EXPECT_EQ(player.lastError(), why);
        EXPECT_EQ(player.description().method, twin.description().method);
        EXPECT_EQ(play(player, in, 512), want);
    }
}

// The input conventions are read as for speakers, the master gain, mute
// and solo act on the ears as on speakers' outputs, and the meters read
// them; the description names the decoder as binaural.
TEST(RigPlayerBinaural, ConventionsGainMuteSoloAndMetersActOnTheEars)
{
    TempDir dir;
    const auto cases = binauralCases(dir);
    SKIP_WITHOUT_HRTF_SET(cases);
    const std::string& path = cases[0].path;
    const Feeds in = diffuseStream(8192);
    kivrig::RigPlayer plain(kRate, 256);
    ASSERT_EQ(loadFile(plain, path), "");
    const Feeds want = play(plain, in, 256);
    EXPECT_EQ(plain.description().method, "binaural magls");
    EXPECT_EQ(plain.description().layout.speakers.size(), 2u);
    EXPECT_GT(plain.meters().peak[0].load(), 0.0f);
    EXPECT_GT(plain.meters().peak[1].load(), 0.0f);
    EXPECT_EQ(plain.meters().peak[2].load(), 0.0f);
    for (auto convention : {kivrig::InputConvention::AcnN3D, kivrig::InputConvention::FuMa}) {
        kivrig::RigPlayer player(kRate, 256);
        player.setConvention(convention);
        ASSERT_EQ(loadFile(player, path), "");
        const Feeds out = play(player, inConvention(in, convention), 256);
        EXPECT_LT(std::max(worstOff(out, want, 0, 1.0f), worstOff(out, want, 1, 1.0f)), 2e-6)
            << kivrig::inputConventionName(convention);
    }

    const float half = std::pow(10.0f, -6.0f / 20.0f);
    struct Case {
        const char* what;
        float gain;
        std::uint64_t mute, solo;
        float left, right;  // of the ears alone
    };
    for (const Case& c : {Case{"-6 dB", half, 0, 0, half, half}, Case{"left muted", 1.0f, 1, 0, 0.0f, 1.0f},
                          Case{"right soloed", 1.0f, 0, 2, 0.0f, 1.0f}}) {
        SCOPED_TRACE(c.what);
        kivrig::RigPlayer player(kRate, 256);
        player.setMasterGain(c.gain);
        player.setMute(c.mute);
        player.setSolo(c.solo);
        ASSERT_EQ(loadFile(player, path), "");
        const Feeds out = play(player, in, 256);
        EXPECT_LT(worstOff(out, want, 0, c.left), 1e-6) << "left";
        EXPECT_LT(worstOff(out, want, 1, c.right), 1e-6) << "right";
    }
}
