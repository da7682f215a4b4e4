// The agent program under the machine's service manager, end to end.
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "common/tvrc/tvrc.h"
#include "platform/security/accounts.h"
#include "platform/pipes/local_pipe.h"
#include "platform/processes/process.h"
#include "platform/security/security_standin.h"
#include "platform/services/service_dispatcher.h"

#include "tests/agent/service/agent_service_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace torva::nexory;
using testing_support::asAccount;
namespace svc = platform::svc;
namespace winerr = platform::winerr;
using Bytes = std::vector<std::uint8_t>;

// Drives the agent as a service through the machine's service manager and as a plain program
// started by hand, and checks what each side sees. Most tests call runAgent, which returns once
// the service is running and its pipe accepts connections. From there a test sends controls
// through the service handle, or raw bytes through frame and askAgent, and compares the status or
// reply that comes back. Tests that end with the agent still up query it once more, so that a
// refusal which also brought it down would fail.
class AgentServiceLifeTest : public agent_testing::AgentMachineTest {};

// A request frame's bytes, built by hand so that tests can break any part.
Bytes frame(std::uint16_t op, std::uint32_t id, const Bytes& payload = {}, std::uint16_t version = 1,
            const char* magic = "TVRC") {
    Bytes b(magic, magic + 4);
    // Writes the low width bytes of v, least significant first: put(19, 2) appends 0x13, 0x00.
    const auto put = [&b](std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // With the four magic bytes these fields make a 16-byte header: version at offset 4, op at 6,
    // id at 8 and payload length at 12. The tests that cut or patch a frame rely on these offsets.
    put(version, 2);
    put(op, 2);
    put(id, 4);
    put(payload.size(), 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// The deadline is a fixed point in time, so every wait needs a fresh call. askAgent makes one for
// the write and another for the read, which gives each its own five seconds.
platform::PipeWait soon() { return platform::PipeWait{std::chrono::steady_clock::now() + 5s, nullptr}; }

// Sends bytes and reads one answer frame: its reply (with the frame's id),
// or nothing when the agent closed the connection without answering.
struct Answer {
    std::uint32_t requestId = 0;
    ReplyStatus status = ReplyStatus::internalError;
    std::string code;
    std::string agentVersion;
};
// An empty result covers a failed write and any failed read. Bytes that arrive but are no reply
// also record a test failure, so a test that expects no answer can't pass on garbage.
std::optional<Answer> askAgent(platform::PipeConnection& pipe, const Bytes& bytes, bool closeAfter = false) {
    if (pipe.writeAll(bytes, soon()) != winerr::success) return std::nullopt;
    // Ends only the sending direction: the agent learns that no more bytes follow, while its
    // answer can still be read.
    if (closeAfter) pipe.shutdownWrite();
    auto message = pipe.readMessage(tvrc::pipeFraming, soon());
    if (!message.ok()) return std::nullopt;
    tvrc::Frame f;
    Reply r;
    if (!tvrc::decodeFrame(*message, f) || f.op != 5 || !tvrc::decodeReply(f.payload, r)) {
        ADD_FAILURE() << "the agent answered with bytes that are no reply frame";
        return std::nullopt;
    }
    // The id is handed back as received, not compared with the one sent; tests that care about it
    // check it themselves.
    return Answer{f.requestId, r.status, r.code, r.agentVersion};
}

TEST_F(AgentServiceLifeTest, StopReportsStopPendingThenStopped) {
    const auto service = runAgent();
    auto stopping = platform::controlService(service, svc::controlStop);
    ASSERT_TRUE(stopping) << stopping.error();
    // The manager answers with the latest status: the stop pending the agent
    // reports as it takes the control, or, when the agent's main reported
    // stopped before its control thread handed the answer back (a loaded
    // machine), stopped already.
    if (stopping->currentState == svc::stopPending) {
        EXPECT_EQ(stopping->checkPoint, 1u);
        EXPECT_EQ(stopping->waitHint, 5000u);
    } else {
        EXPECT_EQ(stopping->currentState, svc::stopped);
        EXPECT_EQ(stopping->win32ExitCode, 0u);
    }
    // Holds for both branches: neither a stopping nor a stopped service takes further controls.
    EXPECT_EQ(stopping->controlsAccepted, 0u);
    const auto stopped = waitForState(service, svc::stopped);
    EXPECT_EQ(stopped.currentState, svc::stopped);
    EXPECT_EQ(stopped.win32ExitCode, 0u);
    // The pipe went with it.
    EXPECT_EQ(platform::connectPipe(agent_testing::agentPipe).error(), winerr::fileNotFound);
}

TEST_F(AgentServiceLifeTest, InterrogateChangesNothingAndPauseIsNotAccepted) {
    const auto service = runAgent();
    auto interrogated = platform::controlService(service, svc::controlInterrogate);
    ASSERT_TRUE(interrogated) << interrogated.error();
    EXPECT_EQ(interrogated->currentState, svc::running);
    // Compares the whole mask, so accepting one more control in the agent fails here.
    EXPECT_EQ(interrogated->controlsAccepted, svc::acceptStop | svc::acceptShutdown);
    EXPECT_FALSE(platform::controlService(service, svc::controlPause));
    auto pipe = platform::connectPipe(agent_testing::agentPipe);
    ASSERT_TRUE(pipe.ok());
    // Op 3 is the hello; an ok answer shows that the refused pause left the agent serving.
    const auto answer = askAgent(*pipe, frame(3, 1));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, ReplyStatus::ok);
}

TEST_F(AgentServiceLifeTest, StartedByHandItPrintsItsLineAndExits3WithAnyArgument2) {
    // Installed but not registered: runChild starts the program directly, with no service manager
    // behind it.
    install(agent_testing::agentProgram(), agent_testing::installedAgent);
    platform::ChildOptions byHand;
    byHand.program = agent_testing::installedAgent;
    byHand.timeout = 10s;
    const auto plain = platform::runChild(byHand);
    EXPECT_EQ(plain.exitCode, 3);
    EXPECT_EQ(plain.output, "Harbelle Nexory agent: runs as the Windows service installed by Harbelle Nexory.\n");
    byHand.arguments = {"--anything"};
    // There is still no service manager here, so exit code 2 instead of 3 shows that the argument
    // decides first.
    const auto withArgument = platform::runChild(byHand);
    EXPECT_EQ(withArgument.exitCode, 2);
    EXPECT_EQ(withArgument.output, "");
    // A channel variable without a real channel is no service manager either.
    byHand.arguments = {};
    byHand.environment = {{platform::serviceChannelVariable, "3"}};
    EXPECT_EQ(platform::runChild(byHand).exitCode, 3);
}

TEST_F(AgentServiceLifeTest, AnInteractiveUserMayStartAndQueryTheAgentButNotStopIt) {
    install(agent_testing::agentProgram(), agent_testing::installedAgent);
    // Registered but not started, so that it is alice's own start that brings the service up.
    const auto service = registerAgent();
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    // Each piece of work opens its own handles, because rights are checked against the account
    // that opens them; the test's service handle would carry the test's rights. It returns the
    // code of the first step that failed.
    const auto asAlice = [&](auto work) { return asAccount("alice", work); };
    EXPECT_EQ(asAlice([] {
                  auto manager = platform::openServiceManager(svc::managerConnect);
                  if (!manager) return manager.error();
                  auto s = platform::openService(*manager, names::agentService, svc::start | svc::queryStatus);
                  if (!s) return s.error();
                  return platform::startService(*s);
              }),
              winerr::success);
    // A successful start only means the start was taken; the query below needs the running state.
    EXPECT_EQ(waitForState(service, svc::running).currentState, svc::running);
    EXPECT_EQ(asAlice([] {
                  auto manager = platform::openServiceManager(svc::managerConnect);
                  if (!manager) return manager.error();
                  auto s = platform::openService(*manager, names::agentService, svc::queryStatus);
                  if (!s) return s.error();
                  auto status = platform::queryServiceStatus(*s);
                  if (!status) return status.error();
                  return status->currentState == svc::running ? winerr::success : winerr::generalFailure;
              }),
              winerr::success);
    EXPECT_EQ(asAlice([] {
                  auto manager = platform::openServiceManager(svc::managerConnect);
                  if (!manager) return manager.error();
                  // Asks for the stop right alone. The refusal may come from this open or from the
                  // control after it, and the test accepts either.
                  auto s = platform::openService(*manager, names::agentService, svc::stop);
                  if (!s) return s.error();
                  auto stopped = platform::controlService(*s, svc::controlStop);
                  return stopped ? winerr::success : stopped.error();
              }),
              winerr::accessDenied);
    EXPECT_EQ(platform::queryServiceStatus(service)->currentState, svc::running);
}

TEST_F(AgentServiceLifeTest, MalformedFramesEndTheConnectionWithoutAnAnswerAndNeverTheAgent) {
    const auto service = runAgent();
    // Takes the frame by value and cuts the copy. The 15 bytes used below are one short of a whole
    // header.
    const auto truncatedTo = [](Bytes b, std::size_t n) {
        b.resize(n);
        return b;
    };
    // The length field is written as 10 before the last payload byte is dropped, so header and
    // content disagree by one.
    Bytes announcesTenSendsNine = frame(19, 7, Bytes(10, 1));
    announcesTenSendsNine.pop_back();
    Bytes oversize = frame(19, 7);
    // Overwrites the length field from its lowest byte: 01 00 80, with byte 15 still 0, reads as
    // 0x800001 = 8388609, one more than 8 MiB (8388608). No payload is sent at all.
    oversize[12] = 0x01;
    oversize[13] = 0x00;
    oversize[14] = 0x80;  // 0x800001 bytes announced
    const struct Case {
        const char* what;
        Bytes bytes;
    } refused[] = {
        {"15 bytes", truncatedTo(frame(3, 7), 15)},
        {"version 2", frame(3, 7, {}, 2)},
        {"op 0", frame(0, 7)},
        {"op 30", frame(30, 7)},
        {"another magic", frame(3, 7, {}, 1, "TVRX")},
        {"length 10 with 9 bytes", announcesTenSendsNine},
        {"more than 8 MiB announced", oversize},
    };
    // Every case gets a new connection, since the agent is expected to end the one it refuses.
    // Closing the sending side lets the incomplete messages end at once instead of waiting for
    // more bytes.
    for (const auto& c : refused) {
        auto pipe = platform::connectPipe(agent_testing::agentPipe);
        ASSERT_TRUE(pipe.ok()) << c.what;
        EXPECT_FALSE(askAgent(*pipe, c.bytes, true)) << c.what;
    }

    // A hello with a payload is refused and the connection goes on; later
    // requests are answered in order, each with its own id.
    auto pipe = platform::connectPipe(agent_testing::agentPipe);
    ASSERT_TRUE(pipe.ok());
    auto helloWithPayload = askAgent(*pipe, frame(3, 41, {1}));
    ASSERT_TRUE(helloWithPayload);
    EXPECT_EQ(helloWithPayload->status, ReplyStatus::protocolError);
    EXPECT_EQ(helloWithPayload->agentVersion, names::version);
    EXPECT_EQ(helloWithPayload->requestId, 41u);
    // These ops are well-formed but denied to this caller, unlike 0 and 30 above, which end the
    // connection. The ids become 113, 102 and 129, so a reply matched to the wrong request would
    // show.
    for (const std::uint16_t op : {13, 2, 29}) {
        auto answer = askAgent(*pipe, frame(op, 100u + op));
        ASSERT_TRUE(answer) << op;
        EXPECT_EQ(answer->requestId, 100u + op);
        EXPECT_EQ(answer->status, ReplyStatus::denied) << op;
        EXPECT_EQ(answer->agentVersion, names::version);
    }
    // A byte after a frame is the start of a message that never completes.
    Bytes trailing = frame(3, 50);
    trailing.push_back(0);
    // The first 16 bytes are a complete hello and get their answer. The 17th can't become a
    // message once the sending side is closed, so the read after it must fail.
    auto answered = askAgent(*pipe, trailing, true);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, ReplyStatus::ok);
    EXPECT_FALSE(pipe->readMessage(tvrc::pipeFraming, soon()).ok());

    // The agent is still there.
    auto after = platform::connectPipe(agent_testing::agentPipe);
    ASSERT_TRUE(after.ok());
    auto hello = askAgent(*after, frame(3, 60));
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->status, ReplyStatus::ok);
    EXPECT_EQ(platform::queryServiceStatus(service)->currentState, svc::running);
}

}  // namespace
