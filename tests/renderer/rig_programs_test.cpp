// The rig edition's programs: the decoder files of the standard folders,
// the user's before the system's, a user's file hiding the system's of its
// name, other files and folders passed over; the folders as the XDG
// variables and their defaults give them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RendererTestKit.h"
#include "RigPrograms.h"

using renderertest::TempDir;

TEST(RigPrograms, FoldersFollowTheXdgVariablesAndTheirDefaults)
{
    const std::string d = productrig::kDecoderFolder;
    EXPECT_EQ(productrig::decoderFolders(nullptr, "/home/a", nullptr),
              (std::vector<std::string>{"/home/a/.local/share/" + d, "/usr/local/share/" + d,
                                        "/usr/share/" + d}));
    EXPECT_EQ(productrig::decoderFolders("/x", "/home/a", "/s1::relative:/s2"),
              (std::vector<std::string>{"/x/" + d, "/s1/" + d, "/s2/" + d}));
    EXPECT_EQ(productrig::decoderFolders("relative", nullptr, ""),
              (std::vector<std::string>{"/usr/local/share/" + d, "/usr/share/" + d}));
}

TEST(RigPrograms, TheUsersDecodersComeFirstAndHideTheSystemsOfTheirName)
{
    TempDir dir;
    const std::string user = dir / "user", system = dir / "system";
    for (const std::string& f :
         {user + "/5.1.json", user + "/mine.ambdec", user + "/notes.txt", system + "/5.1.json",
          system + "/quad.json", system + "/cube.ambdec"}) {
        std::filesystem::create_directories(std::filesystem::path(f).parent_path());
        std::ofstream(f) << "{}";
    }
    std::filesystem::create_directories(user + "/folder.json");
    const std::vector<productrig::RigProgram> p =
        productrig::scanPrograms({user, dir / "missing", system});
    std::vector<std::string> got;
    for (const auto& r : p)
        got.push_back(r.name + " " + r.path.substr(dir.path.string().size()));
    EXPECT_EQ(got,
              (std::vector<std::string>{"5.1 /user/5.1.json", "mine /user/mine.ambdec",
                                        "cube /system/cube.ambdec", "quad /system/quad.json"}));
}
