// The rig edition's VST 2.4 file with decoders users bring: the plug-in
// suite's JSON and AmbDec's own presets, given through a session's chunk or
// installed as a program, decode bit-identically to `bformat-decode render
// --decoder`; and a session whose decoder was picked by program number
// reopens with that decoder whatever the number names by now, in every
// order a host restores it.
#include <gtest/gtest.h>

#include "RigIemFile.h"
#include "RigParameters.h"
#include "RigVstHost.h"
#include "ResidentPlugin.h"

// The plug-in file stays loaded for the leak checker (ResidentPlugin.h).
[[maybe_unused]] static void* const kResidentRigPlugin = residentWhenSanitized(KIV_RIG_PLUGIN_PATH);

using namespace rigvsttest;

namespace {

const char* kPresets = "/usr/share/ambdec/presets";

Audio rendered(const TempDir& dir, const std::string& decoder)
{
    const Outcome r = runRenderer({"render", "-q", dir / "in.wav", dir / "out.wav", "--input",
                                   "ambix", "--decoder", decoder, "--bits", "32f"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readAudio(dir / "out.wav");
}

// The feeds and the latency the plug-in reports once the host's main thread
// has had its next call.
Feeds played(vsthost::Plugin& p, const Feeds& in, int& latency)
{
    const Feeds out = run(p, in, 77);  // a host's odd blocks
    p.dispatch(effEditIdle);
    latency = p.record().initialDelay;
    return out;
}

float decoderValue(int program)
{
    const auto& decoder = productrig::rigParameter(productrig::kParamDecoder);
    return (static_cast<float>(program + 1) - decoder.min) / (decoder.max - decoder.min);
}

}  // namespace

TEST_F(RigHost, ForeignDecoderFilesThroughTheChunkAndAProgramDecodeAsTheRenderer)
{
    std::vector<std::string> decoders = {iemFile(dir, "iem3.json", 3), iemFile(dir, "iem1.json", 1)};
    for (const char* preset : {"hexagon-2h0v.ambdec", "rings-686-3h3v.ambdec", "cube.ambdec"}) {
        const std::string path = std::string(kPresets) + "/" + preset;
        if (std::filesystem::exists(path))
            decoders.push_back(path);
        else
            std::printf("%s is not installed (the ambdec package): not compared\n", path.c_str());
    }
    const Feeds in = diffuseStream(6000);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const std::string& path : decoders) {
        SCOPED_TRACE(path);
        const Audio want = rendered(dir, path);
        ASSERT_GT(want.channels, 0);
        int latency = 0;
        auto fromChunk = load();
        ASSERT_TRUE(setChunk(*fromChunk, sessionWith(*this, path)));
        EXPECT_EQ(differences(played(*fromChunk, in, latency), want, latency), 0) << "the chunk";

        const auto installed = folder() / std::filesystem::path(path).filename();
        std::filesystem::copy_file(path, installed);
        auto fromProgram = load();
        fromProgram->setProgram(0);
        std::filesystem::remove(installed);
        EXPECT_EQ(differences(played(*fromProgram, in, latency), want, latency), 0) << "the program";
    }
}

// Three decoders installed, the second picked and the session saved; then one
// file deleted or one added before it, so that its number names another.
// Each host order of restoring the chunk, the program and the decoder
// parameter plays the saved decoder; a program picked after that loads its
// file as ever.
TEST_F(RigHost, ASessionKeepsItsDecoderWhenItsProgramNumberNowNamesAnother)
{
    designed(dir, "quad.json", {"--speakers", "45,135,-135,-45", "--order", "1", "--2d"});
    designed(dir, "hexagon.json", {"--speakers", "0,60,120,180,-120,-60", "--order", "2", "--2d"});
    designed(dir, "five.json", {"--speakers", "30,-30,110,-110,0", "--order", "1", "--2d"});
    designed(dir, "stereo.json", {"--speakers", "30,-30", "--order", "1", "--2d"});
    const Feeds in = diffuseStream(3000);
    writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Audio want = rendered(dir, dir / "hexagon.json");

    enum Step { Chunk, Program, Parameter };
    struct Order {
        const char* what;
        std::vector<Step> steps;
    };
    const std::vector<Order> orders = {
        {"the chunk, then the program", {Chunk, Program}},
        {"the program, then the chunk", {Program, Chunk}},
        {"the chunk, then the decoder parameter", {Chunk, Parameter}},
        {"the decoder parameter, then the chunk", {Parameter, Chunk}},
        {"the chunk, the program, the parameter", {Chunk, Program, Parameter}},
    };
    std::vector<char> session;
    for (const bool deleted : {true, false}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder()))
            std::filesystem::remove(entry.path());
        std::filesystem::copy_file(dir / "quad.json", folder() / "a-quad.json");
        std::filesystem::copy_file(dir / "hexagon.json", folder() / "b-hexagon.json");
        std::filesystem::copy_file(dir / "five.json", folder() / "c-five.json");
        auto saving = load();
        saving->setProgram(1);
        ASSERT_EQ(saving->programName(), "b-hexagon");
        session = chunkOf(*saving);
        const int32_t program = saving->getProgram();
        const float parameter = saving->getParameter(productrig::kParamDecoder);
        EXPECT_FLOAT_EQ(parameter, decoderValue(1));
        if (deleted)
            std::filesystem::remove(folder() / "a-quad.json");  // program 1 is c-five now
        else
            std::filesystem::copy_file(dir / "stereo.json", folder() / "0-stereo.json");  // a-quad
        for (const Order& order : orders) {
            SCOPED_TRACE(std::string(deleted ? "a file deleted; " : "a file added; ") + order.what);
            auto reopened = load();
            for (const Step step : order.steps) {
                if (step == Chunk)
                    EXPECT_TRUE(setChunk(*reopened, session));
                else if (step == Program)
                    reopened->setProgram(program);
                else
                    reopened->setParameter(productrig::kParamDecoder, parameter);
            }
            int latency = 0;
            EXPECT_EQ(differences(played(*reopened, in, latency), want, latency), 0);
            EXPECT_EQ(reopened->getProgram(), program);
        }
    }
    // A program picked after that loads its file as ever (program 1 is a-quad
    // now).
    auto reopened = load();
    ASSERT_TRUE(setChunk(*reopened, session));
    reopened->setProgram(2);
    reopened->setProgram(1);
    int latency = 0;
    const Audio quad = rendered(dir, dir / "quad.json");
    EXPECT_EQ(differences(played(*reopened, in, latency), quad, latency), 0);
}
