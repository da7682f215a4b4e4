/*
 * Runs the service manager's client calls against a live broker and real service processes, and
 * compares the states and error codes that come back. Most tests make a service through the
 * fixture, start it with arguments that choose its behaviour, and wait for a state before the next
 * control. Calls that depend on who asks run inside asAccount, whose returned code carries the
 * outcome back. Two tests shut the broker down themselves, to see what outlives it and how a new
 * one takes its place.
 */
#include "platform/services/service_manager.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/internal/scm_wire.h"
#include "platform/services/process_records.h"
#include "support/install_folders.h"
#include "tests/platform/services/scm_fixture.h"

namespace {

using namespace platform;
using scm_testing::ServiceManagerTest;
using testing_support::asAccount;

// Signal 0 delivers nothing and only asks whether the process could be signalled. A process that
// has ended but is not yet reaped still counts as alive, and one the caller may not signal counts
// as not alive.
bool processAliveHere(std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

TEST_F(ServiceManagerTest, ServiceRunsUnderItsAccountThroughItsStates) {
    const ServiceHandle service = create("ScmLifeCycle");
    // The argument asks for exit code 7, which must come back as the service-specific code once
    // the service has stopped.
    ASSERT_EQ(startService(service, {"exit=7"}), winerr::success);
    auto early = queryServiceStatus(service);
    ASSERT_TRUE(early);
    // The start call does not wait for the service to report running, so a query right behind it
    // is expected to see the pending state.
    EXPECT_EQ(early->currentState, svc::startPending);
    EXPECT_EQ(waitForState(service, svc::running).currentState, svc::running);
    EXPECT_EQ(startService(service), winerr::serviceAlreadyRunning);

    auto ex = queryServiceStatusEx(service);
    ASSERT_TRUE(ex);
    const std::uint32_t pid = ex->processId;
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(processAliveHere(pid));
    EXPECT_EQ(ex->status.controlsAccepted, svc::acceptStop);

    // The broker's record is what makes it a service process of its account.
    const auto record = serviceProcessOf(pid);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->serviceName, "ScmLifeCycle");
    EXPECT_EQ(record->account, torva::nexory::names::agentAccount);
    EXPECT_EQ(record->accountSid, serviceAccountSid(torva::nexory::names::agentService));
    // The name is given in lower case on purpose: service names match without regard to case. The
    // next line has the right name with another account, which must fail, as both have to match.
    EXPECT_TRUE(isServiceProcess(pid, "scmlifecycle", torva::nexory::names::agentAccount));
    EXPECT_FALSE(isServiceProcess(pid, "ScmLifeCycle", "LocalSystem"));
    EXPECT_EQ(processSessionId(pid), 0u);
    // The test's own process stands for a program in the user's session: session 1 and no service
    // record, against session 0 for the service.
    EXPECT_EQ(processSessionId(static_cast<std::uint32_t>(::getpid())), 1u);
    EXPECT_FALSE(serviceProcessOf(static_cast<std::uint32_t>(::getpid())));
    auto token = processTokenAccount(pid);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->fullName(), torva::nexory::names::agentAccount);

    // The process itself sees its account and, as root, runs with its uid.
    std::ifstream probe(machine.host(localAppDataFolder(torva::nexory::names::agentAccount) + "\\probe.txt"));
    // The service writes its uid on the first line and its account name on the second, so the two
    // reads must keep this order.
    std::string uidLine, accountLine;
    std::getline(probe, uidLine);
    std::getline(probe, accountLine);
    EXPECT_EQ(accountLine, torva::nexory::names::agentAccount);
    const auto account = lookupAccountName(torva::nexory::names::agentAccount);
    ASSERT_TRUE(account);
    EXPECT_EQ(uidLine, std::to_string(*posixUidOf(*account)));
    // Where accounts share one host uid, the service's uid may be root's own, so this check holds
    // only with real uids.
    if (accountsUseRealUids()) {
        EXPECT_NE(uidLine, "0");
    }

    auto interrogated = controlService(service, svc::controlInterrogate);
    ASSERT_TRUE(interrogated);
    EXPECT_EQ(interrogated->currentState, svc::running);
    // The service accepts only stop, as controlsAccepted showed above, so a pause is refused
    // although the service is running.
    EXPECT_EQ(controlService(service, svc::controlPause).error(), winerr::invalidServiceControl);

    auto stopping = controlService(service, svc::controlStop);
    ASSERT_TRUE(stopping) << stopping.error();
    // The answer to the control already shows the stop under way, with its first checkpoint and a
    // wait hint of 5000 ms. The final state has to be waited for separately.
    EXPECT_EQ(stopping->currentState, svc::stopPending);
    EXPECT_EQ(stopping->checkPoint, 1u);
    EXPECT_EQ(stopping->waitHint, 5000u);
    const ServiceStatus stopped = waitForState(service, svc::stopped);
    EXPECT_EQ(stopped.currentState, svc::stopped);
    // This code says that the real reason stands in the service-specific field, here the 7 passed
    // at the start.
    EXPECT_EQ(stopped.win32ExitCode, winerr::serviceSpecificError);
    EXPECT_EQ(stopped.serviceSpecificExitCode, 7u);

    // Once the process is gone it is no service process any more.
    for (int i = 0; i < 250 && serviceProcessOf(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A service can report STOPPED before its process has left, so the loop above allows up to 250
    // waits of 20 ms, about 5 seconds, for the record to go.
    EXPECT_FALSE(serviceProcessOf(pid));
    EXPECT_EQ(queryServiceStatusEx(service)->processId, 0u);
    EXPECT_EQ(queryServiceStatus(service)->serviceSpecificExitCode, 7u);  // kept after the stop
    EXPECT_EQ(controlService(service, svc::controlStop).error(), winerr::serviceNotActive);

    // A second run starts with fresh exit codes.
    ASSERT_EQ(startService(service), winerr::success);
    // No exit argument is passed this time, so a 7 here could only be left over from the first
    // run.
    EXPECT_EQ(waitForState(service, svc::running).serviceSpecificExitCode, 0u);
    ASSERT_TRUE(controlService(service, svc::controlStop));
    EXPECT_EQ(waitForState(service, svc::stopped).win32ExitCode, 0u);
}

TEST_F(ServiceManagerTest, NamesAndDeletionGiveTheirErrors) {
    const ServiceManagerHandle m = manager();
    EXPECT_EQ(openService(m, "NoSuchService", svc::queryStatus).error(), winerr::serviceDoesNotExist);
    const ServiceHandle service = create("ScmDelete", "LocalSystem");
    // The name differs from the existing service's only in case and still collides with it.
    EXPECT_EQ(createService(m, config("scmdelete")).error(), winerr::serviceExists);
    EXPECT_EQ(createService(m, config("ScmBadAccount", "NOWHERE\\nobody")).error(), winerr::invalidServiceAccount);
    EXPECT_EQ(createService(m, config("Bad/Name")).error(), winerr::invalidName);

    // Deleted while running: marked, and gone when its process ends.
    ASSERT_EQ(startService(service), winerr::success);
    // The process must be up before the delete. A stopped service would be removed at once, and
    // the marked state checked below would never appear.
    waitForState(service, svc::running);
    EXPECT_EQ(deleteService(service), winerr::success);
    EXPECT_EQ(deleteService(service), winerr::serviceMarkedForDelete);
    // The mark keeps the name taken and the configuration closed to changes until the process
    // ends, while controls still work, so the service can be stopped.
    EXPECT_EQ(createService(m, config("ScmDelete")).error(), winerr::serviceMarkedForDelete);
    EXPECT_EQ(changeServiceConfig(service, {.startType = svc::autoStart}), winerr::serviceMarkedForDelete);
    ASSERT_TRUE(controlService(service, svc::controlStop));
    for (int i = 0; i < 250 && openService(m, "ScmDelete", svc::queryStatus); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(openService(m, "ScmDelete", svc::queryStatus).error(), winerr::serviceDoesNotExist);
    // The handle was opened before the delete. It does not keep the service alive, and its use now
    // gives the same error as opening by name.
    EXPECT_EQ(queryServiceStatus(service).error(), winerr::serviceDoesNotExist);

    // A stopped service goes at once, and its name is free again.
    const ServiceHandle again = create("ScmDelete");
    EXPECT_EQ(deleteService(again), winerr::success);
    EXPECT_EQ(startService(again), winerr::serviceDoesNotExist);
    EXPECT_TRUE(createService(m, config("ScmDelete")));
}

TEST_F(ServiceManagerTest, InteractiveUserMayStartAndQueryButNotStop) {
    ASSERT_TRUE(addInteractiveUser("alice"));
    create("ScmUserStart");
    // The steps inside report only through the returned code. Values such as 1001 name the step
    // that went wrong and stay apart from the manager's own codes.
    const WinCode started = asAccount("alice", [] {
        auto m = openServiceManager(svc::managerConnect);
        if (!m) return m.error();
        // Fails in two cases: the open was granted, or it was refused with another code. The test
        // for a granted handle comes first because error() has meaning only on a refusal.
        if (auto denied = openServiceManager(svc::managerCreateService); denied || denied.error() != winerr::accessDenied)
            return WinCode{1001};
        auto s = openService(*m, "ScmUserStart", svc::start | svc::queryStatus);
        if (!s) return s.error();
        return startService(*s);
    });
    EXPECT_EQ(started, winerr::success);
    // The administrator's handle waits for the service that alice started, so the refusals below
    // are met by a running service and not by a stopped one.
    auto admin = openService(manager(), "ScmUserStart", svc::allAccess);
    ASSERT_TRUE(admin);
    waitForState(*admin, svc::running);

    const WinCode openForStop = asAccount("alice", [] {
        auto m = openServiceManager(svc::managerConnect);
        if (!m) return m.error();
        return openService(*m, "ScmUserStart", svc::stop).error();
    });
    EXPECT_EQ(openForStop, winerr::accessDenied);
    // A handle that claims rights it was never granted is refused by the broker too.
    const WinCode forged = asAccount("alice", [] {
        auto m = openServiceManager(svc::managerConnect);
        if (!m) return m.error();
        auto s = openService(*m, "ScmUserStart", svc::queryStatus);
        if (!s) return s.error();
        ServiceHandle handle = *s;
        // The rights are a plain field in the caller's copy of the handle, so changing them here
        // grants nothing. The broker has to decide from what it granted itself.
        handle.rights |= svc::stop | svc::deleteRight;
        if (deleteService(handle) != winerr::accessDenied) return WinCode{1002};
        // The query right was truly granted, so it must go on working through the same altered
        // handle. This shows that the refusal falls on the single right and not on the handle as a
        // whole.
        if (auto status = queryServiceStatus(handle); !status || status->currentState != svc::running)
            return WinCode{1003};
        return controlService(handle, svc::controlStop).error();
    });
    EXPECT_EQ(forged, winerr::accessDenied);
    EXPECT_EQ(queryServiceStatus(*admin)->currentState, svc::running);
    EXPECT_TRUE(controlService(*admin, svc::controlStop));
}

TEST_F(ServiceManagerTest, ConfigurationChangesAreKept) {
    const ServiceHandle service = create("ScmConfig");
    // Only the fields set here may change. The program path is left out and must read back as it
    // was created.
    ServiceConfigChange change;
    change.startType = svc::autoStart;
    change.account = "NT SERVICE\\ScmConfig";
    change.displayName = "Harbelle Nexory";
    EXPECT_EQ(changeServiceConfig(service, change), winerr::success);
    EXPECT_EQ(setServiceDescription(service, "Programme de fond Harbelle Nexory."), winerr::success);
    FailureActions actions;
    actions.resetPeriodSeconds = 86400;
    actions.actions = {{svc::actionRestart, 5000}, {svc::actionRestart, 5000}, {svc::actionRestart, 30000}};
    EXPECT_EQ(setServiceFailureActions(service, actions), winerr::success);
    // In this descriptor interactive users (IU) hold RP, the right to start, but not WP, the right
    // to stop. SY and BA hold both.
    const std::string repaired =
        "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWRPLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)";
    EXPECT_EQ(setServiceSecurity(service, "D:(A;;GA;;;BA)"), winerr::success);
    // Generic all (GA) is stored as the specific rights it stands for, so the text read back
    // differs from the text set.
    EXPECT_EQ(queryServiceSecurity(service).value(), "D:(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)");
    EXPECT_EQ(setServiceSecurity(service, repaired), winerr::success);
    // Both bad values must be refused without touching what is stored: after the restart the
    // descriptor is still the repaired one and the start type still automatic.
    EXPECT_EQ(setServiceSecurity(service, "D:(X;;;;;BA)"), winerr::invalidParameter);
    EXPECT_EQ(changeServiceConfig(service, {.startType = 9}), winerr::invalidParameter);

    // Kept across a restart of the manager.
    ASSERT_EQ(shutdownServiceManager(), winerr::success);
    ASSERT_EQ(ensureServiceManager(), winerr::success);
    auto reopened = openService(manager(), "ScmConfig", svc::queryConfig | svc::readControl);
    ASSERT_TRUE(reopened);
    auto c = queryServiceConfig(*reopened);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->startType, svc::autoStart);
    EXPECT_EQ(c->account, "NT SERVICE\\ScmConfig");
    EXPECT_EQ(c->displayName, "Harbelle Nexory");
    EXPECT_EQ(c->description, "Programme de fond Harbelle Nexory.");
    EXPECT_EQ(c->failureActions, actions);
    EXPECT_EQ(c->binaryPath, std::string("\"") + scm_testing::serviceProgram + "\"");
    EXPECT_EQ(queryServiceSecurity(*reopened).value(), repaired);
    EXPECT_TRUE(lookupAccountName("NT SERVICE\\ScmConfig"));
}

TEST_F(ServiceManagerTest, StartFailuresAndCrashesStopTheService) {
    const ServiceManagerHandle m = manager();
    // A program that never reaches its dispatcher is ended after the start time-out.
    ServiceConfig late = config("ScmLate");
    // The argument lands behind the closing quote of the path, so it reaches the program and is
    // not taken as part of its name.
    late.binaryPath += " --late";
    auto lateService = createService(m, late);
    ASSERT_TRUE(lateService);
    // The start call itself reports the time-out, unlike the crash below, where the start succeeds
    // and the failure shows only in the status.
    EXPECT_EQ(startService(*lateService), winerr::serviceRequestTimeout);
    EXPECT_EQ(waitForState(*lateService, svc::stopped).currentState, svc::stopped);

    ServiceConfig missing = config("ScmMissing");
    // Creating the service does not look for the program. The missing file comes to light only at
    // the start.
    missing.binaryPath = testing_support::installFolder + "\\Missing.exe";
    auto missingService = createService(m, missing);
    ASSERT_TRUE(missingService);
    EXPECT_EQ(startService(*missingService), winerr::fileNotFound);

    ServiceConfig disabled = config("ScmDisabled");
    disabled.startType = svc::disabled;
    auto disabledService = createService(m, disabled);
    ASSERT_TRUE(disabledService);
    EXPECT_EQ(startService(*disabledService), winerr::serviceDisabled);

    // Ending without reporting STOPPED leaves it stopped with 1067.
    const ServiceHandle crashing = create("ScmCrash");
    ASSERT_EQ(startService(crashing, {"crash"}), winerr::success);
    const ServiceStatus crashed = waitForState(crashing, svc::stopped);
    EXPECT_EQ(crashed.currentState, svc::stopped);
    EXPECT_EQ(crashed.win32ExitCode, winerr::processAborted);

    // A service that accepts no control cannot be stopped from outside.
    const ServiceHandle stubborn = create("ScmNoStop");
    ASSERT_EQ(startService(stubborn, {"no-stop"}), winerr::success);
    waitForState(stubborn, svc::running);
    EXPECT_EQ(controlService(stubborn, svc::controlStop).error(), winerr::invalidServiceControl);
}

TEST_F(ServiceManagerTest, ProgramStartedByHandHasNoServiceController) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string program = machine.host(scm_testing::serviceProgram).string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::unsetenv("NEXORY_SERVICE_CHANNEL");
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent closed its write end first. While any write end stays open, the read loop would
    // never see the end of the output.
    std::string output;
    std::array<char, 256> buffer{};
    for (ssize_t n; (n = ::read(out[0], buffer.data(), buffer.size())) > 0;) output.append(buffer.data(), n);
    ::close(out[0]);
    // The child is reaped only after its output has been drained, so it cannot block on a full
    // pipe while the parent waits for it.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The program ends with 3 when its dispatcher fails. A failed exec would give 127, so the two
    // cannot be confused.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(output.find("dispatcher failed 1063"), std::string::npos) << output;
}

TEST_F(ServiceManagerTest, ManagerStartsOnceAndReplacesAStaleSocket) {
    const auto socket = scmwire::socketPath(machine.root());
    EXPECT_EQ(ensureServiceManager(), winerr::success);  // the fixture's broker answers
    ASSERT_EQ(shutdownServiceManager(), winerr::success);
    // The handle is built by hand because openServiceManager would start a new broker. This way
    // the call meets a machine that has none.
    EXPECT_EQ(openService(ServiceManagerHandle{machine.root(), svc::managerAllAccess}, "x", svc::queryStatus).error(),
              winerr::rpcServerUnavailable);

    // A socket file nobody listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // bind creates the socket file and fails if one exists, so this also shows that the shutdown
    // removed the old one. Without a listen, and with the descriptor closed, only the dead file
    // remains.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(socket));

    // Opening the manager starts a broker when none answers.
    auto m = openServiceManager(svc::managerConnect);
    ASSERT_TRUE(m) << m.error();
    // An answer about an unknown service proves that a broker replied. With none there, the error
    // would be the unavailable server seen above.
    EXPECT_EQ(openService(*m, "x", svc::queryStatus).error(), winerr::serviceDoesNotExist);
}

}  // namespace
