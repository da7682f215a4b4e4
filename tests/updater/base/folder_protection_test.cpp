#include "updater/base/folder_protection.h"

#include <sys/xattr.h>

#include <cstring>
#include <vector>

#include "common/names/names.h"
#include "platform/security/access_lists.h"
#include "platform/security/security_standin.h"
#include "tests/updater/updater_fixture.h"

namespace {

using namespace torva::nexory::updates;

class FolderProtectionTest : public updater_testing::UpdaterTest {};

TEST_F(FolderProtectionTest, LocationCodesFollowTheFolderAndItsAncestors) {
    const std::string base = std::string(updater_testing::installPath);
    ASSERT_EQ(platform::createFolders(base + "\\open\\inner"), platform::winerr::success);
    ASSERT_EQ(platform::createFolders(base + "\\shared\\inner"), platform::winerr::success);
    ASSERT_EQ(platform::createFolders(base + "\\target\\inner"), platform::winerr::success);
    chmodHost(base + "\\open", 0777);        // anyone may rename what lies below
    chmodHost(base + "\\shared", 01777);     // anyone may add, nobody may take others' names
    ASSERT_EQ(platform::createMountPoint(base + "\\junction", base + "\\target"), platform::winerr::success);

    const std::pair<std::string, unsigned> cases[] = {
        {"relative\\path", 17},
        {"\\\\server\\share\\x", 17},
        {"C:relative", 17},
        {base + "\\..\\x", 17},
        {"Q:\\nowhere", 17},                // no such drive
        {base, 0},
        {base + "\\not\\there\\yet", 0},    // judged by the deepest existing folder
        {base + "\\open", 16},
        {base + "\\open\\inner", 25},
        {base + "\\open\\inner\\deeper", 25},
        {base + "\\shared\\inner", 0},
        {base + "\\junction\\inner", 21},
        {base + "\\junction\\x", 16},  // the junction itself is the deepest existing entry
    };
    for (const auto& [path, code] : cases) EXPECT_EQ(checkLocation(path), code) << path;
    EXPECT_TRUE(isAdminOnly(base));
    EXPECT_FALSE(isAdminOnly(base + "\\open"));
    EXPECT_FALSE(isAdminOnly(base + "\\junction"));
    EXPECT_FALSE(isAdminOnly(base + "\\missing"));
}

TEST_F(FolderProtectionTest, OwnersOfOtherAccountsAreNotTrusted) {
    SKIP_UNLESS_ROOT();
    const std::string base = std::string(updater_testing::installPath);
    const std::string profile = "C:\\Users\\alice";
    ASSERT_EQ(platform::createFolders(profile + "\\Plugins"), platform::winerr::success);
    const uid_t alice = userUid();
    chownHost(profile, alice, alice);
    chownHost(profile + "\\Plugins", alice, alice);
    ASSERT_EQ(platform::createFolders(base + "\\owned\\inner"), platform::winerr::success);
    chownHost(base + "\\owned", alice, 0);
    chmodHost(base + "\\owned", 0755);

    EXPECT_EQ(checkLocation(profile + "\\Plugins"), 16u);
    EXPECT_FALSE(isAdminOnly(base + "\\owned"));
    EXPECT_EQ(checkLocation(base + "\\owned\\inner"), 23u);

    // An administrator user's folders are trusted; so are those of TrustedInstaller's group root.
    const auto admin = platform::addInteractiveUser("boss", true);
    ASSERT_TRUE(admin);
    chownHost(base + "\\owned", static_cast<uid_t>(*admin->uid), 0);
    EXPECT_TRUE(isAdminOnly(base + "\\owned"));

    // A group that others share may not write.
    chownHost(base + "\\owned", 0, alice);
    chmodHost(base + "\\owned", 0775);
    EXPECT_FALSE(isAdminOnly(base + "\\owned"));
    chmodHost(base + "\\owned", 0755);
    EXPECT_TRUE(isAdminOnly(base + "\\owned"));
}

// A POSIX ACL entry that lets a user write spoils the folder like a mode bit.
TEST_F(FolderProtectionTest, AclEntriesCountLikeModeBits) {
    const std::string folder = std::string(updater_testing::installPath) + "\\acl";
    ASSERT_EQ(platform::createFolders(folder), platform::winerr::success);
    chmodHost(folder, 0755);
    struct Item {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const Item items[] = {{0x01, 7, 0}, {0x02, 7, 61999}, {0x04, 5, 0}, {0x10, 7, 0}, {0x20, 5, 0}};
    std::vector<unsigned char> bytes(4 + sizeof items / sizeof items[0] * 8);
    const std::uint32_t version = 2;
    std::memcpy(bytes.data(), &version, 4);
    for (std::size_t i = 0; i < std::size(items); ++i) {
        std::memcpy(bytes.data() + 4 + i * 8, &items[i].tag, 2);
        std::memcpy(bytes.data() + 6 + i * 8, &items[i].perm, 2);
        std::memcpy(bytes.data() + 8 + i * 8, &items[i].id, 4);
    }
    if (::setxattr(host(folder).c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no POSIX ACLs here";
    EXPECT_FALSE(isAdminOnly(folder));
    EXPECT_EQ(platform::accessPresetText(folder).substr(0, 6), "posix:");
    ASSERT_EQ(platform::applyAccessPreset(folder, platform::presets::updatesTree), platform::winerr::success);
    EXPECT_TRUE(isAdminOnly(folder));
}

TEST_F(FolderProtectionTest, PresetsReadBackAsTheirOwnText) {
    const std::string agentSid = platform::serviceAccountSid(torva::nexory::names::agentService);
    EXPECT_EQ(platform::accessPresetText(updater_testing::updatesPath), platform::presets::updatesTree);
    EXPECT_EQ(platform::accessPresetText(updater_testing::pendingPath), platform::presets::pendingFolder);
    EXPECT_EQ(platform::accessPresetText(std::string(updater_testing::pendingPath) + "\\.keep"),
              platform::presets::keepMarker);
    if (platform::accountsUseRealUids()) {
        EXPECT_EQ(platform::accessPresetText(updater_testing::authorizedPath), platform::grantsFolderPreset(agentSid));
    }
    chmodHost(updater_testing::updatesPath, 0775);
    EXPECT_NE(platform::accessPresetText(updater_testing::updatesPath), platform::presets::updatesTree);
    EXPECT_EQ(platform::applyAccessPreset(updater_testing::updatesPath, "D:(A;;FA;;;WD)"),
              platform::winerr::invalidParameter);
    ASSERT_EQ(platform::applyAccessPreset(updater_testing::updatesPath, platform::presets::adminOnly),
              platform::winerr::success);
    EXPECT_EQ(platform::accessPresetText(updater_testing::updatesPath), platform::presets::adminOnly);
    EXPECT_TRUE(isAdminOnly(updater_testing::updatesPath));
    // "pending" lets users add files: it is not admin-only, as intended.
    EXPECT_FALSE(isAdminOnly(updater_testing::pendingPath));
}

}  // namespace
