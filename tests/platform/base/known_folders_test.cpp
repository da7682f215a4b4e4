/*
 * Looks up each folder in a table while alice is the current account and compares it with its
 * exact path. Her own folders lie under C:\Users\alice, the others outside the profile.
 */
#include <gtest/gtest.h>

#include "platform/base/known_folders.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using platform::KnownFolderId;
using testing_support::MachineTest;

TEST_F(MachineTest, KnownFoldersOfTheAccount) {
    // knownFolderPath takes no account, so this object must live until the loop ends for the
    // lookups to answer for alice.
    const testing_support::ScopedAccount alice("alice");
    const struct {
        KnownFolderId id;
        const char* path;
    } cases[] = {
        {KnownFolderId::profile, "C:\\Users\\alice"},
        {KnownFolderId::roamingAppData, "C:\\Users\\alice\\AppData\\Roaming"},
        {KnownFolderId::localAppData, "C:\\Users\\alice\\AppData\\Local"},
        {KnownFolderId::desktop, "C:\\Users\\alice\\Desktop"},
        {KnownFolderId::downloads, "C:\\Users\\alice\\Downloads"},
        {KnownFolderId::documents, "C:\\Users\\alice\\Documents"},
        {KnownFolderId::programFiles, "C:\\Program Files"},
        {KnownFolderId::programFilesX86, "C:\\Program Files (x86)"},
        {KnownFolderId::programFilesCommon, "C:\\Program Files\\Common Files"},
        {KnownFolderId::programData, "C:\\ProgramData"},
        {KnownFolderId::windows, "C:\\Windows"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::knownFolderPath(c.id), c.path);
}

}  // namespace
