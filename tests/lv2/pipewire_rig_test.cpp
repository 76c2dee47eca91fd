// The PipeWire configurations of docs/rig-edition.md and docs/binaural.md
// as they stand there: a PipeWire daemon of the test's own (its own runtime
// folder, no session manager), the documented filter-chain loaded by a
// second PipeWire process as the system loads a pipewire.conf.d file, the
// rig edition found in the build tree: the 16-channel sink and the
// decoder's output stream appear. Skipped where PipeWire is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChildProcess.h"
#include "RigPlayerKit.h"

namespace {

// The configuration block of a doc: the indented lines from
// "context.modules = [" to its closing "]", the indent taken off.
std::string documentedConfig(const std::string& page)
{
    std::ifstream doc(std::string(KIV_SOURCE_DIR) + "/docs/" + page);
    std::string line, block;
    bool inside = false;
    while (std::getline(doc, line)) {
        if (line == "    context.modules = [")
            inside = true;
        if (inside)
            block += line.substr(std::min<std::size_t>(4, line.size())) + "\n";
        if (inside && line == "    ]")
            break;
    }
    return block;
}

constexpr const char* kHead =
    R"(context.properties = { core.daemon = %DAEMON% core.name = %NAME% support.dbus = false log.level = 2 }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }
)";

std::string config(bool daemon, const std::string& modules)
{
    std::string head = kHead;
    head.replace(head.find("%DAEMON%"), 8, daemon ? "true" : "false");
    head.replace(head.find("%NAME%"), 6, daemon ? "pipewire-0" : "rig-filter-chain");
    return head + modules;
}

// The daemon and the filter-chain of the doc's block, the installed
// decoders those of dataDirs (the user's own in dataHome); the output of
// pw-dump once it shows the node `output` (empty where PipeWire did not
// start: *skip says why).
std::string runDocumentedChain(const std::string& page, const renderertest::TempDir& dir,
                               const std::string& dataHome, const std::string& dataDirs,
                               const std::string& output, std::string* skip)
{
    if (!childprocess::onPath("pipewire") || !childprocess::onPath("pw-dump")) {
        *skip = "PipeWire is not installed (Debian packages pipewire and pipewire-bin)";
        return "";
    }
    const std::string graph = documentedConfig(page);
    EXPECT_NE(graph.find("libpipewire-module-filter-chain"), std::string::npos)
        << "no configuration in " << page;
    if (graph.empty())
        return "";
    std::filesystem::create_directories(dir / "run");
    const std::string core =
        "context.modules = [\n  { name = libpipewire-module-protocol-native }\n"
        "  { name = libpipewire-module-client-node }\n  { name = libpipewire-module-adapter }\n";
    std::ofstream(dir / "daemon.conf")
        << config(true, core + "  { name = libpipewire-module-access }\n"
                               "  { name = libpipewire-module-metadata }\n]\n");
    std::string chain = graph;
    chain.replace(chain.find("context.modules = ["), 19, core);
    std::ofstream(dir / "client.conf") << config(false, chain);
    const childprocess::Env env = {
        {"XDG_RUNTIME_DIR", dir / "run"},
        {"PIPEWIRE_RUNTIME_DIR", dir / "run"},
        {"LV2_PATH", std::filesystem::path(KIV_LV2_RIG_BUNDLE).parent_path().string()},
        {"XDG_DATA_HOME", dataHome},
        {"XDG_DATA_DIRS", dataDirs}};
    childprocess::Child daemon({"pipewire", "-c", dir / "daemon.conf"}, env);
    if (!childprocess::waitFor([&] { return std::filesystem::exists(dir / "run/pipewire-0"); },
                               10.0)) {
        *skip = "PipeWire did not start here: " + daemon.err();
        return "";
    }
    childprocess::Child chainProcess({"pipewire", "-c", dir / "client.conf"}, env);
    std::string dump;
    const bool found = childprocess::waitFor(
        [&] {
            dump = childprocess::run({"pw-dump"}, env, "", 5.0).out;
            return dump.find("\"" + output + "\"") != std::string::npos;
        },
        10.0);
    EXPECT_TRUE(found) << chainProcess.err() << "\n" << dump.substr(0, 2000);
    EXPECT_EQ(chainProcess.err().find("[E]"), std::string::npos) << chainProcess.err();
    chainProcess.stop();
    daemon.stop();
    return dump;
}

}  // namespace

TEST(PipeWireRig, TheDocumentedFilterChainMakesTheSink)
{
    renderertest::TempDir dir;
    std::filesystem::create_directories(dir / "share/kivambidec-rig");
    std::filesystem::copy(KIV_RIG_DECODER_DIR, dir / "share/kivambidec-rig/decoders");
    std::string skip;
    const std::string dump = runDocumentedChain("rig-edition.md", dir, dir / "none", dir / "share",
                                                "rig_decoder_output", &skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_NE(dump.find("\"rig_decoder_input\""), std::string::npos);
}

// The binaural sink, its decoder designed as the doc says into a user's
// folder of the test's own: the sink and its two-channel output appear.
TEST(PipeWireRig, TheDocumentedBinauralSinkAppears)
{
    renderertest::TempDir dir;
    if (!std::filesystem::exists(rigplayertest::kDefaultHrtfSet))
        GTEST_SKIP() << "no HRTF set at " << rigplayertest::kDefaultHrtfSet
                     << " (Debian package libmysofa-data)";
    const std::string decoders = dir / "home/kivambidec-rig/decoders";
    std::filesystem::create_directories(decoders);
    const renderertest::Outcome r = renderertest::runRenderer(
        {"design", "-q", "--binaural", "--order", "3", "-o", decoders + "/00-headphones.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string skip;
    const std::string dump = runDocumentedChain("binaural.md", dir, dir / "home", dir / "none",
                                                "binaural_decoder_output", &skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_NE(dump.find("\"binaural_decoder_input\""), std::string::npos);
    EXPECT_NE(dump.find("\"audio.channels\": 2"), std::string::npos) << dump.substr(0, 2000);
}
