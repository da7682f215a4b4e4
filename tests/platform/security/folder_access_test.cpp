
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/security/access_lists.h"
#include "platform/security/security_standin.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

class FolderAccessTest : public testing_support::MachineTest {};

const char* const folder = "C:\\Users\\alice\\AppData\\Local\\Vault";

TEST_F(FolderAccessTest, ProtectedFolderIsOwnedByTheAccountWithMode0700) {
    const fs::path host = machine.host(folder);
    fs::create_directories(host);
    ::chmod(host.c_str(), 0777);
    ASSERT_EQ(platform::protectFolderForAccount(folder, "alice"), platform::winerr::success);
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, platform::hostUserOfAccount("alice"));
}

TEST_F(FolderAccessTest, ProtectingRefusesLinksAndFilesInPlaceOfFolders) {
    const fs::path elsewhere = machine.host("C:\\ProgramData\\Elsewhere");
    fs::create_directories(elsewhere / "Vault");
    const fs::path local = machine.host("C:\\Users\\alice\\AppData\\Local");
    fs::create_directories(local);

    fs::create_directory_symlink(elsewhere / "Vault", local / "Vault");
    EXPECT_EQ(platform::protectFolderForAccount(folder, "alice"), platform::winerr::cantAccessFile);
    fs::remove(local / "Vault");

    testing_support::writeHostFile(local / "Vault", "not a folder");
    EXPECT_EQ(platform::protectFolderForAccount(folder, "alice"), platform::winerr::directory);
    fs::remove(local / "Vault");

    // A link higher up is refused as well, and the target is left alone.
    fs::remove_all(machine.host("C:\\Users\\alice"));
    fs::create_directories(machine.host("C:\\Users"));
    fs::create_directories(elsewhere / "AppData" / "Local" / "Vault");
    fs::create_directory_symlink(elsewhere, machine.host("C:\\Users") / "alice");
    ::chmod((elsewhere / "AppData" / "Local" / "Vault").c_str(), 0755);
    EXPECT_EQ(platform::protectFolderForAccount(folder, "alice"), platform::winerr::cantAccessFile);
    struct stat st {};
    ASSERT_EQ(::stat((elsewhere / "AppData" / "Local" / "Vault").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

}  // namespace
