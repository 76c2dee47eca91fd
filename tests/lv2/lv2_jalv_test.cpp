// jalv, the LV2 reference host, runs the bundle as a client of a JACK server
// of the test's own (jackd on the dummy back end). Its JACK ports carry the
// plug-in's port names; a click fed into W through JACK reaches exactly the
// speakers of the layout in use, in JACK's real-time thread; a layout set at
// jalv's console changes which speakers sound; the console reports the
// ports' values, lists the presets and applies them. Every process the test
// starts is stopped by it.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "DecoderCatalogue.h"
#include "DecoderCoefsClass.h"
#include "JackServer.h"
#include "Lv2Ports.h"
#include "Programs.h"
#include "RendererTestKit.h"

using namespace product;
using childprocess::onPath;

namespace {

constexpr const char* kClient = "kivjalv";

// The speakers that a click in W reaches: those of the layout whose W gain
// is not 0.
std::set<int> speakersOf(int layout)
{
    KivDecoderCoefs store;
    setupLayout(store, DecList[layout]);
    std::set<int> sounding;
    for (int s = 0; s < store.getOutChannels(); ++s)
        if (store.getCoef()[0][s] != 0.0)
            sounding.insert(s);
    return sounding;
}

std::set<int> soundingChannels(const renderertest::Audio& a)
{
    std::set<int> sounding;
    for (long t = 0; t < a.frames(); ++t)
        for (int c = 0; c < a.channels; ++c)
            if (a.at(t, c) != 0.0f)
                sounding.insert(c);
    return sounding;
}

// "symbol = value" lines of the console, in order.
std::vector<std::pair<std::string, float>> reported(const std::string& out)
{
    std::vector<std::pair<std::string, float>> values;
    const std::regex line(R"(([a-z_]+) = (-?[0-9.]+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it)
        values.emplace_back((*it)[1], std::stof((*it)[2]));
    return values;
}

}  // namespace

TEST(Lv2Jalv, RunsInJackWithItsPortsAndPresets)
{
    SKIP_FOREIGN_HOSTS_IF_SANITIZED();
    for (const char* tool :
         {"jalv", "jackd", "jack_wait", "jack_lsp", "jack_connect", "jack_metro", "jack_rec"})
        if (!onPath(tool))
            GTEST_SKIP() << tool
                         << " is not installed (Debian packages jalv and jackd2; scripts/setup.sh "
                            "installs them)";
    JackServer jack;
    ASSERT_TRUE(jack.ready()) << jack.error();
    childprocess::Env env = jack.env();
    env.emplace_back("LV2_PATH", KIV_LV2_PATH);
    auto jackPorts = [&](const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {"jack_lsp"};
        argv.insert(argv.end(), args.begin(), args.end());
        return childprocess::run(argv, env).out;
    };
    const std::string last = std::string(kClient) + ":speaker_8";

    childprocess::Child jalv({"stdbuf", "-oL", "jalv", "-x", "-n", kClient, lv2shell::kPluginUri},
                             env);
    ASSERT_TRUE(childprocess::waitFor(
        [&] { return jackPorts().find(last) != std::string::npos || jalv.ended(); }, 20))
        << jalv.err();
    ASSERT_FALSE(jalv.ended()) << jalv.err();

    // The plug-in's audio ports as JACK clients see them, by symbol.
    std::set<std::string> inputs, outputs;
    const std::string listing = jackPorts({"-p", kClient});
    const std::regex port(std::string(kClient) + R"(:(\S+)\s+properties: (\w+),)");
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), port);
         it != std::sregex_iterator(); ++it)
        ((*it)[2] == "input" ? inputs : outputs).insert((*it)[1]);
    EXPECT_EQ(inputs, (std::set<std::string>{"w", "x", "y", "u", "v"})) << listing;
    std::set<std::string> speakers;
    for (int s = 1; s <= kNumOutputs; ++s)
        speakers.insert("speaker_" + std::to_string(s));
    EXPECT_EQ(outputs, speakers) << listing;

    // A click in W, recorded at every speaker output.
    childprocess::Child metro(
        {"jack_metro", "-b", "600", "-D", "10", "-n", "kivmetro", "-A", "0.5"}, env);
    ASSERT_TRUE(childprocess::waitFor(
        [&] { return jackPorts().find("kivmetro:") != std::string::npos; }, 10));
    const std::string click = jackPorts({"kivmetro"}).substr(0, jackPorts({"kivmetro"}).find('\n'));
    ASSERT_EQ(childprocess::run({"jack_connect", click, std::string(kClient) + ":w"}, env).exitCode,
              0);
    renderertest::TempDir dir;
    auto record = [&](const std::string& name) {
        std::vector<std::string> argv = {"jack_rec", "-f", dir / name, "-d", "1", "-b", "32"};
        for (int s = 1; s <= kNumOutputs; ++s)
            argv.push_back(std::string(kClient) + ":speaker_" + std::to_string(s));
        const auto run = childprocess::run(argv, env, "", 20.0);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return soundingChannels(renderertest::readAudio(dir / name));
    };
    EXPECT_EQ(record("program0.wav"), speakersOf(0));
    jalv.write("set layout 2\n");
    ASSERT_TRUE(childprocess::waitFor(
        [&] { return jalv.out().find("layout = 2.0") != std::string::npos; }, 10));
    EXPECT_EQ(record("layout2.wav"), speakersOf(2));

    // The console: the ports' values, the presets, a preset applied.
    const std::string preset = std::string(lv2shell::kPluginUri) + "#program1";
    const std::size_t before = jalv.out().size();
    jalv.write("controls\npresets\npreset " + preset + "\ncontrols\n");
    auto since = [&] { return jalv.out().substr(before); };
    const float layoutOfProgram1 =
        parameter(kParamLayout).physicalOf(initialProgram(1).values[kParamLayout]);
    EXPECT_TRUE(childprocess::waitFor(
        [&] {
            const auto v = reported(since());
            return v.size() >= 2u * kNumParams && v.size() % kNumParams == 0 &&
                   v[v.size() - kNumParams + kParamLayout].second == layoutOfProgram1;
        },
        10))
        << since();
    jalv.stop();
    EXPECT_EQ(jalv.exitCode(), 0) << jalv.err();
    const std::string out = since();
    for (int p = 0; p < kNumPrograms; ++p)
        EXPECT_NE(out.find(std::string(lv2shell::kPluginUri) + "#program" + std::to_string(p) +
                           " (" + initialProgram(p).name + ")"),
                  std::string::npos)
            << out;
    // The first report is before the preset, the last after it.
    const auto values = reported(out);
    ASSERT_GE(values.size(), 2u * kNumParams) << out;
    const std::size_t after = values.size() - kNumParams;
    for (int i = 0; i < kNumParams; ++i) {
        const ParameterInfo& p = parameter(i);
        const auto at = static_cast<std::size_t>(i);
        const float now = i == kParamLayout ? 2.0f : p.physicalOf(initialProgram(0).values[i]);
        EXPECT_EQ(values[at].first, p.symbol);
        EXPECT_NEAR(values[at].second, now, 1e-4f) << p.symbol;
        EXPECT_EQ(values[after + at].first, p.symbol);
        EXPECT_NEAR(values[after + at].second, p.physicalOf(initialProgram(1).values[i]), 1e-4f)
            << "after the preset: " << p.symbol;
    }
}
