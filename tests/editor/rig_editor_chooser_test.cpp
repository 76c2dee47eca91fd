// The rig editor's Load button: the desktop's file chooser (stand-in
// zenity and kdialog scripts on PATH), the editor's own where there is none,
// and a chooser's process never outliving the editor.
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChildProcess.h"
#include "RigEditorFixture.h"
#include "RigFolderChooser.h"
#include "RigSpeakerMap.h"
#include "RigTextButton.h"

namespace {

// A folder of its own for a test, gone after it.
struct ScratchDir {
    ScratchDir()
    {
        char name[] = "/tmp/kiv-rig-editor-XXXXXX";
        path = mkdtemp(name);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name, const std::string& text = "",
                     bool executable = false) const
    {
        const std::string p = path + "/" + name;
        std::ofstream(p) << text;
        if (executable)
            std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        return p;
    }
    std::string path;
};

// PATH (and the desktop's name) as a test wants them, restored after.
struct Environment {
    Environment(const std::string& path, const char* desktop)
        : oldPath(getenv("PATH") ? getenv("PATH") : ""), hadDesktop(getenv("XDG_CURRENT_DESKTOP")),
          oldDesktop(hadDesktop ? getenv("XDG_CURRENT_DESKTOP") : "")
    {
        setenv("PATH", path.c_str(), 1);
        if (desktop)
            setenv("XDG_CURRENT_DESKTOP", desktop, 1);
        else
            unsetenv("XDG_CURRENT_DESKTOP");
    }
    ~Environment()
    {
        setenv("PATH", oldPath.c_str(), 1);
        if (hadDesktop)
            setenv("XDG_CURRENT_DESKTOP", oldDesktop.c_str(), 1);
        else
            unsetenv("XDG_CURRENT_DESKTOP");
    }
    std::string oldPath;
    bool hadDesktop;
    std::string oldDesktop;
};

}  // namespace

// Load asks the desktop's chooser (kdialog first on KDE, else zenity),
// started without waiting for it and read at idle; the file it prints is
// loaded, a cancelled one is not.
TEST_F(RigEditorTest, LoadAsksTheDesktopsChooser)
{
    ScratchDir bin, decoders;
    model.folders = {decoders.path};
    const std::string log = bin.path + "/args";
    struct Case {
        const char* desktop;
        const char* zenity;   // what the zenity on PATH answers
        const char* kdialog;  // and kdialog, "" where there is none
        std::string loaded;   // "" for nothing
        const char* asked;    // an argument the chooser was given
    };
    for (const Case& c : {
             Case{nullptr, "echo /rigs/dome.json", "", "/rigs/dome.json", "--file-selection"},
             Case{nullptr, "exit 1", "", "", "--file-filter=Decoder files | *.json *.ambdec"},
             Case{"KDE", "echo /rigs/zenity.json", "echo /rigs/kde.ambdec", "/rigs/kde.ambdec",
                  "--getopenfilename"},
             Case{"GNOME", "echo /rigs/zenity.json", "echo /rigs/kde.ambdec", "/rigs/zenity.json",
                  "--filename="},
         }) {
        SCOPED_TRACE(c.zenity);
        auto script = [&](const char* body) {
            return "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + log + "\n" + body + "\n";
        };
        std::filesystem::remove(bin.path + "/kdialog");
        bin.file("zenity", script(c.zenity), true);
        if (*c.kdialog)
            bin.file("kdialog", script(c.kdialog), true);
        Environment env(bin.path + ":/usr/bin:/bin", c.desktop);
        model.loads.clear();
        open();
        CPoint load = middle(editor.loadButton()->getViewSize());
        for (int press = 0; press < 2;
             ++press) {  // the second while it runs: one chooser at a time
            editor.getFrame()->onMouseDown(load, kLButton);
            editor.getFrame()->onMouseUp(load, 0);
            EXPECT_EQ(editor.desktopChooser().state(), RigFileChooser::State::Running);
            EXPECT_FALSE(editor.loadButton()->isEnabled());
        }
        ASSERT_TRUE(childprocess::waitFor(
            [&] {
                editor.idle();
                return editor.desktopChooser().state() != RigFileChooser::State::Running;
            },
            10.0));
        EXPECT_EQ(model.loads, c.loaded.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.loaded});
        EXPECT_TRUE(editor.loadButton()->isEnabled());
        EXPECT_EQ(editor.folderChooser(), nullptr);
        std::ifstream args(log);
        std::string all((std::istreambuf_iterator<char>(args)), {});
        EXPECT_NE(all.find(c.asked), std::string::npos) << all;
        EXPECT_NE(all.find(decoders.path), std::string::npos)
            << "starts in the decoder folder: " << all;
        editor.close();
    }
}

// Without a desktop chooser, the editor's own lists the decoder folders'
// decoder files; a click on one loads it, Cancel loads nothing.
TEST_F(RigEditorTest, OwnChooserWhereTheDesktopHasNone)
{
    ScratchDir empty, a, b;
    const std::string second = a.file("b.ambdec"), first = a.file("a.json");
    a.file("notes.txt");
    const std::string third = b.file("7.1.4.json");
    model.folders = {a.path, "/nonexistent/decoders", b.path};
    Environment env(empty.path, nullptr);
    open();
    for (int row : {1, 3}) {
        click(middle(editor.loadButton()->getViewSize()));
        EXPECT_EQ(editor.desktopChooser().state(), RigFileChooser::State::Unavailable);
        RigFolderChooser* own = editor.folderChooser();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->files(), (std::vector<std::string>{first, second, third}));
        click(middle(own->rowRect(row)));
        EXPECT_EQ(editor.folderChooser(), nullptr);
    }
    EXPECT_EQ(model.loads, std::vector<std::string>{second});  // row 3 is Cancel
    // The rig views are back under it and take clicks again.
    click(editor.planView()->speakerPoint(0));
    EXPECT_TRUE(model.mutes[0]);
}

// A chooser still open when the editor closes is ended and reaped at once
// (the editor never waits for the user's answer); and where the host lets
// the system reap its children, the chooser's answer is still read.
TEST_F(RigEditorTest, ChooserOutlivesNeitherTheEditorNorAHostThatReaps)
{
    ScratchDir bin;
    const std::string pidFile = bin.path + "/pid";
    bin.file("zenity", "#!/bin/sh\necho $$ > " + pidFile + "\nexec sleep 30\n", true);
    Environment env(bin.path + ":/usr/bin:/bin", nullptr);
    open();
    CPoint load = middle(editor.loadButton()->getViewSize());
    click(load);
    ASSERT_TRUE(childprocess::waitFor(
        [&] {
            std::error_code error;
            const auto bytes = std::filesystem::file_size(pidFile, error);
            return !error && bytes > 0;
        },
        10.0));
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 5; ++i)
        editor.idle();  // the chooser runs on; idle does not wait for it
    EXPECT_EQ(editor.desktopChooser().state(), RigFileChooser::State::Running);
    editor.close();
    EXPECT_EQ(kill(pid, 0), -1) << "the chooser is gone, and reaped";
    EXPECT_EQ(errno, ESRCH);

    bin.file("zenity", "#!/bin/sh\necho /rigs/reaped.json\n", true);
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &before);
    open();
    click(load);
    EXPECT_TRUE(childprocess::waitFor(
        [&] {
            editor.idle();
            return editor.desktopChooser().state() != RigFileChooser::State::Running;
        },
        10.0));
    sigaction(SIGCHLD, &before, nullptr);
    EXPECT_EQ(model.loads, std::vector<std::string>{"/rigs/reaped.json"});
}
