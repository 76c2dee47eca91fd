// kiv-rig-editor-demo: the rig edition's editor in a window of its own, with
// a stand-in plug-in (DemoRigModel), to look at and try without a host.
//
//   kiv-rig-editor-demo [--screenshot FILE.png] [--scale 1|1.5|2] [DECODER...]
//
// The first decoder file given is loaded; the folders of all of them are
// what the editor's own file chooser lists. With --screenshot it draws the
// window off-screen once, writes it as PNG and exits (no X server needed).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CFrame.h"
#include "DemoRigModel.h"
#include "RigEditor.h"
// Xlib's macros last: they clash with the rig model's names.
#include <X11/Xlib.h>

namespace {

constexpr useconds_t kTick = 30000;  // the idle timer a host would run, about 33 Hz

const char* kUsage =
    "usage: kiv-rig-editor-demo [--screenshot FILE.png] [--scale 1|1.5|2] [DECODER...]\n"
    "Shows the rig edition's editor in a window of its own, with made-up meter levels.\n"
    "  DECODER          a .json decoder file or an .ambdec preset; the first is loaded,\n"
    "                   the folders of all are listed by the editor's own file chooser\n"
    "  --screenshot F   draw the window once off-screen, write it to F (PNG) and exit\n"
    "  --scale S        device pixels per window pixel (default: the desktop's)\n"
    "  --help           this text\n";

struct Options {
    std::string screenshot;
    double scale = 0.0;
    std::vector<std::string> decoders;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if ((a == "--screenshot" || a == "--scale") && i + 1 < argc) {
            if (a == "--screenshot")
                o.screenshot = argv[++i];
            else
                o.scale = std::atof(argv[++i]);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "kiv-rig-editor-demo: unknown option %s\n%s", a.c_str(), kUsage);
            return false;
        } else {
            o.decoders.push_back(a);
        }
    }
    return true;
}

int screenshot(RigEditor& editor, DemoRigModel& model, const std::string& file)
{
    if (!editor.open(nullptr))
        return std::fprintf(stderr, "kiv-rig-editor-demo: the editor did not open\n"), 1;
    for (int tick = 0; tick < 10; ++tick) {  // levels moving for a third of a second
        model.play();
        editor.idle();
    }
    if (!editor.getFrame()->writePng(file.c_str()))
        return std::fprintf(stderr, "kiv-rig-editor-demo: %s: cannot be written\n", file.c_str()),
               1;
    std::printf("kiv-rig-editor-demo: wrote %s\n", file.c_str());
    return 0;
}

int window(RigEditor& editor, DemoRigModel& model)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::fprintf(stderr, "kiv-rig-editor-demo: no X display (is DISPLAY set?)\n"), 1;
    ERect* size = nullptr;
    editor.getRect(&size);
    const Window top = XCreateSimpleWindow(
        display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(size->right - size->left),
        static_cast<unsigned>(size->bottom - size->top), 0, 0, 0);
    XStoreName(display, top, "Rig Decoder editor (demo)");
    Atom closing = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, top, &closing, 1);
    XMapWindow(display, top);
    XSync(display, False);
    if (!editor.open(reinterpret_cast<void*>(static_cast<uintptr_t>(top)))) {
        XCloseDisplay(display);
        return std::fprintf(stderr, "kiv-rig-editor-demo: the editor did not open\n"), 1;
    }
    for (bool open = true; open;) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            open = !(e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == closing);
        }
        model.play();
        editor.idle();
        usleep(kTick);
    }
    editor.close();
    XDestroyWindow(display, top);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return 2;
    std::vector<std::string> folders;
    for (const std::string& d : options.decoders) {
        const std::string folder = std::filesystem::absolute(d).parent_path().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    DemoRigModel model(folders);
    if (!options.decoders.empty()) {
        model.load(options.decoders.front());
        if (!model.refusal().empty())
            std::fprintf(stderr, "kiv-rig-editor-demo: %s\n", model.refusal().c_str());
    }
    RigEditor editor(model);
    if (options.scale > 0.0)
        editor.setScale(options.scale);
    return options.screenshot.empty() ? window(editor, model)
                                      : screenshot(editor, model, options.screenshot);
}
