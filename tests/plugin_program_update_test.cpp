// What a host hears of a program change: one request to read every
// parameter again, sent on the thread of the change unless that is the
// audio thread, and never an automation report.
#include "PluginFixture.h"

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
    plugin->setParameter(0, 0.8f);  // an edit the program keeps
    plugin->clearEvents();

    struct Case { int program; float lfPattern; float layout; const char* layoutName; };
    for (auto c : {Case{2, 0.5f, 1.0f, "ITU 5.0 2o Kiv"}, Case{0, 0.5f, 0.0f, "2o Hexagon with CF"},
                   Case{1, 0.8f, 0.5f, "2o Hexagon without CF"}}) {
        plugin->setProgram(c.program);
        const auto events = plugin->events();
        EXPECT_EQ(kindsOf(events), kOneUpdate) << c.program;
        for (const HostEvent& e : events)
            EXPECT_EQ(e.thread, std::this_thread::get_id());
        // What the host then reads.
        EXPECT_FLOAT_EQ(plugin->getParameter(0), c.lfPattern) << c.program;
        EXPECT_EQ(plugin->getParameter(3), c.layout) << c.program;
        EXPECT_EQ(plugin->paramDisplay(3), c.layoutName) << c.program;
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
        EXPECT_EQ(plugin->getParameter(3), 1.0f);  // the program is in place meanwhile

        for (int32_t opcode : {effGetProgram, effEditIdle}) {  // a plain question, then an idle
            plugin->dispatch(opcode);
            const auto events = plugin->events();
            EXPECT_EQ(kindsOf(events), kOneUpdate) << "host answers: " << answers << ", opcode " << opcode;
            for (const HostEvent& e : events)
                EXPECT_EQ(e.thread, std::this_thread::get_id());
        }
    }
}
