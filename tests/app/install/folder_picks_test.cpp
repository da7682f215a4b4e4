// The folders offered when the user picks one for a format, and whether the
// reason of a blocked installation still holds.
#include "app/install/folder_checks.h"

#include <gtest/gtest.h>

#include "app/install/windows/usual_folders.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace torva::nexory {
namespace {

class FolderPicks : public testing_support::MachineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        alice.emplace("alice");
    }
    // A failed ASSERT in here ends only this helper; the calling test goes on.
    void plugins(const std::string& folder, std::initializer_list<const char*> names) {
        ASSERT_EQ(platform::createFolders(folder), 0u);
        for (const char* name : names) ASSERT_EQ(platform::writeFileReplacing(folder + "\\" + name, "x"), 0u);
    }
    // Fills in just the format and the path; the other fields keep their defaults.
    static ui::InstalledCopy copy(const char* format, const std::string& path) {
        ui::InstalledCopy c;
        c.format = format;
        c.path = juce::String(path);
        return c;
    }
    // Optional because the account must be added to the machine first. A plain member would be
    // constructed before SetUp could call addInteractiveUser.
    std::optional<testing_support::ScopedAccount> alice;
};

TEST_F(FolderPicks, CandidateFoldersOfEachFormat) {
    using List = std::vector<std::string>;
    const std::string local = "C:\\Users\\alice\\AppData\\Local\\Programs\\Common\\";
    EXPECT_EQ(candidateFolders("vst3"), (List{"C:\\Program Files\\Common Files\\VST3", local + "VST3"}));
    EXPECT_EQ(candidateFolders("clap"), (List{"C:\\Program Files\\Common Files\\CLAP", local + "CLAP"}));
    // The second place belongs to the folder named in the registry. It stays in the list as an
    // empty string while nothing is registered, so the later entries keep their positions and
    // index 1 can be read below.
    EXPECT_EQ(candidateFolders("vst2"),
              (List{"C:\\Program Files\\Steinberg\\VstPlugins", "", "C:\\Program Files\\VSTPlugins",
                    "C:\\Program Files\\Common Files\\VST2", "C:\\Program Files\\Common Files\\Steinberg\\VST2",
                    "C:\\VSTPlugins"}));
    EXPECT_EQ(candidateFolders("aax"), (List{"C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins"}));
    // An unknown format still gives one entry, an empty one, and not an empty list.
    EXPECT_EQ(candidateFolders("au"), (List{""}));
    auto key = platform::reg::createKey(platform::reg::Root::localMachine, "SOFTWARE\\VST", platform::reg::allAccess);
    ASSERT_EQ(platform::reg::setString(key->key, "VSTPluginsPath", "D:\\Registered"), 0u);
    EXPECT_EQ(readVst2Folder(), "D:\\Registered");
    EXPECT_EQ(candidateFolders("vst2")[1], "D:\\Registered");
}

TEST_F(FolderPicks, TheFirstUsableFolderAndThoseThatHoldPlugins) {
    ASSERT_EQ(platform::createFolders("C:\\Program Files\\Common Files\\VST3"), 0u);  // usual, empty
    platform::addDrive('D');
    plugins("D:\\Second", {"A.vst3", "B.vst3", "C.vst3", "readme.txt", "D.VST3"});
    plugins("D:\\Empty", {});
    plugins("C:\\Real", {"E.vst3"});
    ASSERT_EQ(platform::createMountPoint("C:\\Junction", "C:\\Real"), 0u);
    // Most of these copies lead to no offer: X has another format, D:\Empty holds no plug-in,
    // C:\Junction is a link and D:\Missing does not exist. A and B name the same folder in
    // different case, so it may appear only once.
    std::vector<ui::InstalledCopy> copies = {copy("vst3", "D:\\Second\\A.vst3"),  copy("vst3", "d:\\second\\B.vst3"),
                                             copy("clap", "D:\\Clap\\X.clap"),    copy("vst3", "D:\\Empty\\Gone.vst3"),
                                             copy("vst3", "C:\\Junction\\E.vst3"), copy("vst3", "D:\\Missing\\F.vst3")};
    const auto found = checkChosenFolder("vst3", copies);
    ASSERT_EQ(found.size(), 2u);
    // The usual folder comes first even though it is empty, while D:\Empty, known only from a
    // copy, is dropped.
    EXPECT_EQ(found[0].folder, "C:\\Program Files\\Common Files\\VST3");
    EXPECT_EQ(found[0].count, 0);
    EXPECT_EQ(found[1].folder, "D:\\Second");
    // Two copies are recorded in D:\Second but the count is 3, so it comes from the files on disk.
    // It leaves out readme.txt and D.VST3, whose extension is in capitals.
    EXPECT_EQ(found[1].count, 3);

    // Never more than eight.
    std::vector<ui::InstalledCopy> many;
    // Twelve folders with a plug-in each, plus the usual one, make thirteen that could be offered.
    for (int i = 0; i < 12; ++i) {
        const std::string folder = "D:\\Many\\F" + std::to_string(i);
        plugins(folder, {"P.vst3"});
        many.push_back(copy("vst3", folder + "\\P.vst3"));
    }
    EXPECT_EQ(checkChosenFolder("vst3", many).size(), 8u);
    EXPECT_TRUE(checkChosenFolder("aax", copies).empty());
    EXPECT_TRUE(checkChosenFolder("VST3", copies).empty());
}

TEST_F(FolderPicks, ABlockedInstallationsReasonIsCheckedAgain) {
    folders::Settings settings;
    settings.enabled = true;
    settings.folders["vst3"] = "C:\\Chosen";
    const struct {
        const char* reason;
        bool holds;
    } before[] = {
        {"chosen-folder vst3", true},   // the chosen folder is missing
        {"chosen-folder clap", false},  // no chosen folder for clap
        {"link vst3", false},           // the usual folder does not exist yet
        {"not-a-folder au", true},      // no usual folder at all
        {"service", true},
        {"held-or-refused vst2", true},
        {"disk", false},
        {"", false},
    };
    // True means the reason still blocks the installation. A reason may carry a format after a
    // space, and the answer then depends on the folder of that format as it is now.
    for (const auto& c : before) EXPECT_EQ(heroTargetCheck(c.reason, settings), c.holds) << c.reason;

    ASSERT_EQ(platform::createFolders("C:\\Chosen"), 0u);
    ASSERT_EQ(platform::createFolders("C:\\Real"), 0u);
    // Only the parent is made here, because VST3 itself must come into being as the mount point on
    // the next line.
    ASSERT_EQ(platform::createFolders("C:\\Program Files\\Common Files"), 0u);
    ASSERT_EQ(platform::createMountPoint("C:\\Program Files\\Common Files\\VST3", "C:\\Real"), 0u);
    ASSERT_EQ(platform::createFolders("C:\\Program Files\\Common Files\\CLAP"), 0u);
    // The same reasons get new answers once the machine has changed: C:\Chosen now exists, the
    // usual vst3 folder has become a link, and the usual clap folder is an ordinary one.
    EXPECT_FALSE(heroTargetCheck("chosen-folder vst3", settings));
    EXPECT_TRUE(heroTargetCheck("link vst3", settings));
    EXPECT_FALSE(heroTargetCheck("not-a-folder clap", settings));
    settings.enabled = false;
    EXPECT_FALSE(heroTargetCheck("chosen-folder vst3", settings));

    // The limit itself is enough space and one less is not. When the free space is unknown, the
    // disk still counts as full.
    EXPECT_TRUE(diskStillFull(1073741823));
    EXPECT_FALSE(diskStillFull(1073741824));
    EXPECT_TRUE(diskStillFull(std::nullopt));
}

}  // namespace
}  // namespace torva::nexory
