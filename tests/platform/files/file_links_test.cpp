/*
 * Checks how the file layer treats symbolic links and mount points: a path that leads through one
 * is refused, while the link itself can be told apart, listed, moved, deleted and asked for its
 * target. The fixture builds a small tree with one real file and three links to it or its folder,
 * and the tests then act on Windows-style paths. Tests that could reach the target by mistake end
 * by reading the file straight from the host, so damage shows even when the layer reports the
 * expected code.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using testing_support::MachineTest;
using testing_support::readHostFile;
using testing_support::writeHostFile;
namespace fs = std::filesystem;

// C:\Target holds a file; C:\Place holds a link, a mount point and a file link to it.
class LinkTest : public MachineTest {
protected:
    // The target is made first, then the folder for the links, then the links. A failed ASSERT in
    // SetUp makes gtest skip the test body, so no test runs against a half-built tree.
    void SetUp() override {
        writeHostFile(machine.host("C:\\Target\\secret.txt"), "keep");
        ASSERT_EQ(createFolder("C:\\Place"), winerr::success);
        ASSERT_EQ(createSymbolicLink("C:\\Place\\link", "C:\\Target"), winerr::success);
        ASSERT_EQ(createMountPoint("C:\\Place\\mount", "C:\\Target"), winerr::success);
        ASSERT_EQ(createSymbolicLink("C:\\Place\\file-link", "C:\\Target\\secret.txt"), winerr::success);
        // The host itself follows all three, so refusing them below is the layer's doing.
        ASSERT_EQ(readHostFile(machine.host("C:\\Place") / "mount" / "secret.txt"), "keep");
        ASSERT_EQ(readHostFile(machine.host("C:\\Place") / "link" / "secret.txt"), "keep");
    }
    // Reads by host path, so the answer does not depend on the link rules being tested.
    void expectTargetIntact() { EXPECT_EQ(readHostFile(machine.host("C:\\Target\\secret.txt")), "keep"); }
};

TEST_F(LinkTest, KindsAreToldApart) {
    EXPECT_EQ(entryKind("C:\\Place\\link"), EntryKind::symbolicLink);
    // The name is given in capitals: the lookup ignores case and still tells the mount from a
    // plain folder.
    EXPECT_EQ(entryKind("C:\\Place\\MOUNT"), EntryKind::mountPoint);
    EXPECT_EQ(entryKind("C:\\Place\\file-link"), EntryKind::symbolicLink);
    EXPECT_EQ(entryKind("C:\\Target"), EntryKind::folder);
    EXPECT_EQ(fileInfo("C:\\Place\\mount")->kind, EntryKind::mountPoint);
    // The existence checks judge the entry and not what it leads to, so a mount onto a real folder
    // is no folder and a link to a real file is no file.
    EXPECT_FALSE(folderExists("C:\\Place\\mount"));
    EXPECT_FALSE(fileExists("C:\\Place\\file-link"));
    const auto entries = listFolder("C:\\Place");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    // The entries come sorted by name: file-link, link, mount. Places 1 and 2 are therefore the
    // folder link and the mount.
    EXPECT_EQ((*entries)[0].name, "file-link");
    EXPECT_EQ((*entries)[0].kind, EntryKind::symbolicLink);
    EXPECT_EQ((*entries)[1].kind, EntryKind::symbolicLink);
    EXPECT_EQ((*entries)[2].kind, EntryKind::mountPoint);
}

TEST_F(LinkTest, NothingIsOpenedOrMadeThroughALink) {
    // The first two paths cross a link on the way and the third ends at one; both forms must give
    // the same refusal.
    for (const char* path : {"C:\\Place\\link\\secret.txt", "C:\\Place\\mount\\secret.txt", "C:\\Place\\file-link"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(openFile(path, accessRead, shareAll, Disposition::openExisting).error(), winerr::cantAccessFile);
        // If the link were followed, createAlways would empty secret.txt, which the check at the
        // end of the test would notice.
        EXPECT_EQ(openFile(path, accessWrite, shareAll, Disposition::createAlways).error(), winerr::cantAccessFile);
        EXPECT_FALSE(readFile(path, 100));
    }
    EXPECT_EQ(writeFileReplacing("C:\\Place\\mount\\secret.txt", "gone"), winerr::cantAccessFile);
    EXPECT_EQ(appendToFile("C:\\Place\\link\\secret.txt", "more"), winerr::cantAccessFile);
    // Two levels are missing below the mount. The refusal has to come before the first is made, so
    // the host is asked for C:\Target\deeper afterwards.
    EXPECT_EQ(createFolders("C:\\Place\\mount\\deeper\\still"), winerr::cantAccessFile);
    EXPECT_EQ(listFolder("C:\\Place\\link").error(), winerr::cantAccessFile);
    EXPECT_EQ(deleteFile("C:\\Place\\link\\secret.txt"), winerr::cantAccessFile);
    EXPECT_EQ(setReadOnly("C:\\Place\\file-link", true), winerr::cantAccessFile);
    EXPECT_FALSE(fs::exists(machine.host("C:\\Target\\deeper")));
    expectTargetIntact();
}

// A drop folder (sticky, the account's group may cross it and add files but
// not list it, as the grants folder is): files are made and renamed in it
// through folders held for lookups only, and a link is still no way through.
TEST_F(LinkTest, AFolderThatMayOnlyBeCrossedTakesNewFilesButNoLinkLeadsOn) {
    if (!accountsUseRealUids()) GTEST_SKIP() << "needs root: the folder's group must be another account's";
    const auto alice = addInteractiveUser("alice");
    ASSERT_TRUE(alice && alice->uid);
    // The callback below runs as alice, who must be able to cross the machine's root to reach
    // C:\Drop.
    fs::permissions(machine.root(), fs::perms(0755));
    ASSERT_EQ(createFolders("C:\\Drop\\Inner"), winerr::success);
    ASSERT_EQ(createSymbolicLink("C:\\Drop\\link", "C:\\Target"), winerr::success);
    for (const char* folder : {"C:\\Drop", "C:\\Drop\\Inner"}) {
        // Alice's uid is used as the group id, so the group bits of the mode set next are the ones
        // that apply to her.
        ASSERT_EQ(::chown(machine.host(folder).c_str(), 0, static_cast<gid_t>(*alice->uid)), 0);
        // 01730 reads as sticky, rwx for the owner, wx for the group and nothing for others.
        // Without r alice cannot list the folder, yet w and x let her add a file and find it by
        // name.
        ASSERT_EQ(::chmod(machine.host(folder).c_str(), 01730), 0);
    }

    // The callback hands back a single code, so its own checks use distinct ones: generalFailure
    // means the listing was not denied, invalidFunction means the link was not refused.
    const auto code = testing_support::asAccount("alice", [] {
        auto file = openFile("C:\\Drop\\Inner\\one.writing", accessWrite | accessDelete, shareNone, Disposition::createNew);
        if (!file) return file.error();
        if (const WinCode c = file->write(std::string_view("text")); c != winerr::success) return c;
        if (const WinCode c = file->renameTo("C:\\Drop\\Inner\\one.grant", false); c != winerr::success) return c;
        file->close();
        if (entryKind("C:\\Drop\\Inner\\one.grant") != EntryKind::file) return winerr::fileNotFound;
        if (listFolder("C:\\Drop\\Inner").error() != winerr::accessDenied) return winerr::generalFailure;
        const auto through = openFile("C:\\Drop\\link\\secret.txt", accessWrite, shareAll, Disposition::createAlways);
        if (through || through.error() != winerr::cantAccessFile) return winerr::invalidFunction;
        return winerr::success;
    });
    EXPECT_EQ(code, winerr::success);
    EXPECT_EQ(readHostFile(machine.host("C:\\Drop\\Inner\\one.grant")), "text");
    expectTargetIntact();
}

TEST_F(LinkTest, DeletingRemovesTheLinkItself) {
    EXPECT_EQ(deleteFile("C:\\Place\\file-link"), winerr::success);
    // The mount's target is not empty, so success here shows that the mount was removed and
    // C:\Target was not taken for the folder to delete.
    EXPECT_EQ(removeFolder("C:\\Place\\mount"), winerr::success);
    EXPECT_EQ(removeTree("C:\\Place\\link"), winerr::success);
    EXPECT_EQ(listFolder("C:\\Place")->size(), 0u);
    expectTargetIntact();
}

TEST_F(LinkTest, TreeRemovalNeverEntersALink) {
    // No step makes Sub by itself; writeHostFile makes the missing parent folder, and the mount
    // below is then placed in it.
    writeHostFile(machine.host("C:\\Place\\Sub\\a.txt"), "a");
    ASSERT_EQ(createMountPoint("C:\\Place\\Sub\\deep-mount", "C:\\Target"), winerr::success);
    // The tree now holds links at two levels, the three of the fixture and deep-mount inside Sub.
    // Each must go as an entry of its own for the folders above it to become empty.
    EXPECT_EQ(removeTree("C:\\PLACE"), winerr::success);
    EXPECT_EQ(entryKind("C:\\Place"), EntryKind::missing);
    expectTargetIntact();
}

TEST_F(LinkTest, MovingALinkMovesTheLink) {
    // A move that followed the mount would carry off C:\Target or leave a plain folder; the new
    // name must still be a mount point.
    ASSERT_EQ(moveReplacing("C:\\Place\\mount", "C:\\Place\\moved"), winerr::success);
    EXPECT_EQ(entryKind("C:\\Place\\moved"), EntryKind::mountPoint);
    EXPECT_EQ(entryKind("C:\\Place\\mount"), EntryKind::missing);
    expectTargetIntact();
}

}  // namespace

namespace {

TEST_F(LinkTest, ALinkTellsItsTargetSoACopyCanMakeTheSameLink) {
    // Turns a failed lookup into the text "none", so a failure shows up as a string mismatch and
    // the result is not dereferenced without a value.
    const auto target = [](const char* link) {
        const auto found = linkTarget(link);
        return found ? *found : std::string("none");
    };
    EXPECT_EQ(target("C:\\Place\\link"), "C:\\Target");
    EXPECT_EQ(target("C:\\Place\\mount"), "C:\\Target");
    EXPECT_EQ(target("C:\\Place\\file-link"), "C:\\Target\\secret.txt");
    // An entry that exists but is no link gives notAReparsePoint, for a file and a folder alike; a
    // name that is absent gives fileNotFound.
    EXPECT_EQ(linkTarget("C:\\Target\\secret.txt").error(), winerr::notAReparsePoint);
    EXPECT_EQ(linkTarget("C:\\Target").error(), winerr::notAReparsePoint);
    EXPECT_EQ(linkTarget("C:\\Place\\absent").error(), winerr::fileNotFound);
    // Made on the host, because this link leads out of the machine's tree. Its target has no
    // Windows path to report, so the call fails and does not hand out a host path.
    fs::create_directory_symlink("/tmp", machine.host("C:\\Place") / "outside");
    EXPECT_EQ(linkTarget("C:\\Place\\outside").error(), winerr::cantResolveFilename);
}

}  // namespace
