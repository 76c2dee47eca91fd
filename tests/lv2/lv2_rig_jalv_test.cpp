// The rig edition live on JACK, as docs/rig-edition.md runs it: jalv, the
// LV2 reference host, runs the bundle as a client of a JACK server of the
// test's own (jackd on the dummy back end), a decoder picked by the
// `decoder` control from the decoder folders. A JACK client of the test's
// plays 16 channels of noise into the plug-in's inputs and records its 64
// outputs in the same cycle; the recording, a period and the latency jalv
// reports to JACK late, is `bformat-decode render --decoder` of the same
// noise and file, bit for bit but for the near-field filters' residue where
// the render is silent (RigRenderMatch.h); with bass management, which the
// renderer does not do, it is what the rig player plays. Every process the
// test starts is stopped by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "ChildProcess.h"
#include "JackLoop.h"
#include "JackServer.h"
#include "RigLv2Ports.h"
#include "RigPlayerKit.h"
#include "RigPrograms.h"
#include "RigRenderMatch.h"
#include "decode/RigDecoder.h"

using namespace rigplayertest;
using namespace rigrendermatch;

namespace {

constexpr long kFrames = 24000;  // half a second of noise
constexpr int kAttempts = 3;     // runs the busy machine's xruns may spoil

// The decoder's latency at the server's rate and period, as the plug-in
// builds it.
int latencyOf(const std::string& file, int rate, int period)
{
    kivrig::RigDecoder decoder;
    kivrig::RigDecoderSetup setup;
    setup.input = kivrig::Convention::AmbiX;
    setup.inputChannels = kivrig::kRigInputs;
    setup.sampleRate = rate;
    setup.maxBlock = period;
    std::string text;
    decoder.prepare(kivrig::readDecoderText(file, &text), setup);
    return decoder.latency();
}

// The latency JACK gives the client's output port (jalv reports the
// plug-in's there: "port playback latency = [ 6 6 ] frames"), or -1.
int jackLatency(const childprocess::Env& env, const std::string& port)
{
    const std::string out = childprocess::run({"jack_lsp", "-l", port}, env, "", 10.0).out;
    std::smatch m;
    const std::regex line(R"(port playback latency = \[ ([0-9]+) ([0-9]+) \])");
    return std::regex_search(out, m, line) && m[1] == m[2] ? std::stoi(m[1]) : -1;
}

struct Case {
    const char* what;
    const char* program;  // the program the `decoder` control picks, by name
    int number;           // its number, as the docs give it for the shipped decoders
    bool own;             // a decoder file of the user's, in the user's folder
    bool bass;            // bass management on (-c bass=1)
};

// The shipped 5.1 by the docs' own number, with and without bass
// management; and a decoder of the user's (2nd order, 3D, unequal distances,
// delays of a fraction of a sample: a latency), which the user's folder
// numbers first.
const Case kCases[] = {
    {"decoder=2, the shipped 5.1", "5.1", 2, false, false},
    {"the docs' decoder=2 bass=1, the 5.1 with its LFE fed, against the rig player", "5.1", 2,
     false, true},
    {"decoder=1, a decoder of the user's own", "room", 1, true, false},
};

// What the renderer writes for the decoder file; with bass management,
// which the renderer does not do, what the rig player (the plug-in's
// processor) plays from its first frame in the server's blocks, as late as
// the decoder's latency.
Audio reference(const TempDir& dir, const Case& c, const std::string& file, const Feeds& noise)
{
    if (c.bass) {
        kivrig::RigPlayer player(48000.0, 256);
        EXPECT_EQ(loadFile(player, file), "");
        player.setBass(true);
        const Feeds out = play(player, noise, 256);
        EXPECT_TRUE(std::any_of(out[3].begin(), out[3].end(), [](float v) { return v != 0.0f; }))
            << "the LFE channel stays silent";
        return interleaved(out);
    }
    writeAudio(dir / "in.wav", interleaved(noise), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Outcome render = runRenderer({"render", "-q", dir / "in.wav", dir / "out.wav", "--input",
                                        "ambix", "--decoder", file, "--bits", "32f"});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    return readAudio(dir / "out.wav");
}

struct Played {
    std::vector<std::vector<float>> recorded;  // the 64 outputs
    int lag = 0;                               // frames the recording is late by
    int latency = 0;                           // the decoder's, as JACK has it
};

// jalv started on the server as the docs start it, the noise played through
// it and its outputs recorded; a run with xruns (a busy machine) again.
void playThroughJalv(const JackServer& jack, const childprocess::Env& env, const Case& c,
                     const std::string& file, const Feeds& noise, Played& p)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // docs/rig-edition.md: jalv -n rig -c decoder=2 -c bass=1 urn:quelmar:KivAmbiDecRig
        std::vector<std::string> argv = {"jalv", "-n", "rig", "-c",
                                         "decoder=" + std::to_string(c.number)};
        if (c.bass)
            argv.insert(argv.end(), {"-c", "bass=1"});
        argv.push_back(lv2rig::kPluginUri);
        childprocess::Child jalv(argv, env);
        JackLoop loop(jack.name());
        ASSERT_TRUE(loop.ok()) << loop.error();
        std::vector<std::string> inputs, outputs;
        for (int i = 0; i < productrig::kNumInputs; ++i)
            inputs.push_back("rig:in_" + std::to_string(i));
        for (int k = 1; k <= productrig::kNumOutputs; ++k)
            outputs.push_back("rig:out_" + std::to_string(k));
        ASSERT_TRUE(childprocess::waitFor(
            [&] { return loop.hasPort(outputs.back()) || jalv.ended(); }, 20))
            << jalv.err();
        ASSERT_FALSE(jalv.ended()) << jalv.out() << jalv.err();
        ASSERT_TRUE(loop.connect(inputs, outputs)) << loop.error();
        p.latency = latencyOf(file, loop.rate(), loop.period());
        // The worker reads the file, the decoder crossfades in over 20 ms and
        // its latency reaches JACK; the silence after leaves the filters
        // where a host's silence leaves them.
        ASSERT_TRUE(childprocess::waitFor(
            [&] { return jackLatency(env, outputs[0]) == p.latency; }, 10))
            << "JACK has the latency " << jackLatency(env, outputs[0])
            << ", the decoder's is " << p.latency << "\n" << jalv.out() << jalv.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        p.lag = loop.period() + (c.bass ? 0 : p.latency);
        ASSERT_TRUE(loop.run(noise, static_cast<int>(kFrames) + p.lag, p.recorded))
            << loop.error();
        const int xruns = loop.xruns();
        loop.close();  // out of the graph before jalv leaves it
        // jalv does not always leave at the end of its input or at SIGTERM
        // (it was seen waiting in jack_client_close for good): a second,
        // then SIGKILL.
        jalv.stop(1.0);
        if (xruns == 0)
            break;
        std::printf("%s: %d xruns, run again\n", c.what, xruns);
    }
}

}  // namespace

TEST(Lv2RigJalv, DecodesLiveOnJackAsTheRendererDoes)
{
    SKIP_FOREIGN_HOSTS_IF_SANITIZED();
    for (const char* tool : {"jalv", "jackd", "jack_wait", "jack_lsp"})
        if (!childprocess::onPath(tool))
            GTEST_SKIP() << tool << " is not installed (Debian packages jalv and jackd2)";
    JackServer jack;
    if (!jack.ready())
        GTEST_SKIP() << "no JACK dummy server: " << jack.error();

    const Feeds noise = diffuseStream(kFrames, 5u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The decoder folders: the shipped decoders as the package installs
        // them in the system's folder, and the user's folder.
        TempDir dir;
        const std::filesystem::path user = dir.path / "data" / productrig::kDecoderFolder;
        const std::filesystem::path system = dir.path / "system" / productrig::kDecoderFolder;
        std::filesystem::create_directories(user);
        std::filesystem::create_directories(system);
        std::filesystem::copy(KIV_RIG_DECODER_DIR, system);
        if (c.own)
            designed(dir, std::string("data/") + productrig::kDecoderFolder + "/room.json",
                     {"--speakers", "30@2.2,110@1.6,180@2,-110@1.8,-30@2.4,0/45@1.5", "--order",
                      "2"});
        const auto programs = productrig::scanPrograms({user.string(), system.string()});
        ASSERT_GE(programs.size(), static_cast<std::size_t>(c.number));
        const productrig::RigProgram& program = programs[static_cast<std::size_t>(c.number - 1)];
        ASSERT_EQ(program.name, c.program);

        const Audio want = reference(dir, c, program.path, noise);

        childprocess::Env env = jack.env();
        env.emplace_back("LV2_PATH", std::filesystem::path(KIV_LV2_RIG_BUNDLE).parent_path());
        env.emplace_back("XDG_DATA_HOME", dir / "data");
        env.emplace_back("XDG_DATA_DIRS", dir / "system");
        Played played;
        ASSERT_NO_FATAL_FAILURE(playThroughJalv(jack, env, c, program.path, noise, played));
        const auto& [recorded, lag, latency] = played;
        ASSERT_EQ(recorded.size(), static_cast<std::size_t>(productrig::kNumOutputs));
        expectRendered(interleaved(recorded), want, lag,
                       std::string(c.what) + " (latency " + std::to_string(latency) + ")");
        if (c.own) {
            EXPECT_GT(latency, 0) << "delays of a fraction of a sample make a latency";
        }
    }
}
