// Removing an entry of a held folder by the name its listing gave: names no
// Windows path reaches, a tree deeper than a removal keeps open, pipes and
// links, each gone as itself and nothing a link names touched.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
namespace ts = testing_support;

class ListedRemoval : public ts::MachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(createFolders("C:\\Box"), winerr::success);
        box = machine.host("C:\\Box");
    }
    fs::path box;
};

TEST_F(ListedRemoval, EveryKindOfEntryGoesWithAllBelowItAndNothingALinkNames) {
    ASSERT_EQ(writeFileReplacing("C:\\outside.txt", "keep me"), winerr::success);
    fs::path deep = box / "deep";
    for (int level = 0; level < 200; ++level) deep /= "d";
    fs::create_directories(deep);
    ts::writeHostFile(deep / "bottom.txt", "x");
    fs::create_symlink(machine.host("C:\\outside.txt"), deep / "link");
    fs::create_directory_symlink(machine.host("C:\\"), box / "deep" / "d" / "drive");
    for (const char* odd : {"back\\slash", "co:lon", "new\nline", "dot.", "space "}) ts::writeHostFile(box / odd, "x");
    fs::create_directories(box / "odd:folder" / "in");
    ts::writeHostFile(box / "odd:folder" / "in" / "x.txt", "x");
    ASSERT_EQ(::mkfifo((box / "pipe").c_str(), 0600), 0);

    auto folder = openFolder("C:\\Box", accessRead, shareRead);
    ASSERT_TRUE(folder);
    for (const auto& entry : fs::directory_iterator(box))
        EXPECT_EQ(removeListedEntry(*folder, entry.path().filename().string(), 8), winerr::success)
            << entry.path().filename();
    EXPECT_TRUE(fs::is_empty(box)) << "nothing left, nothing moved up left behind";
    EXPECT_EQ(readTextFile("C:\\outside.txt", 100).value(), "keep me");
    EXPECT_TRUE(fs::exists(machine.host("C:\\Box")));
    EXPECT_EQ(removeListedEntry(*folder, "gone", 8), winerr::success) << "a missing name is gone already";
    EXPECT_EQ(removeListedEntry(*folder, "..", 8), winerr::invalidName);
    EXPECT_EQ(removeListedEntry(*folder, "a/b", 8), winerr::invalidName);
}

}  // namespace
