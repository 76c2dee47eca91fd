// The rig edition's programs: the decoder files installed in the standard
// folders, the user's first ($XDG_DATA_HOME, else ~/.local/share), then the
// system's ($XDG_DATA_DIRS, else /usr/local/share and /usr/share), each
// under kivambidec-rig/decoders. A name the user's folder holds hides the
// system's file of that name. Read on a control thread, never the audio
// thread.
#pragma once

#include <string>
#include <vector>

namespace productrig {

// "kivambidec-rig/decoders", as the build installs them.
extern const char* const kDecoderFolder;

struct RigProgram {
    std::string name;  // the file's name without its extension: "5.1"
    std::string path;
};

// The folders searched, in order, from the environment given (null: unset).
std::vector<std::string> decoderFolders(const char* xdgDataHome, const char* home,
                                        const char* xdgDataDirs);
// The programs: every .json and .ambdec file of the folders (regular files
// only), by folder in order, then by name.
std::vector<RigProgram> scanPrograms(const std::vector<std::string>& folders);
// Both, from this process's environment.
std::vector<RigProgram> installedPrograms();

}  // namespace productrig
