#include "updater/programs/agent_update.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "common/names/names.h"
#include "common/packages/program_version.h"
#include "platform/pipes/local_pipe.h"
#include "platform/processes/process.h"
#include "platform/services/service_manager.h"
#include "tests/updater/programs/update_fixture.h"
#include "updater/programs/program_copies.h"
#include "updater/repair/uninstall.h"

namespace {

using namespace torva::nexory::updates;
using namespace update_testing;

const std::string agentPipe = torva::nexory::names::agentPipePath;

// The real agent program under a service manager of the test's own machine.
class AgentUpdate : public UpdateTest {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("NEXORY_ACCOUNT")) previousAccount_ = old;
        ::setenv("NEXORY_ACCOUNT", "LocalSystem", 1);
        std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
        platform::BrokerOptions options;
        options.startTimeout = std::chrono::seconds(5);
        options.controlTimeout = std::chrono::seconds(5);
        ASSERT_EQ(platform::startServiceManager(options), platform::winerr::success);
        // Pauses run ten times faster than the algorithms say, but really wait:
        // the service manager and the agent need the time.
        seams.wait = [this](std::chrono::milliseconds d) {
            pauses.push_back(d);
            std::this_thread::sleep_for(d / 10);
        };

        installProgram(ts::buildDir() / "TorvaNexoryAgent", "TorvaNexoryAgent.exe");
        auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
        ASSERT_TRUE(manager);
        platform::ServiceConfig config;
        config.name = torva::nexory::names::agentService;
        config.displayName = "Harbelle Nexory";
        config.binaryPath = "\"" + winPath("TorvaNexoryAgent.exe") + "\"";
        config.account = torva::nexory::names::agentAccount;
        config.startType = platform::svc::autoStart;
        auto created = platform::createService(*manager, config);
        ASSERT_TRUE(created) << created.error();
        service = *created;
        ASSERT_EQ(platform::startService(service), platform::winerr::success);
        ASSERT_TRUE(startAgentAndWaitForPipe(service, agentPipe, seams));
        pauses.clear();
    }

    void TearDown() override {
        ::setenv("NEXORY_ACCOUNT", "LocalSystem", 1);
        EXPECT_EQ(platform::shutdownServiceManager(), platform::winerr::success);
        if (previousAccount_.empty())
            ::unsetenv("NEXORY_ACCOUNT");
        else
            ::setenv("NEXORY_ACCOUNT", previousAccount_.c_str(), 1);
    }

    void installProgram(const std::filesystem::path& program, const std::string& name) {
        std::filesystem::create_directories(host(name).parent_path());
        std::filesystem::copy_file(program, host(name), std::filesystem::copy_options::overwrite_existing);
    }

    // A copy of a built program with the given version, signed by `signer`.
    Bytes newerProgram(const std::filesystem::path& program, const std::string& version,
                       const std::string& signer = "maker-signer") {
        ts::TempFolder folder;
        EXPECT_TRUE(ts::patchProgramVersion(program, folder.path() / "patched", version, signer));
        return ts::bytesOf(ts::readHostFile(folder.path() / "patched"));
    }

    std::uint32_t servicePid() {
        const auto status = platform::queryServiceStatusEx(service);
        return status ? status->processId : 0;
    }

    bool pipeServedByService() {
        auto connection = platform::connectPipe(agentPipe);
        return connection && connection->peer().pid == servicePid() && servicePid() != 0;
    }

    UpdateResult apply() { return applyAgentUpdate(pending, installFolder, seams); }

    platform::ServiceHandle service;

private:
    std::string previousAccount_;
};

TEST_F(AgentUpdate, InstallsTheNewAgentAndItServesThePipe) {
    const std::uint32_t oldPid = servicePid();
    const Bytes newer = newerProgram(ts::buildDir() / "TorvaNexoryAgent", ts::nextPatchVersion);
    dropPackage("agent", agentProgramName, newer);
    const UpdateResult r = apply();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.line, "agent installed " + ts::nextPatchVersion);
    EXPECT_EQ(installed("TorvaNexoryAgent.exe"), newer);
    EXPECT_TRUE(listPrevious(installFolder, agentProgramName).empty());
    EXPECT_FALSE(exists("TorvaNexoryAgent.update.exe"));
    EXPECT_NE(servicePid(), oldPid);
    EXPECT_TRUE(pipeServedByService());
    EXPECT_EQ(log.back(), (LogLine{"agent installed " + ts::nextPatchVersion, 0}));
}

// A hung agent (stopped by a signal) never answers its stop: it is ended
// once the stop has waited its time, and the new agent takes its place, with
// no old copy running beside the program in place and none left aside.
TEST_F(AgentUpdate, AHungAgentIsEndedAndReplaced) {
    const std::uint32_t hung = servicePid();
    ASSERT_NE(hung, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(hung), SIGSTOP), 0);
    const Bytes newer = newerProgram(ts::buildDir() / "TorvaNexoryAgent", ts::nextPatchVersion);
    dropPackage("agent", agentProgramName, newer);
    const UpdateResult r = apply();
    if (platform::processAlive(hung)) ::kill(static_cast<pid_t>(hung), SIGCONT);
    EXPECT_EQ(r.line, "agent installed " + ts::nextPatchVersion);
    EXPECT_FALSE(platform::processAlive(hung));
    EXPECT_EQ(installed("TorvaNexoryAgent.exe"), newer);
    EXPECT_TRUE(listPrevious(installFolder, agentProgramName).empty());
    EXPECT_FALSE(exists("TorvaNexoryAgent.update.exe"));
    EXPECT_TRUE(pipeServedByService());
    std::string lines;
    for (const auto& line : log) lines += line.text + " " + std::to_string(line.number) + "\n";
    EXPECT_TRUE(std::find(log.begin(), log.end(), LogLine{"service ended, no stop", 0}) != log.end()) << lines;
}

// The uninstall stops the agent the same way: a hung one is ended, not left
// running a program whose service is gone.
TEST_F(AgentUpdate, TheUninstallEndsAHungAgentAndRemovesItsService) {
    const std::uint32_t hung = servicePid();
    ASSERT_NE(hung, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(hung), SIGSTOP), 0);
    auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
    ASSERT_TRUE(manager);
    std::vector<std::string> lines;
    bool success = true;
    removeService(*manager, torva::nexory::names::agentService, "service-agent", true, lines, success, seams);
    if (platform::processAlive(hung)) ::kill(static_cast<pid_t>(hung), SIGCONT);
    EXPECT_EQ(lines, (std::vector<std::string>{"uninstall service-agent removed"}));
    EXPECT_TRUE(success);
    EXPECT_FALSE(platform::processAlive(hung));
    EXPECT_EQ(platform::openService(*manager, torva::nexory::names::agentService, platform::svc::queryConfig).error(),
              platform::winerr::serviceDoesNotExist);
    EXPECT_TRUE(std::find(log.begin(), log.end(), LogLine{"service ended, no stop", 0}) != log.end());
}

TEST_F(AgentUpdate, ANewAgentThatNeverServesItsPipeIsRolledBack) {
    const Bytes original = installed("TorvaNexoryAgent.exe");
    // The broken program: a service without a pipe, given a version block and signed.
    ts::TempFolder folder;
    const auto broken = folder.path() / "broken";
    Bytes image = ts::bytesOf(ts::readHostFile(ts::buildDir() / "test-programs" / "agent_without_pipe"));
    const Bytes block = ts::nextPatchVersionBlock();
    image.insert(image.end(), block.begin(), block.end());
    ts::writeHostFile(broken, ts::textOf(image));
    ASSERT_TRUE(ts::signWithTestSigner(broken, "maker-signer"));
    dropPackage("agent", agentProgramName, ts::bytesOf(ts::readHostFile(broken)));

    const UpdateResult r = apply();
    EXPECT_EQ(r.code, 64);
    EXPECT_EQ(r.line, "agent rejected agent-start");
    EXPECT_EQ(installed("TorvaNexoryAgent.exe"), original);
    EXPECT_FALSE(exists("TorvaNexoryAgent.update.exe"));
    EXPECT_TRUE(listPrevious(installFolder, agentProgramName).empty());
    EXPECT_TRUE(pipeServedByService());
}

TEST_F(AgentUpdate, RejectionsBeforeTheServiceIsTouched) {
    const std::uint32_t pid = servicePid();
    const Bytes original = installed("TorvaNexoryAgent.exe");
    struct Case {
        const char* what;
        std::function<void()> drop;
        int code;
        std::string reason;
    };
    const Bytes newer = newerProgram(ts::buildDir() / "TorvaNexoryAgent", ts::nextPatchVersion);
    const Bytes same = newerProgram(ts::buildDir() / "TorvaNexoryAgent", torva::nexory::names::version);
    const Bytes foreign = newerProgram(ts::buildDir() / "TorvaNexoryAgent", ts::nextPatchVersion, "foreign-signer");
    const std::vector<Case> cases = {
        {"signature only", [&] { ts::writeHostFile(pendingHost("agent.sig"), "x"); }, 50, "incomplete"},
        {"foreign signature", [&] {
             const Bytes package = ts::storedPackage(agentProgramName, newer);
             ts::writeHostFile(pendingHost("agent.zip"), ts::textOf(package));
             ts::writeHostFile(pendingHost("agent.sig"), ts::foreignSignature(package));
         }, 51, "signature"},
        {"application entry", [&] { dropPackage("agent", applicationProgramName, newer); }, 52, "archive"},
        {"other publisher", [&] { dropPackage("agent", agentProgramName, foreign); }, 53, "publisher"},
        {"same version", [&] { dropPackage("agent", agentProgramName, same); }, 54, "version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.drop();
        const UpdateResult r = apply();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.line, "agent rejected " + c.reason);
        EXPECT_FALSE(exists("TorvaNexoryAgent.update.exe"));
        EXPECT_FALSE(pendingExists("agent.zip") || pendingExists("agent.sig"));
    }
    EXPECT_EQ(installed("TorvaNexoryAgent.exe"), original);
    EXPECT_EQ(servicePid(), pid);
}

TEST_F(AgentUpdate, AnAgentProgramHeldOpenIsBusyAfterItsRetries) {
    auto holder = platform::openFile(winPath("TorvaNexoryAgent.exe"), platform::accessRead, platform::shareRead,
                                     platform::Disposition::openExisting);
    ASSERT_TRUE(holder);
    dropPackage("agent", agentProgramName, newerProgram(ts::buildDir() / "TorvaNexoryAgent", ts::nextPatchVersion));
    const UpdateResult r = apply();
    EXPECT_EQ(r.code, 61);
    EXPECT_EQ(r.line, "agent rejected busy");
    EXPECT_TRUE(std::find(log.begin(), log.end(), LogLine{"agent waited 25", platform::winerr::sharingViolation}) !=
                log.end());
    EXPECT_FALSE(exists("TorvaNexoryAgent.update.exe"));
    EXPECT_TRUE(pipeServedByService());
}

TEST_F(AgentUpdate, AnotherProcessServingTheAgentsPipeNeverCounts) {
    ASSERT_TRUE(stopService(service, seams));
    auto squatter = platform::PipeListener::create(agentPipe);
    ASSERT_TRUE(squatter);
    // The real agent cannot take the name; the wait must not believe the squatter.
    EXPECT_FALSE(startAgentAndWaitForPipe(service, agentPipe, seams));
}

TEST_F(AgentUpdate, AgentWithoutVersionIsReplacedAndAStoppedServiceIsStarted) {
    ASSERT_TRUE(stopService(service, seams));
    ASSERT_TRUE(stopService(service, seams));  // already stopped: at once
    // Written beside and moved over: the old program may still be ending.
    ts::writeHostFile(host("agent.tmp"), "an agent without a version block");
    std::filesystem::rename(host("agent.tmp"), host("TorvaNexoryAgent.exe"));
    const Bytes newer = newerProgram(ts::buildDir() / "TorvaNexoryAgent", "0.0.1");
    ASSERT_EQ(versionFromImage(newer), (ProgramVersion{0, 0, 1})) << newer.size();
    dropPackage("agent", agentProgramName, newer);
    EXPECT_EQ(apply().line, "agent installed 0.0.1");
    EXPECT_TRUE(pipeServedByService());
}

}  // namespace
