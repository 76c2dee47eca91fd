// vst-describe: prints how a host sees a VST 2.4 plug-in file.
#include <cstring>
#include <iostream>

#include "PluginReport.h"

namespace {

constexpr const char* kUsage =
    "usage: vst-describe PLUGIN.so\n"
    "Loads a VST 2.4 plug-in file as a host does and prints its identity,\n"
    "parameters with their display texts, programs and pins.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n";

}  // namespace

// Exits with 0 after help, version or a full report, 1 when the plug-in cannot be loaded, and 2 on
// a wrong argument count. A single argument that is no known option is taken as the plug-in's
// path.
int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "vst-describe " << KIV_VERSION_TEXT << "\n";
        return 0;
    }
    if (argc != 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::string error;
    auto plugin = vsthost::Plugin::load(argv[1], &error);
    if (!plugin) {
        std::cerr << "vst-describe: " << error << "\n";
        return 1;
    }
    plugin->start(48000.0f, 512);
    vsthost::describe(*plugin, std::cout);
    // Switches processing off before the destructor of plugin closes the instance, undoing the
    // last step of start().
    plugin->mains(false);
    return 0;
}
