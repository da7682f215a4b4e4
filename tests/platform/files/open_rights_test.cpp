// What an open may do by the access list: adding to a folder, deleting an
// entry, deleting a folder's children; played by the host's permissions.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Gives the host a real account, alice, and three folders she stands in a different relation to:
// Mine belongs to her, Protected is never handed over and stays with the test's own account, and
// Shared is writable by all but sticky.
class OpenRights : public testing_support::MachineTest {
protected:
    void SetUp() override {
        // Changing owners needs real uids, and the skip returns from here, so neither the rest of
        // the setup nor the test body runs.
        if (!accountsUseRealUids()) GTEST_SKIP() << "needs root: the folders must belong to other accounts";
        const auto alice = addInteractiveUser("alice");
        ASSERT_TRUE(alice && alice->uid);
        uid_ = static_cast<uid_t>(*alice->uid);
        // Alice must be able to pass through the machine's root folder, or her opens would fail
        // there and not at the folder under test.
        fs::permissions(machine.root(), fs::perms(0755));
        for (const char* file : {"C:\\Mine\\a.txt", "C:\\Protected\\a.txt", "C:\\Shared\\root.txt", "C:\\Shared\\alice.txt"})
            testing_support::writeHostFile(machine.host(file), "x");
        own("C:\\Mine", 0755);
        own("C:\\Mine\\a.txt", 0644);
        own("C:\\Shared\\alice.txt", 0644);
        // The sticky bit lets anyone add entries, but only an entry's owner, the folder's owner or
        // root may remove one. So alice may delete alice.txt and not root.txt, though both lie in
        // the same folder.
        ASSERT_EQ(::chmod(machine.host("C:\\Shared").c_str(), 01777), 0);
    }

    void own(const char* path, mode_t mode) {
        ASSERT_EQ(::chown(machine.host(path).c_str(), uid_, uid_), 0);
        ASSERT_EQ(::chmod(machine.host(path).c_str(), mode), 0);
    }

    uid_t uid_ = 0;
};

// Shares everything so that only rights can refuse the open. The handle closes on return and
// cannot disturb the next case.
WinCode folderOpen(const char* path, unsigned access) {
    const auto opened = openFolder(path, access, shareAll);
    return opened ? winerr::success : opened.error();
}

WinCode fileOpen(const char* path, unsigned access) {
    const auto opened = openFile(path, access, shareAll, Disposition::openExisting);
    return opened ? winerr::success : opened.error();
}

TEST_F(OpenRights, TheAccessListDecidesWritingIntoFoldersAndDeleting) {
    const struct {
        const char* path;
        bool folder;
        unsigned access;
        WinCode asAlice;
    } cases[] = {
        {"C:\\Mine", true, accessWrite, winerr::success},
        {"C:\\Protected", true, accessWrite, winerr::accessDenied},
        {"C:\\Protected", true, accessRead, winerr::success},
        {"C:\\Mine\\a.txt", false, accessDelete, winerr::success},
        {"C:\\Protected\\a.txt", false, accessDelete, winerr::accessDenied},
        {"C:\\Protected\\a.txt", false, accessRead, winerr::success},
        {"C:\\Shared\\alice.txt", false, accessDelete, winerr::success},  // sticky: her own entry
        {"C:\\Shared\\root.txt", false, accessDelete, winerr::accessDenied},
        {"C:\\Shared", true, accessWrite, winerr::success},
        {"C:\\Shared", true, accessDeleteChild, winerr::accessDenied},
        {"C:\\Mine", true, accessDeleteChild, winerr::success},
        {"C:\\Protected", true, accessDeleteChild, winerr::accessDenied},
    };
    // Both runs use the same path and access, so a refusal for alice that turns into success for
    // the administrator comes from the account alone.
    for (const auto& c : cases) {
        const WinCode asAlice = testing_support::asAccount(
            "alice", [&] { return c.folder ? folderOpen(c.path, c.access) : fileOpen(c.path, c.access); });
        EXPECT_EQ(asAlice, c.asAlice) << c.path << " " << c.access;
        // The machine's administrator may do all of it.
        EXPECT_EQ(c.folder ? folderOpen(c.path, c.access) : fileOpen(c.path, c.access), winerr::success) << c.path;
    }
}

// Asking for delete access along with createNew concerns the file being made, so alice needs no
// more than the right to add to her folder.
TEST_F(OpenRights, CreatingIsNoDeleteOfAnythingThere) {
    const WinCode made = testing_support::asAccount("alice", [] {
        auto file = openFile("C:\\Mine\\new.txt", accessWrite | accessDelete, shareNone, Disposition::createNew);
        return file ? winerr::success : file.error();
    });
    EXPECT_EQ(made, winerr::success);
}

}  // namespace
