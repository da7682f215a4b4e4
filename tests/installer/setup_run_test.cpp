// The setup run: a signed test package started elevated through the
// machine's consent answer, the outcome of each of its exit codes, the
// switches and working folder it gets, and nothing left behind.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "installer/payload.h"
#include "installer/setup_run.h"
#include "installer_test_support.h"
#include "platform/services/elevation.h"
#include "platform/services/elevation_standin.h"
#include "support/as_account.h"
#include "support/consent_answerer.h"
#include "support/service_machine.h"
#include "support/test_pki.h"

namespace {

using namespace torva::nexory::installer;
using installer_testing::carryPackage;
using installer_testing::extractionFolders;
using installer_testing::hostBytes;
using testing_support::buildDir;

constexpr const char* testFolder = "C:\\ProgramData\\installer-test";

class SetupRunTest : public testing_support::ServiceMachineTest {
protected:
    void SetUp() override {
        ServiceMachineTest::SetUp();
        testing_support::trustTestRoots();
        admin_ = installer_testing::preparedUser("admin", true);
        user_ = installer_testing::preparedUser("alice");
        ASSERT_FALSE(admin_.empty());
        ASSERT_FALSE(user_.empty());
        approveNextRun();
        ASSERT_EQ(platform::createFolders(testFolder), platform::winerr::success);
        carryPackage(signedPackage("maker-signer"));
    }

    // The test package, signed by `signer` (unsigned when empty).
    std::vector<std::uint8_t> signedPackage(const std::string& signer, const std::string& program = "installer_test_setup") {
        const auto copy = folder_.path() / (program + "-" + signer);
        std::filesystem::copy_file(buildDir() / "test-programs" / program, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        if (!signer.empty()) {
            EXPECT_TRUE(testing_support::signWithTestSigner(copy, signer));
        }
        return hostBytes(copy);
    }

    // The administrator's approval of the user's next start of the package,
    // given at the prompt (the extraction folder is new each time).
    void approveNextRun() { consent_.emplace(admin_, user_); }

    void setupExitsWith(std::uint32_t code) {
        ASSERT_EQ(platform::writeFileReplacing(std::string(testFolder) + "\\exit-code.txt", std::to_string(code)),
                  platform::winerr::success);
    }

    // Runs the setup as the signed-in user, who has no rights of its own.
    SetupOutcome run(bool french = false) {
        testing_support::ScopedAccount asUser(user_);
        const SetupOutcome outcome = unpackOutcome(runSetup(french));
        EXPECT_TRUE(extractionFolders(user_).empty()) << "the extraction folder stays";
        return outcome;
    }

    std::string runRecord() {
        auto text = platform::readTextFile(std::string(testFolder) + "\\run.txt", 65536);
        return text ? *text : std::string();
    }

    testing_support::TempFolder folder_;
    std::string admin_;
    std::string user_;
    std::optional<testing_support::ConsentAnswerer> consent_;
};

TEST_F(SetupRunTest, EachExitCodeOfTheSetupHasItsOutcome) {
    const struct {
        std::uint32_t exitCode;
        SetupOutcome outcome;
    } cases[] = {
        {0, {outcomeInstalled, 0}},
        {2, {outcomeCancelled, 2}},
        {5, {outcomeCancelled, 5}},
        {3010, {outcomeRestartNeeded, 3010}},
        {1603, {outcomeFailed, 1603}},
    };
    for (const auto& c : cases) {
        setupExitsWith(c.exitCode);
        approveNextRun();
        EXPECT_EQ(run(), c.outcome) << "exit code " << c.exitCode;
    }
}

TEST_F(SetupRunTest, TheSetupRunsAsTheApprovingAdministratorWithTheSwitchesInItsOwnFolderAlone) {
    setupExitsWith(0);
    ASSERT_EQ(run(true), (SetupOutcome{outcomeInstalled, 0}));
    const std::string record = runRecord();
    EXPECT_NE(record.find("account=" + admin_ + "\n"), std::string::npos) << record;
    for (const char* argument : {"/LANG=french", "/SILENT", "/NORESTART", "/RESTARTEXITCODE=3010", "/NOCLOSEAPPLICATIONS"})
        EXPECT_NE(record.find(std::string("arg=") + argument + "\n"), std::string::npos) << argument;
    // Its working folder is the extraction folder, holding nothing but the package.
    const std::string local = platform::localAppDataFolder(user_);
    EXPECT_NE(record.find("folder=" + local + "\\Harbelle-{"), std::string::npos) << record;
    EXPECT_NE(record.find("beside=Harbelle Nexory Installer.exe\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("beside=", record.find("beside=") + 1), std::string::npos) << record;

    setupExitsWith(0);
    approveNextRun();
    ASSERT_EQ(run(false), (SetupOutcome{outcomeInstalled, 0}));
    EXPECT_NE(runRecord().find("arg=/LANG=english\n"), std::string::npos);
}

TEST_F(SetupRunTest, ADeclinedPromptCancelsSilentlyAndInstallCanBeTriedAgain) {
    setupExitsWith(0);
    consent_.reset();
    ASSERT_EQ(platform::setElevationAnswer({false, {}, {}, {}}), platform::winerr::success);
    EXPECT_EQ(run(), (SetupOutcome{outcomeCancelled, platform::errorCancelled}));
    EXPECT_TRUE(runRecord().empty()) << "the setup never ran";
    // An approval names an administrator; anyone else cannot approve.
    ASSERT_EQ(platform::useElevationAnswer(), platform::winerr::success);  // the prompt waits again
    consent_.emplace(user_, user_);
    EXPECT_EQ(run(), (SetupOutcome{outcomeCancelled, platform::errorCancelled}));
    approveNextRun();
    EXPECT_EQ(run(), (SetupOutcome{outcomeInstalled, 0}));
}

TEST_F(SetupRunTest, APackageThatFailsItsChecksIsNeverStarted) {
    setupExitsWith(0);
    const auto good = signedPackage("maker-signer");
    std::string upper = installer_testing::sha256Hex(installer_testing::keep(good));
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto tampered = good;
    tampered[tampered.size() / 2] ^= 0x01;
    const struct {
        const char* what;
        std::vector<std::uint8_t> package;
        std::string hash;
    } cases[] = {
        {"an upper-case hash", good, upper},
        {"a 63-byte hash", good, installer_testing::sha256Hex(installer_testing::keep(good)).substr(0, 63)},
        {"a 65-byte hash", good, installer_testing::sha256Hex(installer_testing::keep(good)) + "0"},
        {"bytes that differ from their hash", tampered, installer_testing::sha256Hex(installer_testing::keep(good))},
        {"an unsigned package", signedPackage(""), {}},
        {"another publisher's package", signedPackage("foreign-signer"), {}},
        {"an untrusted signer", signedPackage("untrusted-signer"), {}},
    };
    for (const auto& c : cases) {
        carryPackage(c.package, c.hash);
        EXPECT_EQ(run(), (SetupOutcome{outcomeNotVerified, 0})) << c.what;
        EXPECT_TRUE(runRecord().empty()) << c.what;
    }
}

TEST_F(SetupRunTest, ASignedFileThatIsNoProgramCannotStart) {
    const auto notes = folder_.path() / "notes.exe";
    testing_support::writeHostFile(notes, std::string(4096, 'x'));
    ASSERT_TRUE(testing_support::signWithTestSigner(notes, "maker-signer"));
    carryPackage(hostBytes(notes));
    EXPECT_EQ(run(), (SetupOutcome{outcomeCannotStart, platform::errorBadExeFormat}));
}

TEST(SetupOutcomeText, EachOutcomeTellsTheUserWhatHappened) {
    const struct {
        unsigned kind, code;
        bool french;
        bool shown, error;
        const char* text;
    } cases[] = {
        {outcomeInstalled, 0, false, true, false, "Harbelle Nexory is installed. Find it in the Start menu."},
        {outcomeInstalled, 0, true, true, false, "Harbelle Nexory est install\u00e9. Retrouvez-le dans le menu D\u00e9marrer."},
        {outcomeRestartNeeded, 3010, false, true, false, "Restart Windows when convenient to finish installing."},
        {outcomeCancelled, 1223, false, false, false, ""},
        {outcomeCancelled, 5, true, false, false, ""},
        {outcomeFailed, 1603, false, true, true, "Setup did not finish. (code 1603)"},
        {outcomeFailed, 1603, true, true, true, "L\u2019installation n\u2019a pas abouti. (code 1603)"},
        {outcomeCannotStart, 193, false, true, true, "Setup did not finish. (code 193)"},
        {outcomeNotVerified, 0, false, true, true,
         "Could not verify the signed installer. Check your connection or download the installer again from Harbelle."},
    };
    for (const auto& c : cases) {
        const ResultMessage m = resultMessage(c.kind, c.code, c.french);
        EXPECT_EQ(m.shown, c.shown) << c.kind << "/" << c.code;
        EXPECT_EQ(m.error, c.error) << c.kind << "/" << c.code;
        EXPECT_EQ(m.text, c.text);
    }
    EXPECT_EQ(unpackOutcome(packOutcome({outcomeFailed, 0xFFFFFFFFu})), (SetupOutcome{outcomeFailed, 0xFFFFFFFFu}));
    EXPECT_EQ(packOutcome({outcomeRestartNeeded, 3010}), (std::uint64_t{3010} << 32) | 5u);
}

}  // namespace
