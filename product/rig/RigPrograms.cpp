/*
 * Turns the XDG environment values into an ordered list of folders, then lists the decoder files
 * found in them. The folder order is the precedence: the scan keeps the first program of a name
 * and drops later ones. Building the list does not touch the disk, so it may hold folders that do
 * not exist.
 */
#include "RigPrograms.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace productrig {

const char* const kDecoderFolder = KIV_RIG_DECODER_SUBDIR;

namespace {

// XDG: an unset or empty variable means its default; relative paths are ignored.
bool absolute(const std::string& p) { return !p.empty() && p.front() == '/'; }

}  // namespace

std::vector<std::string> decoderFolders(const char* xdgDataHome, const char* home,
                                        const char* xdgDataDirs)
{
    std::vector<std::string> folders;
    // A relative XDG_DATA_HOME falls through to home; with neither usable, user stays empty and no
    // user folder is listed.
    const std::string user = xdgDataHome && absolute(xdgDataHome) ? xdgDataHome
                             : home && absolute(home) ? std::string(home) + "/.local/share"
                                                      : "";
    if (!user.empty())
        folders.push_back(user + "/" + kDecoderFolder);
    const std::string dirs =
        xdgDataDirs && *xdgDataDirs ? xdgDataDirs : "/usr/local/share:/usr/share";
    // The last piece has no colon after it, so min turns npos into the size: for "/a:/b" at goes
    // 0, 3, 6 and stops past size 5.
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = dirs.substr(at, end - at);
        if (absolute(dir))
            folders.push_back(dir + "/" + kDecoderFolder);
        at = end + 1;
    }
    return folders;
}

std::vector<RigProgram> scanPrograms(const std::vector<std::string>& folders)
{
    std::vector<RigProgram> programs;
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        std::vector<RigProgram> here;
        std::error_code ec;
        // With ec, a folder that cannot be opened gives an empty range instead of an exception.
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            std::error_code kind;
            const std::string ext = e.path().extension().string();
            if ((ext == ".json" || ext == ".ambdec") && e.is_regular_file(kind))
                here.push_back({e.path().stem().string(), e.path().string()});
        }
        // The directory iterator's order is unspecified.
        std::sort(here.begin(), here.end(),
                  [](const RigProgram& a, const RigProgram& b) { return a.name < b.name; });
        for (RigProgram& p : here)
            if (seen.insert(p.name).second)
                programs.push_back(std::move(p));
    }
    return programs;
}

std::vector<RigProgram> installedPrograms()
{
    return scanPrograms(decoderFolders(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                       std::getenv("XDG_DATA_DIRS")));
}

}  // namespace productrig
