// What a host hears of a program change: one request to read every
// parameter again, sent on the thread of the change unless that is the
// audio thread, and never an automation report.
#include "Parameters.h"
#include "PluginFixture.h"

#include <algorithm>
#include <functional>
#include <thread>

using vsthost::HostEvent;

namespace {

std::vector<HostEvent::Kind> kindsOf(const std::vector<HostEvent>& events)
{
    std::vector<HostEvent::Kind> kinds;
    for (const HostEvent& e : events)
        kinds.push_back(e.kind);
    return kinds;
}

const std::vector<HostEvent::Kind> kOneUpdate = {HostEvent::UpdateDisplay};

}  // namespace

TEST_F(PluginTest, ProgramChangeAsksTheHostToReadAgainWithoutAutomation)
{
    plugin->start(48000.0f, 64);
    plugin->setProgram(1);
    plugin->setParameter(product::kParamLFPattern, 0.8f);  // an edit the program keeps
    plugin->clearEvents();

    struct Case {
        int program;
        float lfPattern;
        float layout;
        const char* layoutName;
    };
    for (auto c : {Case{2, 0.5f, 1.0f, "ITU 5.0 2o Kiv"}, Case{0, 0.5f, 0.0f, "2o Hexagon with CF"},
                   Case{1, 0.8f, 0.5f, "2o Hexagon without CF"}}) {
        plugin->setProgram(c.program);
        const auto events = plugin->events();
        EXPECT_EQ(kindsOf(events), kOneUpdate) << c.program;
        for (const HostEvent& e : events)
            EXPECT_EQ(e.thread, std::this_thread::get_id());
        // What the host then reads.
        EXPECT_FLOAT_EQ(plugin->getParameter(product::kParamLFPattern), c.lfPattern) << c.program;
        EXPECT_EQ(plugin->getParameter(product::kParamLayout), c.layout) << c.program;
        EXPECT_EQ(plugin->paramDisplay(product::kParamLayout), c.layoutName) << c.program;
        plugin->clearEvents();
    }

    // A refused program number changes nothing and asks nothing.
    for (intptr_t refused : {-1, 3, 100}) {
        plugin->dispatch(effSetProgram, 0, refused);
        EXPECT_TRUE(plugin->events().empty()) << refused;
    }
}

// A host that changes programs on its audio thread between blocks: the
// request waits there and goes out with the host's next call from another
// thread, once. The plug-in knows the audio thread from the host's answer,
// or, where the host gives none, as the thread that processes.
TEST(PluginProgramUpdate, ChangeOnTheAudioThreadIsAnnouncedFromTheNextOtherThread)
{
    for (bool answers : {true, false}) {
        vsthost::HostOptions options;
        options.answersProcessLevel = answers;
        auto plugin = loadOurPlugin(options);
        ASSERT_TRUE(plugin);
        plugin->start(48000.0f, 64);
        plugin->clearEvents();

        Channels in(5, 64), out(8, 64);
        std::thread audio([&] {
            plugin->processReplacing(in.get(), out.get(), 64);
            plugin->setProgram(2);
            plugin->processReplacing(in.get(), out.get(), 64);
            plugin->dispatch(effProcessEvents, 0, 0, nullptr);  // still the audio thread
        });
        audio.join();
        EXPECT_TRUE(plugin->events().empty()) << "host answers: " << answers;
        // the program is in place meanwhile
        EXPECT_EQ(plugin->getParameter(product::kParamLayout), 1.0f);

        for (int32_t opcode : {effGetProgram, effEditIdle}) {  // a plain question, then an idle
            plugin->dispatch(opcode);
            const auto events = plugin->events();
            EXPECT_EQ(kindsOf(events), kOneUpdate)
                << "host answers: " << answers << ", opcode " << opcode;
            for (const HostEvent& e : events)
                EXPECT_EQ(e.thread, std::this_thread::get_id());
        }
    }
}

namespace {

// A host that answers the request to read again by changing the program
// (to the one that answer() picks from the current one), while `answering`
// is set; it counts the requests and how deeply its answers nest.
struct AnsweringHost {
    std::function<int32_t(int32_t)> answer;
    bool answering = false;
    int depth = 0, deepest = 0, requests = 0;
    int32_t lastAsked = -1;

    std::unique_ptr<vsthost::Plugin> load()
    {
        vsthost::HostOptions options;
        options.answerNotice = [this](vsthost::Plugin& plugin, const HostEvent& e) {
            if (!answering || e.kind != HostEvent::UpdateDisplay)
                return;
            ++requests;
            deepest = std::max(deepest, ++depth);
            if (depth < 64) {  // where a plug-in would otherwise recurse without end
                lastAsked = answer(plugin.getProgram());
                plugin.setProgram(lastAsked);
            }
            --depth;
        };
        return loadOurPlugin(options);
    }
};

// Each program with an edit of its own in the low-frequency pattern.
float editOf(int32_t program) { return 0.1f + 0.3f * static_cast<float>(program); }

// The program in place, whole: its layout and its edit, read as a host
// reads them after the request.
void expectProgramInPlace(vsthost::Plugin& plugin, int32_t program, const std::string& when)
{
    EXPECT_EQ(plugin.getParameter(product::kParamLayout), 0.5f * static_cast<float>(program))
        << when;
    EXPECT_FLOAT_EQ(plugin.getParameter(product::kParamLFPattern), editOf(program)) << when;
}

}  // namespace

// A host that changes the program again from inside its answer to the
// request: nothing nests, the host is asked at most once in each of its
// calls, and the program last asked for is in place, whole. A host that
// asks for the program it already has is not asked again.
TEST(PluginProgramUpdate, AHostAnsweringTheRequestWithAProgramChangeSeesABoundedOutcome)
{
    struct Case {
        const char* what;
        std::function<int32_t(int32_t)> answer;
        int laterRequests;  // in the host's next five calls
        bool settles;       // not asked in the last of them
    };
    const Case cases[] = {
        {"always the next program", [](int32_t p) { return (p + 1) % 3; }, 5, false},
        {"the program it was given", [](int32_t p) { return p; }, 0, true},
        {"always program 2", [](int32_t) { return 2; }, 1, true},
    };
    for (const Case& c : cases) {
        AnsweringHost host{c.answer};
        auto plugin = host.load();
        ASSERT_TRUE(plugin);
        for (int32_t p = 0; p < 3; ++p) {
            plugin->setProgram(p);
            plugin->setParameter(product::kParamLFPattern, editOf(p));
        }
        host.answering = true;

        plugin->setProgram(0);
        EXPECT_EQ(host.requests, 1) << c.what;
        EXPECT_EQ(host.deepest, 1) << c.what;
        expectProgramInPlace(*plugin, host.lastAsked, std::string(c.what) + ", first call");

        int requests = 0;
        for (int call = 0; call < 5; ++call) {  // the host's later calls
            host.requests = 0;
            plugin->dispatch(effEditIdle);
            const std::string when = std::string(c.what) + ", call " + std::to_string(call);
            EXPECT_LE(host.requests, 1) << when;
            EXPECT_EQ(host.deepest, 1) << when;
            expectProgramInPlace(*plugin, host.lastAsked, when);
            requests += host.requests;
        }
        EXPECT_EQ(host.requests, c.settles ? 0 : 1) << c.what << ", last call";
        EXPECT_EQ(requests, c.laterRequests) << c.what;
        host.answering = false;
        EXPECT_EQ(plugin->getProgram(), host.lastAsked) << c.what;
    }
}

// Program changes from several threads at once: each applies a program
// whole, so that once they are done the program in place has its own
// values throughout (run under ThreadSanitizer with the other stress tests).
TEST(PluginProgramUpdate, ThreadStressProgramChangesFromSeveralThreadsLeaveOneProgramWhole)
{
    auto plugin = loadOurPlugin();
    ASSERT_TRUE(plugin);
    for (int32_t p = 0; p < 3; ++p) {
        plugin->setProgram(p);
        plugin->setParameter(product::kParamLFPattern, editOf(p));
    }
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    plugin->setProgram((t + i) % 3);
            });
        for (auto& t : threads)
            t.join();
        const int32_t program = plugin->getProgram();
        expectProgramInPlace(*plugin, program, "round " + std::to_string(round));
        for (int32_t p = 0; p < 3; ++p) {  // no program took another's values
            plugin->setProgram(p);
            expectProgramInPlace(
                *plugin, p, "round " + std::to_string(round) + ", program " + std::to_string(p));
        }
    }
}
