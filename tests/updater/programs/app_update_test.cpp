#include "updater/programs/app_update.h"

#include "common/packages/program_version.h"
#include "tests/updater/programs/update_fixture.h"

namespace {

using namespace torva::nexory::updates;
using namespace update_testing;

class AppUpdate : public UpdateTest {
protected:
    void SetUp() override { install("TorvaNexory.exe", signedImage(1, 0, 64)); }
    UpdateResult apply() { return applyAppUpdate(pending, installFolder, seams); }
    void expectRejected(const UpdateResult& r, int code, const std::string& reason) {
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.line, "update rejected " + reason);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().text, r.line);
        EXPECT_FALSE(exists("TorvaNexory.update.exe"));
        EXPECT_EQ(readFileVersion(winPath("TorvaNexory.exe")), (ProgramVersion{1, 0, 64}));
    }
};

TEST_F(AppUpdate, InstallsANewerSignedProgramAndDeletesTheSetAsideCopy) {
    const Bytes newer = signedImage(1, 0, 65);
    dropPackage("update", applicationProgramName, newer, "1.0.65\r\n");
    const UpdateResult r = apply();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.line, "update installed 1.0.65");
    EXPECT_TRUE(r.extraLines.empty());
    EXPECT_EQ(installed("TorvaNexory.exe"), newer);
    EXPECT_FALSE(exists("TorvaNexory.previous.exe"));
    EXPECT_FALSE(exists("TorvaNexory.update.exe"));
    EXPECT_FALSE(pendingExists("update.zip") || pendingExists("update.sig") || pendingExists("update.version"));
    EXPECT_EQ(log.back(), (LogLine{"update installed 1.0.65", 0}));
}

TEST_F(AppUpdate, NothingOrOnlyAnAnnouncedVersion) {
    EXPECT_EQ(apply().line, "");
    ts::writeHostFile(pendingHost("update.version"), "1.0.65");
    const UpdateResult r = apply();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.line, "");
    EXPECT_FALSE(pendingExists("update.version"));
}

// Every rejection that happens before the program is touched.
TEST_F(AppUpdate, RejectionsLeaveTheProgramAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> drop;
        int code;
        std::string reason;
    };
    const Bytes newer = signedImage(1, 0, 65);
    const Bytes foreign = signedImage(1, 0, 65, "foreign-signer");
    const Bytes same = signedImage(1, 0, 64);
    const Bytes package = ts::storedPackage(applicationProgramName, newer);
    const std::vector<Case> cases = {
        {"package without signature", [&] { ts::writeHostFile(pendingHost("update.zip"), ts::textOf(package)); }, 20, "incomplete"},
        {"signature without package", [&] { ts::writeHostFile(pendingHost("update.sig"), ts::packageSignature(package)); }, 20, "incomplete"},
        {"empty package", [&] {
             ts::writeHostFile(pendingHost("update.zip"), "");
             ts::writeHostFile(pendingHost("update.sig"), ts::packageSignature(package));
         }, 20, "incomplete"},
        {"package over 256 MiB", [&] {
             dropPackage("update", applicationProgramName, newer, "1.0.65");
             std::filesystem::resize_file(pendingHost("update.zip"), packageLimit + 1);  // sparse
         }, 20, "incomplete"},
        {"signature by another key", [&] {
             ts::writeHostFile(pendingHost("update.zip"), ts::textOf(package));
             ts::writeHostFile(pendingHost("update.sig"), ts::foreignSignature(package));
             ts::writeHostFile(pendingHost("update.version"), "1.0.65");
         }, 21, "signature"},
        {"short signature", [&] {
             ts::writeHostFile(pendingHost("update.zip"), ts::textOf(package));
             ts::writeHostFile(pendingHost("update.sig"), ts::packageSignature(package).substr(0, 60));
         }, 21, "signature"},
        {"entry named for the agent", [&] { dropPackage("update", agentProgramName, newer, "1.0.65"); }, 22, "archive"},
        {"no announced version", [&] { dropPackage("update", applicationProgramName, newer); }, 25, "announced-version-missing"},
        {"announced version differs", [&] { dropPackage("update", applicationProgramName, newer, "1.0.66"); }, 25, "announced-version"},
        {"announced version is not a.b.c", [&] { dropPackage("update", applicationProgramName, newer, "v1.0.65"); }, 25, "announced-version"},
        {"other publisher", [&] { dropPackage("update", applicationProgramName, foreign, "1.0.65"); }, 23, "publisher"},
        {"the installed version itself", [&] { dropPackage("update", applicationProgramName, same, "1.0.64"); }, 24, "version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        c.drop();
        expectRejected(apply(), c.code, c.reason);
        EXPECT_FALSE(pendingExists("update.zip") || pendingExists("update.sig") || pendingExists("update.version"));
    }
}

TEST_F(AppUpdate, AnInstalledProgramWithoutVersionIsRefused) {
    install("TorvaNexory.exe", ts::bytesOf("no version block here"));
    dropPackage("update", applicationProgramName, signedImage(1, 0, 65), "1.0.65");
    const UpdateResult r = apply();
    EXPECT_EQ(r.code, 11);
    EXPECT_EQ(r.line, "update rejected installation");
}

TEST_F(AppUpdate, AProgramHeldWithoutDeleteSharingIsBusyAfterItsRetries) {
    auto holder = platform::openFile(winPath("TorvaNexory.exe"), platform::accessRead, platform::shareRead,
                                     platform::Disposition::openExisting);
    ASSERT_TRUE(holder);
    dropPackage("update", applicationProgramName, signedImage(1, 0, 65), "1.0.65");
    const UpdateResult r = apply();
    EXPECT_EQ(r.code, 31);
    EXPECT_EQ(r.line, "update rejected busy");
    EXPECT_EQ(pauses.size(), 24u);
    EXPECT_TRUE(std::find(log.begin(), log.end(), LogLine{"update waited 25", platform::winerr::sharingViolation}) !=
                log.end());
    EXPECT_EQ(log.back(), (LogLine{"update rejected busy", platform::winerr::sharingViolation}));
    EXPECT_FALSE(exists("TorvaNexory.update.exe"));
    EXPECT_EQ(readFileVersion(winPath("TorvaNexory.exe")), (ProgramVersion{1, 0, 64}));
}

TEST_F(AppUpdate, AFourthVersionPartIsIgnoredAndOldCopiesAreCleared) {
    install("TorvaNexory.previous-4.exe", ts::imageWithVersion(0, 9, 0));
    dropPackage("update", applicationProgramName, signedImage(1, 0, 65, "maker-signer", 7), "1.0.65\n");
    EXPECT_EQ(apply().line, "update installed 1.0.65");
    EXPECT_FALSE(exists("TorvaNexory.previous-4.exe"));
}

TEST_F(AppUpdate, ACopyStillInUseIsKeptAndTheProgramGoesAsideUnderTheNextName) {
    install("TorvaNexory.previous.exe", ts::bytesOf("an older application still running"));
    auto running = platform::openFile(winPath("TorvaNexory.previous.exe"), platform::accessRead, platform::shareRead,
                                      platform::Disposition::openExisting);
    ASSERT_TRUE(running);
    dropPackage("update", applicationProgramName, signedImage(1, 0, 65), "1.0.65");
    EXPECT_EQ(apply().line, "update installed 1.0.65");
    EXPECT_TRUE(exists("TorvaNexory.previous.exe"));
    EXPECT_FALSE(exists("TorvaNexory.previous-1.exe"));
    EXPECT_EQ(readFileVersion(winPath("TorvaNexory.exe")), (ProgramVersion{1, 0, 65}));
}

}  // namespace
