// Writes the bundle's description files into the folder given, from the
// product core: run by the build, so the LV2 edition describes exactly what
// the parameter table and the programs hold.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Lv2Description.h"

namespace {

using Writer = bool (*)(std::ostream&, std::string&);

// Written beside, then renamed: a failed run leaves no half-written file.
bool writeFile(const std::filesystem::path& path, Writer write)
{
    const std::filesystem::path partial = path.string() + ".partial";
    std::string error;
    bool ok = false;
    {
        std::ofstream out(partial);
        ok = out && write(out, error) && out.flush();
        if (ok && !out)
            error = "cannot write";
    }
    std::error_code ec;
    if (ok)
        std::filesystem::rename(partial, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(partial, ec);
        std::fprintf(stderr, "kiv-lv2-describe: %s: %s\n", path.c_str(),
                     error.empty() ? "cannot write" : error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv-lv2-describe BUNDLE_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const bool ok = writeFile(dir / lv2shell::kManifestFile, lv2shell::writeManifest) &&
                    writeFile(dir / lv2shell::kPluginFile, lv2shell::writePlugin) &&
                    writeFile(dir / lv2shell::kPresetsFile, lv2shell::writePresets);
    return ok ? 0 : 1;
}
