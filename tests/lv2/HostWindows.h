// Where a host on the test's X server shows a plug-in's editor: the host's
// top window by its title, and our editor's window ("editor") inside it.
#pragma once

#include <string>

#include "ChildProcess.h"
#include "X11Capture.h"

struct HostWindows {
    Window top = 0, editor = 0;
};

// Looked for until both show or the host ends, for at most seconds; editor
// 0 where none showed.
inline HostWindows editorInHost(Display* d, const std::string& title, childprocess::Child& host,
                                double seconds)
{
    HostWindows w;
    childprocess::waitFor(
        [&] {
            w.top = x11capture::findByName(d, DefaultRootWindow(d), title);
            w.editor = w.top ? x11capture::findByName(d, w.top, "editor") : 0;
            return w.editor != 0 || host.ended();
        },
        seconds);
    return w;
}
