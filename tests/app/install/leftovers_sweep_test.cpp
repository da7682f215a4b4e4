// The leftovers sweep on a fresh machine with its own service manager: the
// account's folders handled by the application, the system's folders left
// to the updater service, and what reaches the program log.
#include "app/install/leftovers_sweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "app/core/program_log.h"
#include "app/install/installer_log.h"
#include "app/install/inventory_share.h"
#include "common/names/names.h"
#include "common/plugin_engine/plugin_engine.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/services/service_manager.h"
#include "support/file_holder.h"
#include "support/install_folders.h"
#include "support/service_machine.h"

namespace torva::nexory {
namespace {

namespace ts = testing_support;
namespace svc = platform::svc;
using namespace std::chrono_literals;

const std::string chosen = "D:\\Chosen";
// Two different stamps allow leftovers with unlike endings to lie in the same folder.
const std::string stampA = "01dc2a3b4c5d6e7f-4242";
const std::string stampB = "01dc2a3b4c5d6e80-4242";

class LeftoversSweepTest : public ts::ServiceMachineTest {
protected:
    LeftoversSweepTest() : ServiceMachineTest(std::chrono::milliseconds(3000)) {}

    void SetUp() override {
        // The test program is copied to the path that createUpdaterService registers, so starting
        // the service runs a real process.
        const auto program = machine.host(serviceProgram);
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::copy_file(ts::buildDir() / "test-programs" / "scm-test-service", program);
        ServiceMachineTest::SetUp();
        platform::addDrive('D');
        for (const char* format : {"vst3", "aax", "clap", "vst2"})
            ASSERT_EQ(platform::createFolders(plugins::usualFolders(format)), 0u);
        ASSERT_EQ(platform::createFolders(chosen), 0u);
        settings.folders["vst2"] = juce::String(chosen);
        // The sweep remembers its last status and its last request to the service beyond a single
        // call. Without clearing this, an earlier test could silence lines expected here.
        forgetSweepMemory();
        // The hourly limit is measured on this clock, so tests cross an hour by adding to the
        // member instead of waiting.
        sweepSeams().now = [this] { return clock; };
    }
    void TearDown() override {
        // The clock seam captures this fixture and must not outlive it.
        sweepSeams() = SweepSeams{};
        forgetSweepMemory();
        ServiceMachineTest::TearDown();
    }

    void file(const std::string& path, const std::string& text = "x") {
        ASSERT_EQ(platform::createFolders(platform::parentPath(path)), 0u) << path;
        ASSERT_EQ(platform::writeFileReplacing(path, text), 0u) << path;
    }
    // A new-name file inside a bundle of the format's usual folder.
    void bundleLeftover(const char* format, const std::string& name) {
        const auto* row = plugins::formatById(format);
        const std::string bundle = platform::joinPath(plugins::usualFolders(format), name);
        // The leftover lies beside the binary, not at the bundle's top. For vst3 and
        // "Sonwick.vst3" that is Sonwick.vst3\Contents\x86_64-win, with the bundle's name repeated
        // before the suffix.
        file(platform::joinPath(platform::parentPath(plugins::binaryPath(bundle, *row)), name + ".harbelle-new-" + stampA));
    }

    // The program log's lines written since the last call, without their times.
    std::vector<std::string> newLines() {
        std::vector<std::string> lines;
        std::istringstream text(ts::readHostFile(machine.host(programLogFile())));
        std::string line;
        // The whole log is read again on each call and the first linesSeen lines are skipped:
        // after 3 lines seen, collecting starts at n = 3. The first 20 characters, the time, are
        // cut off; a line no longer than that is kept whole.
        for (int n = 0; std::getline(text, line); ++n)
            if (n >= linesSeen) lines.push_back(line.size() > 20 ? line.substr(20) : line);
        linesSeen += static_cast<int>(lines.size());
        return lines;
    }
    using Lines = std::vector<std::string>;

    platform::ServiceHandle createUpdaterService() {
        auto manager = platform::openServiceManager(svc::managerAllAccess);
        platform::ServiceConfig config;
        config.name = names::updaterService;
        config.displayName = names::updaterService;
        // The quotes keep the program path in one piece should it contain spaces.
        config.binaryPath = "\"" + serviceProgram + "\"";
        config.account = "LocalSystem";
        config.startType = svc::demandStart;
        auto service = platform::createService(*manager, config);
        EXPECT_TRUE(service) << service.error();
        // An empty handle is returned after a failure, because a function with a return value can
        // only record it with EXPECT.
        return service ? *service : platform::ServiceHandle{};
    }
    // Until the manager has seen its process end, a stopped service still
    // counts as running for a start.
    static void stopAndWaitForItsProcess(const platform::ServiceHandle& service) {
        // The process number is read before the stop, since a stopped service no longer reports
        // one.
        const auto running = platform::queryServiceStatusEx(service);
        ASSERT_TRUE(running && running->processId != 0);
        const auto process = std::filesystem::path("/proc") / std::to_string(running->processId);
        ASSERT_TRUE(platform::controlService(service, svc::controlStop));
        // An entry in /proc lasts until the parent has collected the ended process, so its
        // disappearance is the sign awaited. The loop allows 500 sleeps of 10 ms, about five
        // seconds.
        for (int i = 0; i < 500 && std::filesystem::exists(process); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(std::filesystem::exists(process));
        ASSERT_EQ(stateOf(service), svc::stopped);
    }
    static std::uint32_t stateOf(const platform::ServiceHandle& service) {
        const auto status = platform::queryServiceStatus(service);
        // Zero stands for a failed query; Windows service states start at 1, so it cannot be
        // mistaken for one.
        return status ? status->currentState : 0;
    }

    const std::string serviceProgram = ts::installFolder + "\\ScmTestService.exe";
    folders::Settings settings;
    std::chrono::steady_clock::time_point clock{std::chrono::hours(100)};
    int linesSeen = 0;
};

TEST_F(LeftoversSweepTest, LeftoversOfAChosenFolderAreGivenBackOrRemoved) {
    // Chosen folders are swept whether or not they are switched on.
    file(chosen + "\\Sonwick.dll.harbelle-old-" + stampA, "former");
    file(chosen + "\\Sonwick.dll.harbelle-new-" + stampA, "new");
    file(chosen + "\\Calvenor.dll.harbelle-new-" + stampB);
    // Sonwick.dll itself is absent, so its old file can take the name back. The counts are not a
    // count of files: three leftovers give one given back and one removed, and Sonwick.dll alone
    // remains.
    sweepLeftovers(settings);
    EXPECT_EQ(newLines(), (Lines{"former binary given back to its plug-in", "leftovers vst2 given-back 1",
                                 "leftovers vst2 removed 1"}));
    EXPECT_EQ(ts::readHostFile(machine.host(chosen + "\\Sonwick.dll")), "former");
    EXPECT_EQ(platform::listFolder(chosen)->size(), 1u);

    sweepLeftovers(settings);
    EXPECT_TRUE(newLines().empty());
}

TEST_F(LeftoversSweepTest, AStatusIsLoggedOnlyWhenItChanges) {
    // Leftovers a DAW holds cannot be removed; a new-name folder is never touched.
    std::vector<std::unique_ptr<ts::FileHolder>> held;
    const auto holdLeftover = [&](const std::string& name) {
        const std::string path = chosen + "\\" + name + ".dll.harbelle-new-" + stampA;
        file(path);
        // Sharing is limited to reading, so deleting the file fails with a sharing violation for
        // as long as the holder lives.
        held.push_back(std::make_unique<ts::FileHolder>(path, platform::accessRead, platform::shareRead));
        ASSERT_TRUE(held.back()->held()) << held.back()->status();
    };
    holdLeftover("Sonwick");
    holdLeftover("Calvenor");
    // A folder carrying the leftover name is counted as refused and stays in place, so it is part
    // of each status below until the test removes it.
    ASSERT_EQ(platform::createFolders(chosen + "\\Quorvel.dll.harbelle-new-" + stampA), 0u);
    const std::string sharing = std::to_string(platform::winerr::sharingViolation);

    sweepLeftovers(settings);
    EXPECT_EQ(newLines(), Lines{"leftovers vst2 kept 2 (" + sharing + ") refused 1"});
    sweepLeftovers(settings);
    EXPECT_TRUE(newLines().empty());

    // Going from 2 kept to 3 is enough to make the status different, and so to log it again,
    // although the error and the refused count are the same.
    holdLeftover("Aurelia");
    sweepLeftovers(settings);
    EXPECT_EQ(newLines(), Lines{"leftovers vst2 kept 3 (" + sharing + ") refused 1"});

    held.clear();
    sweepLeftovers(settings);
    // What was removed gets a line of its own. The refused folder is told again because the status
    // went from "kept 3, refused 1" to "refused 1".
    EXPECT_EQ(newLines(), (Lines{"leftovers vst2 removed 3", "leftovers vst2 refused 1"}));

    // Once nothing is kept or refused, the empty status is remembered silently.
    ASSERT_EQ(platform::removeTree(chosen + "\\Quorvel.dll.harbelle-new-" + stampA), 0u);
    // The first sweep passes from one refused entry to none and the second starts from none;
    // neither transition may write a line.
    sweepLeftovers(settings);
    sweepLeftovers(settings);
    EXPECT_TRUE(newLines().empty());
}

TEST_F(LeftoversSweepTest, SystemLeftoversStartTheServiceAtMostOnceAnHour) {
    const auto updater = createUpdaterService();
    bundleLeftover("vst3", "Sonwick.vst3");
    const std::string leftover = plugins::usualFolders("vst3") + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3.harbelle-new-" + stampA;

    sweepLeftovers(settings);
    EXPECT_EQ(newLines(), Lines{"leftovers vst3 service asked"});
    EXPECT_EQ(waitForState(updater, svc::running).currentState, svc::running);
    // The file outlasts the request because the application leaves system folders alone, and its
    // presence gives the later sweeps a reason to ask again.
    EXPECT_EQ(platform::entryKind(leftover), platform::EntryKind::file) << "the service's to handle";

    stopAndWaitForItsProcess(updater);
    // 59 minutes after the request nothing is asked or logged. One more minute makes exactly 60,
    // and the request goes out, so the limit includes the full hour.
    clock += 59min;
    sweepLeftovers(settings);
    EXPECT_TRUE(newLines().empty());
    EXPECT_EQ(stateOf(updater), svc::stopped);

    clock += 1min;
    sweepLeftovers(settings);
    EXPECT_EQ(newLines(), Lines{"leftovers vst3 service asked"});
    EXPECT_EQ(waitForState(updater, svc::running).currentState, svc::running);

    // Already running counts as started.
    clock += 2h;
    // The service was left running by the previous request, so this covers a start that finds it
    // already up; it is still logged as asked.
    sweepLeftovers(settings);
    EXPECT_EQ(newLines(), Lines{"leftovers vst3 service asked"});

    stopAndWaitForItsProcess(updater);
}

TEST_F(LeftoversSweepTest, OneServiceLineForEveryFormatAndAFailedStartTriedAnHourLater) {
    bundleLeftover("aax", "Sonwick.aaxplugin");
    bundleLeftover("vst3", "Sonwick.vst3");
    // No service exists yet, so the start fails and its error is shown in the line. Both formats
    // share one line, with vst3 first although the aax leftover was created first.
    sweepLeftovers(settings);
    EXPECT_EQ(newLines(), Lines{"leftovers vst3,aax service not started (" +
                                std::to_string(platform::winerr::serviceDoesNotExist) + ")"});
    // The failed start uses up the hour as a successful one does: the clock has not moved, so
    // nothing is tried or logged.
    sweepLeftovers(settings);
    EXPECT_TRUE(newLines().empty());

    const auto updater = createUpdaterService();
    clock += 1h;
    sweepLeftovers(settings);
    EXPECT_EQ(newLines(), Lines{"leftovers vst3,aax service asked"});
    EXPECT_EQ(waitForState(updater, svc::running).currentState, svc::running);
    stopAndWaitForItsProcess(updater);
}

TEST_F(LeftoversSweepTest, APassThatFindsNothingLogsNothing) {
    file(chosen + "\\Sonwick.dll", "installed");
    file(plugins::usualFolders("vst3") + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3", "installed");
    // Built without a scan or sweep from the test, so the pass uses what the share sets up by
    // default.
    InventoryShare share;
    share.processLeftovers();
    for (int i = 0; i < 5000 && share.running(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(share.running());
    EXPECT_TRUE(share.snapshot().known);
    EXPECT_TRUE(newLines().empty());
}

TEST(InstallerLog, OneLineWithTheNumberInParenthesesWhenThereIsOne) {
    ts::TempMachine machine;
    installerLogLine("former binary given back to its plug-in", 0);
    // The seam's default writes to the same program log as installerLogLine. A number of 0 leaves
    // the parentheses out, while 5 is added as " (5)".
    installerSeams().logLine("place refused vst3", 5);
    const std::string log = ts::readHostFile(machine.host(programLogFile()));
    EXPECT_NE(log.find(" former binary given back to its plug-in\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" place refused vst3 (5)\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace torva::nexory
