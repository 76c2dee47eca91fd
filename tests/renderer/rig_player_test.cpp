// The rig edition's processor as a host runs it: its feeds bit-identical to
// `bformat-decode render --decoder` for decoders of every kind, the unused
// outputs silent; a decoder swapped while audio runs crossfades without a
// step beyond the two decoders' own, and turned, plays the stream turned
// before it across swaps between orders; files that cannot be used refused with
// the reason while the decoder before plays on; the input conventions,
// gains, mute, solo, test noise and meters; silent outputs and meters in
// whatever buffers a host hands, the same ones block after block or others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>

#include <nlohmann/json.hpp>

#include "RigIemFile.h"
#include "RigPlayerKit.h"

using namespace rigplayertest;

namespace {

constexpr int kRate = 48000;
const char* kPresets = "/usr/share/ambdec/presets";

struct DecoderCase {
    std::string what;
    std::string path;  // empty: its preset is not on this machine
};

// The decoders the player is held to the renderer with.
std::vector<DecoderCase> decoderCases(const TempDir& dir)
{
    std::vector<DecoderCase> cases = {
        {"order 1 full sphere, one band, unequal distances",
         designed(
             dir, "cube.json",
             {"--speakers",
              "45/35@2,135/35@1.8,-135/35@2.2,-45/35@2,45/-35@1.9,135/-35,-135/-35@2.1,-45/-35",
              "--order", "1", "--single-band"})},
        {"order 2 horizontal, two bands, silent LFE between",
         designed(dir, "hex.json",
                  {"--speakers", "L:1@30,R:2@-30,LFE:3,SL:4@90@1.6,SR:5@-90@1.7,BL:6@150,BR:7@-150",
                   "--order", "2", "--2d"})},
        {"order 3 full sphere, two bands, unequal distances (fractional delays)",
         designed(
             dir, "dome.json",
             {"--speakers",
              "0@2,45@1.7,90,135@2.3,180,-135,-90@1.9,-45,30/40,150/40,-150/40,-30/40,0/90@1.5",
              "--order", "3"})},
        {"order 2 horizontal, unequal distances, as an AmbDec preset we wrote",
         designed(
             dir, "ring.ambdec",
             {"--speakers", "0@1.5,60@2,120@1.8,180@2.1,-120,-60@1.6", "--order", "2", "--2d"})},
    };
    cases.push_back({"IEM's JSON, order 3, SN3D, in-phase weights, routed in reverse",
                     iemFile(dir, "iem3.json", 3)});
    cases.push_back({"IEM's JSON, order 1, N3D, max-rE weights, a subwoofer channel",
                     iemFile(dir, "iem1.json", 1)});
    for (const char* preset : {"hexagon-2h0v.ambdec", "rings-686-3h3v.ambdec", "cube.ambdec"}) {
        const std::string path = std::string(kPresets) + "/" + preset;
        cases.push_back({std::string("AmbDec's own preset ") + preset,
                         std::filesystem::exists(path) ? path : ""});
    }
    return cases;
}

// Output k of the player against channel k of the render, the player's
// feeds late by the decoder's latency (the render takes it out).
void expectSameFeeds(const Feeds& player, const Audio& rendered, int latency,
                     const std::string& what)
{
    ASSERT_GT(rendered.channels, 0) << what;
    long differing = 0;
    for (int k = 0; k < kivrig::kRigOutputs; ++k)
        for (long t = 0; t + latency < rendered.frames(); ++t) {
            const float want = k < rendered.channels ? rendered.at(t, k) : 0.0f;
            differing +=
                player[static_cast<std::size_t>(k)][static_cast<std::size_t>(t + latency)] != want;
        }
    EXPECT_EQ(differing, 0) << what;
}

}  // namespace

TEST(RigPlayer, FeedsAreBitIdenticalToTheRenderersForEveryKindOfDecoder)
{
    TempDir dir;
    const Feeds in = diffuseStream(9000);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    int compared = 0;
    for (const DecoderCase& c : decoderCases(dir)) {
        if (c.path.empty())
            continue;
        const Outcome r = runRenderer({"render", "-q", dir / "in.wav", dir / "out.wav", "--input",
                                       "ambix", "--decoder", c.path, "--bits", "32f"});
        ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
        const Audio rendered = readAudio(dir / "out.wav");
        for (int hostBlock : {512, 77}) {  // the renderer's blocks, and a host's odd ones
            kivrig::RigPlayer player(kRate, 512);
            ASSERT_EQ(loadFile(player, c.path), "") << c.what;
            const Feeds out = play(player, in, hostBlock);
            expectSameFeeds(out, rendered, player.latency(),
                            c.what + ", blocks of " + std::to_string(hostBlock));
            EXPECT_EQ(player.meters().outputsInUse.load(), rendered.channels) << c.what;
        }
        ++compared;
    }
    EXPECT_GE(compared, 6);
}

// A second decoder loaded while the first plays: bit-identical to the first
// before the swap and to the second (started at the swap) once its fade is
// over; in between the two outputs' linear crossfade, so that no step
// exceeds the largest of the two decoders' own plus their difference spread
// over the fade.
TEST(RigPlayer, DecoderSwappedWhileAudioRunsCrossfadesWithoutAStep)
{
    TempDir dir;
    const std::string a =
        designed(dir, "a.json", {"--speakers", "30,-30,110,-110,0", "--order", "1", "--2d"});
    const std::string b =
        designed(dir, "b.json",
                 {"--speakers", "30,-30,110,-110,0", "--order", "2", "--2d", "--single-band"});
    const Feeds in = diffuseStream(12000);
    const int block = 256, swapAt = 16 * block;
    const int fade = static_cast<int>(std::lround(kivrig::kFadeSeconds * kRate));

    kivrig::RigPlayer swapping(kRate, block), alone(kRate, block), after(kRate, block);
    ASSERT_EQ(loadFile(swapping, a), "");
    ASSERT_EQ(loadFile(alone, a), "");
    ASSERT_EQ(loadFile(after, b), "");
    const Feeds y = play(swapping, in, block, [&](long t) {
        if (t == swapAt) {
            EXPECT_EQ(loadFile(swapping, b), "");
        }
    });
    const Feeds ya = play(alone, in, block);
    Feeds tail = in;
    for (auto& c : tail)
        c.erase(c.begin(), c.begin() + swapAt);
    const Feeds ybTail = play(after, tail, block);
    for (int k = 0; k < 5; ++k) {
        const auto& out = y[static_cast<std::size_t>(k)];
        const auto& oa = ya[static_cast<std::size_t>(k)];
        const auto& ob = ybTail[static_cast<std::size_t>(k)];
        double ownStep = 0.0, spread = 0.0, step = 0.0, offFade = 0.0;
        for (int t = 0; t < static_cast<int>(out.size()); ++t) {
            const std::size_t i = static_cast<std::size_t>(t);
            if (t < swapAt) {
                EXPECT_EQ(out[i], oa[i]) << "output " << k << " frame " << t;
                continue;
            }
            const float vb = ob[i - swapAt];
            if (t >= swapAt + fade) {
                EXPECT_EQ(out[i], vb) << "output " << k << " frame " << t;
                continue;
            }
            const double w = std::min(1.0, (t - swapAt + 1) / static_cast<double>(fade));
            offFade = std::max(offFade, std::fabs(out[i] - (w * vb + (1.0 - w) * oa[i])));
            const float pb = t > swapAt ? ob[i - swapAt - 1] : 0.0f;
            ownStep = std::max({ownStep, std::fabs(static_cast<double>(oa[i]) - oa[i - 1]),
                                std::fabs(static_cast<double>(vb) - pb)});
            spread = std::max(spread, std::fabs(static_cast<double>(vb) - oa[i]) / fade);
            step = std::max(step, std::fabs(static_cast<double>(out[i]) - out[i - 1]));
        }
        EXPECT_LT(offFade, 1e-6) << "output " << k;
        EXPECT_LE(step, ownStep + spread + 1e-6) << "output " << k;
        std::printf("output %d: largest step in the fade %.4f, the decoders' own %.4f + their "
                    "difference over the "
                    "fade %.5f\n",
                    k + 1, step, ownStep, spread);
    }
}

namespace {

struct Hostile {
    std::string text;
    std::string words;  // in the reason
};

std::string edited(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

}  // namespace

// Turned, the player plays the stream turned before it, to the bit, while
// it swaps a third-order decoder for a first-order one and back: the orders
// the decoder fading out reads are turned until its fade is over, and the
// orders taken back up turn at once by the rotation set.
TEST(RigPlayer, TurnedAcrossSwapsBetweenOrdersItPlaysTheStreamTurnedBeforeIt)
{
    TempDir dir;
    const char* speakers = "0,45,90,135,180,-135,-90,-45,0/45,90/45,180/45,-90/45,0/90";
    const std::string third = designed(dir, "third.json", {"--speakers", speakers, "--order", "3"});
    const std::string first = designed(dir, "first.json", {"--speakers", speakers, "--order", "1"});
    constexpr int kBlock = 64;
    Feeds in = diffuseStream(50 * kBlock);
    Feeds turned = in;
    kivrig::SceneRotation rotation;
    rotation.controls().setAngles(40.0, -25.0, 15.0);
    rotation.controls().setOrder(kivrig::RotationOrder::RollPitchYaw);
    rotation.prepare(kivrig::Convention::AmbiX, kivrig::kRigInputs);
    std::vector<float*> channels;
    for (auto& c : turned)
        channels.push_back(c.data());
    rotation.process(channels.data(), channels.data(), static_cast<int>(in[0].size()));

    kivrig::RigPlayer player(kRate, kBlock), reference(kRate, kBlock);
    player.rotation().setYaw(40.0f);
    player.rotation().setPitch(-25.0f);
    player.rotation().setRoll(15.0f);
    player.rotation().setOrder(kivrig::RotationOrder::RollPitchYaw);
    for (kivrig::RigPlayer* p : {&player, &reference})
        ASSERT_EQ(loadFile(*p, third), "");
    const auto swaps = [](kivrig::RigPlayer& p, const std::string& a, const std::string& b) {
        return [&p, a, b](long t) {
            if (t == 10 * kBlock) {
                EXPECT_EQ(loadFile(p, a), "");
            }
            if (t == 30 * kBlock) {
                EXPECT_EQ(loadFile(p, b), "");
            }
        };
    };
    const Feeds got = play(player, in, kBlock, swaps(player, first, third));
    const Feeds want = play(reference, turned, kBlock, swaps(reference, first, third));
    EXPECT_EQ(got, want);
    kivrig::RigPlayer unturned(kRate, kBlock);
    ASSERT_EQ(loadFile(unturned, third), "");
    EXPECT_NE(play(unturned, in, kBlock, swaps(unturned, first, third)), want);
}

// Files that cannot be used, each refused with the file and the reason
// (kept as the player's last error), the decoder before playing on to the
// bit; a good one after them plays.
TEST(RigPlayer, UnusableFilesAreRefusedWhileTheDecoderBeforePlaysOn)
{
    TempDir dir;
    const std::string speakers = "FL:1@30,FR:2@-30,C:3@0@2.2,SL:4@110@1.7,SR:5@-110@1.7";
    const std::string good =
        designed(dir, "good.json", {"--speakers", speakers, "--order", "1", "--2d"});
    const std::string json = slurp(good);
    const std::string ambdec =
        slurp(designed(dir, "good.ambdec", {"--speakers", speakers, "--order", "1", "--2d"}));
    nlohmann::json j = nlohmann::json::parse(json);
    auto with = [&](auto change) {
        nlohmann::json k = j;
        change(k);
        return k.dump(2);
    };
    const std::vector<Hostile> cases = {
        {"", "no"},
        {json.substr(0, json.size() / 2), "in.json"},
        {std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "in.json"},
        {with([](auto& k) { k["Decoder"]["Weights"][0] = 1e30; }),
         "Weights 1: value 1e+30 is outside -10..10"},
        {with([](auto& k) { k["Decoder"]["DelaysMs"][2] = 250; }),
         "value 250 ms is outside 0..100 ms"},
        {with([](auto& k) {
             k["Decoder"]["Routing"] = {1, 2, 3, 4, 9};
         }),
         "Routing [1,2,3,4,9] is not the real speakers' channels"},
        {with([](auto& k) { k["Decoder"]["Order"] = 4; }), "Order 4 is not 0 to 3"},
        {with([](auto& k) {
             k["LoudspeakerLayout"]["Loudspeakers"][3]["Channel"] = 70;
             k["Decoder"]["Routing"][3] = 70;
         }),
         "on channel 70: the rig decoder has outputs 1 to 64"},
        {with([](auto& k) { k["Decoder"]["CrossoverFrequency"] = 15000; }),
         "its crossover at 15000 Hz needs a sample rate above 60000 Hz"},
        {with([](auto& k) { k["Decoder"]["Matrix"][0][0] = "1"; }), "column 1 is not a number"},
        {edited(ambdec, "/dec/speakers", "/dec/speakers 1e20 #"),
         "speakers 1e20 is not a whole number from 1 to 64"},
        {edited(ambdec, "/opt/xover_ratio", "/opt/xover_ratio 1e30 #"),
         "crossover ratio 1e30 dB is outside -20..20 dB"},
    };
    const Feeds in = diffuseStream(6000);
    kivrig::RigPlayer alone(kRate, 256), refusing(kRate, 256);
    ASSERT_EQ(loadFile(alone, good), "");
    ASSERT_EQ(loadFile(refusing, good), "");
    std::size_t next = 0;
    const Feeds want = play(alone, in, 256);
    const Feeds got = play(refusing, in, 256, [&](long t) {
        if (t == 0 || next >= cases.size())
            return;
        const Hostile& c = cases[next++];
        const std::string origin = dir / "in.json";
        const std::string why = kivrig::loadDecoderText(refusing, c.text, origin);
        EXPECT_NE(why.find(c.words), std::string::npos) << c.text.substr(0, 200) << "\n" << why;
        EXPECT_NE(why.find(origin), std::string::npos) << why;
        EXPECT_EQ(refusing.lastError(), why);
        EXPECT_EQ(refusing.content(), json);
    });
    EXPECT_EQ(next, cases.size());
    EXPECT_EQ(got, want);
    EXPECT_EQ(kivrig::loadDecoderText(refusing, ambdec, dir / "good.ambdec"), "");
    EXPECT_EQ(refusing.lastError(), "");
    EXPECT_EQ(refusing.content(), ambdec);
}

namespace {

double rmsDb(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t t = from; t < x.size(); ++t)
        sum += static_cast<double>(x[t]) * x[t];
    return 10.0 * std::log10(sum / static_cast<double>(x.size() - from));
}

// A third-order decoder for the cube's eight corners, on outputs 1 to 8.
std::string cubeDecoder(const TempDir& dir)
{
    return designed(dir, "d.json",
                    {"--speakers", "45/35,135/35,-135/35,-45/35,45/-35,135/-35,-135/-35,-45/-35",
                     "--order", "3", "--3d"});
}

}  // namespace

// Each convention decodes the same field alike; the master gain scales every
// output; mute and solo silence theirs; test noise plays pink at its level on
// its output only (off at start); the meters hold each output's peak and
// last block's mean square; outputs past the decoder's stay silent.
TEST(RigPlayer, ConventionsGainsMuteSoloNoiseAndMeters)
{
    TempDir dir;
    const std::string dec = cubeDecoder(dir);
    const Feeds ambix = diffuseStream(4800);
    kivrig::RigPlayer reference(kRate, 512);
    ASSERT_EQ(loadFile(reference, dec), "");
    const Feeds want = play(reference, ambix, 512);
    for (auto c : {kivrig::InputConvention::AcnN3D, kivrig::InputConvention::FuMa}) {
        kivrig::RigPlayer player(kRate, 512);
        ASSERT_EQ(loadFile(player, dec), "");
        player.setConvention(c);
        const Feeds got = play(player, inConvention(ambix, c), 512);
        double worst = 0.0;
        for (int k = 0; k < kivrig::kRigOutputs; ++k)
            for (std::size_t t = 0; t < got[0].size(); ++t)
                worst = std::max(
                    worst, std::fabs(static_cast<double>(got[static_cast<std::size_t>(k)][t]) -
                                     want[static_cast<std::size_t>(k)][t]));
        EXPECT_LT(worst, 2e-6) << kivrig::inputConventionName(c);
    }

    // The same decoder over the whole history of the player below.
    const Feeds silent(kivrig::kRigInputs, std::vector<float>(4800, 0.0f));
    Feeds history = silent;
    for (int c = 0; c < kivrig::kRigInputs; ++c)
        for (int twice = 0; twice < 2; ++twice)
            history[static_cast<std::size_t>(c)].insert(history[static_cast<std::size_t>(c)].end(),
                                                        ambix[static_cast<std::size_t>(c)].begin(),
                                                        ambix[static_cast<std::size_t>(c)].end());
    kivrig::RigPlayer whole(kRate, 512);
    ASSERT_EQ(loadFile(whole, dec), "");
    const Feeds all = play(whole, history, 512);
    auto segment = [&](int k, std::size_t from) {
        return std::vector<float>(
            all[static_cast<std::size_t>(k)].begin() + static_cast<long>(from),
            all[static_cast<std::size_t>(k)].begin() + static_cast<long>(from) + 4800);
    };

    kivrig::RigPlayer player(kRate, 512);
    ASSERT_EQ(loadFile(player, dec), "");
    EXPECT_EQ(player.meters().outputsInUse.load(), 0);  // until it plays
    const Feeds quiet = play(player, silent, 512);
    for (const auto& q : quiet)  // no noise at start (the filters' offsets against denormals only)
        for (float x : q)
            ASSERT_LT(std::fabs(x), 1e-20f);
    EXPECT_EQ(player.meters().outputsInUse.load(), 8);
    player.setMasterGain(0.5f);
    player.setMute(1u << 1);
    player.setSolo(0);
    player.setNoise(1u << 6);
    const Feeds got = play(player, ambix, 512);
    const std::size_t settled = 2048;  // past the gains' ramps
    const std::vector<float> want0 = segment(0, 4800), want6 = segment(6, 4800);
    for (std::size_t t = settled; t < got[0].size(); ++t) {
        EXPECT_EQ(got[0][t], want0[t] * 0.5f);
        EXPECT_EQ(got[1][t], 0.0f);
    }
    Feeds noiseOnly = got;
    for (std::size_t t = 0; t < got[6].size(); ++t)
        noiseOnly[6][t] = got[6][t] - want6[t] * 0.5f;
    EXPECT_NEAR(rmsDb(noiseOnly[6], settled), kivrig::kPinkRmsDb + 20.0 * std::log10(0.5), 1.0);
    for (int k = 8; k < kivrig::kRigOutputs; ++k)
        EXPECT_EQ(*std::max_element(got[static_cast<std::size_t>(k)].begin(),
                                    got[static_cast<std::size_t>(k)].end()),
                  0.0f)
            << k;
    // The meters: the peak since it was last taken, the last block's mean square.
    kivrig::RigMeters& m = player.meters();
    float peak0 = 0.0f;
    for (float x : got[0])
        peak0 = std::max(peak0, std::fabs(x));
    EXPECT_EQ(m.peak[0].exchange(0.0f), peak0);
    double last = 0.0;
    for (std::size_t t = got[0].size() - 4800 % 512; t < got[0].size(); ++t)
        last += static_cast<double>(got[0][t]) * got[0][t];
    EXPECT_NEAR(m.meanSquare[0].load(), last / (4800 % 512), 1e-7);
    // Solo: only the soloed outputs sound.
    player.setNoise(0);
    player.setSolo(1u << 2);
    const Feeds soloed = play(player, ambix, 512);
    const std::vector<float> want2 = segment(2, 9600);
    for (std::size_t t = settled; t < soloed[0].size(); ++t) {
        EXPECT_EQ(soloed[0][t], 0.0f);
        EXPECT_EQ(soloed[2][t], want2[t] * 0.5f);
    }
    // With no reader of the levels they are left as they are.
    m.wanted.store(false);
    m.peak[2].store(0.0f);
    const Feeds unread = play(player, ambix, 512);
    EXPECT_GT(*std::max_element(unread[2].begin(), unread[2].end()), 0.0f);
    EXPECT_EQ(m.peak[2].load(), 0.0f);
}

namespace {

// Controls moved while a stream plays: an output muted and back, the master
// gain down and back up.
void moveControls(kivrig::RigPlayer& p, long block)
{
    if (block == 10)
        p.setMute(1u << 2);
    if (block == 20)
        p.setMute(0);
    if (block == 25)
        p.setMasterGain(0.5f);
    if (block == 32)
        p.setMasterGain(1.0f);
}

}  // namespace

// Buffers as hosts hand them: the same ones block after block, with
// whatever the host put in them since (a reused buffer), or one scratch
// buffer for every output it does not connect. After every block each
// silent output reads +0.0 in every bit, the fed ones what a player handed
// fresh buffers writes, and the meters that block's levels of what was
// written: through changes of the controls and back to steady playing.
namespace {

// The cube's decoder in a player under test, and what a fresh player of it
// plays from a stream of the given blocks (its controls moved block by block
// as moveControls moves them, where moving).
struct CubeBeside {
    CubeBeside(int block, int blocks, bool moving)
        : in(diffuseStream(static_cast<long>(block) * blocks)), player(kRate, block)
    {
        const std::string dec = cubeDecoder(dir);
        kivrig::RigPlayer reference(kRate, block);
        EXPECT_EQ(loadFile(reference, dec), "");
        want = play(reference, in, block, [&](long t) {
            if (moving)
                moveControls(reference, t / block);
        });
        EXPECT_EQ(loadFile(player, dec), "");
    }
    TempDir dir;
    Feeds in, want;
    kivrig::RigPlayer player;
};

// Block b of a player's outputs against want, a fresh player's (the outputs
// from fed on silent): into wrong the samples that differ; where the meters
// are read, into wrongMeters the outputs whose meters (cleared here) read
// other than what was written.
void compareBlock(float* const* op, const Feeds& want, int b, int block, int fed, kivrig::RigMeters& m,
                  int& wrong, int& wrongMeters)
{
    for (int k = 0; k < kivrig::kRigOutputs; ++k) {
        float peak = 0.0f;
        double sum = 0.0;
        for (int t = 0; t < block; ++t) {
            const float got = op[k][t];
            const float expected =
                k < fed ? want[static_cast<std::size_t>(k)][static_cast<std::size_t>(b * block + t)] : 0.0f;
            wrong += std::memcmp(&got, &expected, sizeof got) != 0;
            peak = std::max(peak, std::fabs(got));
            sum += static_cast<double>(got) * got;
        }
        if (!m.wanted.load())
            continue;
        const float meanSquare = m.meanSquare[static_cast<std::size_t>(k)].load();
        wrongMeters += m.peak[static_cast<std::size_t>(k)].exchange(0.0f) != peak ||
                       std::fabs(meanSquare - sum / block) > 1e-6 * (sum / block);
    }
}

}  // namespace

TEST(RigPlayer, SilentOutputsAndMetersWhateverBuffersTheHostHands)
{
    constexpr int kBlock = 256, kBlocks = 40, kFed = 8;
    CubeBeside run(kBlock, kBlocks, true);
    const Feeds &in = run.in, &want = run.want;
    kivrig::RigPlayer& player = run.player;
    kivrig::RigMeters& m = player.meters();
    Feeds own(kivrig::kRigOutputs, std::vector<float>(kBlock, 0.0f));
    std::vector<float> scratch(kBlock, 0.0f);
    const float left[] = {0.5f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-40f};
    const float* ip[kivrig::kRigInputs];
    float* op[kivrig::kRigOutputs];
    int wrong = 0, wrongMeters = 0;
    for (int b = 0; b < kBlocks; ++b) {
        moveControls(player, b);
        if (b % 3 == 1)  // the host wrote into its buffers between blocks
            for (std::size_t k = 0; k < own.size(); ++k)
                own[k][(k * 37 + static_cast<std::size_t>(b)) % kBlock] = left[k % 4];
        if (b % 5 == 2)
            scratch[static_cast<std::size_t>(b)] = left[b % 4];
        for (int c = 0; c < kivrig::kRigInputs; ++c)
            ip[c] = in[static_cast<std::size_t>(c)].data() + static_cast<std::size_t>(b) * kBlock;
        for (int k = 0; k < kivrig::kRigOutputs; ++k)
            op[k] = k >= kFed && b % 2 == 1 ? scratch.data() : own[static_cast<std::size_t>(k)].data();
        player.process(ip, op, kBlock);
        compareBlock(op, want, b, kBlock, kFed, m, wrong, wrongMeters);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongMeters, 0);
}

// A host that hands the same buffers block after block (the processor then
// plays as before without sorting its outputs again), now and then another
// set, one output moved to a shared scratch buffer, something left in the
// unused ones, the meters unread for a while: every block as a fresh
// player's, the unused outputs silent, the meters those of what was written.
TEST(RigPlayer, SameBuffersBlockAfterBlockOrOthersPlayAsAFreshPlayer)
{
    constexpr int kBlock = 64, kBlocks = 48, kFed = 8;
    CubeBeside run(kBlock, kBlocks, false);
    kivrig::RigMeters& m = run.player.meters();
    Feeds setA(kivrig::kRigOutputs, std::vector<float>(kBlock, 0.0f)), setB = setA;
    std::vector<float> scratch(kBlock, 0.0f);
    const float* ip[kivrig::kRigInputs];
    float* op[kivrig::kRigOutputs];
    int wrong = 0, wrongMeters = 0;
    for (int b = 0; b < kBlocks; ++b) {
        Feeds& set = (b / 12) % 2 == 0 ? setA : setB;
        m.wanted.store(b < 20 || b >= 28);
        if (b % 5 == 3)  // the host wrote into its buffers between blocks
            for (std::size_t k = kFed; k < set.size(); ++k)
                set[k][(k * 13 + static_cast<std::size_t>(b)) % kBlock] = 0.25f;
        for (int c = 0; c < kivrig::kRigInputs; ++c)
            ip[c] = run.in[static_cast<std::size_t>(c)].data() + static_cast<std::size_t>(b) * kBlock;
        for (int k = 0; k < kivrig::kRigOutputs; ++k)
            op[k] = set[static_cast<std::size_t>(k)].data();
        if (b >= 36)
            op[kFed + 3] = scratch.data();
        if (b >= 40)
            op[2] = setA[2].data() == op[2] ? setB[2].data() : setA[2].data();
        run.player.process(ip, op, kBlock);
        compareBlock(op, run.want, b, kBlock, kFed, m, wrong, wrongMeters);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongMeters, 0);
}
