/*
 * Checks how the folder that requests are dropped in is opened, listed and emptied. A
 * PendingFolder is usable only with a plain .keep file inside; list gives file names, requestNames
 * also clears away what is no request, and take reads one file up to a size limit and deletes it.
 * The tests look at the disk after the calls, since a refusal can either delete the file or leave
 * it in place. The clock can be passed in, so the age of temporary files is tested without
 * waiting.
 */
#include "updater/requests/pending_folder.h"

#include <unistd.h>

#include <algorithm>

#include "tests/updater/updater_fixture.h"

namespace {

using namespace torva::nexory::updates;
using updater_testing::pendingPath;

class PendingFolderTest : public updater_testing::UpdaterTest {};

std::string inPending(const std::string& name) { return std::string(pendingPath) + "\\" + name; }

TEST_F(PendingFolderTest, PendingFolderNeedsAPlainKeepMarker) {
    EXPECT_TRUE(PendingFolder(pendingPath).usable());
    ASSERT_EQ(platform::deleteFile(inPending(".keep")), platform::winerr::success);
    EXPECT_FALSE(PendingFolder(pendingPath).usable());
    // The name alone is not enough: a folder called .keep does not count as the marker.
    ASSERT_EQ(platform::createFolder(inPending(".keep")), platform::winerr::success);
    EXPECT_FALSE(PendingFolder(pendingPath).usable());
    EXPECT_FALSE(PendingFolder(std::string(pendingPath) + "-missing").usable());
    // A pending folder that is a link is never used.
    ASSERT_EQ(platform::createMountPoint(std::string(updater_testing::updatesPath) + "\\other", pendingPath),
              platform::winerr::success);
    EXPECT_FALSE(PendingFolder(std::string(updater_testing::updatesPath) + "\\other").usable());
}

TEST_F(PendingFolderTest, TakeReadsAndDeletesOnlyPlainFilesInside) {
    ASSERT_EQ(platform::writeFileReplacing(inPending("install-vst3-A.vst3"), "plug-in"), platform::winerr::success);
    // Eleven and ten bytes lie either side of the limit of 10 passed to take below: big.req is
    // refused and exact.req is read.
    ASSERT_EQ(platform::writeFileReplacing(inPending("big.req"), std::string(11, 'x')), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(inPending("exact.req"), std::string(10, 'x')), platform::winerr::success);
    ASSERT_EQ(platform::createFolder(inPending("folder.req")), platform::winerr::success);
    const std::string target = "C:\\ProgramData\\target.txt";
    ASSERT_EQ(platform::writeFileReplacing(target, "keep me"), platform::winerr::success);
    ASSERT_EQ(platform::createSymbolicLink(inPending("link.req"), target), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(inPending("linked.req"), "two names"), platform::winerr::success);
    // A second hard link gives the same file a name outside pending, so deleting the name inside
    // would not remove the content.
    ASSERT_EQ(::link(host(inPending("linked.req")).c_str(), host("C:\\ProgramData\\second").c_str()), 0);

    PendingFolder pending(pendingPath);
    ASSERT_TRUE(pending.usable());
    // The marker and the symbolic link are listed like files, while folder.req is left out.
    const auto names = pending.list(64);
    EXPECT_EQ(names, (std::vector<std::string>{".keep", "big.req", "exact.req", "install-vst3-A.vst3", "link.req",
                                               "linked.req"}));
    EXPECT_EQ(pending.list(2).size(), 2u);

    // Names with a separator or a colon could lead out of the folder or to another stream, so they
    // are answered like a missing file. The marker is absent for take in either letter case, so a
    // request cannot use it up.
    for (const std::string name : {"", ".keep", ".KEEP", "a\\b", "a/b", "c:x", "missing.req", "folder.req"})
        EXPECT_EQ(pending.take(name, 10).state, TakenFile::State::absent) << name;

    const TakenFile plugin = pending.take("INSTALL-VST3-a.vst3", 100);  // names ignore case
    EXPECT_TRUE(plugin.consumed());
    EXPECT_EQ(std::string(plugin.bytes.begin(), plugin.bytes.end()), "plug-in");

    const TakenFile big = pending.take("big.req", 10);
    EXPECT_EQ(big.state, TakenFile::State::refused);
    EXPECT_TRUE(big.deleted);
    EXPECT_TRUE(pending.take("exact.req", 10).consumed());

    // The link itself is removed, and the file it points to keeps its content.
    const TakenFile link = pending.take("link.req", 10);
    EXPECT_EQ(link.state, TakenFile::State::refused);
    EXPECT_TRUE(link.deleted);
    EXPECT_EQ(platform::readTextFile(target, 100).value(), "keep me");

    // A file with two names is refused even within the size limit. Unlike the symbolic link it
    // stays, so it is listed again below.
    const TakenFile linked = pending.take("linked.req", 100);
    EXPECT_EQ(linked.state, TakenFile::State::refused);
    EXPECT_FALSE(linked.deleted);

    EXPECT_EQ(pending.list(64), (std::vector<std::string>{".keep", "linked.req"}));
    // While a pass holds the folder nobody renames it away.
    EXPECT_EQ(platform::renameNoReplace(pendingPath, std::string(pendingPath) + "-moved"),
              platform::winerr::sharingViolation);
    pending.close();
}

// The listing of the request passes: requests, hand-over files and young
// temporary names stay; every other name goes, and none of them counts.
TEST_F(PendingFolderTest, RequestNamesRemoveWhatIsNoRequestOfAnyKind) {
    // listed says whether requestNames returns the name, kept whether the file is still on disk
    // afterwards. The young temporary file is the one row where they differ: it is no request yet,
    // but its writer may still be at work.
    const struct {
        const char* name;
        bool listed;
        bool kept;
    } cases[] = {
        {"install-vst3-A.vst3", true, true},
        {"older-vst3-foo@1.0.req", true, true},
        {"remove-foo.req", true, true},
        {"legacy-purge.req", true, true},
        {"update.zip", true, true},
        {"AGENT.SIG", true, true},  // the program updates read it ignoring case
        {"~01dc-4242-1.writing", false, true},
        {"aaa-junk", false, false},
        {"Install-vst2-B.dll", false, false},  // request prefixes are exact
        {"remove-foo", false, false},
        {"~Bad.writing", false, false},
        {"~01dc-4242-1.writing.part", false, false},
    };
    for (const auto& c : cases)
        ASSERT_EQ(platform::writeFileReplacing(inPending(c.name), "x"), platform::winerr::success) << c.name;
    const std::string target = "C:\\ProgramData\\target.txt";
    ASSERT_EQ(platform::writeFileReplacing(target, "keep me"), platform::winerr::success);
    ASSERT_EQ(platform::createSymbolicLink(inPending("planted"), target), platform::winerr::success);

    // The time is read before requestNames runs, because that call deletes aaa-junk. A clock 600
    // seconds past it still spares the temporary file; the 601 used further down does not.
    const auto created = platform::unixFromFileTime(platform::fileInfo(inPending("aaa-junk"))->creationTime);
    PendingFolder pending(pendingPath, [&] { return created + 600; });
    const auto names = pending.requestNames(64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::find(names.begin(), names.end(), c.name) != names.end(), c.listed);
        EXPECT_EQ(platform::entryKind(inPending(c.name)) == platform::EntryKind::file, c.kept);
    }
    // Six rows are marked listed, so the count also catches a returned name from outside the
    // table, such as planted or the marker.
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(platform::entryKind(inPending("planted")), platform::EntryKind::missing);
    EXPECT_EQ(platform::readTextFile(target, 100).value(), "keep me");
    EXPECT_EQ(platform::entryKind(inPending(".keep")), platform::EntryKind::file);
    pending.close();

    // Past its writer's time a temporary name goes too.
    PendingFolder later(pendingPath, [&] { return created + 601; });
    later.requestNames(64);
    EXPECT_EQ(platform::entryKind(inPending("~01dc-4242-1.writing")), platform::EntryKind::missing);
}

}  // namespace
