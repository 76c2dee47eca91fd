// The PipeWire configuration of docs/rig-edition.md as it stands there: a
// PipeWire daemon of the test's own (its own runtime folder, no session
// manager), the documented filter-chain loaded by a second PipeWire process
// as the system loads a pipewire.conf.d file, the rig edition found in the
// build tree: the 16-channel sink and the decoder's output stream appear.
// Skipped where PipeWire is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChildProcess.h"
#include "RendererTestKit.h"

namespace {

// The configuration block of the doc: the indented lines from
// "context.modules = [" to its closing "]", the indent taken off.
std::string documentedConfig()
{
    std::ifstream doc(std::string(KIV_SOURCE_DIR) + "/docs/rig-edition.md");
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

}  // namespace

TEST(PipeWireRig, TheDocumentedFilterChainMakesTheSink)
{
    if (!childprocess::onPath("pipewire") || !childprocess::onPath("pw-dump"))
        GTEST_SKIP() << "PipeWire is not installed (Debian packages pipewire and pipewire-bin)";
    const std::string graph = documentedConfig();
    ASSERT_NE(graph.find("libpipewire-module-filter-chain"), std::string::npos)
        << "no configuration in the doc";
    renderertest::TempDir dir;
    std::filesystem::create_directories(dir / "run");
    std::filesystem::create_directories(dir / "share/kivambidec-rig");
    std::filesystem::copy(KIV_RIG_DECODER_DIR, dir / "share/kivambidec-rig/decoders");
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
        {"XDG_DATA_HOME", dir / "none"},
        {"XDG_DATA_DIRS", dir / "share"}};
    childprocess::Child daemon({"pipewire", "-c", dir / "daemon.conf"}, env);
    if (!childprocess::waitFor([&] { return std::filesystem::exists(dir / "run/pipewire-0"); },
                               10.0))
        GTEST_SKIP() << "PipeWire did not start here: " << daemon.err();
    childprocess::Child chainProcess({"pipewire", "-c", dir / "client.conf"}, env);
    std::string dump;
    const bool found = childprocess::waitFor(
        [&] {
            dump = childprocess::run({"pw-dump"}, env, "", 5.0).out;
            return dump.find("\"rig_decoder_output\"") != std::string::npos;
        },
        10.0);
    EXPECT_TRUE(found) << chainProcess.err() << "\n" << dump.substr(0, 2000);
    EXPECT_NE(dump.find("\"rig_decoder_input\""), std::string::npos);
    EXPECT_EQ(chainProcess.err().find("[E]"), std::string::npos) << chainProcess.err();
    chainProcess.stop();
    daemon.stop();
}
