#include "updater/base/held_file.h"

#include "support/file_holder.h"
#include "updater/base/updater_paths.h"
#include "tests/updater/updater_fixture.h"

namespace {

using namespace torva::nexory::updates;
using updater_testing::UpdaterTest;

class HeldFileTest : public UpdaterTest {
protected:
    const std::string base = "C:\\Work";
    void SetUp() override {
        UpdaterTest::SetUp();
        ASSERT_EQ(platform::createFolders(base), platform::winerr::success);
    }
    std::string at(const std::string& name) const { return base + "\\" + name; }
    void write(const std::string& name, const std::string& text) {
        ASSERT_EQ(platform::createFolders(parentPath(at(name))), platform::winerr::success);
        ASSERT_EQ(platform::writeFileReplacing(at(name), text), platform::winerr::success) << name;
    }
    bool exists(const std::string& name) const { return platform::entryKind(at(name)) != platform::EntryKind::missing; }
};

TEST_F(HeldFileTest, ReadWholeFileKeepsToOneByteUpToTheLimit) {
    write("empty", "");
    write("five", "12345");
    EXPECT_FALSE(readWholeFile(at("empty"), 10));
    EXPECT_FALSE(readWholeFile(at("five"), 4));
    EXPECT_FALSE(readWholeFile(at("missing"), 10));
    const auto five = readWholeFile(at("five"), 5);
    ASSERT_TRUE(five);
    EXPECT_EQ(std::string(five->begin(), five->end()), "12345");
}

TEST_F(HeldFileTest, HeldFileFollowsItsRenamesAndRemovesThroughTheHandle) {
    HeldFile held;
    ASSERT_TRUE(held.create(at("new.exe"), {'a', 'b'}));
    write("taken.exe", "other");
    EXPECT_FALSE(held.renameTo(at("taken.exe"), false));
    EXPECT_EQ(held.path(), at("new.exe"));
    ASSERT_TRUE(held.renameTo(at("moved.exe"), false));
    EXPECT_EQ(held.path(), at("moved.exe"));
    held.remove();
    EXPECT_FALSE(exists("moved.exe"));
    EXPECT_FALSE(exists("new.exe"));
    EXPECT_TRUE(exists("taken.exe"));

    EXPECT_TRUE(writeFileExclusive(at("exclusive.bin"), {'x'}));
    const auto back = readWholeFile(at("exclusive.bin"), 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->front(), 'x');
}

TEST_F(HeldFileTest, RemoveTreeTakesLinksAsThemselvesAndKeepsWhatIsHeld) {
    write("target\\keep.txt", "kept");
    write("tree\\a\\one.txt", "1");
    write("tree\\a\\held.txt", "2");
    write("tree\\b\\two.txt", "3");
    ASSERT_EQ(platform::createMountPoint(at("tree\\junction"), at("target")), platform::winerr::success);
    ASSERT_EQ(platform::createSymbolicLink(at("tree\\link.txt"), at("target\\keep.txt")), platform::winerr::success);
    {
        testing_support::FileHolder holder(at("tree\\a\\held.txt"), platform::accessRead, platform::shareRead);
        ASSERT_TRUE(holder.held()) << holder.status();
        EXPECT_FALSE(removeTree(at("tree"), 0, std::nullopt));
        EXPECT_TRUE(exists("tree\\a\\held.txt"));
        EXPECT_FALSE(exists("tree\\a\\one.txt"));
        EXPECT_FALSE(exists("tree\\b"));
        EXPECT_FALSE(exists("tree\\junction"));
        EXPECT_FALSE(exists("tree\\link.txt"));
    }
    EXPECT_TRUE(exists("target\\keep.txt"));
    EXPECT_TRUE(removeTree(at("tree"), 0, std::nullopt));
    EXPECT_FALSE(exists("tree"));
    EXPECT_TRUE(removeTree(at("tree"), 0, std::nullopt));  // nothing there
}

TEST_F(HeldFileTest, RemoveTreeSafelyRefusesALinkAboveTheTarget) {
    write("target\\inner\\keep.txt", "kept");
    ASSERT_EQ(platform::createFolders(at("root")), platform::winerr::success);
    ASSERT_EQ(platform::createMountPoint(at("root\\via"), at("target")), platform::winerr::success);
    EXPECT_FALSE(removeTreeSafely(at("root"), {"via", "inner"}));
    EXPECT_TRUE(exists("target\\inner\\keep.txt"));
    EXPECT_TRUE(exists("root\\via"));

    EXPECT_TRUE(removeTreeSafely(at("root"), {"via"}));
    EXPECT_FALSE(exists("root\\via"));
    EXPECT_TRUE(exists("target\\inner\\keep.txt"));

    write("root\\deep\\er\\file.txt", "x");
    EXPECT_TRUE(removeTreeSafely(at("root"), {"deep", "er"}));
    EXPECT_FALSE(exists("root\\deep\\er"));
    EXPECT_TRUE(exists("root\\deep"));
    EXPECT_TRUE(removeTreeSafely(at("root"), {"absent", "er"}));
}

}  // namespace
