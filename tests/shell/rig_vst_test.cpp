// The rig edition's VST 2.4 file loaded as a host loads it: its identity,
// pins and parameters from the rig product core, decoders set through the
// chunk decoding bit-identically to `bformat-decode render --decoder`, the
// latency it reports, hostile chunks (and the rig parsers' table of unusable
// decoder texts) refused with the decoder before playing on, and the
// installed decoders as programs.
#include <gtest/gtest.h>

#include <cstring>

#include "RigBadDecoderFiles.h"
#include "RigIdentity.h"
#include "RigParameters.h"
#include "RigVstHost.h"
#include "ResidentPlugin.h"
#include "files/AmbdecFile.h"
#include "files/DecoderJson.h"

// The plug-in file stays loaded for the leak checker (ResidentPlugin.h).
[[maybe_unused]] static void* const kResidentRigPlugin = residentWhenSanitized(KIV_RIG_PLUGIN_PATH);

using namespace rigvsttest;

TEST_F(RigHost, IdentityPinsAndParametersComeFromTheRigProduct)
{
    auto p = load();
    ASSERT_TRUE(p);
    EXPECT_EQ(vsthost::Plugin::fourCC(p->record().uniqueID), "QRRD");
    EXPECT_EQ(p->record().numInputs, 16);
    EXPECT_EQ(p->record().numOutputs, 64);
    EXPECT_EQ(p->record().numParams, productrig::kNumRigParams);
    EXPECT_TRUE(p->canReplacing());
    EXPECT_NE(p->record().flags & effFlagsProgramChunks, 0);
    EXPECT_EQ(p->vendor(), std::string(productrig::kVendor));
    EXPECT_EQ(p->product(), std::string(productrig::kProductName));
    EXPECT_EQ(p->effectName(), std::string(productrig::kProductName));
    EXPECT_EQ(p->inputProperties(15)->label, "ACN 15");
    EXPECT_EQ(p->outputProperties(63)->label, "Out 64");
    EXPECT_FALSE(p->inputProperties(16));
    EXPECT_FALSE(p->outputProperties(64));
    for (const productrig::RigParameterInfo& info : productrig::rigParameters()) {
        SCOPED_TRACE(info.name);
        EXPECT_EQ(p->paramName(info.index), info.name);
        EXPECT_EQ(p->paramLabel(info.index), info.unit);
        EXPECT_FLOAT_EQ(p->getParameter(info.index),
                        (info.defaultValue - info.min) / (info.max - info.min));
        if (info.isChoice()) {
            for (int at = 0; at < info.steps; ++at) {
                p->setParameter(info.index, static_cast<float>(at) / static_cast<float>(info.steps - 1));
                EXPECT_EQ(p->paramDisplay(info.index), info.choices[at]);
            }
        }
        p->setParameter(info.index, 1.0f);
        EXPECT_FLOAT_EQ(p->getParameter(info.index), 1.0f);
        p->setParameter(info.index, std::nanf(""));  // changes nothing
        EXPECT_FLOAT_EQ(p->getParameter(info.index), 1.0f);
    }
    p->setParameter(productrig::kParamGain, 0.0f);
    char want[32];
    std::snprintf(want, sizeof want, "%.1f",
                  static_cast<double>(productrig::rigParameter(productrig::kParamGain).min));
    EXPECT_EQ(p->paramDisplay(productrig::kParamGain), want);
    // No decoder installed: one program saying so, and silence.
    EXPECT_EQ(p->programName(), "No decoder installed");
    const Feeds out = run(*p, diffuseStream(600), kBlock);
    for (const auto& feed : out)
        EXPECT_EQ(*std::max_element(feed.begin(), feed.end()), 0.0f);
}

// For each decoder: the plug-in given it through a session's chunk (its
// file deleted) against the renderer given the file; the plug-in's feeds
// late by the delay it reports.
TEST_F(RigHost, DecoderFromTheChunkDecodesBitIdenticallyToTheRenderer)
{
    const std::vector<std::string> decoders = {
        designed(dir, "cube.json",
                 {"--speakers", "45/35@2,135/35@1.8,-135/35@2.2,-45/35@2,45/-35@1.9,135/-35,-135/-35@2.1,-45/-35",
                  "--order", "1", "--single-band"}),
        designed(dir, "hex.json",
                 {"--speakers", "L:1@30,R:2@-30,LFE:3,SL:4@90@1.6,SR:5@-90@1.7,BL:6@150,BR:7@-150",
                  "--order", "2", "--2d"}),
        designed(dir, "dome.json",
                 {"--speakers", "0@2,45@1.7,90,135@2.3,180,-135,-90@1.9,-45,30/40,150/40,-150/40,-30/40,0/90@1.5",
                  "--order", "3"}),
        designed(dir, "ring.ambdec",
                 {"--speakers", "0@1.5,60@2,120@1.8,180@2.1,-120,-60@1.6", "--order", "2", "--2d"}),
    };
    const Feeds in = diffuseStream(6000);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    int delayed = 0;
    for (const std::string& path : decoders) {
        SCOPED_TRACE(path);
        const Outcome r = runRenderer({"render", "-q", dir / "in.wav", dir / "out.wav", "--input",
                                       "ambix", "--decoder", path, "--bits", "32f"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Audio rendered = readAudio(dir / "out.wav");
        const std::vector<char> session = sessionWith(*this, path);
        auto p = load();
        ASSERT_TRUE(setChunk(*p, session));
        p->clearEvents();
        const Feeds out = run(*p, in, 77);  // a host's odd blocks
        p->dispatch(effEditIdle);  // the host's next call from its main thread
        const int latency = p->record().initialDelay;
        if (latency > 0) {
            ++delayed;
            const auto events = p->events();
            EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const vsthost::HostEvent& e) {
                return e.kind == vsthost::HostEvent::IOChanged;
            }));
        }
        EXPECT_EQ(differences(out, rendered, latency), 0);
        // And the chunk it writes brings the same decoder.
        auto again = load();
        ASSERT_TRUE(setChunk(*again, chunkOf(*p)));
        EXPECT_EQ(run(*again, in, 77), out);
    }
    EXPECT_GT(delayed, 0);  // unequal distances: the reported delay is held to the render
}

// Chunks that can't be used, each given to an instance playing a decoder:
// refused, and what it plays stays bit-identical to a twin that was given
// none of them.
TEST_F(RigHost, HostileChunksAreRefusedWithTheDecoderBeforePlayingOn)
{
    const std::string good = designed(dir, "quad.json",
                                      {"--speakers", "45,135,-135,-45", "--order", "1", "--2d"});
    const std::vector<char> session = sessionWith(*this, good);
    ASSERT_GT(session.size(), 12u);
    auto withText = [&](const std::string& text) {
        std::vector<char> c(session.begin(), session.end() - static_cast<long>(slurp(good).size()) - 4);
        const auto n = static_cast<uint32_t>(text.size());
        for (int b = 0; b < 4; ++b)
            c.push_back(static_cast<char>((n >> (8 * b)) & 0xffu));
        c.insert(c.end(), text.begin(), text.end());
        return c;
    };
    ASSERT_EQ(withText(slurp(good)), session);
    std::vector<std::vector<char>> hostile = {
        {},
        std::vector<char>(session.begin(), session.begin() + 3),          // cut in its mark
        std::vector<char>(session.begin(), session.end() - 1),            // cut in the text
        withText("{ \"not\": \"a decoder\" }"),                          // no decoder in it
        withText("this is not a decoder file at all"),
        withText(std::string(200, '\0')),
    };
    auto plus = session;
    plus.push_back('x');
    hostile.push_back(plus);  // bytes after its end
    auto other = session;
    other[0] = 'X';
    hostile.push_back(other);  // another plug-in's
    auto version = session;
    version[4] = 9;
    hostile.push_back(version);
    auto nan = session;
    const float bad = std::nanf("");
    std::memcpy(nan.data() + 12, &bad, sizeof bad);
    hostile.push_back(nan);
    auto huge = session;
    huge[9] = 0x7f;  // a count of values beyond any table
    hostile.push_back(huge);
    // And the rig parsers' own table of decoder texts that can't be used.
    const std::string square =
        slurp(designed(dir, "square.ambdec", {"--speakers", "1:1@0,2:2@90,3:3@180,4:4@270"}));
    for (const auto& b : rigbadfiles::badDecoderFiles(
             square, kivrig::formatDecoderJson(kivrig::parseAmbdec(square, "square.ambdec")),
             R"({"Name": "room", "LoudspeakerLayout": {"Name": "square", "Loudspeakers": []}})"))
        hostile.push_back(withText(b.text));
    EXPECT_TRUE(setChunk(*load(), withText(square))) << "the table's good preset itself";

    auto refusing = load();
    auto twin = load();
    ASSERT_TRUE(setChunk(*refusing, session));
    ASSERT_TRUE(setChunk(*twin, session));
    const Feeds in = diffuseStream(1200);
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE("hostile chunk " + std::to_string(i));
        EXPECT_FALSE(setChunk(*refusing, hostile[i]));
        EXPECT_EQ(run(*refusing, in, kBlock), run(*twin, in, kBlock));
        EXPECT_EQ(chunkOf(*refusing), session);
    }
}

// The installed decoders are the programs, by name; choosing one plays it,
// through the program or the decoder parameter.
TEST_F(RigHost, InstalledDecodersAreThePrograms)
{
    const auto folder = std::filesystem::path(data / "kivambidec-rig/decoders");
    designed(dir, "a.json", {"--speakers", "30,-30", "--order", "1", "--2d"});
    designed(dir, "b.ambdec", {"--speakers", "0,60,120,180,-120,-60", "--order", "2", "--2d"});
    std::filesystem::copy_file(dir / "a.json", folder / "stereo.json");
    std::filesystem::copy_file(dir / "b.ambdec", folder / "hexagon.ambdec");
    auto p = load();
    ASSERT_EQ(p->record().numPrograms, 2);
    EXPECT_EQ(p->programNameIndexed(0), "hexagon");
    EXPECT_EQ(p->programNameIndexed(1), "stereo");
    EXPECT_FALSE(p->programNameIndexed(2));
    p->setProgram(1);
    EXPECT_EQ(p->programName(), "stereo");
    const Feeds in = diffuseStream(2000);
    Feeds out = run(*p, in, kBlock);
    EXPECT_GT(*std::max_element(out[1].begin(), out[1].end()), 0.0f);
    EXPECT_EQ(*std::max_element(out[2].begin(), out[2].end()), 0.0f);
    // The decoder parameter numbers them from 1.
    const auto& decoder = productrig::rigParameter(productrig::kParamDecoder);
    p->setParameter(productrig::kParamDecoder, (1.0f - decoder.min) / (decoder.max - decoder.min));
    out = run(*p, diffuseStream(4000, 2), kBlock);
    EXPECT_GT(*std::max_element(out[5].begin() + 3000, out[5].end()), 0.0f);
    EXPECT_EQ(p->getProgram(), 0);
    const std::string hexagon = slurp(folder / "hexagon.ambdec");
    const std::vector<char> chunk = chunkOf(*p);
    EXPECT_NE(std::search(chunk.begin(), chunk.end(), hexagon.begin(),
                          hexagon.end()),
              chunk.end());
}

// Mutes and solos travel with the session: output 1 muted and output 3
// soloed in the saved bytes, the plug-in plays them and saves them again.
TEST_F(RigHost, MutesAndSolosAreSavedInTheChunk)
{
    const std::string good = designed(dir, "quad.json",
                                      {"--speakers", "45,135,-135,-45", "--order", "1", "--2d"});
    std::vector<char> session = sessionWith(*this, good);
    const std::size_t masks = 12 + 4 * productrig::kNumRigParams;
    ASSERT_GT(session.size(), masks + 16);
    for (std::size_t b = masks; b < masks + 16; ++b)
        EXPECT_EQ(session[b], 0);  // nothing muted or soloed when saved
    auto plain = load();
    ASSERT_TRUE(setChunk(*plain, session));
    session[masks] = 0x01;      // mute: output 1
    session[masks + 8] = 0x06;  // solo: outputs 2 and 3
    auto p = load();
    ASSERT_TRUE(setChunk(*p, session));
    EXPECT_EQ(chunkOf(*p), session);
    const Feeds in = diffuseStream(2000);
    const Feeds want = run(*plain, in, kBlock), got = run(*p, in, kBlock);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("output " + std::to_string(k + 1));
        const auto& feed = got[static_cast<std::size_t>(k)];
        if (k == 1 || k == 2)
            EXPECT_EQ(feed, want[static_cast<std::size_t>(k)]);
        else  // once the gain has faded (20 ms, in whole blocks)
            EXPECT_EQ(*std::max_element(feed.begin() + 3 * kBlock, feed.end(), [](float a, float b) {
                          return std::fabs(a) < std::fabs(b);
                      }),
                      0.0f);
    }
}

// Binaural decoders, by the program that names the file and through a
// session's chunk (the file deleted), at the host's blocks: the ears on
// outputs 1 and 2 bit-identical to the renderer's at the same blocks,
// every other output silent, no delay reported.
TEST_F(RigHost, BinauralDecodersPlayTheRenderersEarsFromTheProgramAndTheChunk)
{
    const auto cases = binauralCases(dir);
    SKIP_WITHOUT_HRTF_SET(cases);
    const auto installed = std::filesystem::path(data / "kivambidec-rig/decoders") / "headphones.json";
    eachBinauralRender(dir, cases, [&](const BinauralCase& c, int block, const Feeds& in,
                                       const Audio& want) {
        std::filesystem::copy_file(c.path, installed);
        auto programmed = load(block);
        programmed->setProgram(0);
        EXPECT_EQ(programmed->programName(), "headphones");
        const std::vector<char> session = chunkOf(*programmed);
        std::filesystem::remove(installed);
        EXPECT_EQ(differingFrames(run(*programmed, in, block), want, 0), 0) << "the program";
        auto reopened = load(block);
        ASSERT_TRUE(setChunk(*reopened, session));
        EXPECT_EQ(differingFrames(run(*reopened, in, block), want, 0), 0) << "the chunk";
        reopened->dispatch(effEditIdle);
        EXPECT_EQ(reopened->record().initialDelay, 0);
    });
}
