// Writes the rig edition's LV2 description files into the folder given,
// from the rig product core: run by the build.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RigLv2Description.h"
#include "RigLv2Ports.h"

// The arguments after the folder are the decoder files. Exit code 2 means no folder was given, 1
// that a file failed; the loop stops there, and files already renamed stay.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kiv-lv2rig-describe BUNDLE_DIR [DECODER_FILE...]\n");
        return 2;
    }
    const lv2rig::Decoders decoders(argv + 2, argv + argc);
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // The result is not looked at here: without the folder the rename below fails and reports it.
    std::filesystem::create_directories(dir, ec);
    const struct {
        const char* name;
        bool (*write)(std::ostream&, const lv2rig::Decoders&, std::string&);
    } files[] = {{lv2rig::kManifestFile, lv2rig::writeManifest},
                 {lv2rig::kPluginFile, lv2rig::writePlugin},
                 {lv2rig::kPresetsFile, lv2rig::writePresets}};
    for (const auto& f : files) {
        std::ostringstream text;
        std::string error;
        const std::filesystem::path path = dir / f.name, partial = path.string() + ".partial";
        bool ok = f.write(text, decoders, error);
        if (ok) {  // complete in memory, then written beside and renamed into place
            std::ofstream(partial) << text.str();
            std::filesystem::rename(partial, path, ec);
            // The stream above was a temporary, closed at its statement's end, so its bytes are
            // flushed before the rename; a short write shows as a smaller size here.
            ok = !ec && std::filesystem::file_size(path, ec) == text.str().size();
        }
        if (!ok) {
            std::filesystem::remove(partial, ec);
            std::fprintf(stderr, "kiv-lv2rig-describe: %s: %s\n", path.c_str(),
                         error.empty() ? "cannot write" : error.c_str());
            return 1;
        }
    }
    return 0;
}
