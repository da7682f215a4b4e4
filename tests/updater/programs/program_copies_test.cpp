/*
 * Exercises how set-aside program copies are named, listed, chosen, deleted and moved back into
 * place. The naming functions are tested on plain strings; the other tests put files into the
 * installation folder through the fixture, call one operation or a few in turn, and then look at
 * the folder, the log lines and the pauses. The number in a copy's name runs through the cases:
 * the bare "previous" name counts as 0, and 99 is the highest number accepted. Log lines and
 * pauses add up over a whole test, so the order of calls matters wherever they are counted.
 */
#include "updater/programs/program_copies.h"

#include <filesystem>

#include "common/packages/program_version.h"
#include "platform/base/win_path.h"
#include "support/file_holder.h"
#include "tests/updater/programs/update_fixture.h"

namespace {

using namespace torva::nexory::updates;
using namespace update_testing;

TEST(PreviousNames, NamesAndRecognition) {
    EXPECT_EQ(previousName("TorvaNexoryAgent.exe", 0), "TorvaNexoryAgent.previous.exe");
    EXPECT_EQ(previousName("TorvaNexoryAgent.exe", 7), "TorvaNexoryAgent.previous-7.exe");
    // The mark goes in before the first dot, so "a.b.c" keeps ".b.c" as its ending; a name without
    // a dot gets the mark at its end.
    EXPECT_EQ(previousName("a.b.c", 0), "a.previous.b.c");
    EXPECT_EQ(previousName("plain", 2), "plain.previous-2");
    // The star also matches endings such as "-03" or "-x", so a search by this pattern finds more
    // than real copies and its results still have to be parsed.
    EXPECT_EQ(previousPattern("TorvaNexoryAgent.exe"), "TorvaNexoryAgent.previous*.exe");
    EXPECT_EQ(updateFileName("TorvaNexory.exe"), "TorvaNexory.update.exe");

    // An empty number means that the name is not recognised as a copy.
    struct Case {
        const char* name;
        std::optional<int> number;
    };
    // A number counts only in the form that previousName writes: no leading zero, no written-out
    // 0, nothing above 99. That keeps names and numbers one to one; if "-03" were read as 3, it
    // would share its number with "-3". Letter case is ignored, but another program's copies and
    // longer endings are not accepted.
    const Case cases[] = {
        {"TorvaNexoryAgent.previous.exe", 0},  {"torvanexoryagent.PREVIOUS-3.EXE", 3},
        {"TorvaNexoryAgent.previous-42.exe", 42}, {"TorvaNexoryAgent.previous-99.exe", 99},
        {"TorvaNexoryAgent.previous-03.exe", {}}, {"TorvaNexoryAgent.previous-0.exe", {}},
        {"TorvaNexoryAgent.previous-100.exe", {}}, {"TorvaNexoryAgent.previous-x.exe", {}},
        {"TorvaNexoryAgent.previous.exe.bak", {}}, {"TorvaNexoryAgent.previous-.exe", {}},
        {"TorvaNexoryAgent.exe", {}},           {"TorvaNexory.previous.exe", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePreviousName(c.name, "TorvaNexoryAgent.exe"), c.number) << c.name;
}

class ProgramCopies : public UpdateTest {};

TEST_F(ProgramCopies, ListingAndNewestCopy) {
    install("TorvaNexoryAgent.previous.exe", ts::imageWithVersion(1, 2, 0));
    install("TorvaNexoryAgent.previous-5.exe", ts::imageWithVersion(1, 3, 0));
    // This file has the highest version of all, so it would win at once if its malformed number
    // were let through.
    install("TorvaNexoryAgent.previous-03.exe", ts::imageWithVersion(9, 0, 0));
    // A folder may carry a valid copy name and still is no copy; only the files numbered 0 and 5
    // are listed.
    platform::createFolders(winPath("TorvaNexoryAgent.previous-8.exe"));
    const auto copies = listPrevious(installFolder, agentProgramName);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(newestPrevious(installFolder, agentProgramName), winPath("TorvaNexoryAgent.previous-5.exe"));

    // Equal versions: the higher number; no version loses to a version, except 0.0.0.
    install("TorvaNexory.previous-2.exe", ts::imageWithVersion(1, 0, 0));
    install("TorvaNexory.previous-9.exe", ts::imageWithVersion(1, 0, 0));
    EXPECT_EQ(newestPrevious(installFolder, applicationProgramName), winPath("TorvaNexory.previous-9.exe"));
    install("TorvaNexoryUpdater.previous-4.exe", ts::bytesOf("no version"));
    install("TorvaNexoryUpdater.previous-1.exe", ts::imageWithVersion(0, 0, 1));
    EXPECT_EQ(newestPrevious(installFolder, updaterProgramName), winPath("TorvaNexoryUpdater.previous-1.exe"));
    // A file without a version ranks like 0.0.0, so the two copies now tie and the number decides:
    // 4 beats 1. Before this, 0.0.1 was enough for number 1 to win.
    install("TorvaNexoryUpdater.previous-1.exe", ts::imageWithVersion(0, 0, 0));
    EXPECT_EQ(newestPrevious(installFolder, updaterProgramName), winPath("TorvaNexoryUpdater.previous-4.exe"));
    // Finding no copy gives an empty path, which callers have to tell from a real one.
    EXPECT_EQ(newestPrevious(installFolder, "Missing.exe"), "");

    // Names compare ignoring case.
    removeOtherPrevious(installFolder, agentProgramName,
                        platform::asciiLower(installFolder) + "\\torvanexoryagent.PREVIOUS-5.exe");
    // The copy to keep was passed in lower case. An exact comparison would not have recognised it
    // and would have deleted it with the others.
    EXPECT_FALSE(exists("TorvaNexoryAgent.previous.exe"));
    EXPECT_TRUE(exists("TorvaNexoryAgent.previous-5.exe"));
    EXPECT_TRUE(exists("TorvaNexoryAgent.previous-03.exe"));  // not a copy
}

// Only the bare name is freed by deleting what stands there; a numbered name is used only when it
// is vacant. Name 0 is locked here and name 1 is occupied, so the program lands on number 2, and
// the file under number 1 stays although nobody holds it.
TEST_F(ProgramCopies, PuttingAsideSkipsCopiesThatCannotBeDeleted) {
    install("TorvaNexoryAgent.exe", ts::imageWithVersion(1, 0, 0));
    install("TorvaNexoryAgent.previous.exe", ts::bytesOf("old copy still running"));
    install("TorvaNexoryAgent.previous-1.exe", ts::bytesOf("another"));
    // A process still runs from the first copy: it holds it without delete sharing.
    auto locked = platform::openFile(winPath("TorvaNexoryAgent.previous.exe"), platform::accessRead,
                                     platform::shareRead, platform::Disposition::openExisting);
    ASSERT_TRUE(locked);

    // Windows wants delete access on a handle through which a file is renamed, and putProgramAside
    // is given this handle along with the folder and the name.
    auto held = platform::openFile(winPath("TorvaNexoryAgent.exe"), platform::accessRead | platform::accessDelete,
                                   platform::shareRead | platform::shareDelete, platform::Disposition::openExisting);
    ASSERT_TRUE(held);
    platform::WinCode error = 0;
    const std::string aside = putProgramAside(installFolder, agentProgramName, *held, error, seams);
    EXPECT_EQ(aside, winPath("TorvaNexoryAgent.previous-2.exe"));
    // The error from the locked first copy is still reported although the program was put aside
    // under another name. Success shows in the returned path, not in this value.
    EXPECT_EQ(error, platform::winerr::sharingViolation);
    // Pauses lie between the tries and none follows the last one, hence two.
    EXPECT_EQ(pauses.size(), 2u);  // three tries to free the first name
    EXPECT_FALSE(exists("TorvaNexoryAgent.exe"));
    EXPECT_EQ(readFileVersion(aside), (ProgramVersion{1, 0, 0}));
    EXPECT_EQ(ts::readHostFile(host("TorvaNexoryAgent.previous-1.exe")), "another");
}

TEST_F(ProgramCopies, PuttingAsideDeletesAFreeFirstCopy) {
    install("TorvaNexory.exe", ts::imageWithVersion(1, 0, 0));
    install("TorvaNexory.previous.exe", ts::bytesOf("stale"));
    // Windows does not delete a read-only file, so the attribute has to be cleared before the bare
    // name can be freed.
    platform::setReadOnly(winPath("TorvaNexory.previous.exe"), true);
    auto held = platform::openFile(winPath("TorvaNexory.exe"), platform::accessRead | platform::accessDelete,
                                   platform::shareRead | platform::shareDelete, platform::Disposition::openExisting);
    ASSERT_TRUE(held);
    platform::WinCode error = 0;
    EXPECT_EQ(putProgramAside(installFolder, applicationProgramName, *held, error, seams),
              winPath("TorvaNexory.previous.exe"));
    EXPECT_EQ(readFileVersion(winPath("TorvaNexory.previous.exe")), (ProgramVersion{1, 0, 0}));
}

TEST_F(ProgramCopies, RestoresBringMissingProgramsBack) {
    install("TorvaNexory.previous.exe", ts::imageWithVersion(1, 0, 1));
    install("TorvaNexory.previous-3.exe", ts::imageWithVersion(1, 0, 2));
    // Either copy could serve; the newest one, 1.0.2 under number 3, is moved into place. The
    // other stays, because restoring does not clean up.
    EXPECT_TRUE(restoreApplication(installFolder, seams));
    EXPECT_EQ(readFileVersion(winPath("TorvaNexory.exe")), (ProgramVersion{1, 0, 2}));
    EXPECT_TRUE(exists("TorvaNexory.previous.exe"));
    EXPECT_TRUE(logged("repair interface restored"));
    EXPECT_FALSE(restoreApplication(installFolder, seams));  // present now

    int started = 0;
    install("TorvaNexoryAgent.previous-1.exe", ts::imageWithVersion(2, 0, 0));
    restoreAgent(installFolder, seams, [&] { ++started; });
    EXPECT_EQ(readFileVersion(winPath("TorvaNexoryAgent.exe")), (ProgramVersion{2, 0, 0}));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(logged("repair agent restored"));
    // The agent is present now, so nothing is moved and the start callback must not run a second
    // time.
    restoreAgent(installFolder, seams, [&] { ++started; });
    EXPECT_EQ(started, 1);
}

TEST_F(ProgramCopies, FoldersUnderTheProgramNames) {
    // A folder named like the application blocks nothing and restores nothing.
    platform::createFolders(winPath("TorvaNexory.exe"));
    install("TorvaNexory.previous.exe", ts::imageWithVersion(1, 0, 0));
    EXPECT_FALSE(restoreApplication(installFolder, seams));
    // The log must still be empty here, so that the single line counted below belongs to the agent
    // alone.
    EXPECT_TRUE(log.empty());

    // A folder named like the agent counts as a missing program; the move onto it fails 25 times.
    platform::createFolders(winPath("TorvaNexoryAgent.exe"));
    install("TorvaNexoryAgent.previous.exe", ts::imageWithVersion(1, 0, 0));
    int started = 0;
    restoreAgent(installFolder, seams, [&] { ++started; });
    EXPECT_EQ(started, 0);
    // Here a pause follows each failed move, the last one included: 25 failures, 25 pauses. Three
    // tries in putProgramAside make only two.
    EXPECT_EQ(pauses.size(), 25u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "repair agent not-restored");
    EXPECT_NE(log[0].number, 0u);
}

TEST_F(ProgramCopies, UpdaterRestoreOrCleanUp) {
    install("TorvaNexoryUpdater.exe", ts::imageWithVersion(1, 0, 0));
    install("TorvaNexoryUpdater.previous.exe", ts::imageWithVersion(0, 9, 0));
    install("TorvaNexoryUpdater.previous-4.exe", ts::imageWithVersion(0, 9, 1));
    install("TorvaNexoryUpdater.update.exe", ts::imageWithVersion(2, 0, 0));
    // With the updater in place this call only cleans up: both copies and the waiting update file
    // go.
    restoreUpdater(installFolder, seams);
    EXPECT_FALSE(exists("TorvaNexoryUpdater.previous.exe"));
    EXPECT_FALSE(exists("TorvaNexoryUpdater.previous-4.exe"));
    EXPECT_FALSE(exists("TorvaNexoryUpdater.update.exe"));
    EXPECT_TRUE(exists("TorvaNexoryUpdater.exe"));

    platform::deleteFile(winPath("TorvaNexoryUpdater.exe"));
    // The clean-up above took all the copies, so the restore needs a new one to work from.
    install("TorvaNexoryUpdater.previous-2.exe", ts::imageWithVersion(0, 9, 0));
    restoreUpdater(installFolder, seams);
    EXPECT_EQ(readFileVersion(winPath("TorvaNexoryUpdater.exe")), (ProgramVersion{0, 9, 0}));
    EXPECT_TRUE(logged("repair updater restored"));
}

TEST_F(ProgramCopies, InterruptedUpdatesAreClearedOnceTheProgramIsInPlace) {
    // While the program is missing its copies may be all there is of it.
    install("TorvaNexoryAgent.previous.exe", ts::imageWithVersion(1, 0, 0));
    install("TorvaNexoryAgent.update.exe", ts::imageWithVersion(1, 1, 0));
    clearInterruptedUpdate(installFolder, agentProgramName);
    EXPECT_TRUE(exists("TorvaNexoryAgent.previous.exe"));
    EXPECT_TRUE(exists("TorvaNexoryAgent.update.exe"));

    install("TorvaNexoryAgent.exe", ts::imageWithVersion(1, 1, 0));
    install("TorvaNexoryAgent.previous-3.exe", ts::imageWithVersion(0, 9, 0));
    // This name fits the search pattern but is no valid copy name, so it has to survive the
    // clean-up.
    install("TorvaNexoryAgent.previous-03.exe", ts::bytesOf("not a copy"));
    install("TorvaNexory.previous.exe", ts::imageWithVersion(1, 0, 0));  // another program's
    platform::setReadOnly(winPath("TorvaNexoryAgent.previous-3.exe"), true);
    clearInterruptedUpdate(installFolder, agentProgramName);
    for (const char* gone : {"TorvaNexoryAgent.previous.exe", "TorvaNexoryAgent.previous-3.exe", "TorvaNexoryAgent.update.exe"})
        EXPECT_FALSE(exists(gone)) << gone;
    for (const char* kept : {"TorvaNexoryAgent.exe", "TorvaNexoryAgent.previous-03.exe", "TorvaNexory.previous.exe"})
        EXPECT_TRUE(exists(kept)) << kept;
    // Neither call writes a log line, whether it leaves the files alone or deletes them.
    EXPECT_TRUE(log.empty());
}

TEST_F(ProgramCopies, ACopyThatAProcessRunsFromStaysUntilItEnds) {
    install("TorvaNexory.exe", ts::imageWithVersion(1, 1, 0));
    install("TorvaNexory.update.exe", ts::imageWithVersion(1, 2, 0));
    // A real program is copied here, because a process has to run from this very file; a bare
    // version image could not be started.
    std::filesystem::copy_file(ts::fileHolderProgram(), host("TorvaNexory.previous.exe"));
    // The application still runs from its set-aside copy; it holds nothing against deletion.
    ts::FileHolder running(winPath("TorvaNexory.exe"), platform::accessRead,
                           platform::shareRead | platform::shareWrite | platform::shareDelete,
                           host("TorvaNexory.previous.exe").string());
    ASSERT_TRUE(running.held()) << running.status();
    // A copy that cannot be deleted does not stop the clean-up: the update file still goes.
    clearInterruptedUpdate(installFolder, applicationProgramName);
    EXPECT_TRUE(exists("TorvaNexory.previous.exe"));
    EXPECT_FALSE(exists("TorvaNexory.update.exe"));

    running.release();
    // What an earlier call had to leave behind is picked up by a later one, once the process is
    // gone.
    clearInterruptedUpdate(installFolder, applicationProgramName);
    EXPECT_FALSE(exists("TorvaNexory.previous.exe"));
    EXPECT_TRUE(exists("TorvaNexory.exe"));
}

}  // namespace
