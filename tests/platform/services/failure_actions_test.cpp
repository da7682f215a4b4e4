// The service manager plays a service's failure actions when its process is
// killed, as the Windows service manager does. The broker divides every
// delay and reset period by ten, so the agent's actions (5 s, 5 s, 30 s,
// reset after a day) take 0.5 s, 0.5 s and 3 s here.
#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/services/service_manager.h"
#include "support/temp_machine.h"
#include "tests/platform/services/scm_fixture.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

class FailureActionsTest : public scm_testing::ServiceManagerTest {
protected:
    FailureActionsTest() { brokerOptions_.failureTimeDivisor = 10; }

    ServiceHandle createWith(const std::string& name, const FailureActions& actions) {
        auto service = createService(manager(), config(name));
        EXPECT_TRUE(service) << service.error();
        if (!service) return {};
        EXPECT_EQ(setServiceFailureActions(*service, actions), winerr::success);
        return *service;
    }

    static std::uint32_t runningPid(const ServiceHandle& service) {
        const auto status = queryServiceStatusEx(service);
        return status && status->status.currentState == svc::running ? status->processId : 0;
    }

    // Kills the running process as kill -9 does; how long until the service
    // runs again under another process (none within `within`).
    std::optional<std::chrono::milliseconds> killAndTimeReturn(const ServiceHandle& service,
                                                                std::chrono::milliseconds within) {
        waitForState(service, svc::running);
        const std::uint32_t pid = runningPid(service);
        EXPECT_NE(pid, 0u);
        if (pid == 0) return std::nullopt;
        const auto killed = Clock::now();
        EXPECT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
        while (Clock::now() - killed < within) {
            const std::uint32_t now = runningPid(service);
            if (now != 0 && now != pid)
                return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    std::string managerLog() const { return testing_support::readHostFile(machine.root() / "services" / "scm.log"); }
};

FailureActions agentActions() {
    FailureActions actions;
    actions.resetPeriodSeconds = 86400;
    actions.actions = {{svc::actionRestart, 5000}, {svc::actionRestart, 5000}, {svc::actionRestart, 30000}};
    return actions;
}

TEST_F(FailureActionsTest, AKilledServiceComesBackAfterEachActionsDelayAndTheLastOneRepeats) {
    const ServiceHandle service = createWith("ScmRestarted", agentActions());
    ASSERT_EQ(startService(service), winerr::success);

    const auto first = killAndTimeReturn(service, std::chrono::seconds(10));
    ASSERT_TRUE(first) << "the first failure's restart never came";
    EXPECT_GE(first->count(), 500);
    const auto second = killAndTimeReturn(service, std::chrono::seconds(10));
    ASSERT_TRUE(second) << "the second failure's restart never came";
    EXPECT_GE(second->count(), 500);
    const auto third = killAndTimeReturn(service, std::chrono::seconds(15));
    ASSERT_TRUE(third) << "the third failure's restart never came";
    EXPECT_GE(third->count(), 3000);

    // Past the end of the list the last action is played again.
    waitForState(service, svc::running);
    ASSERT_EQ(::kill(static_cast<pid_t>(runningPid(service)), SIGKILL), 0);
    const ServiceStatus between = waitForState(service, svc::stopped);
    EXPECT_EQ(between.win32ExitCode, winerr::processAborted);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (managerLog().find("(failure 4): restart in 3000 ms") == std::string::npos && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string log = managerLog();
    EXPECT_NE(log.find("ScmRestarted ended without reporting it stopped (failure 1): restart in 500 ms"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(failure 3): restart in 3000 ms"), std::string::npos) << log;
    EXPECT_NE(log.find("(failure 4): restart in 3000 ms"), std::string::npos) << log;
}

TEST_F(FailureActionsTest, TheCountStartsAgainAfterTheResetPeriod) {
    // One second (0.1 s here) without a failure forgets the earlier ones:
    // the second kill is again the first failure, restarted after 0.1 s, not 6 s.
    FailureActions actions;
    actions.resetPeriodSeconds = 1;
    actions.actions = {{svc::actionRestart, 1000}, {svc::actionRestart, 60000}};
    const ServiceHandle service = createWith("ScmReset", actions);
    ASSERT_EQ(startService(service), winerr::success);
    ASSERT_TRUE(killAndTimeReturn(service, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto again = killAndTimeReturn(service, std::chrono::seconds(4));
    ASSERT_TRUE(again) << managerLog();
    EXPECT_EQ(managerLog().find("(failure 2)"), std::string::npos) << managerLog();
}

TEST_F(FailureActionsTest, NothingComesBackAfterAStopOrWithoutARestartAction) {
    // Stopped through its control: not a failure.
    const ServiceHandle stopped = createWith("ScmStopped", agentActions());
    ASSERT_EQ(startService(stopped), winerr::success);
    waitForState(stopped, svc::running);
    ASSERT_TRUE(controlService(stopped, svc::controlStop));
    waitForState(stopped, svc::stopped);

    // Killed, with no action, or with an action that is not a restart.
    FailureActions none;
    const ServiceHandle bare = createWith("ScmBare", none);
    FailureActions reboot;
    reboot.actions = {{svc::actionReboot, 100}};
    const ServiceHandle rebooting = createWith("ScmReboot", reboot);
    for (const ServiceHandle* service : {&bare, &rebooting}) {
        ASSERT_EQ(startService(*service), winerr::success);
        waitForState(*service, svc::running);
        ASSERT_EQ(::kill(static_cast<pid_t>(runningPid(*service)), SIGKILL), 0);
        EXPECT_EQ(waitForState(*service, svc::stopped).win32ExitCode, winerr::processAborted);
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    for (const ServiceHandle* service : {&stopped, &bare, &rebooting})
        EXPECT_EQ(queryServiceStatus(*service)->currentState, svc::stopped) << service->name;
}

}  // namespace
