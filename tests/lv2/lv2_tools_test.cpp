// The bundle through LV2's own tool chain, as a user runs it: the validator
// (lv2_validate, from lv2-dev with sordi), lv2ls and lv2info (lilv-utils)
// with LV2_PATH on the build folder. What they print is held to the
// parameter table and the programs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "ChildProcess.h"
#include "Lv2Ports.h"
#include "Programs.h"

using namespace product;
using childprocess::onPath;

namespace {

// A set LV2_PATH replaces lilv's default search path, so the system folder is named after the
// build folder to keep the LV2 specification bundles installed there in reach.
const childprocess::Env kLv2Path = {{"LV2_PATH", std::string(KIV_LV2_PATH) + ":/usr/lib/lv2"}};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so a helper function
// would skip itself and let the test run on. Both arguments must be string literals, since they
// are joined to the message by adjacency.
#define REQUIRE_TOOL(tool, package)                                                                \
    if (!onPath(tool))                                                                             \
    GTEST_SKIP() << tool " is not installed (Debian package " package "; scripts/setup.sh "        \
                         "installs it)"

// Blank lines are kept as empty strings: "a\n\nb\n" gives "a", "", "b". The preset scan below
// relies on this to find the end of its list.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

std::string lower(std::string s)
{
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the cast.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "Port 13:" blocks of lv2info: field name to value.
std::map<int, std::map<std::string, std::string>> portBlocks(const std::string& info)
{
    std::map<int, std::map<std::string, std::string>> ports;
    const std::regex header(R"(^\s*Port (\d+):\s*$)"),
        field(R"(^\s*(Symbol|Name|Minimum|Maximum|Default):\s+(.*)$)");
    // Until the first port header, -1 makes the loop ignore fields, so the plug-in's own "Name:"
    // line is not taken for a port's. A port gets its entry with its first matching field.
    int current = -1;
    for (const std::string& line : lines(info)) {
        std::smatch m;
        if (std::regex_match(line, m, header))
            current = std::stoi(m[1]);
        else if (current >= 0 && std::regex_match(line, m, field))
            ports[current][m[1]] = m[2];
    }
    return ports;
}

}  // namespace

TEST(Lv2Tools, TheValidatorFindsNoErrorAndNoWarning)
{
    REQUIRE_TOOL("lv2_validate", "lv2-dev");
    // lv2_validate is a script that runs sord_validate, so having the first tool alone is not
    // enough.
    REQUIRE_TOOL("sord_validate", "sordi");
    const std::string bundle = KIV_LV2_BUNDLE;
    const auto run = childprocess::run({"lv2_validate", bundle + "/manifest.ttl",
                                        bundle + "/KivAmbiDec2o.ttl", bundle + "/presets.ttl"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(all.find("Found 0 errors"), std::string::npos) << all;
    for (const std::string& line : lines(all)) {
        const std::string l = lower(line);
        // The summary "Found 0 errors" contains "error" itself and is let through; "found 10
        // errors" does not contain "found 0 errors" and still counts as a complaint.
        const bool complaint =
            l.find("warning") != std::string::npos ||
            (l.find("error") != std::string::npos && l.find("found 0 errors") == std::string::npos);
        EXPECT_FALSE(complaint) << line;
    }
}

TEST(Lv2Tools, Lv2lsListsThePlugin)
{
    REQUIRE_TOOL("lv2ls", "lilv-utils");
    const auto uris = childprocess::run({"lv2ls"}, kLv2Path);
    const auto names = childprocess::run({"lv2ls", "-n"}, kLv2Path);
    const std::vector<std::string> u = lines(uris.out), n = lines(names.out);
    // Whole lines are compared, so a longer URI that begins with ours does not count.
    EXPECT_EQ(std::count(u.begin(), u.end(), lv2shell::kPluginUri), 1) << uris.out;
    EXPECT_EQ(std::count(n.begin(), n.end(), kProductName), 1) << names.out;
}

// lv2info prints every port with its range (the table's physical range, a
// choice's positions), the default (program 0's), the presets by name; its
// Turtle dump (-p) carries the units.
TEST(Lv2Tools, Lv2infoShowsThePortsTheirRangesAndUnitsAndThePresets)
{
    REQUIRE_TOOL("lv2info", "lilv-utils");
    const auto info = childprocess::run({"lv2info", lv2shell::kPluginUri}, kLv2Path);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Name:              " + std::string(kProductName)), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Has latency:       no"), std::string::npos) << info.out;

    const auto ports = portBlocks(info.out);
    ASSERT_EQ(ports.size(), lv2shell::kNumPorts) << info.out;
    auto number = [](const std::string& s) { return std::stof(s); };
    for (const ParameterInfo& p : parameters()) {
        const auto& port = ports.at(static_cast<int>(lv2shell::controlPort(p.index)));
        EXPECT_EQ(port.at("Symbol"), p.symbol);
        EXPECT_EQ(port.at("Name"), p.title);
        // A choice's port carries a position counted from zero: with 3 steps it runs from 0 to 2.
        const float lo = p.isChoice() ? 0.0f : p.min,
                    hi = p.isChoice() ? static_cast<float>(p.steps - 1) : p.max;
        EXPECT_NEAR(number(port.at("Minimum")), lo, 1e-6f) << p.symbol;
        EXPECT_NEAR(number(port.at("Maximum")), hi, 1e-6f) << p.symbol;
        // The tolerance is wider than for the range because floats near a crossover of 760 lie
        // about 0.00006 apart.
        EXPECT_NEAR(number(port.at("Default")), p.physicalOf(initialProgram(0).values[p.index]),
                    1e-4f)
            << p.symbol;
    }

    std::set<std::string> presets, programs;
    bool inPresets = false;
    for (const std::string& line : lines(info.out)) {
        if (line.find("Presets:") != std::string::npos) {
            inPresets = true;
            continue;
        }
        // This exit must precede the insert below: on a blank line find_first_not_of gives npos,
        // and substr would throw.
        if (inPresets && line.find_first_not_of(" \t") == std::string::npos)
            break;
        if (inPresets)
            presets.insert(line.substr(line.find_first_not_of(" \t")));
    }
    for (int i = 0; i < kNumPrograms; ++i)
        programs.insert(initialProgram(i).name);
    EXPECT_EQ(presets, programs) << info.out;

    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/kiv-lv2info-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string dump = std::string(pattern) + "/plugin.ttl";
    ASSERT_EQ(childprocess::run({"lv2info", "-p", dump, lv2shell::kPluginUri}, kLv2Path).exitCode,
              0);
    const std::string turtle = childprocess::slurp(dump);
    std::filesystem::remove_all(pattern);
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        // The closing ">" in the searched text keeps "#m>" from matching longer unit names that
        // start with m.
        for (std::size_t at = turtle.find(what); at != std::string::npos;
             at = turtle.find(what, at + 1))
            ++n;
        return n;
    };
    std::size_t hertz = 0, metres = 0;
    for (const ParameterInfo& p : parameters()) {
        // The comparison adds 1 or 0, giving the number of units the dump must show.
        hertz += p.unit == Unit::Hertz;
        metres += p.unit == Unit::Metres;
    }
    EXPECT_EQ(count("units#unit> <http://lv2plug.in/ns/extensions/units#hz>"), hertz) << turtle;
    EXPECT_EQ(count("units#unit> <http://lv2plug.in/ns/extensions/units#m>"), metres) << turtle;
}
