// The rig edition's LV2 bundle in an LV2 host (lilv in-process, as jalv and
// Ardour load it): a decoder file set through its patch:writable property
// and loaded by the worker decodes bit-identically to `bformat-decode render
// --decoder`, late by the latency its port reports; the session keeps the
// decoder's text, so that a session restored without the file plays the
// same; files that cannot be used are refused with the reason in the host's
// log while the decoder before plays on; lv2_validate finds nothing wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <lv2/presets/presets.h>

#include <algorithm>

#include "ChildProcess.h"
#include "RigBadDecoderFiles.h"
#include "RigLv2Host.h"
#include "RigPlayerKit.h"
#include "RigPrograms.h"
#include "files/AmbdecFile.h"
#include "files/DecoderJson.h"

using namespace rigplayertest;
using rigl2host::RigInstance;
using rigl2host::RigWorld;

namespace {

constexpr long kFrames = 40 * RigInstance::kBlock;

Audio rendered(const TempDir& dir, const std::string& decoder)
{
    const Outcome r = runRenderer({"render", "-q", dir / "in.wav", dir / "out.wav", "--input",
                                   "ambix", "--decoder", decoder, "--bits", "32f"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readAudio(dir / "out.wav");
}

// Frames from `from` on of the plug-in's outputs against the render, the
// plug-in late by `latency`.
long differences(const Feeds& out, const Audio& want, int latency, long from)
{
    long n = 0;
    for (int k = 0; k < productrig::kNumOutputs; ++k)
        for (long t = from; t + latency < static_cast<long>(out[0].size()); ++t) {
            const float w = k < want.channels ? want.at(t, k) : 0.0f;
            n += out[static_cast<std::size_t>(k)][static_cast<std::size_t>(t + latency)] != w;
        }
    return n;
}

}  // namespace

TEST(Lv2Rig, AFileSetThroughItsPropertyDecodesAsTheRendererAndTheSessionKeepsIt)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin) << "no plug-in " << lv2rig::kPluginUri << " in "
                              << KIV_LV2_RIG_BUNDLE;
    TempDir dir;
    const Feeds in = diffuseStream(kFrames);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<std::string> decoders = {
        designed(dir, "dome.json",
                 {"--speakers",
                  "0@2,45@1.7,90,135@2.3,180,-135,-90@1.9,-45,30/40,150/40,-150/40,-30/40",
                  "--order", "3"}),
        designed(dir, "quad.ambdec",
                 {"--speakers", "45@1.5,135@2,-135@1.8,-45", "--order", "1", "--2d"}),
    };
    for (const std::string& path : decoders) {
        const Audio want = rendered(dir, path);
        // The file is asked for in the first block; the worker builds it
        // before the second, from which it fades in (the first block played
        // silence).
        RigInstance host(world);
        const Feeds out = host.play(in, [&](long t) {
            if (t == 0)
                host.setFile(path);
        });
        EXPECT_EQ(host.log, "");
        ASSERT_EQ(host.notified, std::vector<std::string>{path});
        const int latency = static_cast<int>(host.latency);
        EXPECT_EQ(latency,
                  kivrig::rigDecodeLatency(kivrig::parseDecoderText(slurp(path), path), 48000))
            << path;
        // Before the decoder, silence; from the second block the decoder's
        // fade in, then its feeds as a render of the stream from the second
        // block on gives them.
        for (const auto& o : out)
            for (int t = 0; t < RigInstance::kBlock; ++t)
                ASSERT_EQ(o[static_cast<std::size_t>(t)], 0.0f);
        Feeds tail = in;
        for (auto& c : tail)
            c.erase(c.begin(), c.begin() + RigInstance::kBlock);
        writeAudio(dir / "tail.wav", interleaved(tail), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const Outcome r = runRenderer({"render", "-q", dir / "tail.wav", dir / "tail-out.wav",
                                       "--input", "ambix", "--decoder", path, "--bits", "32f"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Feeds played = out;
        for (auto& c : played)
            c.erase(c.begin(), c.begin() + RigInstance::kBlock);
        const long fade = std::lround(kivrig::kFadeSeconds * 48000);
        EXPECT_EQ(differences(played, readAudio(dir / "tail-out.wav"), latency, fade), 0) << path;
        EXPECT_GT(differences(played, readAudio(dir / "tail-out.wav"), latency, 0), 0)
            << "no fade in " << path;

        // The session saved, the file gone: a new instance restored from the
        // state plays the decoder from its first frame as the render does.
        LilvState* state = host.save();
        ASSERT_TRUE(state);
        const std::string text = slurp(path);
        std::filesystem::rename(path, path + ".away");
        RigInstance reopened(world);
        reopened.restore(state);
        const Feeds again = reopened.play(in, [](long) {});
        EXPECT_EQ(differences(again, want, static_cast<int>(reopened.latency), 0), 0) << path;
        EXPECT_EQ(reopened.log, "");
        lilv_state_free(state);
        std::filesystem::rename(path + ".away", path);
    }
}

// Mute and solo set through their properties are kept in the session: a
// new instance restored from it plays the render with the muted and the
// unsoloed outputs silent, from its first frame on.
TEST(Lv2Rig, MuteAndSoloSetThroughTheirPropertiesAreKeptInTheSession)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin) << "no plug-in " << lv2rig::kPluginUri;
    TempDir dir;
    const Feeds in = diffuseStream(kFrames);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::string path = designed(
        dir, "hexagon.json", {"--speakers", "0,60,120,180,-120,-60", "--order", "2", "--2d"});
    const Audio want = rendered(dir, path);
    // Output 1 muted; outputs 2, 3 and 5 soloed, 3 also muted: 2 and 5 play.
    const uint64_t mute = 0b00101, solo = 0b10110;
    RigInstance host(world);
    const Feeds first = host.play(in, [&](long t) {
        if (t == 0)
            host.setFile(path);
        if (t == RigInstance::kBlock)
            host.setMasks(mute, solo);
    });
    // Once the gains have moved, only outputs 2 and 5 sound.
    const std::size_t settled = 3 * RigInstance::kBlock + std::lround(kivrig::kFadeSeconds * 48000);
    for (int k = 0; k < 6; ++k) {
        const bool plays = k == 1 || k == 4;
        const auto& o = first[static_cast<std::size_t>(k)];
        EXPECT_EQ(std::any_of(o.begin() + static_cast<long>(settled), o.end(),
                              [](float v) { return v != 0.0f; }),
                  plays)
            << "output " << k + 1;
    }

    LilvState* state = host.save();
    ASSERT_TRUE(state);
    RigInstance reopened(world);
    reopened.restore(state);
    const Feeds again = reopened.play(in, [](long) {});
    const int latency = static_cast<int>(reopened.latency);
    long wrong = 0;
    for (int k = 0; k < productrig::kNumOutputs; ++k) {
        const bool plays = k == 1 || k == 4;
        for (long t = 0; t + latency < kFrames; ++t)
            wrong += again[static_cast<std::size_t>(k)][static_cast<std::size_t>(t + latency)] !=
                     (plays ? want.at(t, k) : 0.0f);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(reopened.log, "");
    // Saved again unchanged, the masks are what the first instance had.
    LilvState* resaved = reopened.save();
    ASSERT_TRUE(resaved);
    EXPECT_TRUE(lilv_state_equals(state, resaved));
    lilv_state_free(resaved);
    lilv_state_free(state);
}

TEST(Lv2Rig, UnusableFilesSetThroughThePropertyAreRefusedWhileTheDecoderBeforePlaysOn)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    TempDir dir;
    const std::string good =
        designed(dir, "good.json", {"--speakers", "30,-30,110,-110,0", "--order", "1", "--2d"});
    nlohmann::json j = nlohmann::json::parse(slurp(good));
    j["LoudspeakerLayout"]["Loudspeakers"][3]["Channel"] = 70;
    j["Decoder"]["Routing"][3] = 70;
    std::ofstream(dir / "channel70.json") << j.dump(2);
    std::ofstream(dir / "garbage.ambdec") << "\x7f"
                                             "ELF\x02\x01";
    struct Bad {
        std::string path;
        std::vector<std::string> words;
    };
    std::vector<Bad> bad = {
        {dir / "missing.json", {"missing.json"}},
        {dir / "channel70.json", {"on channel 70: the rig decoder has outputs 1 to 64"}},
        {dir / "garbage.ambdec", {"garbage.ambdec"}},
        {"/" + std::string(3000, 'x'), {"path of more than 2048 bytes"}},
    };
    // And the rig parsers' own table, each file in a folder of its own.
    const std::string square =
        slurp(designed(dir, "square.ambdec", {"--speakers", "1:1@0,2:2@90,3:3@180,4:4@270"}));
    const std::string squareJson =
        kivrig::formatDecoderJson(kivrig::parseAmbdec(square, "square.ambdec"));
    const auto table = rigbadfiles::badDecoderFiles(
        square, squareJson, R"({"Name": "room", "LoudspeakerLayout": {"Name": "square", "Loudspeakers": []}})");
    for (std::size_t k = 0; k < table.size(); ++k) {
        const std::filesystem::path folder = dir / ("bad" + std::to_string(k));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / table[k].name) << table[k].text;
        bad.push_back({(folder / table[k].name).string(), table[k].expect});
    }
    const Feeds in = diffuseStream(static_cast<long>(bad.size() + 2) * 4 * RigInstance::kBlock);
    RigInstance reference(world), host(world);
    std::size_t next = 0;
    const Feeds want = reference.play(in, [&](long t) {
        if (t == 0)
            reference.setFile(good);
    });
    const Feeds out = host.play(in, [&](long t) {
        if (t == 0)
            host.setFile(good);
        else if (t % (4 * RigInstance::kBlock) == 0 && next < bad.size())
            host.setFile(bad[next++].path);
    });
    EXPECT_EQ(next, bad.size());
    EXPECT_EQ(out, want);
    for (const Bad& b : bad)
        for (const std::string& words : b.words)
            EXPECT_NE(host.log.find(words), std::string::npos) << b.path << ": " << words << "\n"
                                                               << host.log.substr(0, 4000);
    EXPECT_EQ(host.notified, std::vector<std::string>{good});
}

// Each shipped decoder is a preset of the plug-in; a preset restored plays
// its decoder as the renderer plays the decoder file it was made from.
TEST(Lv2Rig, TheShippedDecodersAreItsPresets)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    LilvNode* presetClass = lilv_new_uri(world.world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(world.world, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(world.plugin, presetClass);
    std::vector<std::string> names;
    LilvNode* quad = nullptr;
    LILV_FOREACH(nodes, i, presets)
    {
        const LilvNode* p = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world.world, p);
        LilvNodes* labels = lilv_world_find_nodes(world.world, p, label, nullptr);
        if (labels && lilv_nodes_size(labels) > 0)
            names.emplace_back(lilv_node_as_string(lilv_nodes_get_first(labels)));
        if (!names.empty() && names.back() == "quad")
            quad = lilv_node_duplicate(p);
        lilv_nodes_free(labels);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"5.0", "5.1", "7.1", "7.1.4", "9.1.6", "cube",
                                               "dome24", "hexagon", "octagon", "quad", "stereo"}));
    ASSERT_TRUE(quad);
    LilvState* state = lilv_state_new_from_world(world.world, world.urids.map(), quad);
    ASSERT_TRUE(state);
    TempDir dir;
    const Feeds in = diffuseStream(kFrames);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Audio want = rendered(dir, std::string(KIV_RIG_DECODER_DIR) + "/quad.json");
    RigInstance host(world);
    host.restore(state);
    const Feeds out = host.play(in, [](long) {});
    EXPECT_EQ(differences(out, want, static_cast<int>(host.latency), 0), 0);
    EXPECT_EQ(host.log, "");
    lilv_state_free(state);
    lilv_node_free(quad);
    lilv_nodes_free(presets);
    lilv_node_free(label);
    lilv_node_free(presetClass);
}

// The decoder parameter picks an installed decoder by its program number
// (hosts that set only control ports: PipeWire's filter-chain, jalv -c):
// loaded by the worker, it plays as the renderer plays its file.
TEST(Lv2Rig, TheDecoderParameterLoadsAnInstalledDecoder)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    TempDir dir;
    const std::string folder = dir / ("share/" + std::string(productrig::kDecoderFolder));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(KIV_RIG_DECODER_DIR) + "/cube.json",
                               folder + "/a-cube.json");
    std::filesystem::copy_file(std::string(KIV_RIG_DECODER_DIR) + "/quad.json",
                               folder + "/b-quad.json");
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    RigInstance host(world);  // scans the folders as it is made
    before ? setenv("XDG_DATA_HOME", saved.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    const Feeds in = diffuseStream(kFrames);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Feeds out = host.play(in, [&](long t) {
        if (t == 0)
            host.controls[productrig::kParamDecoder] = 2;
    });
    EXPECT_EQ(host.notified, std::vector<std::string>{folder + "/b-quad.json"});
    Feeds played = out;
    for (auto& ch : played)
        ch.erase(ch.begin(), ch.begin() + RigInstance::kBlock);
    Feeds tail = in;
    for (auto& ch : tail)
        ch.erase(ch.begin(), ch.begin() + RigInstance::kBlock);
    writeAudio(dir / "in.wav", interleaved(tail), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const long fade = std::lround(kivrig::kFadeSeconds * 48000);
    EXPECT_EQ(differences(played, rendered(dir, folder + "/b-quad.json"),
                          static_cast<int>(host.latency), fade),
              0);
}

// A session whose decoder was picked by program number reopens with that
// decoder although its file is gone and the number now names another file:
// the host writes the number back to the port after the state, and the saved
// text plays.
TEST(Lv2Rig, ASessionKeepsItsDecoderWhenItsProgramNumberNowNamesAnother)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin);
    TempDir dir;
    const std::string folder = dir / ("share/" + std::string(productrig::kDecoderFolder));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(KIV_RIG_DECODER_DIR) + "/cube.json", folder + "/a-cube.json");
    std::filesystem::copy_file(std::string(KIV_RIG_DECODER_DIR) + "/quad.json", folder + "/b-quad.json");
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    auto instance = [&] {  // scans the folders as it is made
        setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
        auto made = std::make_unique<RigInstance>(world);
        before ? setenv("XDG_DATA_HOME", saved.c_str(), 1) : unsetenv("XDG_DATA_HOME");
        return made;
    };
    const Feeds in = diffuseStream(kFrames);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Audio want = rendered(dir, std::string(KIV_RIG_DECODER_DIR) + "/cube.json");

    auto host = instance();
    host->play(in, [&](long t) {
        if (t == 0)
            host->controls[productrig::kParamDecoder] = 1;
    });
    ASSERT_EQ(host->notified, std::vector<std::string>{folder + "/a-cube.json"});
    LilvState* state = host->save();
    ASSERT_TRUE(state);
    std::filesystem::remove(folder + "/a-cube.json");  // program 1 is b-quad now

    auto reopened = instance();
    reopened->restore(state);
    reopened->controls[productrig::kParamDecoder] = 1;  // the host restores the port too
    const Feeds again = reopened->play(in, [](long) {});
    EXPECT_EQ(differences(again, want, static_cast<int>(reopened->latency), 0), 0);
    for (const std::string& file : reopened->notified)
        EXPECT_EQ(file.find("b-quad"), std::string::npos) << file;
    // A number picked after that loads as ever.
    reopened->play(in, [&](long t) {
        if (t == 0)
            reopened->controls[productrig::kParamDecoder] = 2;
        if (t == RigInstance::kBlock)
            reopened->controls[productrig::kParamDecoder] = 1;
    });
    EXPECT_NE(std::find(reopened->notified.begin(), reopened->notified.end(), folder + "/b-quad.json"),
              reopened->notified.end());
    lilv_state_free(state);
}

TEST(Lv2Rig, TheValidatorFindsNothingWrong)
{
    if (std::system("command -v lv2_validate >/dev/null 2>&1 && command -v sord_validate "
                    ">/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lv2_validate needs Debian's lv2-dev and sordi";
    const std::string bundle = KIV_LV2_RIG_BUNDLE;
    const auto run = childprocess::run({"lv2_validate", bundle + "/manifest.ttl",
                                        bundle + "/KivAmbiDecRig.ttl", bundle + "/presets.ttl"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(all.find("Found 0 errors"), std::string::npos) << all;
    EXPECT_EQ(all.find("warning"), std::string::npos) << all;
}
