/*
 * Checks how the app starts with the user's session and how it looks after its agent service. The
 * first fixture runs as the account alice and follows the value under the Run key, the marker
 * files in her folder and the lines in the update log. The second one runs a small real program as
 * a service and calls startAgentService on a missing, stopped, running, forbidden or broken agent.
 * Its pause callback takes the place of the waiting, which lets a test act in the middle of a
 * repair.
 */
#include "app/core/login_item.h"

#include <thread>

#include <gtest/gtest.h>

#include "app/core/marker_settings.h"
#include "common/names/names.h"
#include "platform/pipes/local_pipe.h"
#include "platform/registry/registry.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/service_manager.h"
#include "platform/services/service_security.h"
#include "support/as_account.h"
#include "support/install_folders.h"
#include "support/service_machine.h"
#include "support/temp_machine.h"

namespace {

namespace ts = testing_support;
namespace reg = platform::reg;
namespace svc = platform::svc;
using namespace torva::nexory;

const std::string program = ts::installFolder + "\\TorvaNexory.exe";
const std::string folder = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";

// A missing key and a missing value both read as nullopt, so the tests can say "not registered"
// without caring which of the two it is.
std::optional<std::string> runValue() {
    auto key = reg::openKey(reg::Root::currentUser, runKeyPath, reg::keyQueryValue);
    if (!key) return std::nullopt;
    auto value = reg::getString(*key, runValueName, 4096);
    if (!value) return std::nullopt;
    return *value;
}

class LoginItemTest : public ts::MachineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        // The account must exist before it can be taken on, which is why the member is an optional
        // filled here and not built with the fixture.
        alice.emplace("alice");
        ts::writeHostFile(machine.host(program), "program");
    }
    // The uninstall data beside the program is what makes it count as installed. A test that
    // leaves this call out sees a program that was only copied there.
    void installed() { ts::writeHostFile(machine.host(ts::installFolder + "\\unins000.dat"), "uninstall data"); }
    std::optional<ts::ScopedAccount> alice;
};

TEST_F(LoginItemTest, OnlyAnInstalledProgramRegistersItself) {
    startLoginItem(program);
    EXPECT_FALSE(runValue()) << "no uninstall data beside the program";
    ts::writeHostFile(machine.host(ts::installFolder + "\\unins000.txt"), "not the data");
    // The name fits but it is a folder, so a check by name alone would be fooled here.
    std::filesystem::create_directories(machine.host(ts::installFolder + "\\unins001.dat"));
    startLoginItem(program);
    EXPECT_FALSE(runValue()) << "neither another name nor a folder counts";

    installed();
    startLoginItem(program);
    // The path stands in quotes because a space in it would otherwise end the program's name when
    // the command line is read.
    EXPECT_EQ(runValue(), "\"" + program + "\" --login");
    auto key = reg::openKey(reg::Root::currentUser, runKeyPath, reg::keyQueryValue);
    ASSERT_TRUE(key);
    const auto stored = reg::queryValue(*key, runValueName, 4096);
    EXPECT_EQ(stored.type, reg::typeSz);
    // Counted in characters first: the path, 2 quotes, 8 for " --login" and 1 NUL, then 2 bytes
    // each. This holds only while the path is plain ASCII.
    EXPECT_EQ(stored.size, (program.size() + 2 + 8 + 1) * 2) << "UTF-16 with its NUL";

    stopLoginItem();
    EXPECT_FALSE(runValue());
}

TEST_F(LoginItemTest, ProgramPathsItCannotTakeWriteNothing) {
    installed();
    // 3 + 250 + 16 = 269 characters. The assertion below keeps the test honest if the program's
    // name is ever shortened: under 260 it would no longer try the long path.
    const std::string longPath = "C:\\" + std::string(250, 'p') + "\\TorvaNexory.exe";
    ASSERT_GE(longPath.size(), 260u);
    startLoginItem(longPath);
    startLoginItem("/host/build/TorvaNexory");  // a host path: never the installed program
    startLoginItem("");
    EXPECT_FALSE(runValue());
}

TEST_F(LoginItemTest, TheSettingFollowsTheMarker) {
    installed();
    EXPECT_TRUE(loginItemOn());
    // The running test program is no installed program: only the marker's
    // removal and the value's deletion can be seen here.
    startLoginItem(program);
    // Turning the setting off does two things at once: it writes the marker, which keeps the
    // choice, and deletes the value written just before.
    setLoginItem(false);
    EXPECT_TRUE(std::filesystem::exists(machine.host(folder + "\\no-login-item")));
    EXPECT_FALSE(loginItemOn());
    EXPECT_FALSE(runValue());
    setLoginItem(true);
    EXPECT_TRUE(loginItemOn());
    EXPECT_FALSE(std::filesystem::exists(machine.host(folder + "\\no-login-item")));
    EXPECT_FALSE(runValue()) << "the test program does not run from its installed folder";

    startLoginItem(program);
    // The marker is put there by hand while the value exists, so the two disagree; applyLoginItem
    // settles it in favour of the marker.
    ts::writeHostFile(machine.host(folder + "\\no-login-item"), "");
    applyLoginItem();
    EXPECT_FALSE(runValue()) << "with the marker the value goes, whatever the folder";
}

TEST_F(LoginItemTest, MarkerSettingsAndTheSilentAgentFile) {
    EXPECT_TRUE(notificationsOn());
    setNotifications(false);
    EXPECT_FALSE(notificationsOn());
    // Only the file's presence counts, its content stays empty. No marker means that notifications
    // are on, which is also the state of a new account.
    EXPECT_EQ(ts::readHostFile(machine.host(folder + "\\no-notifications")), "");
    setNotifications(true);
    EXPECT_TRUE(notificationsOn());

    EXPECT_EQ(readAgentSilentSince(), "");
    writeAgentSilentSince("1767225600");
    EXPECT_EQ(ts::readHostFile(machine.host(folder + "\\agent-silent-since")), "1767225600");
    // 31 and 32 bytes sit on both sides of the limit. A file that is too long is refused as a
    // whole, not cut to its first bytes.
    ts::writeHostFile(machine.host(folder + "\\agent-silent-since"), std::string(31, '7'));
    EXPECT_EQ(readAgentSilentSince(), std::string(31, '7'));
    ts::writeHostFile(machine.host(folder + "\\agent-silent-since"), std::string(32, '7'));
    EXPECT_EQ(readAgentSilentSince(), "") << "32 bytes reads as empty";
    // An empty text removes the file, so "not silent" leaves nothing behind and reads back as the
    // empty string.
    writeAgentSilentSince("");
    EXPECT_FALSE(std::filesystem::exists(machine.host(folder + "\\agent-silent-since")));
}

TEST_F(LoginItemTest, AnUrgentNoticeShownIsRemembered) {
    const std::string said = folder + "\\update-notice-said";
    // Reads the log anew at each call, as the notices below append to it between the checks.
    const auto log = [&] {
        return ts::readHostFile(machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log"));
    };
    // A notice the system did not take must not be remembered, or it would count as said though
    // the user never saw it.
    urgentNoticeDone(said, "serviceStopped", false);
    EXPECT_FALSE(std::filesystem::exists(machine.host(folder + "\\update-notice-said")));
    EXPECT_NE(log().find("notice: B3 notification not taken by the system"), std::string::npos);
    urgentNoticeDone(said, "serviceStopped", true);
    EXPECT_EQ(ts::readHostFile(machine.host(folder + "\\update-notice-said")), "serviceStopped\r\n");
    // A folder in the file's place: the key is not remembered, and that is said.
    std::filesystem::remove(machine.host(folder + "\\update-notice-said"));
    // The folder gets a child so that it is not empty and cannot simply be removed to make way for
    // the file.
    std::filesystem::create_directories(machine.host(folder + "\\update-notice-said\\x"));
    urgentNoticeDone(said, "serviceStopped", true);
    EXPECT_NE(log().find("notice: update-notice-said not written"), std::string::npos);
}

TEST_F(LoginItemTest, TheAgentsLogIsEmptyWithOneLineWhenTheAgentDoesNotGiveIt) {
    // A server that is not the agent's service: the client refuses it at once.
    auto impostor = platform::PipeListener::create(names::agentPipePath);
    ASSERT_TRUE(impostor);
    EXPECT_EQ(readAgentLog(), "");
    const std::string log =
        ts::readHostFile(machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log"));
    EXPECT_NE(log.find("help: the agent did not give its log (integrityFailure -)"), std::string::npos) << log;
}

class AgentStartTest : public ts::ServiceMachineTest {
protected:
    AgentStartTest() : ServiceMachineTest(std::chrono::milliseconds(1500)) {}
    void SetUp() override {
        const auto target = machine.host(serviceProgram);
        std::filesystem::create_directories(target.parent_path());
        // The service manager starts a real process, so the test program has to lie at the path
        // the services name. copy_file throws when the target exists.
        std::filesystem::copy_file(ts::buildDir() / "test-programs" / "scm-test-service", target);
        ServiceMachineTest::SetUp();
    }
    platform::ServiceHandle create(const std::string& name, const std::string& binary) {
        auto manager = platform::openServiceManager(svc::managerAllAccess);
        platform::ServiceConfig config;
        config.name = name;
        config.displayName = name;
        config.binaryPath = "\"" + binary + "\"";
        config.account = "LocalSystem";
        // On demand, so that a service runs only when something starts it, which is what these
        // tests watch.
        config.startType = svc::demandStart;
        auto service = platform::createService(*manager, config);
        EXPECT_TRUE(service) << service.error();
        // A failed creation is reported but does not end the test, which goes on with an empty
        // handle.
        return service ? *service : platform::ServiceHandle{};
    }
    void stop(const platform::ServiceHandle& service) {
        // The control only asks for the stop; without the wait below, the next step could still
        // find the service running.
        platform::controlService(service, svc::controlStop);
        waitForState(service, svc::stopped);
    }
    const std::string serviceProgram = ts::installFolder + "\\ScmTestService.exe";
    // Returns at once, for the tests that have no interest in the waiting itself.
    const RepairPause quick = [](std::chrono::milliseconds) {};
};

TEST_F(AgentStartTest, AMissingOrStoppedAgentService) {
    EXPECT_FALSE(agentServiceState());
    EXPECT_EQ(startAgentService(quick),
              "Une partie de Harbelle Nexory manque sur cet ordinateur. Installez Harbelle Nexory, puis réessayez.");
    auto agent = create(names::agentService, serviceProgram);
    EXPECT_FALSE(agentServiceState()) << "stopped";
    EXPECT_EQ(startAgentService(quick), "Agent Nexory démarré. Vérification…");
    waitForState(agent, svc::running);
    EXPECT_TRUE(agentServiceState());
    // The same call on a running service starts nothing and says so with another text: "actif"
    // instead of "démarré".
    EXPECT_EQ(startAgentService(quick), "Agent Nexory actif. Vérification…");
    stop(agent);
}

TEST_F(AgentStartTest, AServiceTheUserMayNotStartTriesNoRepair) {
    auto agent = create(names::agentService, serviceProgram);
    // An updater is there, so a repair would be possible; that none is tried comes from the
    // refused access alone.
    create(names::updaterService, serviceProgram);
    // Interactive users may query the agent's service, not start it: the
    // service manager refuses to open it for starting.
    ASSERT_EQ(platform::setServiceSecurity(agent, "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCLCSWLOCRRC;;;IU)"),
              platform::winerr::success);
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    ts::ScopedAccount alice("alice");
    int pauses = 0;
    EXPECT_EQ(startAgentService([&](std::chrono::milliseconds) { ++pauses; }),
              "Une partie de Harbelle Nexory manque sur cet ordinateur. Installez Harbelle Nexory, puis réessayez.");
    // The repair waits through this callback, so a count of zero shows that it was never begun.
    EXPECT_EQ(pauses, 0);
}

TEST_F(AgentStartTest, AnAgentThatCannotStartIsRepairedByTheUpdaterAndStartedOnceMore) {
    // The service is registered but its program does not exist, so it can be opened and queried,
    // yet every start fails.
    auto agent = create(names::agentService, ts::installFolder + "\\Missing.exe");
    // Without an updater the second start fails too.
    EXPECT_EQ(startAgentService(quick),
              "Harbelle Nexory n’a pas pu démarrer sur cet ordinateur. Réinstallez Harbelle Nexory, puis réessayez.");

    // The updater's run: once running, it mends the agent's program and stops.
    auto updater = create(names::updaterService, serviceProgram);
    int pauses = 0;
    bool mended = false;
    // Passed as the pause, so it runs each time startAgentService waits: it plays the updater's
    // work from within the repair. Each call sleeps 10 ms instead of the 200 asked for, which
    // gives the updater's process time to come up.
    const auto repair = [&](std::chrono::milliseconds step) {
        EXPECT_EQ(step, std::chrono::milliseconds(200));
        ++pauses;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto state = platform::queryServiceStatus(updater);
        // Does nothing until the updater really runs, and nothing more once the work is done, so
        // the agent is mended exactly once.
        if (mended || !state || state->currentState != svc::running) return;
        platform::ServiceConfigChange change;
        change.binaryPath = "\"" + serviceProgram + "\"";
        EXPECT_EQ(platform::changeServiceConfig(agent, change), platform::winerr::success);
        // Comes after the agent's new path is set: the updater's stop marks the end of the repair,
        // and a start tried before the change would fail again.
        stop(updater);
        mended = true;
    };
    EXPECT_EQ(startAgentService(repair), "Agent Nexory démarré. Vérification…");
    EXPECT_TRUE(mended);
    // Fewer than 600 pauses of 200 ms, that is under 120 seconds of waiting asked for: the repair
    // ended with the updater's stop and did not run on.
    EXPECT_LT(pauses, 600);
    waitForState(agent, svc::running);
    stop(agent);
}

}  // namespace
