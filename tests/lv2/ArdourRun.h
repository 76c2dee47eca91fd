// Ardour run headless by the tests: its Lua interpreter found on the path,
// the files a session script prints ("kiv-in PATH" for each recorded
// channel, "kiv-out NAME PATH" for each bounced one) read back, and Ardour's
// mono files put side by side as one recording.
#pragma once

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RendererTestKit.h"

namespace ardourrun {

inline std::string ardourLua()
{
    for (const char* name : {"ardour8-lua", "ardour7-lua"})
        if (childprocess::onPath(name))
            return name;
    return "";
}

struct Session {
    std::vector<std::string> inputs;
    std::map<std::string, std::vector<std::string>> bounces;  // by name, one file per output
};

inline Session filesOf(const std::string& out)
{
    Session s;
    std::stringstream lines(out);
    const std::regex in(R"(^kiv-in (.+)$)"), bounced(R"(^kiv-out (\S+) (.+)$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, in))
            s.inputs.push_back(m[1]);
        else if (std::regex_match(line, m, bounced))
            s.bounces[m[1]].push_back(m[2]);
    }
    return s;
}

// Mono files side by side as one interleaved recording.
inline renderertest::Audio interleave(const std::vector<std::string>& files)
{
    std::vector<renderertest::Audio> mono;
    for (const std::string& f : files)
        mono.push_back(renderertest::readAudio(f));
    renderertest::Audio all;
    all.channels = static_cast<int>(mono.size());
    all.rate = mono.empty() ? 0 : mono[0].rate;
    const long frames = mono.empty() ? 0 : mono[0].frames();
    for (long t = 0; t < frames; ++t)
        for (const auto& m : mono)
            all.samples.push_back(t < m.frames() ? m.at(t, 0) : NAN);
    return all;
}

}  // namespace ardourrun

// In a test's body: `name`, Ardour's Lua interpreter, or the test skipped
// with the reason (Ardour missing, or a sanitized build, whose plug-ins
// load only into sanitized processes).
#define ARDOUR_LUA_OR_SKIP(name)                                                                   \
    SKIP_FOREIGN_HOSTS_IF_SANITIZED();                                                             \
    const std::string name = ardourrun::ardourLua();                                               \
    if (name.empty())                                                                              \
    GTEST_SKIP() << "Ardour's Lua interpreter (ardour7-lua) is not installed (Debian package "     \
                    "ardour; scripts/setup.sh installs it)"
