// The agent's request handling as its clients meet it: the real agent under
// the service manager, a maker-signed "TorvaNexory.exe" (the desktop
// application), an unsigned program (a plug-in host) and a service process,
// all speaking over the agent's real pipe.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "common/names/names.h"
#include "platform/base/machine_standin.h"
#include "platform/security/security_standin.h"
#include "tests/agent/service/agent_service_fixture.h"
#include "tests/agent/agent_test_support.h"
#include "common/tvrc/tvrc_names.h"
#include "common/usage/usage_counts.h"
#include "platform/security/accounts.h"
#include "platform/services/service_manager.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::svc;
using agent_testing::AgentMachineTest;
using torva::nexory::MessageType;
using torva::nexory::ReplyStatus;

// The test client: a maker-signed "TorvaNexory.exe" in a folder of its own,
// which the agent takes for the desktop application.
constexpr const char* testClientProgram = "C:\\Program Files\\TORVA\\Nexory Test Client\\TorvaNexory.exe";
constexpr const char* hostProgram = "C:\\Program Files\\Studio\\hostapp.exe";
constexpr const char* hostTag = "PROGRAMME_HOSTAPP_EXE";
const std::string agentData = std::string("C:\\Windows\\ServiceProfiles\\") + torva::nexory::names::agentService + "\\AppData\\Local\\" + torva::nexory::names::localDataFolderNames;
const std::string notAllowed = "Opération non autorisée";

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string today() { return usage::formatDay(static_cast<std::int64_t>(std::time(nullptr))); }
std::string yesterday() { return usage::formatDay(static_cast<std::int64_t>(std::time(nullptr)) - 86400); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The agent log grammar, written out independently of the agent's checker.
bool isLogLine(const std::string& line) {
    static const std::regex grammar(
        "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z [A-Za-z]{1,24} role=[A-Za-z]{1,16} "
        "status=[A-Za-z]{1,24} authorized=[01] (-|[A-Z0-9_]{1,64})( product=[A-Za-z0-9][A-Za-z0-9._-]{0,63})?"
        "( reason=[A-Z0-9_]{1,64})?( ms=[0-9]{1,9})?( account=[A-Za-z0-9-]{1,64})?");
    return line.size() <= 400 && std::regex_match(line, grammar);
}

// The code field the log writes for a reply's code.
std::string logCode(const std::string& code) {
    if (code.empty() || code.size() > 64) return "-";
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return "-";
    return code;
}

// The payload a well-behaved client sends with each type.
std::vector<std::uint8_t> payloadFor(std::uint16_t type) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::updateQuery: return agent_testing::productQueryPayload("synth", "1.0.0");
    case MessageType::usageQuery: return agent_testing::bytesOf("usage/1 read -");
    case MessageType::catalogQuery: return tvrc::catalogQueryPayload(0);
    case MessageType::deliveryGrant: return agent_testing::bytesOf("HNGRANT1\n");
    default: return {};
    }
}

struct Expected {
    ReplyStatus status;
    std::string code;
    bool affirmative = false;
};

// The role gate for a plug-in host: update information only, the
// desktop-only requests refused as from an unknown program.
Expected expectedForHost(std::uint16_t type) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::hello: return {ReplyStatus::ok, ""};
    case MessageType::updateQuery: return {ReplyStatus::ok, ""};
    case MessageType::hostQuery:
    case MessageType::deliveryGrant:
    case MessageType::agentLog:
    case MessageType::usageQuery: return {ReplyStatus::denied, "NEXORY_NOT_RECOGNISED"};
    default: return {ReplyStatus::denied, notAllowed};
    }
}

// The desktop application on a machine where nobody is signed in.
Expected expectedForDesktop(std::uint16_t type) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::hello: return {ReplyStatus::ok, ""};
    case MessageType::hostQuery: return {ReplyStatus::ok, "0"};
    case MessageType::usageQuery: return {ReplyStatus::ok, "USAGE_V1", true};
    case MessageType::agentLog: return {ReplyStatus::ok, "", true};
    case MessageType::accountStatus:
    case MessageType::catalogQuery: return {ReplyStatus::needsLogin, "Connectez-vous dans Harbelle Nexory"};
    case MessageType::accountLogin: return {ReplyStatus::protocolError, "Versions de Nexory et du plugin incompatibles"};
    case MessageType::accountLogout: return {ReplyStatus::needsLogin, "LOGGED_OUT"};
    case MessageType::supportToken:
    case MessageType::usageToken: return {ReplyStatus::needsLogin, "ACCOUNT_NOT_CONNECTED"};
    case MessageType::installationLink: return {ReplyStatus::protocolError, "LINK_REFUSED"};
    case MessageType::deliveryGrant: return {ReplyStatus::protocolError, ""};  // "HNGRANT1\n" alone is malformed
    default: return {ReplyStatus::denied, notAllowed};  // updateQuery, and every type this system does not use
    }
}

// A program started as the interactive user alice, its output read through a pipe.
struct AliceProgram {
    pid_t pid = -1;
    int out = -1;

    // The next line of its output, without the line feed; empty at the end.
    std::string readLine() const {
        std::string line;
        char c = 0;
        while (::read(out, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // The rest of its output; waits until it has ended.
    std::string finish() {
        std::string output;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
        ::close(out);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
        return output;
    }
    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::close(out);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

class RequestHandlingTest : public AgentMachineTest {
protected:
    void SetUp() override {
        AgentMachineTest::SetUp();
        testing_support::trustTestRoots();
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        install(testing_support::buildDir() / "test-programs" / "nexory_test_client", testClientProgram);
        ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(testClientProgram), "maker-signer"));
        install(testing_support::buildDir() / "test-programs" / "agent_test_client", hostProgram);
        service = runAgent();
    }

    // As root the program runs under alice's own uid, as a user's program
    // would; otherwise it declares her account.
    AliceProgram startAsAlice(const std::string& winPath, const std::vector<std::string>& args,
                              const std::string& input = {}) {
        AliceProgram started;
        const std::string program = machine.host(winPath).string();
        const auto alice = platform::lookupAccountName("alice");
        if (!alice) return started;
        std::optional<std::uint32_t> uid;
        if (platform::accountsUseRealUids()) {
            const auto id = platform::posixUidOf(*alice);
            if (!id) return started;
            uid = *id;
        }
        int out[2], in[2];
        if (::pipe(out) != 0) return started;
        if (::pipe(in) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return started;
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], 1);
            ::dup2(in[0], 0);
            for (const int fd : {out[0], out[1], in[0], in[1]}) ::close(fd);
            ::setenv(platform::accountVariable, alice->fullName().c_str(), 1);
            if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(3);
            ::execv(program.c_str(), argv.data());
            ::_exit(4);
        }
        ::close(out[1]);
        ::close(in[0]);
        if (!input.empty() && ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            ADD_FAILURE() << "the program's input was not written";
        ::close(in[1]);
        started.pid = child;
        started.out = out[0];
        return started;
    }

    std::string runAsAlice(const std::string& winPath, const std::vector<std::string>& args,
                           const std::string& input = {}) {
        AliceProgram program = startAsAlice(winPath, args, input);
        return program.pid > 0 ? program.finish() : "";
    }

    // The desktop client's answers, one JSON object per request.
    std::vector<juce::var> desktop(const std::vector<std::string>& args, std::size_t requests,
                                   const std::string& input = {}) {
        const std::string output = runAsAlice(testClientProgram, args, input);
        std::vector<juce::var> answers;
        for (const auto& line : linesOf(output)) answers.push_back(juce::JSON::parse(juce::String::fromUTF8(line.c_str())));
        EXPECT_EQ(answers.size(), requests) << output;
        answers.resize(requests);
        return answers;
    }

    // One raw request of the desktop client.
    juce::var desktopRaw(MessageType type, const std::string& payload) {
        const std::string hex = payload.empty() ? "-" : hexOf(agent_testing::bytesOf(payload));
        return desktop({"raw", std::to_string(static_cast<int>(type)), hex}, 1).at(0);
    }

    juce::var usageQuery(const std::string& command) { return desktopRaw(MessageType::usageQuery, command); }

    std::string hostCount() { return desktop({"hosts"}, 1).at(0)["code"].toString().toStdString(); }

    void stopAgent() {
        ASSERT_TRUE(platform::controlService(service, svc::controlStop));
        ASSERT_EQ(waitForState(service, svc::stopped).currentState, svc::stopped);
    }

    void startAgent() {
        platform::WinCode started = platform::winerr::serviceAlreadyRunning;
        for (int i = 0; i < 250 && started == platform::winerr::serviceAlreadyRunning; ++i) {
            started = platform::startService(service);
            if (started == platform::winerr::serviceAlreadyRunning) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(started, platform::winerr::success);
        ASSERT_EQ(waitForState(service, svc::running).currentState, svc::running);
        waitForPipe();
    }

    fs::path dataFile(const std::string& name) const { return machine.host(std::string(agentData) + "\\" + name); }
    std::string agentLog() const { return testing_support::readHostFile(dataFile("Logs\\agent.log")); }

    platform::ServiceHandle service;
};

// Splits a line of the host client: "TYPE <status> <affirmative> <nonce> <code>".
struct HostAnswer {
    int type = -1;
    std::string rest;  // "closed" when the agent gave no answer
    int status = -1;
    bool affirmative = false;
    std::string nonce;
    std::string code;
};

HostAnswer parseHostLine(const std::string& line) {
    HostAnswer answer;
    std::istringstream in(line);
    std::string affirmative;
    in >> answer.type >> answer.rest;
    if (answer.rest == "closed" || answer.rest == "no-pipe") return answer;
    answer.status = std::stoi(answer.rest);
    in >> affirmative >> answer.nonce;
    answer.affirmative = affirmative == "1";
    std::getline(in, answer.code);
    if (!answer.code.empty() && answer.code.front() == ' ') answer.code.erase(0, 1);
    return answer;
}

TEST_F(RequestHandlingTest, EveryRequestTypeMeetsTheRoleGateOfItsPeerAndIsLogged) {
    std::vector<std::string> hostArgs, desktopArgs;
    for (std::uint16_t type = 1; type <= 29; ++type) {
        const auto payload = payloadFor(type);
        hostArgs.push_back(std::to_string(type) + (payload.empty() ? "" : ":" + hexOf(payload)));
        desktopArgs.insert(desktopArgs.end(), {"raw", std::to_string(type), payload.empty() ? "-" : hexOf(payload)});
    }

    // A plug-in host.
    const auto hostLines = linesOf(runAsAlice(hostProgram, hostArgs));
    ASSERT_EQ(hostLines.size(), 29u);
    for (std::uint16_t type = 1; type <= 29; ++type) {
        SCOPED_TRACE(std::string("host, ") + tvrc::messageTypeName(type) + " " + std::to_string(type));
        const HostAnswer answer = parseHostLine(hostLines[type - 1]);
        const Expected expected = expectedForHost(type);
        ASSERT_EQ(answer.type, type);
        EXPECT_EQ(answer.status, static_cast<int>(expected.status)) << hostLines[type - 1];
        EXPECT_EQ(answer.code, expected.code);
        EXPECT_FALSE(answer.affirmative);
    }

    // The desktop application.
    const auto answers = desktop(desktopArgs, 29);
    for (std::uint16_t type = 1; type <= 29; ++type) {
        SCOPED_TRACE(std::string("desktop, ") + tvrc::messageTypeName(type) + " " + std::to_string(type));
        const juce::var& answer = answers[type - 1];
        const Expected expected = expectedForDesktop(type);
        EXPECT_EQ(static_cast<int>(answer["status"]), static_cast<int>(expected.status));
        EXPECT_EQ(answer["code"].toString().toStdString(), expected.code);
        EXPECT_EQ(static_cast<bool>(answer["affirmative"]), expected.affirmative);
    }

    // A service process (session 0) is refused without an answer, whatever it asks.
    auto manager = platform::openServiceManager(svc::managerAllAccess);
    ASSERT_TRUE(manager) << manager.error();
    platform::ServiceConfig config;
    config.name = "RequestProbe";
    config.binaryPath = "\"" + std::string(hostProgram) + "\"";
    for (std::uint16_t type = 1; type <= 29; ++type) config.binaryPath += " " + hostArgs[type - 1];
    config.account = "LocalSystem";
    auto probe = platform::createService(*manager, config);
    ASSERT_TRUE(probe) << probe.error();
    ASSERT_EQ(platform::startService(*probe), platform::winerr::success);
    EXPECT_EQ(waitForState(*probe, svc::stopped).currentState, svc::stopped);
    const auto probeLines = linesOf(testing_support::readHostFile(machine.root() / "services" / "logs" / "RequestProbe.log"));
    ASSERT_EQ(probeLines.size(), 29u);
    for (std::uint16_t type = 1; type <= 29; ++type) EXPECT_EQ(probeLines[type - 1], std::to_string(type) + " closed");

    // The log tail, as the desktop application reads it: whole, well-formed
    // lines, one per request just made (none for the hello, the desktop's
    // counts read, or the refused service).
    const juce::var tail = desktopRaw(MessageType::agentLog, "");
    ASSERT_EQ(static_cast<int>(tail["status"]), 0);
    const std::string text = tail["payload"].toString().toStdString();
    const auto lines = linesOf(text);
    for (const auto& line : lines) EXPECT_TRUE(isLogLine(line)) << line;
    // Nothing of the file was held back, and the request's own line follows.
    const std::string file = agentLog();
    ASSERT_TRUE(file.starts_with(text)) << file;
    const auto after = linesOf(file.substr(text.size()));
    ASSERT_EQ(after.size(), 1u) << file;
    EXPECT_EQ(after[0].substr(20), " agentLog role=nexory status=ok authorized=1 -");

    // Fields 2 to 6 of the line a request gets; types without a name share "other".
    const auto head = [](std::uint16_t type, const char* role, const Expected& expected) {
        return std::string(tvrc::messageTypeName(type)) + " role=" + role + " status=" +
               tvrc::replyStatusName(expected.status) + " authorized=" + (expected.affirmative ? "1" : "0") + " " +
               logCode(expected.code);
    };
    std::map<std::string, int> wanted;
    for (std::uint16_t type = 1; type <= 29; ++type) {
        if (type == static_cast<std::uint16_t>(MessageType::hello)) continue;
        ++wanted[head(type, "host", expectedForHost(type))];
        if (type != static_cast<std::uint16_t>(MessageType::usageQuery)) ++wanted[head(type, "nexory", expectedForDesktop(type))];
    }
    std::map<std::string, int> seen;
    for (const auto& line : lines) {
        if (line.find(" role=agent ") != std::string::npos || line.size() < 21) continue;
        std::istringstream in(line.substr(21));
        std::string field, fieldsTwoToSix;
        for (int i = 0; i < 5 && in >> field; ++i) fieldsTwoToSix += (i ? " " : "") + field;
        ++seen[fieldsTwoToSix];
        // The host's refusals as an unknown program name it; a host's
        // update query names its product.
        const bool host = line.find(" role=host ") != std::string::npos;
        const bool unknown = line.find(" NEXORY_NOT_RECOGNISED") != std::string::npos;
        EXPECT_EQ(line.find(std::string(" reason=") + hostTag) != std::string::npos, host && unknown) << line;
        if (host && line.find(" updateQuery ") != std::string::npos) {
            EXPECT_NE(line.find(" product=synth "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(seen, wanted) << text;
    EXPECT_EQ(text.find("role=rejected"), std::string::npos) << text;
}

TEST_F(RequestHandlingTest, AHostIsCountedWhileItRunsAndItsNonceComesBack) {
    EXPECT_EQ(hostCount(), "0");
    auto query = agent_testing::productQueryPayload("aurelia-verb", "2.0.0");
    std::vector<std::uint8_t> nonce(24);
    randombytes_buf(nonce.data(), nonce.size());
    std::copy(nonce.begin(), nonce.end(), query.end() - 24);

    AliceProgram host = startAsAlice(hostProgram, {"22:" + hexOf(query), "hold", "60000"});
    ASSERT_GT(host.pid, 0);
    const HostAnswer answer = parseHostLine(host.readLine());
    EXPECT_EQ(answer.type, 22);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.nonce, hexOf(nonce));
    EXPECT_EQ(answer.code, "");  // no newer version known

    const std::string count = hostCount();
    const std::string hosts = testing_support::readHostFile(dataFile("hosts"));
    const pid_t pid = host.pid;
    host.kill();
    EXPECT_EQ(count, "1");
    EXPECT_TRUE(hosts.starts_with(std::to_string(pid) + " ")) << hosts;

    // Ended, it is no longer counted (the agent's process list may be half a second old).
    std::string after = hostCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (after != "0" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = hostCount();
    }
    EXPECT_EQ(after, "0");
    EXPECT_EQ(testing_support::readHostFile(dataFile("hosts")), "");
}

TEST_F(RequestHandlingTest, UsageCountsAreServedKeptOverARestartAndADamagedFileIsDropped) {
    const auto alice = platform::lookupAccountName("alice");
    ASSERT_TRUE(alice);
    const std::string header = "usage/1 " + today() + "\n";

    // Counting starts with the first read.
    juce::var first = usageQuery("usage/1 read -");
    ASSERT_EQ(static_cast<int>(first["status"]), 0) << first["code"].toString();
    EXPECT_EQ(first["code"].toString(), "USAGE_V1");
    EXPECT_TRUE(static_cast<bool>(first["affirmative"]));
    EXPECT_EQ(first["payload"].toString().toStdString(), header);

    // A sign-in without network: each failed store call is a moment offline.
    const juce::var login = desktop({"login", "ada@example.test"}, 1, "secret\n").at(0);
    EXPECT_EQ(static_cast<int>(login["status"]), static_cast<int>(ReplyStatus::needsNetwork)) << login["code"].toString();
    std::size_t offline = 0;
    for (const auto& line : linesOf(agentLog())) offline += line.find(" https role=agent status=needsNetwork ") != std::string::npos;
    ASSERT_GT(offline, 0u) << agentLog();
    const std::string counted = header + "o " + today() + " " + std::to_string(offline) + "\n";
    EXPECT_EQ(usageQuery("usage/1 read -")["payload"].toString().toStdString(), counted);

    // The stop writes the counts; the next run serves them.
    stopAgent();
    EXPECT_EQ(testing_support::readHostFile(dataFile("usage-counts")),
              "usage/1 file\na " + alice->sid + "\no " + today() + " " + std::to_string(offline) + "\n");
    startAgent();
    EXPECT_EQ(usageQuery("usage/1 read -")["payload"].toString().toStdString(), counted);
    // Days up to one received are dropped.
    EXPECT_EQ(usageQuery("usage/1 read " + yesterday())["payload"].toString().toStdString(), counted);
    EXPECT_EQ(usageQuery("usage/1 read " + today())["payload"].toString().toStdString(), header);

    // A clear erases the counts and the file.
    const juce::var cleared = usageQuery("usage/1 clear");
    EXPECT_EQ(static_cast<int>(cleared["status"]), 0);
    EXPECT_EQ(cleared["code"].toString(), "USAGE_V1");
    EXPECT_FALSE(static_cast<bool>(cleared["affirmative"]));
    EXPECT_EQ(cleared["payload"].toString(), "");
    EXPECT_FALSE(fs::exists(dataFile("usage-counts")));

    // A damaged file written while the agent is stopped is dropped, said in
    // the log, and replaced by the next write.
    stopAgent();
    testing_support::writeHostFile(dataFile("usage-counts"), "usage/1 fil\na " + alice->sid + "\no " + today() + " 5\n");
    startAgent();
    EXPECT_NE(agentLog().find(" usage role=agent status=storageError authorized=0 USAGE_COUNTS_DROPPED\n"),
              std::string::npos)
        << agentLog();
    EXPECT_EQ(usageQuery("usage/1 read -")["payload"].toString().toStdString(), header);
    stopAgent();
    EXPECT_EQ(testing_support::readHostFile(dataFile("usage-counts")), "usage/1 file\na " + alice->sid + "\n");
}

}  // namespace
