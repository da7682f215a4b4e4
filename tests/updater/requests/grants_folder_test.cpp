/*
 * Exercises the folder in which grants for requests are left, and the purge of old folders from
 * the store of removed items. Constructing a GrantsFolder scans the folder, deletes what cannot be
 * honoured and keeps the rest as entries; a lookup then hands out a matching grant and deletes its
 * file, so that it serves once. Time comes from a clock passed in as a function, which lets the
 * tests sit exactly on the limits of a grant's window. The folder counts as usable only under
 * certain owners and modes, and one test proves with a real child process what the agent can do
 * there.
 */
#include "updater/requests/grants_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/names/names.h"
#include "platform/base/machine_standin.h"
#include "tests/updater/updater_fixture.h"

namespace {

using namespace torva::nexory::updates;
using updater_testing::authorizedPath;

class GrantsFolderTest : public updater_testing::UpdaterTest {};

const std::int64_t now = 1900000000;
// The time is captured by value, so the returned clock stays valid after this function has ended.
UnixClock fixedClock(std::int64_t at = now) {
    return [at] { return at; };
}

std::string inAuthorized(const std::string& name) { return std::string(authorizedPath) + "\\" + name; }

// The text comes from the grant type itself, so the layout is right and a refusal can come only
// from the name or the issue time.
std::string removeGrantText(const std::string& name, std::int64_t issued) {
    grant::Grant g;
    g.kind = grant::Kind::remove;
    g.name = name;
    g.issued = issued;
    return g.text();
}

// The ASSERT ends this helper and marks the test as failed, but the calling test runs on.
void putGrant(const std::string& file, const std::string& text) {
    ASSERT_EQ(platform::writeFileReplacing(inAuthorized(file), text), platform::winerr::success);
}

// The window reaches from 600 seconds before now to 60 seconds after it, both ends included. So a
// (600 old) and c (60 ahead) are kept, while b (601 old) and d (61 ahead) each miss it by one
// second.
TEST_F(GrantsFolderTest, GrantsAreHonouredInTheirWindowAndOnlyOnce) {
    putGrant("a.grant", removeGrantText("remove-a.req", now - 600));
    putGrant("b.grant", removeGrantText("remove-b.req", now - 601));
    // The ending in capitals shows that letter case does not matter in file names.
    putGrant("c.GRANT", removeGrantText("remove-c.req", now + 60));
    putGrant("d.grant", removeGrantText("remove-d.req", now + 61));
    putGrant("e.grant", "HNGRANT1\nkind=remove\nname=remove-e.req\nissued=1\n\n");  // malformed
    putGrant("f.grant", std::string(3000, 'x'));
    putGrant("g.grant", removeGrantText("remove-.req", now));                        // not well formed

    GrantsFolder grants(authorizedPath, torva::nexory::names::agentService, fixedClock());
    ASSERT_TRUE(grants.usable());
    // The two are a and c. The five others are already deleted from the folder at this point,
    // before any lookup.
    EXPECT_EQ(grants.entries().size(), 2u);
    for (const char* gone : {"b.grant", "d.grant", "e.grant", "f.grant", "g.grant"})
        EXPECT_EQ(platform::entryKind(inAuthorized(gone)), platform::EntryKind::missing) << gone;

    EXPECT_FALSE(grants.lookup(grant::Kind::legacy, "remove-a.req"));   // other kind
    EXPECT_FALSE(grants.lookup(grant::Kind::remove, "remove-a.req "));  // trailing space
    const auto a = grants.lookup(grant::Kind::remove, "REMOVE-A.REQ");  // ASCII case folded
    ASSERT_TRUE(a);
    // The answer carries the name as the grant has it, not as the caller spelled it.
    EXPECT_EQ(a->name, "remove-a.req");
    // Deleting the file is what makes the grant single use: a later scan cannot find it again.
    EXPECT_EQ(platform::entryKind(inAuthorized("a.grant")), platform::EntryKind::missing);
    EXPECT_FALSE(grants.lookup(grant::Kind::remove, "remove-a.req"));  // single use
    // The dot ends the hex escape, so the name contains the single control byte 1.
    EXPECT_FALSE(grants.lookup(grant::Kind::remove, "remove-\x01.req"));
    EXPECT_TRUE(grants.lookup(grant::Kind::remove, "remove-c.req"));

    // A grant that leaves its window between the scan and the lookup is passed over.
    putGrant("h.grant", removeGrantText("remove-h.req", now));
    std::int64_t clock = now;
    // The clock captures the variable by reference, so the assignment below moves the time of an
    // object that already exists. The scan sees an age of 0 seconds and keeps the grant, the
    // lookup sees 601 and passes it over.
    GrantsFolder later(authorizedPath, torva::nexory::names::agentService, [&clock] { return clock; });
    clock = now + 601;
    EXPECT_FALSE(later.lookup(grant::Kind::remove, "remove-h.req"));
}

// The caller can add a condition of its own to a lookup. Grants that fail it have to stay
// available, in memory and on disk.
TEST_F(GrantsFolderTest, OnlyAGrantThatFitsTheRequestIsUsedUp) {
    // Two grants naming one request, told apart here by their issue times.
    putGrant("a.grant", removeGrantText("remove-a.req", now - 10));
    putGrant("b.grant", removeGrantText("remove-a.req", now - 5));
    GrantsFolder grants(authorizedPath, torva::nexory::names::agentService, fixedClock());
    const grant::Fits none = [](const grant::Grant&) { return false; };
    const grant::Fits second = [](const grant::Grant& g) { return g.issued == now - 5; };
    EXPECT_FALSE(grants.lookup(grant::Kind::remove, "remove-a.req", none));
    EXPECT_EQ(grants.entries().size(), 2u);
    // Both grants match by name. The first fails the condition, as it was issued at now - 10, so
    // the search must go on to the second.
    const auto used = grants.lookup(grant::Kind::remove, "remove-a.req", second);
    ASSERT_TRUE(used);
    EXPECT_EQ(used->issued, now - 5);
    EXPECT_EQ(platform::entryKind(inAuthorized("a.grant")), platform::EntryKind::file);
    EXPECT_EQ(platform::entryKind(inAuthorized("b.grant")), platform::EntryKind::missing);
}

TEST_F(GrantsFolderTest, GrantScanRemovesStrayFilesAndLinksAndReadsAtMost256) {
    ASSERT_EQ(platform::writeFileReplacing(inAuthorized("x.writing"), "partial"), platform::winerr::success);
    ASSERT_EQ(platform::createSymbolicLink(inAuthorized("l.grant"), "C:\\ProgramData"), platform::winerr::success);
    ASSERT_EQ(platform::createFolder(inAuthorized("sub")), platform::winerr::success);
    // The age of a stray file is counted from its creation, which is real time and not the fixed
    // "now", so the clocks below are set relative to it.
    const auto created = platform::unixFromFileTime(platform::fileInfo(inAuthorized("x.writing"))->creationTime);

    // The object is dropped at once: the scan in its constructor is all that is wanted here.
    GrantsFolder(authorizedPath, torva::nexory::names::agentService, fixedClock(created + 300));  // five minutes: kept
    EXPECT_EQ(platform::entryKind(inAuthorized("x.writing")), platform::EntryKind::file);
    EXPECT_EQ(platform::entryKind(inAuthorized("l.grant")), platform::EntryKind::missing);
    EXPECT_EQ(platform::entryKind(inAuthorized("sub")), platform::EntryKind::folder);
    GrantsFolder(authorizedPath, torva::nexory::names::agentService, fixedClock(created + 601));  // ten minutes: removed
    EXPECT_EQ(platform::entryKind(inAuthorized("x.writing")), platform::EntryKind::missing);

    // The numbers are padded to three digits so that the order of the names is that of the
    // numbers. With 256 files read, 000 to 255 are in and 256 is the first left out.
    for (int i = 0; i < 300; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "%03d.grant", i);
        putGrant(file, removeGrantText("remove-" + std::to_string(i) + ".req", now));
    }
    GrantsFolder many(authorizedPath, torva::nexory::names::agentService, fixedClock());
    EXPECT_EQ(many.entries().size(), 256u);
    EXPECT_TRUE(many.lookup(grant::Kind::remove, "remove-255.req"));
    EXPECT_FALSE(many.lookup(grant::Kind::remove, "remove-256.req"));
}

TEST_F(GrantsFolderTest, GrantsFolderMustKeepTheAgentFromListingIt) {
    // Changing owners and taking on the agent's user id both need root.
    SKIP_UNLESS_ROOT();
    const uid_t agent = agentUid();
    ASSERT_NE(agent, 0u);
    EXPECT_TRUE(GrantsFolder(authorizedPath, torva::nexory::names::agentService).usable());
    EXPECT_FALSE(GrantsFolder(authorizedPath, "").usable());
    EXPECT_FALSE(GrantsFolder(authorizedPath, "NoSuchService").usable());  // its SID cannot be looked up

    // For real: the agent's uid may create and rename its grant, but not list the folder.
    const std::string folder = host(authorizedPath).string();
    std::filesystem::path machineRoot = machine.root();
    // Search permission on the machine's root lets the child reach the folder once it is no longer
    // root.
    ASSERT_EQ(::chmod(machineRoot.c_str(), 0755), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        int result = 0;
        // Groups and group id go first, since after setuid the process no longer has the right to
        // change them. The exit codes 10 to 13 tell which step went wrong.
        if (::setgroups(0, nullptr) != 0 || ::setgid(agent) != 0 || ::setuid(agent) != 0) ::_exit(10);
        const std::string writing = folder + "/1.writing";
        const int fd = ::open(writing.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) ::_exit(11);
        ::close(fd);
        // Under the sticky bit a name can be changed by the owner of the file, which the agent is,
        // having just created it.
        if (::rename(writing.c_str(), (folder + "/1.grant").c_str()) != 0) ::_exit(12);
        // Listing needs the read bit, which the agent lacks here. Success is therefore the
        // failure: an opened listing gives 13, a refused one leaves 0. The child ends with _exit,
        // so it does not run the parent's test cleanup a second time.
        DIR* listing = ::opendir(folder.c_str());
        if (listing != nullptr) result = 13;
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(platform::entryKind(inAuthorized("1.grant")), platform::EntryKind::file);

    // Once the agent may list (read), or remove others' names (no sticky bit), the folder is not used.
    chmodHost(authorizedPath, 01770);
    EXPECT_FALSE(GrantsFolder(authorizedPath, torva::nexory::names::agentService).usable());
    chmodHost(authorizedPath, 0730);
    EXPECT_FALSE(GrantsFolder(authorizedPath, torva::nexory::names::agentService).usable());
    chmodHost(authorizedPath, 01733);  // users too
    EXPECT_FALSE(GrantsFolder(authorizedPath, torva::nexory::names::agentService).usable());
    // This mode gives the group write and search but no read, gives others nothing and sets the
    // sticky bit. That the folder is usable again shows that the three refusals came from the
    // modes alone.
    chmodHost(authorizedPath, 01730);
    EXPECT_TRUE(GrantsFolder(authorizedPath, torva::nexory::names::agentService).usable());
    // Now the owner is an ordinary user while the mode is the accepted one, so the refusal rests
    // on the owner.
    chownHost(authorizedPath, userUid(), agent);
    chmodHost(authorizedPath, 01730);
    EXPECT_FALSE(GrantsFolder(authorizedPath, torva::nexory::names::agentService).usable());
}

// Age decides, counted from the creation of the folder: 29 days keep it, 31 remove it. "legacy"
// and loose files are left alone whatever their age.
TEST_F(GrantsFolderTest, RemovalFoldersArePurgedAfterThirtyDays) {
    const std::string removed = updater_testing::removedPath;
    for (const char* name : {"20240101-000000-1", "legacy"}) {
        ASSERT_EQ(platform::createFolders(removed + "\\" + name + "\\vst3"), platform::winerr::success);
        ASSERT_EQ(platform::writeFileReplacing(removed + "\\" + name + "\\vst3\\A.vst3", "old"), platform::winerr::success);
    }
    // A read-only file inside must not stop the purge of its folder.
    ASSERT_EQ(platform::setReadOnly(removed + "\\20240101-000000-1\\vst3\\A.vst3", true), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(removed + "\\loose.txt", "file"), platform::winerr::success);
    const auto created = platform::unixFromFileTime(platform::fileInfo(removed + "\\20240101-000000-1")->creationTime);

    purgeRemovedStore(removed, fixedClock(created + 29 * 86400));
    EXPECT_EQ(platform::entryKind(removed + "\\20240101-000000-1"), platform::EntryKind::folder);
    purgeRemovedStore(removed, fixedClock(created + 31 * 86400));
    EXPECT_EQ(platform::entryKind(removed + "\\20240101-000000-1"), platform::EntryKind::missing);
    // Created in the same loop and so practically as old as the purged folder; it is the name that
    // spares it.
    EXPECT_EQ(platform::entryKind(removed + "\\legacy\\vst3\\A.vst3"), platform::EntryKind::file);
    EXPECT_EQ(platform::entryKind(removed + "\\loose.txt"), platform::EntryKind::file);
}

}  // namespace
