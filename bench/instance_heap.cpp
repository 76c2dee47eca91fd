// The heap a VST 2.4 instance of the plug-in holds of its own, loaded through
// our host as a host loads it: with no editor open, with one open (in a
// host's window, where an X server can be reached: DISPLAY, or under
// xvfb-run) and after it has closed.
// glibc's count of the bytes in use, taken between the steps, with the
// first instance's load (the file and its static data) left out.
//
//   build/bench/instance_heap [PLUGIN.so] [INSTANCES]
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EditorWindow.h"
#include "VstHost.h"

namespace {

// Bytes in use on the heap, small blocks and mapped ones alike.
double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

void show(const char* what, double bytes, int instances)
{
    const double each = bytes / instances;
    std::printf("  %-44s %9.0f bytes (%.3f MB)\n", what, each, each / 1e6);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : KIV_PLUGIN_PATH;
    const int instances = argc > 2 ? std::atoi(argv[2]) : 8;
    if (instances < 1) {
        std::fprintf(stderr, "usage: %s [PLUGIN.so] [INSTANCES >= 1]\n", argv[0]);
        return 2;
    }
    std::string error;
    // The file loaded and its static data made: not an instance's own.
    auto first = vsthost::Plugin::load(path, &error);
    if (!first) {
        std::fprintf(stderr, "instance_heap: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    first->start(48000.0f, 512);
    std::printf("instance_heap: %s, %d instances (heap per instance, host's record included)\n",
                path.c_str(), instances);

    const double before = heapInUse();
    std::vector<std::unique_ptr<vsthost::Plugin>> plugins;
    for (int i = 0; i < instances; ++i) {
        plugins.push_back(vsthost::Plugin::load(path, &error));
        if (!plugins.back()) {
            std::fprintf(stderr, "instance_heap: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        plugins.back()->start(48000.0f, 512);
    }
    const double loaded = heapInUse();
    show("no editor open", loaded - before, instances);

    std::vector<std::unique_ptr<vsthost::EditorWindow>> editors;
    for (auto& p : plugins) {
        editors.push_back(vsthost::EditorWindow::open(*p, &error));
        if (!editors.back()) {
            std::printf("  editor: not opened (%s); no figure\n", error.c_str());
            editors.clear();
            break;
        }
    }
    if (!editors.empty()) {
        show("more with its editor open", heapInUse() - loaded, instances);
        editors.clear();
        show("more after its editor closed", heapInUse() - loaded, instances);
    }
    return 0;
}
