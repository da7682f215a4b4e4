// The built installer program: its arguments, its self-test and capture on
// a virtual display, its verify mode, and the whole installation of the
// system on an empty machine, driven as a user would.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "common/names/names.h"
#include "installer_test_support.h"
#include "platform/base/machine_standin.h"
#include "platform/security/security_standin.h"
#include "platform/services/elevation.h"
#include "platform/services/elevation_standin.h"
#include "platform/processes/process.h"
#include "platform/services/service_manager.h"
#include "support/consent_answerer.h"
#include "support/install_folders.h"
#include "support/service_machine.h"
#include "support/test_pki.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using testing_support::buildDir;

const std::filesystem::path installerProgram() { return buildDir() / "HarbelleNexoryInstaller"; }

platform::ChildOutcome runInstaller(const std::vector<std::string>& arguments, const std::string& folder = {},
                                    std::vector<std::pair<std::string, std::string>> environment = {}) {
    platform::ChildOptions options;
    options.program = installerProgram().string();
    options.arguments = arguments;
    options.workingFolder = folder;
    options.environment = std::move(environment);
    options.timeout = 60s;
    return platform::runChild(options);
}

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::filesystem::path& file) {
    const auto bytes = installer_testing::hostBytes(file);
    if (bytes.size() < 24 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G') return {0, 0};
    auto be = [&](std::size_t at) {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
               bytes[at + 3];
    };
    return {be(16), be(20)};
}

TEST(InstallerProgram, ArgumentsThatCannotGoTogetherExitWith87) {
    const std::vector<std::vector<std::string>> cases = {
        {"--capture"}, {"--verify", "--preview"}, {"--verify", "--self-test"}, {"--Preview"}, {"--install"},
        {"--self-test", "--capture", "--fr", "extra"},
    };
    for (const auto& arguments : cases) {
        const auto outcome = runInstaller(arguments);
        EXPECT_EQ(outcome.exitCode, 87) << arguments.front() << ": " << outcome.output;
    }
}

class InstallerSelfTest : public testing_support::MachineTest {
protected:
    std::string captureFolder(const std::string& name) {
        const std::string folder = "C:\\Users\\Public\\" + name;
        EXPECT_EQ(platform::createFolders(folder), platform::winerr::success);
        return folder;
    }
};

TEST_F(InstallerSelfTest, CapturesBothLanguagesOnceAndRefusesToWriteOverThem) {
    // A screen smaller than the largest scale: the self-test does not fit the window to it.
    testing_support::VirtualDisplay display(1024, 768);
    ASSERT_TRUE(display.ok());
    const std::string folder = captureFolder("capture");
    const auto first = runInstaller({"--self-test", "--capture"}, folder);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    for (const char* name : {"preview-fr.png", "preview-en.png"})
        EXPECT_EQ(pngSize(machine.host(folder + "\\" + name)), (std::pair<std::uint32_t, std::uint32_t>{1512, 888})) << name;
    EXPECT_EQ(runInstaller({"--self-test", "--capture"}, folder).exitCode, 23);
    // The languages are switched at each scale whatever the command line says.
    EXPECT_EQ(runInstaller({"--self-test", "--en"}, captureFolder("english")).exitCode, 0);
}

TEST_F(InstallerSelfTest, VerifyChecksTheCarriedPackage) {
    const std::string user = installer_testing::preparedUser("alice");
    const std::vector<std::pair<std::string, std::string>> asUser{{platform::accountVariable, user}};
    // A machine that trusts none of the maker's roots refuses the signature.
    EXPECT_EQ(runInstaller({"--verify"}, {}, asUser).exitCode, 2);
    testing_support::trustTestRoots();
    const auto outcome = runInstaller({"--verify"}, {}, asUser);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE(installer_testing::extractionFolders(user).empty());
}

// The display `scripts/run` starts has no window manager and none of the
// atoms one makes: the installer opens on it as the README starts it, and
// passes its self-test there.
TEST_F(InstallerSelfTest, OpensOnADisplayWithoutAWindowManager) {
    testing_support::VirtualDisplay display(1600, 1000, 96, testing_support::VirtualDisplay::Kind::bare);
    ASSERT_TRUE(display.ok());
    const std::string user = installer_testing::preparedUser("alice");
    const std::vector<std::pair<std::string, std::string>> asUser{{platform::accountVariable, user}};
    const auto selfTest = runInstaller({"--self-test", "--capture"}, captureFolder("bare"), asUser);
    EXPECT_EQ(selfTest.exitCode, 0) << selfTest.output;

    auto shown = std::async(std::launch::async, [&] { return runInstaller({"--en"}, {}, asUser); });
    bool found = false;
    for (int i = 0; i < 100 && !found; ++i) {
        found = testing_support::focusNewestWindow(display.name(), "Harbelle Nexory Installer");
        if (!found) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(found) << "the welcome window did not appear";
    // Escape closes the idle window.
    for (int i = 0; i < 50 && shown.wait_for(0ms) != std::future_status::ready; ++i) {
        testing_support::focusNewestWindow(display.name(), "Harbelle Nexory Installer");
        testing_support::xdotool(display.name(), "key Escape");
        shown.wait_for(200ms);
    }
    const auto outcome = shown.get();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.signalNumber, 0);
}

// The interactive user starts the downloaded installer on a machine where
// nothing is installed, presses Enter on Install, approves the prompt and
// confirms the closing message.
class InstallerEndToEnd : public testing_support::ServiceMachineTest {
protected:
    pid_t startAs(const std::string& account, const std::string& program) {
        const auto a = platform::lookupAccountName(account);
        const auto uid = a ? platform::posixUidOf(*a) : std::nullopt;
        if (!uid) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv(platform::accountVariable, a->fullName().c_str(), 1);
            if (platform::accountsUseRealUids() && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(3);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(4);
        }
        return pid;
    }

    // The exit code, or -1 when it has not ended within `within`.
    static int exitOf(pid_t pid, std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }
};

TEST_F(InstallerEndToEnd, TheUserInstallsTheSystemAndBothServicesAreThere) {
    testing_support::VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    testing_support::trustTestRoots();
    const std::string user = installer_testing::preparedUser("alice");
    const std::string admin = installer_testing::preparedUser("admin", true);
    // The administrator answers the prompt of the user's elevation.
    const testing_support::ConsentAnswerer consent(admin, user);
    const std::string program = "C:\\Users\\alice\\Downloads\\Harbelle Nexory Installer.exe";
    ASSERT_EQ(platform::createFolders("C:\\Users\\alice\\Downloads"), platform::winerr::success);
    std::filesystem::copy_file(installerProgram(), machine.host(program));
    std::filesystem::permissions(machine.host(program), std::filesystem::perms(0755));

    const pid_t installer = startAs(user, machine.host(program).string());
    ASSERT_GT(installer, 0);
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        shown = testing_support::focusNewestWindow(display.name(), "Harbelle Nexory Installer");
        if (!shown) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(shown) << "the welcome window did not appear";

    // Enter on the focused Install button; while the setup runs the window
    // takes no keys, then Enter closes the message and with it the window.
    // There is no window manager: the test focuses the newest window.
    int code = -1;
    for (int i = 0; i < 120 && code < 0; ++i) {
        testing_support::focusNewestWindow(display.name(), "Harbelle Nexory Installer");
        testing_support::xdotool(display.name(), "key Return");
        code = exitOf(installer, 500ms);
    }
    if (code < 0) ::kill(installer, SIGKILL);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(installer_testing::extractionFolders(user).empty());

    // As the machine's status shows it.
    platform::ChildOptions status;
    status.program = (buildDir() / "tools" / "nexory-machine").string();
    status.arguments = {"status"};
    status.timeout = 30s;
    const auto shownStatus = platform::runChild(status);
    EXPECT_EQ(shownStatus.exitCode, 0) << shownStatus.output;
    namespace names = torva::nexory::names;
    for (const std::string& line : {std::string(names::agentService) + ": RUNNING", std::string("agent hello: status ok"),
                                    std::string(names::updaterService) + ": STOPPED, on demand, LocalSystem",
                                    std::string("Updates\\pending: folder"), std::string("Updates\\authorized: folder")})
        EXPECT_NE(shownStatus.output.find(line), std::string::npos) << line << "\n" << shownStatus.output;
    EXPECT_TRUE(platform::fileExists(testing_support::installFolder + "\\" + names::agentProgram));
    EXPECT_TRUE(platform::fileExists(testing_support::installFolder + "\\" + names::updaterProgram));
}

}  // namespace
