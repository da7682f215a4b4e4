/*
 * Covers folders as a whole: listing with patterns, making, removing and renaming them, and
 * removing trees in part when something stands in the way. It also checks the conversion between
 * Unix and Windows file times, the mode of a private folder and the host access of a handle opened
 * for execution. Open handles are kept in inner blocks, so that a refusal can be followed by the
 * same call succeeding once the handle is closed.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using testing_support::writeHostFile;

class FoldersTest : public testing_support::MachineTest {};

// An error gives an empty list, the same as a folder without matches, so tests that care about the
// difference look at the result itself.
std::vector<std::string> names(const Result<std::vector<FolderEntry>>& entries) {
    std::vector<std::string> out;
    if (entries)
        for (const auto& e : *entries) out.push_back(e.name);
    return out;
}

TEST_F(FoldersTest, ListingMatchesPatternsIgnoringCase) {
    for (const char* name : {"Alpha.VST3", "beta.vst3", "gamma.dll", "noext", "Plugin.vst3.harbelle-new-1"})
        writeHostFile(machine.host(std::string("C:\\Plugins\\") + name), "x");
    ASSERT_EQ(createFolder("C:\\Plugins\\Sub"), winerr::success);
    using V = std::vector<std::string>;
    // A pattern must cover the whole name: Plugin.vst3.harbelle-new-1 contains .vst3 but does not
    // end with it, so it is left out.
    EXPECT_EQ(names(listFolder("c:\\plugins", "*.vst3")), (V{"Alpha.VST3", "beta.vst3"}));
    // The question mark stands for exactly one character, here the b of beta.vst3.
    EXPECT_EQ(names(listFolder("C:\\Plugins", "?ETA*")), (V{"beta.vst3"}));
    EXPECT_EQ(names(listFolder("C:\\Plugins", "plugin.vst3.harbelle-*")), (V{"Plugin.vst3.harbelle-new-1"}));
    // Five files and the folder Sub make six; noext counts although it has no dot.
    EXPECT_EQ(names(listFolder("C:\\Plugins", "*.*")).size(), 6u);  // every name, dot or not
    const auto all = listFolder("C:\\Plugins");
    ASSERT_TRUE(all);
    // The order ignores case. By plain byte order Plugin and Sub would come before beta.
    EXPECT_EQ(names(all), (V{"Alpha.VST3", "beta.vst3", "gamma.dll", "noext", "Plugin.vst3.harbelle-new-1", "Sub"}));
    EXPECT_EQ(all->back().kind, EntryKind::folder);
    EXPECT_EQ(all->front().size, 1u);
    // A pattern without matches gives an empty list and no error, while a missing folder or a file
    // in its place gives one.
    EXPECT_EQ(listFolder("C:\\Plugins", "*.aax")->size(), 0u);
    EXPECT_EQ(listFolder("C:\\Missing").error(), winerr::pathNotFound);
    EXPECT_EQ(listFolder("C:\\Plugins\\noext").error(), winerr::directory);
}

TEST_F(FoldersTest, FoldersAreMadeAndRemoved) {
    // createFolder makes one level and needs the parent to exist; createFolders makes the missing
    // levels too.
    EXPECT_EQ(createFolder("C:\\A\\B"), winerr::pathNotFound);
    ASSERT_EQ(createFolders("C:\\A\\B\\C"), winerr::success);
    EXPECT_EQ(createFolder("c:\\a\\b"), winerr::alreadyExists);
    writeHostFile(machine.host("C:\\A\\file"), "f");
    // A file on the way makes the path unusable, while a file at the very end of it counts as a
    // name already taken.
    EXPECT_EQ(createFolders("C:\\A\\file\\X"), winerr::pathNotFound);
    EXPECT_EQ(createFolders("C:\\A\\file"), winerr::alreadyExists);
    EXPECT_EQ(removeFolder("C:\\A\\B"), winerr::dirNotEmpty);
    EXPECT_EQ(removeFolder("C:\\A\\B\\C"), winerr::success);
    EXPECT_EQ(removeFolder("C:\\A\\file"), winerr::directory);
    // The root of a drive cannot be removed.
    EXPECT_EQ(removeFolder("C:\\"), winerr::accessDenied);
    {
        auto held = openFolder("C:\\A\\B", accessRead, shareRead);  // held without delete sharing
        ASSERT_TRUE(held);
        EXPECT_EQ(removeFolder("C:\\A\\B"), winerr::sharingViolation);
        EXPECT_EQ(moveReplacing("C:\\A\\B", "C:\\A\\B2"), winerr::sharingViolation);
    }
    // The same move that was refused goes through once the handle is closed, so the handle was the
    // cause.
    EXPECT_EQ(moveReplacing("C:\\A\\B", "C:\\A\\B2"), winerr::success);
    EXPECT_EQ(entryKind("C:\\A\\B2"), EntryKind::folder);
}

TEST_F(FoldersTest, TreeRemovalKeepsWhatIsHeldOrTooDeep) {
    writeHostFile(machine.host("C:\\T\\1\\2\\3\\deep.txt"), "d");
    writeHostFile(machine.host("C:\\T\\top.txt"), "t");
    writeHostFile(machine.host("C:\\T\\ro.txt"), "r");
    // deleteFile refuses a read-only file, but the removal of a tree takes it along, as the check
    // on ro.txt below shows.
    ASSERT_EQ(setReadOnly("C:\\T\\ro.txt", true), winerr::success);
    // Depth 0 is the tree itself: "3" lies at depth 3.
    EXPECT_EQ(removeTree("C:\\T", 2), winerr::filenameTooLong);
    // With a limit of 2 the folders 1 and 2 are still entered but 3 is not. What lies in it stays,
    // and so must the folders above it, while the call goes on with the other entries.
    EXPECT_EQ(entryKind("C:\\T\\1\\2\\3\\deep.txt"), EntryKind::file);
    EXPECT_EQ(entryKind("C:\\T\\top.txt"), EntryKind::missing);  // the rest went
    EXPECT_EQ(entryKind("C:\\T\\ro.txt"), EntryKind::missing);

    writeHostFile(machine.host("C:\\T\\held.txt"), "h");
    {
        auto held = openFile("C:\\T\\held.txt", accessRead, shareRead, Disposition::openExisting);
        ASSERT_TRUE(held);
        // The limit of 4 now reaches deep.txt, so the whole branch under 1 goes. The held file
        // alone remains, with the tree folder around it, and its error is the one returned.
        EXPECT_EQ(removeTree("C:\\T", 4), winerr::sharingViolation);
        EXPECT_EQ(entryKind("C:\\T\\held.txt"), EntryKind::file);
        EXPECT_EQ(entryKind("C:\\T\\1"), EntryKind::missing);
    }
    EXPECT_EQ(removeTree("C:\\T"), winerr::success);
    EXPECT_EQ(entryKind("C:\\T"), EntryKind::missing);
    EXPECT_EQ(removeTree("C:\\T"), winerr::success);  // nothing there
}

TEST(FileTimes, ConvertBetweenUnixAndFiletime) {
    struct Case {
        std::int64_t seconds, nanoseconds;
        FileTime fileTime;
    };
    // File time counts 100 ns ticks from 1601, which is 11644473600 seconds before 1970. For
    // 2024-01-01 that is (1704067200 + 11644473600) * 10000000 = 133485408000000000, and 123456789
    // ns add 1234567 ticks.
    const Case cases[] = {
        {0, 0, 116444736000000000ull},                   // 1970-01-01
        {1704067200, 0, 133485408000000000ull},          // 2024-01-01
        {1704067200, 123456789, 133485408001234567ull},  // 100 ns ticks, rest dropped
        {-11644473600, 0, 0},                            // 1601-01-01
        {-11644473601, 0, 0},                            // before: clamped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileTimeFromUnix(c.seconds, c.nanoseconds), c.fileTime) << c.seconds;
        // The way back is skipped for the clamped case: its file time 0 converts to -11644473600,
        // one second off what went in. Fractions are dropped on the way back, so the third case
        // returns whole seconds.
        if (c.seconds >= -11644473600) {
            EXPECT_EQ(unixFromFileTime(c.fileTime), c.seconds);
        }
    }
    EXPECT_GT(fileTimeNow(), 133485408000000000ull);
}

}  // namespace

namespace {

using testing_support::MachineTest;

TEST_F(MachineTest, APrivateFolderIsItsCreatorsAlone) {
    ASSERT_EQ(platform::createFolders("C:\\Users\\alice\\AppData\\Local"), platform::winerr::success);
    const std::string folder = "C:\\Users\\alice\\AppData\\Local\\Private";
    ASSERT_EQ(platform::createPrivateFolder(folder), platform::winerr::success);
    struct stat st {};
    ASSERT_EQ(::stat(machine.host(folder).c_str(), &st), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits as well, so none of them may be
    // set beside the owner's rwx.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // An existing folder is refused and not taken over, so success tells the caller that this very
    // call made the folder.
    EXPECT_EQ(platform::createPrivateFolder(folder), platform::winerr::alreadyExists);
}

TEST_F(MachineTest, AnExecuteHandleIsReadOnlyOnTheHost) {
    ASSERT_EQ(platform::writeFileReplacing("C:\\program.exe", "bytes"), platform::winerr::success);
    // The handle stays open to the end of the test, since the sharing violation expected below
    // comes from it.
    auto handle = platform::openFile("C:\\program.exe", platform::accessRead | platform::accessExecute,
                                     platform::shareRead, platform::Disposition::openExisting);
    ASSERT_TRUE(handle);
    // O_ACCMODE cuts the flags down to the access mode, so other flags on the descriptor do not
    // disturb the comparison.
    EXPECT_EQ(::fcntl(handle->hostDescriptor(), F_GETFL) & O_ACCMODE, O_RDONLY);
    // It shares as reading does: a writer is refused while it shares no writing.
    EXPECT_EQ(platform::openFile("C:\\program.exe", platform::accessWrite, platform::shareAll,
                                 platform::Disposition::openExisting).error(),
              platform::winerr::sharingViolation);
    // This open would also clash with the handle still held, yet the answer is invalidParameter:
    // write together with execute is turned down ahead of any sharing conflict.
    EXPECT_EQ(platform::openFile("C:\\program.exe", platform::accessWrite | platform::accessExecute, platform::shareAll,
                                 platform::Disposition::openExisting).error(),
              platform::winerr::invalidParameter);
}

}  // namespace
