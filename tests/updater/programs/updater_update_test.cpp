/*
 * Runs the updater's replacement of itself from a dropped package to the final result, with real
 * child processes answering the self-test. A test drops an archive with its signature into the
 * pending folder, applies it, and compares the result line, the code and the installed bytes. The
 * programs are either shell scripts made to answer in a certain way or the built updater patched
 * to another version. The last two tests need no installation: they cover which lines of a child's
 * output are taken over and how a failed start is named.
 */
#include <gtest/gtest.h>

#include "tests/updater/installation_fixture.h"
#include "updater/base/child_program.h"
#include "updater/programs/program_update.h"
#include "updater/repair/repair.h"
#include "updater/programs/updater_update.h"

namespace {

using namespace install_testing;
using namespace torva::nexory::updates;
using ts::Bytes;

const std::string pendingFolder = updatesFolder + "\\pending";

class SelfUpdateTest : public InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        ASSERT_EQ(platform::createFolders(pendingFolder), 0u);
        // Text and number are joined into one string, so an entry for a success ends in " 0".
        seams = runSeams([this](std::string_view text, std::uint32_t n) { log.push_back(std::string(text) + " " + std::to_string(n)); });
        seams.wait = [](std::chrono::milliseconds) {};
    }

    // A shell program that answers the self-test as told, carrying a version
    // block and the maker's signature like a real program.
    Bytes scriptProgram(const std::string& body, std::uint16_t major, std::uint16_t minor, std::uint16_t patch) {
        // The shell has to reach an exit before the binary version block that is appended below,
        // or it would try to run those bytes as commands.
        const std::string text = "#!/bin/sh\n" + body + "\nexit 0\n";
        Bytes bytes = ts::bytesOf(text);
        const Bytes block = ts::versionBlock(major, minor, patch);
        bytes.insert(bytes.end(), block.begin(), block.end());
        return signedCopy(bytes);
    }

    Bytes signedCopy(const Bytes& bytes) {
        ts::TempFolder folder;
        const auto file = folder.path() / "program";
        ts::writeHostFile(file, ts::textOf(bytes));
        EXPECT_TRUE(ts::signWithTestSigner(file, "maker-signer"));
        return ts::bytesOf(ts::readHostFile(file));
    }

    // Starts from the real updater, because its repair lines are wanted too and a script would
    // only answer the self-test.
    Bytes newerUpdater(const std::string& version) {
        ts::TempFolder folder;
        const auto out = folder.path() / "TorvaNexoryUpdater";
        EXPECT_TRUE(ts::patchProgramVersion(ts::buildDir() / "TorvaNexoryUpdater", out, version));
        return ts::bytesOf(ts::readHostFile(out));
    }

    void drop(const Bytes& program) {
        const Bytes package = ts::storedPackage("TorvaNexoryUpdater.exe", program);
        ts::writeHostFile(machine.host(pendingFolder + "\\updater.zip"), ts::textOf(package));
        ts::writeHostFile(machine.host(pendingFolder + "\\updater.sig"), ts::packageSignature(package) + "\r\n");
    }

    // Each call makes a new reader, so it sees whatever the test has dropped since the last one.
    UpdateResult apply(SelfUpdateTimeouts timeouts = {}) {
        return applyUpdaterUpdate(folderReader(pendingFolder), installFolder, seams, timeouts);
    }

    Bytes installedUpdater() const { return ts::bytesOf(ts::readHostFile(machine.host(updaterProgram))); }

    UpdateSeams seams;
    std::vector<std::string> log;
};

TEST_F(SelfUpdateTest, ANewerUpdaterIsInstalledAndItsRepairLinesTaken) {
    // The services and the uninstall entry give the new updater's repairs something to work on.
    createServices();
    createUninstallEntry();
    const Bytes next = newerUpdater("7.1.0");
    drop(next);
    const UpdateResult result = apply();
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.line, "updater installed 7.1.0");
    EXPECT_EQ(installedUpdater(), next);
    EXPECT_FALSE(exists(installFolder + "\\TorvaNexoryUpdater.update.exe"));
    EXPECT_FALSE(exists(installFolder + "\\TorvaNexoryUpdater.previous.exe"));
    EXPECT_TRUE(contains(result.extraLines, "repair service-agent changed"));
    EXPECT_TRUE(contains(result.extraLines, "repair location unchanged"));
    // An exact count: a repair that prints one line more or less changes it.
    EXPECT_EQ(result.extraLines.size(), 15u);
    EXPECT_TRUE(contains(log, "updater installed 7.1.0 0"));
    // The same version again is no update, and no self-test runs for it.
    drop(next);
    EXPECT_EQ(apply().line, "updater rejected version");
}

TEST_F(SelfUpdateTest, FailedSelfTestsLeaveTheOldUpdater) {
    const Bytes old = installedUpdater();
    struct Case {
        std::string body;
        std::string line;
    };
    // The program is version 9.1.1, so only "selftest ok 9.1.1" would pass. The exit code comes
    // before the answer: "exit 12" prints nothing, yet it is reported by its code and not as a
    // wrong answer.
    const std::vector<Case> cases = {
        {"exit 12", "updater rejected selftest-exit-12"},
        {"echo 'self-test ok'", "updater rejected selftest-answer"},
        // The version must end the line: 9.1.10 is no answer for 9.1.1.
        {"echo 'selftest ok 9.1.10'", "updater rejected selftest-answer"},
        {"echo 'selftest ok 9.1.1-beta'", "updater rejected selftest-answer"},
        {"sleep 30", "updater rejected selftest-start-0"},
    };
    for (const auto& c : cases) {
        drop(scriptProgram(c.body, 9, 1, 1));
        SelfUpdateTimeouts timeouts;
        // Cuts "sleep 30" off after half a second. A program that started but did not finish in
        // time is reported as start-0, with no start error to name. The other scripts have to
        // answer within the same limit.
        timeouts.selfTest = std::chrono::milliseconds(500);
        const UpdateResult result = apply(timeouts);
        EXPECT_EQ(result.line, c.line) << c.body;
        EXPECT_EQ(result.code, 76) << c.body;
        EXPECT_EQ(installedUpdater(), old);
        EXPECT_FALSE(exists(installFolder + "\\TorvaNexoryUpdater.update.exe")) << c.body;
    }
}

TEST_F(SelfUpdateTest, ASelfTestThatPassesOnlyUnderTheUpdateNameIsTakenOutAgain) {
    const Bytes old = installedUpdater();
    // The self-test runs twice, first under the update name and again under the final name. This
    // script looks at the name it was started by: it passes as "update.exe" and exits with 3
    // otherwise. By then the old updater has been replaced, so it has to be put back, and the code
    // is 81 instead of the 76 for a failure before the exchange.
    drop(scriptProgram("case \"$0\" in *update.exe) echo 'selftest ok 9.0.0';; *) exit 3;; esac", 9, 0, 0));
    const UpdateResult result = apply();
    EXPECT_EQ(result.code, 81);
    EXPECT_EQ(result.line, "updater rejected selftest-final-exit-3");
    EXPECT_EQ(installedUpdater(), old);
    EXPECT_FALSE(exists(installFolder + "\\TorvaNexoryUpdater.update.exe"));
}

TEST_F(SelfUpdateTest, PackagesThatFailTheirChecks) {
    drop(ts::imageWithVersion(9, 0, 0));  // unsigned program
    EXPECT_EQ(apply().line, "updater rejected publisher");
    // Only the archive is written, without a signature. Half a package is rejected and deleted,
    // not kept until the rest arrives.
    ts::writeHostFile(machine.host(pendingFolder + "\\updater.zip"), "zip");
    EXPECT_EQ(apply().line, "updater rejected incomplete");
    EXPECT_FALSE(exists(pendingFolder + "\\updater.zip"));
    // Code 0 also stands for nothing to do, so it does not prove that anything was installed.
    EXPECT_EQ(apply().code, 0);  // nothing pending
    // The program in this archive is unsigned as well, yet the answer is "archive": the entry's
    // name is checked before the publisher.
    const Bytes package = ts::storedPackage("Other.exe", ts::imageWithVersion(9, 0, 0));
    ts::writeHostFile(machine.host(pendingFolder + "\\updater.zip"), ts::textOf(package));
    // Written without a line end this time; the signature is accepted either way.
    ts::writeHostFile(machine.host(pendingFolder + "\\updater.sig"), ts::packageSignature(package));
    EXPECT_EQ(apply().line, "updater rejected archive");
}

TEST(ChildRepairLines, OnlyRepairLinesOfReasonableLengthAreTaken) {
    std::string output;
    for (int i = 0; i < 70; ++i) output += "repair line-" + std::to_string(i) + " unchanged\r\n";
    // Of the 70 valid lines only 64 are taken, which bounds what a child can add to the result.
    EXPECT_EQ(appendChildRepairLines(output).size(), 64u);
    // Each line fails or passes for its own reason: a capital letter, no space after the word, a
    // length of 7 + 243 = 250 characters, trailing blanks that are trimmed off, and a last line
    // without a line end, which still counts.
    const std::string mixed = "Repair x y\nrepair\nrepair " + std::string(243, 'a') + "\nrepair a b  \r\nrepair last";
    EXPECT_EQ(appendChildRepairLines(mixed), (std::vector<std::string>{"repair a b", "repair last"}));
}

TEST(ChildPrograms, AProgramThatCannotStartIsNamedByItsError) {
    const auto result = runChild("/nonexistent/program", {}, std::chrono::seconds(5));
    EXPECT_FALSE(result);
    // Error 2 means that the file was not found. The self-test below turns the same number into
    // "start-2".
    EXPECT_EQ(lastStartError(), 2u);
    EXPECT_EQ(selfTestProgram("/nonexistent/program", "1.0.0"), "start-2");
}

}  // namespace
