// Whole runs of the updater program ("--apply") that replace the running
// agent: the real agent program installed and serving under the machine's
// service manager, a package made by the package tool, and the agent's pipe
// asked afterwards who serves it.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/names/names.h"
#include "common/tvrc/tvrc.h"
#include "tests/updater/installation_fixture.h"
#include "platform/security/accounts.h"
#include "platform/pipes/local_pipe.h"
#include "updater/base/service_names.h"

namespace {

using namespace install_testing;
using namespace std::chrono_literals;
namespace svc = platform::svc;

const std::string pendingFolder = updatesFolder + "\\pending";
const std::string agentProgram = installFolder + "\\TorvaNexoryAgent.exe";
const std::string agentPipe = torva::nexory::names::agentPipePath;
const std::string agentAccount = "NT SERVICE\\" + torva::nexory::updates::ServiceNames{}.agent;

// Who answered a hello on the agent's pipe.
struct HelloAnswer {
    std::uint32_t serverPid = 0;
    torva::nexory::ReplyStatus status = torva::nexory::ReplyStatus::internalError;
    std::string agentVersion;
};

class AgentUpdateRunTest : public InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        // The agent runs under its own account: it must reach the machine.
        std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
        std::filesystem::copy_file(ts::buildDir() / "TorvaNexoryAgent", machine.host(agentProgram));
        completeInstallation();
        auto manager = platform::openServiceManager(svc::managerAllAccess);
        ASSERT_TRUE(manager);
        auto opened = platform::openService(*manager, torva::nexory::updates::ServiceNames{}.agent, svc::allAccess);
        ASSERT_TRUE(opened) << opened.error();
        service_ = *opened;
        ASSERT_EQ(platform::startService(service_), platform::winerr::success);
        ASSERT_TRUE(servedByTheService(10s)) << "the installed agent never served its pipe";
        originalAgent_ = ts::readHostFile(machine.host(agentProgram));
    }

    std::uint32_t servicePid() const {
        const auto status = platform::queryServiceStatusEx(service_);
        return status && status->status.currentState == svc::running ? status->processId : 0;
    }

    // Sends a hello on the agent's pipe and reads its answer.
    static std::optional<HelloAnswer> hello() {
        auto pipe = platform::connectPipe(agentPipe);
        if (!pipe) return std::nullopt;
        tvrc::Frame request;
        request.op = 3;
        request.requestId = 7;
        const platform::PipeWait soon{std::chrono::steady_clock::now() + 5s, nullptr};
        if (pipe->writeAll(tvrc::encodeFrame(request), soon) != platform::winerr::success) return std::nullopt;
        auto message = pipe->readMessage(tvrc::pipeFraming, soon);
        tvrc::Frame answer;
        torva::nexory::Reply reply;
        if (!message || !tvrc::decodeFrame(*message, answer) || answer.requestId != 7 ||
            !tvrc::decodeReply(answer.payload, reply))
            return std::nullopt;
        return HelloAnswer{pipe->peer().pid, reply.status, reply.agentVersion};
    }

    // True once the agent service's own process answers a hello on the pipe.
    bool servedByTheService(std::chrono::milliseconds within) const {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto answer = hello();
            if (answer && answer->serverPid != 0 && answer->serverPid == servicePid()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // "agent.zip" and "agent.sig" in the pending folder, made by the package
    // tool from a host program file.
    void dropAgentPackage(const std::filesystem::path& program) {
        platform::ChildOptions tool;
        tool.program = ts::packageTool().string();
        tool.arguments = {"--program", program.string(), "--name", "TorvaNexoryAgent.exe", "--key",
                          ts::packageSignerKeyFile().string(), "--out", machine.host(pendingFolder).string(),
                          "--stem", "agent"};
        const auto made = platform::runChild(tool);
        ASSERT_TRUE(made.started && made.exitCode == 0) << made.output;
    }

    // The installed updater with its waits a tenth as long: a failed start
    // with its rollback would otherwise take about half a minute.
    VerbRun apply() {
        std::filesystem::copy_file(ts::buildDir() / "test-programs" / "updater-quick-waits", machine.host(updaterProgram),
                                   std::filesystem::copy_options::overwrite_existing);
        return runUpdater({"--apply"}, updaterProgram, 60s);
    }

    std::vector<std::string> installFolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(machine.host(installFolder)))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::vector<std::string> pendingNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(machine.host(pendingFolder)))
            if (entry.path().filename() != ".keep") names.push_back(entry.path().filename().string());
        return names;
    }

    std::string resultFile() const { return ts::readHostFile(machine.host(updatesFolder + "\\last-result.txt")); }
    std::string serviceLog() const { return ts::readHostFile(machine.host(updatesFolder + "\\service.log")); }

    // Neither an update file nor a set-aside copy of the agent is left.
    void expectNoAgentLeftovers() const {
        for (const auto& name : installFolderNames())
            EXPECT_FALSE(name.starts_with("TorvaNexoryAgent.") && name != "TorvaNexoryAgent.exe") << name;
    }

    platform::ServiceHandle service_;
    std::string originalAgent_;
};

TEST_F(AgentUpdateRunTest, ANewerAgentPackageReplacesTheRunningAgent) {
    const std::uint32_t oldPid = servicePid();
    ts::TempFolder folder;
    const auto newer = folder.path() / "TorvaNexoryAgent.exe";
    ASSERT_TRUE(ts::patchProgramVersion(ts::buildDir() / "TorvaNexoryAgent", newer, ts::nextPatchVersion));
    dropAgentPackage(newer);

    const auto started = std::chrono::steady_clock::now();
    const VerbRun run = apply();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{"agent installed " + ts::nextPatchVersion});
    EXPECT_EQ(resultFile(), "agent installed " + ts::nextPatchVersion + "\n");
    EXPECT_NE(serviceLog().find(" agent installed " + ts::nextPatchVersion + "\n"), std::string::npos) << serviceLog();
    EXPECT_LT(took, 20s);  // the stop, the start and its 3 s settle, not the whole pipe wait

    EXPECT_EQ(ts::readHostFile(machine.host(agentProgram)), ts::readHostFile(newer));
    expectNoAgentLeftovers();
    EXPECT_TRUE(pendingNames().empty());

    // The new program's process answers, under the agent's account; the
    // version it reports is the one built into the agent, not the file's.
    const auto answer = hello();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, torva::nexory::ReplyStatus::ok);
    EXPECT_EQ(answer->agentVersion, torva::nexory::names::version);
    EXPECT_EQ(answer->serverPid, servicePid());
    EXPECT_NE(answer->serverPid, oldPid);
    EXPECT_FALSE(platform::processAlive(oldPid));
    const auto account = platform::processTokenAccount(answer->serverPid);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->fullName(), agentAccount);

    // The same package again is not newer any more; the agent stays as it is.
    const std::uint32_t newPid = servicePid();
    dropAgentPackage(newer);
    const VerbRun again = apply();
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.lines, std::vector<std::string>{"agent rejected version"});
    EXPECT_EQ(servicePid(), newPid);
    expectNoAgentLeftovers();
}

TEST_F(AgentUpdateRunTest, AnAgentThatNeverServesItsPipeIsRolledBackToTheOldOne) {
    const std::uint32_t oldPid = servicePid();
    // A service that starts and stops like the agent but has no pipe, with
    // a newer version block, signed by the maker.
    ts::TempFolder folder;
    const auto broken = folder.path() / "TorvaNexoryAgent.exe";
    ts::Bytes image = ts::bytesOf(ts::readHostFile(ts::buildDir() / "test-programs" / "agent_without_pipe"));
    const ts::Bytes block = ts::nextPatchVersionBlock();
    image.insert(image.end(), block.begin(), block.end());
    ts::writeHostFile(broken, ts::textOf(image));
    std::filesystem::permissions(broken, std::filesystem::perms(0755));
    ASSERT_TRUE(ts::signWithTestSigner(broken, "maker-signer"));
    dropAgentPackage(broken);

    const VerbRun run = apply();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines, std::vector<std::string>{"agent rejected agent-start"});
    EXPECT_EQ(resultFile(), "agent rejected agent-start\n");
    EXPECT_NE(serviceLog().find(" agent rejected agent-start\n"), std::string::npos) << serviceLog();

    // The old program is back under its name and its process serves the
    // pipe again; nothing of the broken one is left.
    EXPECT_EQ(ts::readHostFile(machine.host(agentProgram)), originalAgent_);
    expectNoAgentLeftovers();
    EXPECT_TRUE(pendingNames().empty());
    const auto answer = hello();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, torva::nexory::ReplyStatus::ok);
    EXPECT_EQ(answer->serverPid, servicePid());
    EXPECT_NE(answer->serverPid, oldPid);  // started again
    const auto account = platform::processTokenAccount(answer->serverPid);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->fullName(), agentAccount);
}

}  // namespace
