// The account's reserve on real files of a stand-in machine: entry names,
// folder chains, moves on one volume and across two drive letters, and a
// file another process holds while the copy moves.
#include "app/install/windows/reserve.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/file_holder.h"
#include "support/temp_machine.h"

namespace torva::nexory {
namespace {

using platform::EntryKind;

// The reserve lies on C:, so a copy from C: moves within one volume, while one from D: has to be
// copied over and then removed at its source.
const std::string reserve = "C:\\Users\\Public\\Reserve";

void writeFile(const std::string& path, const std::string& bytes) {
    ASSERT_EQ(platform::createFolders(platform::parentPath(path)), platform::winerr::success) << path;
    ASSERT_EQ(platform::writeFileReplacing(path, bytes), platform::winerr::success) << path;
}

// A file that can't be read gives "<missing>", so a comparison fails with a readable value instead
// of reading an empty optional.
std::string readFile(const std::string& path) {
    const auto text = platform::readTextFile(path, 1u << 20);
    return text ? *text : std::string("<missing>");
}

// A VST3 bundle with its binary, a resource and a link inside.
void makeBundle(const std::string& bundle) {
    writeFile(bundle + "\\Contents\\x86_64-win\\Sonwick.vst3", "binary");
    writeFile(bundle + "\\Contents\\Resources\\info.txt", "resources");
    // The link points outside the bundle, so code that followed it would show: a move would leave
    // a real folder here, and a removal would reach into C:\Windows.
    ASSERT_EQ(platform::createSymbolicLink(bundle + "\\Contents\\link", "C:\\Windows"), platform::winerr::success);
}

void expectWholeBundle(const std::string& bundle) {
    EXPECT_EQ(readFile(bundle + "\\Contents\\x86_64-win\\Sonwick.vst3"), "binary");
    EXPECT_EQ(readFile(bundle + "\\Contents\\Resources\\info.txt"), "resources");
    EXPECT_EQ(platform::entryKind(bundle + "\\Contents\\link"), EntryKind::symbolicLink);
}

ReserveClock::time_point at(std::int64_t seconds) { return ReserveClock::time_point(std::chrono::seconds(seconds)); }

class ReserveTest : public testing_support::MachineTest {
protected:
    // Each test gets D: as a second volume. Q: is not added here, and the folder chain test counts
    // on that for its path-not-found case.
    void SetUp() override { platform::addDrive('D'); }
};

TEST_F(ReserveTest, EntriesAreStampedInUtcAndNumberedFromOne) {
    // 2024-03-05 06:07:08 UTC.
    const auto now = at(1709618828);
    EXPECT_EQ(reserveStamp(now), "20240305-060708");
    // Both entries use the same moment and so share one stamp folder; the number alone keeps them
    // apart.
    const ReserveEntry first = makeReserveEntry("C:\\Plugins\\Sonwick.vst3", reserve, now);
    const ReserveEntry second = makeReserveEntry("C:\\Plugins\\Quorvel.dll", reserve, now);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.path, reserve + "\\20240305-060708\\1\\Sonwick.vst3");
    EXPECT_EQ(second.path, reserve + "\\20240305-060708\\2\\Quorvel.dll");
    // Making an entry creates its numbered folder but leaves the last name free for the move to
    // fill.
    EXPECT_EQ(platform::entryKind(reserve + "\\20240305-060708\\2"), EntryKind::folder);
    EXPECT_EQ(platform::entryKind(second.path), EntryKind::missing);
}

TEST_F(ReserveTest, TheLastEntryNumberNeverReplacesWhatItHolds) {
    const auto now = at(1709618828);
    const std::string stamp = reserve + "\\20240305-060708";
    // With the file written next, the numbers 1 to 999 are all taken. The entry then falls on 999,
    // where a file of the copy's own name already lies, so the move must fail with already-exists
    // and leave both files as they are.
    for (int n = 1; n <= 998; ++n) std::filesystem::create_directories(machine.host(stamp + "\\" + std::to_string(n)));
    writeFile(stamp + "\\999\\Quorvel.dll", "kept from before");
    writeFile("C:\\Plugins\\Quorvel.dll", "new one");

    const ReserveEntry entry = reserveEntryFor("C:\\Plugins\\Quorvel.dll", reserve, now);
    EXPECT_EQ(entry.path, stamp + "\\999\\Quorvel.dll");
    EXPECT_FALSE(entry.done);
    EXPECT_EQ(entry.error.value(), static_cast<int>(platform::winerr::alreadyExists));
    EXPECT_EQ(readFile(stamp + "\\999\\Quorvel.dll"), "kept from before");
    EXPECT_EQ(readFile("C:\\Plugins\\Quorvel.dll"), "new one");
}

TEST_F(ReserveTest, FolderChainsStopAtLinksAndFiles) {
    ASSERT_EQ(platform::createFolders("C:\\Real"), 0u);
    // Both links lead to C:\Real, yet they are told apart: the junction is reported as not a
    // folder, the symbolic link as a link in the way.
    ASSERT_EQ(platform::createMountPoint("C:\\Junction", "C:\\Real"), 0u);
    ASSERT_EQ(platform::createSymbolicLink("C:\\Symlink", "C:\\Real"), 0u);
    writeFile("C:\\AFile", "x");
    struct Case {
        std::string folder;
        bool made;
        int error;
    };
    const Case cases[] = {
        {"C:\\New\\Chain\\Of\\Folders", true, 0},
        {"C:\\Junction\\Reserve", false, errorNotAFolder},
        {"C:\\Symlink\\Reserve", false, errorLinkInTheWay},
        {"C:\\AFile\\Reserve", false, errorNotAFolder},
        {"Q:\\Reserve", false, static_cast<int>(platform::winerr::pathNotFound)},
    };
    for (const auto& c : cases) {
        std::error_code error;
        EXPECT_EQ(makeFolderChain(c.folder, error), c.made) << c.folder;
        EXPECT_EQ(error.value(), c.error) << c.folder;
    }
    EXPECT_EQ(platform::entryKind("C:\\New\\Chain\\Of\\Folders"), EntryKind::folder);
    // Had a chain been followed through either link, Reserve would have appeared here.
    EXPECT_EQ(platform::entryKind("C:\\Real\\Reserve"), EntryKind::missing);
}

TEST_F(ReserveTest, MovesOnOneVolumeAndRefusesWhatIsNoCopy) {
    makeBundle("C:\\Plugins\\Sonwick.vst3");
    const ReserveEntry moved = reserveEntryFor("C:\\Plugins\\Sonwick.vst3", reserve, at(1709618828));
    ASSERT_TRUE(moved.done) << moved.error.message();
    expectWholeBundle(moved.path);
    EXPECT_EQ(platform::entryKind("C:\\Plugins\\Sonwick.vst3"), EntryKind::missing);

    ASSERT_EQ(platform::createSymbolicLink("C:\\Plugins\\Link.clap", "C:\\Windows"), 0u);
    // A path with nothing there and a link both end in code 2: a link is not taken for a copy.
    const struct {
        std::string copy;
        int error;
    } refused[] = {{"C:\\Plugins\\Absent.clap", 2}, {"C:\\Plugins\\Link.clap", 2}};
    for (const auto& c : refused) {
        // This is 72 seconds after the first move, so the stamp is 20240305-060820. The check
        // below then sees this entry's folder alone, while the bundle moved earlier stays under
        // 20240305-060708.
        const ReserveEntry entry = reserveEntryFor(c.copy, reserve, at(1709618900));
        EXPECT_FALSE(entry.done) << c.copy;
        EXPECT_EQ(entry.error.value(), c.error) << c.copy;
        // The entry's empty folders go again: nothing of it stays in the reserve.
        EXPECT_EQ(platform::entryKind(reserve + "\\20240305-060820"), EntryKind::missing) << c.copy;
    }
    // A default entry carries no destination path, and the same link that gave 2 above now gives
    // 22.
    EXPECT_EQ(moveIntoReserve("C:\\Plugins\\Link.clap", ReserveEntry{}).error.value(), 22);
}

TEST_F(ReserveTest, MovesAcrossDriveLettersCopyingLinksAsLinks) {
    makeBundle("D:\\Plugins\\Sonwick.vst3");
    const ReserveEntry moved = reserveEntryFor("D:\\Plugins\\Sonwick.vst3", reserve, at(1709618828));
    ASSERT_TRUE(moved.done) << moved.error.message();
    expectWholeBundle(moved.path);
    EXPECT_EQ(platform::entryKind("D:\\Plugins\\Sonwick.vst3"), EntryKind::missing);

    // The returned error code is false on success. The way back crosses the volumes again, and the
    // emptied number and stamp folders go too.
    ASSERT_FALSE(giveBackCheck(moved.path, "D:\\Plugins\\Sonwick.vst3"));
    expectWholeBundle("D:\\Plugins\\Sonwick.vst3");
    EXPECT_EQ(platform::entryKind(reserve + "\\20240305-060708"), EntryKind::missing);
}

TEST_F(ReserveTest, AHeldFileInABundleOnAnotherDriveLeavesTheSourceWhole) {
    makeBundle("D:\\Plugins\\Sonwick.vst3");
    // A DAW reads the binary and lets nobody delete it.
    testing_support::FileHolder daw("D:\\Plugins\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3",
                                    platform::accessRead, platform::shareRead);
    ASSERT_TRUE(daw.held()) << daw.status();

    // Reading stays shared, so the bundle can be copied to C:, and the failure comes when the held
    // binary is to be deleted from D:. Afterwards the source must be whole and the entry gone.
    const ReserveEntry entry = reserveEntryFor("D:\\Plugins\\Sonwick.vst3", reserve, at(1709618828));
    EXPECT_FALSE(entry.done);
    EXPECT_EQ(entry.error.value(), static_cast<int>(platform::winerr::sharingViolation));
    expectWholeBundle("D:\\Plugins\\Sonwick.vst3");
    EXPECT_EQ(platform::entryKind(reserve + "\\20240305-060708"), EntryKind::missing);
}

TEST_F(ReserveTest, AFileTheCopyCannotReadLeavesNoPartialCopy) {
    makeBundle("D:\\Plugins\\Sonwick.vst3");
    // With nothing shared, the copy already fails at reading info.txt. What was copied until then
    // must leave the reserve again.
    testing_support::FileHolder daw("D:\\Plugins\\Sonwick.vst3\\Contents\\Resources\\info.txt",
                                    platform::accessRead | platform::accessWrite, platform::shareNone);
    ASSERT_TRUE(daw.held()) << daw.status();

    const ReserveEntry entry = reserveEntryFor("D:\\Plugins\\Sonwick.vst3", reserve, at(1709618828));
    EXPECT_FALSE(entry.done);
    EXPECT_EQ(entry.error.value(), static_cast<int>(platform::winerr::sharingViolation));
    EXPECT_EQ(platform::entryKind(reserve + "\\20240305-060708"), EntryKind::missing);
    // The hold must end first: while it lasts, readFile would give "<missing>" for info.txt and
    // the bundle would look damaged.
    daw.release();
    expectWholeBundle("D:\\Plugins\\Sonwick.vst3");
}

TEST_F(ReserveTest, AHeldSingleFileStaysWhereItIs) {
    // C: tries the move within a volume, D: the copy and delete; for a single held file both end
    // in the sharing violation. The second pass can use the same stamp because the first leaves no
    // entry behind.
    for (const std::string drive : {"C", "D"}) {
        const std::string copy = drive + ":\\VstPlugins\\Quorvel.dll";
        writeFile(copy, "vst2 binary");
        testing_support::FileHolder daw(copy, platform::accessRead, platform::shareRead);
        ASSERT_TRUE(daw.held()) << daw.status();
        const ReserveEntry entry = reserveEntryFor(copy, reserve, at(1709618828));
        EXPECT_FALSE(entry.done) << drive;
        EXPECT_EQ(entry.error.value(), static_cast<int>(platform::winerr::sharingViolation)) << drive;
        EXPECT_EQ(readFile(copy), "vst2 binary") << drive;
        EXPECT_EQ(platform::entryKind(reserve + "\\20240305-060708"), EntryKind::missing) << drive;
    }
}

TEST_F(ReserveTest, GivingBackNeverOverwritesAndHoldsOnceThePlaceIsWhole) {
    makeBundle("D:\\Plugins\\Sonwick.vst3");
    const ReserveEntry moved = reserveEntryFor("D:\\Plugins\\Sonwick.vst3", reserve, at(1709618828));
    ASSERT_TRUE(moved.done);

    writeFile("D:\\Plugins\\Sonwick.vst3", "something new took the place");
    // A plain file now sits where the bundle was. The entry stays whole, so giving back can be
    // tried again once the place is free.
    EXPECT_EQ(giveBackCheck(moved.path, "D:\\Plugins\\Sonwick.vst3"), std::errc::file_exists);
    expectWholeBundle(moved.path);
    ASSERT_EQ(platform::deleteFile("D:\\Plugins\\Sonwick.vst3"), 0u);

    // Something holds a file of the entry: the place gets the whole copy all the same.
    testing_support::FileHolder scanner(moved.path + "\\Contents\\Resources\\info.txt", platform::accessRead,
                                        platform::shareRead);
    ASSERT_TRUE(scanner.held());
    // Success is judged by the place: the copy there is whole, although the held info.txt can't be
    // deleted from the entry. What stays in the reserve is not checked.
    EXPECT_FALSE(giveBackCheck(moved.path, "D:\\Plugins\\Sonwick.vst3"));
    expectWholeBundle("D:\\Plugins\\Sonwick.vst3");

    EXPECT_EQ(giveBackCheck(reserve + "\\20240305-060708\\7\\Gone.vst3", "D:\\Plugins\\Gone.vst3"),
              std::errc::no_such_file_or_directory);
}

TEST_F(ReserveTest, RemoveAllCountsAndStopsAtAHeldFile) {
    makeBundle("C:\\Old\\Sonwick.vst3");
    // Windows refuses to delete a file with this attribute, so the removal has to get past it.
    ASSERT_EQ(platform::setReadOnly("C:\\Old\\Sonwick.vst3\\Contents\\Resources\\info.txt", true), 0u);
    std::error_code error;
    // The bundle, Contents, x86_64-win, the binary, Resources, info.txt and the link.
    EXPECT_EQ(removeAll("C:\\Old\\Sonwick.vst3", error), 7u);
    EXPECT_FALSE(error);
    // The link counts as one entry and is removed as such; the folder it points to must still be
    // there.
    EXPECT_EQ(platform::entryKind("C:\\Windows"), EntryKind::folder);

    writeFile("C:\\Old\\Held\\a.dll", "held");
    testing_support::FileHolder daw("C:\\Old\\Held\\a.dll", platform::accessRead, platform::shareRead);
    ASSERT_TRUE(daw.held());
    // A failure gives the largest value of the type, as std::filesystem::remove_all does, so a
    // caller has to test for it before using the number as a count.
    EXPECT_EQ(removeAll("C:\\Old\\Held", error), static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(error.value(), static_cast<int>(platform::winerr::sharingViolation));
}

}  // namespace
}  // namespace torva::nexory
