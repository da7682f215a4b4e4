#include "app/core/agent_request.h"

#include <chrono>
#include <optional>
#include <thread>

#include "common/tvrc/agent_pipe_trust.h"
#include "common/tvrc/tvrc_pipe.h"

#include "app/core/login_item.h"
#include "common/names/names.h"

namespace torva::nexory {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t payloadLimit = 8388608;
constexpr std::chrono::milliseconds connectRetry{50};
// While the pipe is missing, how often the service manager is asked whether
// the agent's service could still bring it, from how long into the wait (a
// service being started again, or restarted after a crash, has its moment).
constexpr std::chrono::milliseconds serviceLook{500};
constexpr std::chrono::milliseconds serviceGrace{2000};

std::atomic<std::uint32_t> nextRequestId{1};

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// An exchange that could not finish: what the caller is told.
Reply ioFailure(platform::WinCode code, const std::atomic<bool>* cancel) {
    if (cancelled(cancel)) return agentFailure(ReplyStatus::agentMissing);
    if (code == platform::winerr::brokenPipe) return agentInterrupted();
    return agentFailure(ReplyStatus::timeout);
}

// How an exchange ended: with its own answer, or broken off (its answer
// missing, late or unreadable), or before the request could be written.
enum class Exchange { answered, notWritten, broken };

Reply agentTransact(platform::PipeConnection& pipe, MessageType type, const Bytes& payload, Clock::time_point deadline,
                    const std::atomic<bool>* cancel, Exchange& ended) {
    const platform::PipeWait wait{deadline, cancel};
    ended = Exchange::broken;
    tvrc::Frame request;
    request.op = static_cast<std::uint16_t>(type);
    request.requestId = nextRequestId.fetch_add(1);
    Bytes frame;
    try {
        request.payload = payload;
        frame = tvrc::encodeFrame(request);
    } catch (const std::exception&) {
        tvrc::wipeBytes(request.payload);
        return agentFailure(ReplyStatus::protocolError);
    }
    tvrc::wipeBytes(request.payload);
    const platform::WinCode written = pipe.writeAll(frame, wait);
    tvrc::wipeBytes(frame);
    if (written != platform::winerr::success) {
        ended = Exchange::notWritten;
        return ioFailure(written, cancel);
    }

    // Sized from the answer's own header: no buffer beyond what it announces.
    auto message = pipe.readMessage(tvrc::pipeFraming, wait);
    if (!message.ok()) return ioFailure(message.error(), cancel);
    Reply answer = agentFailure(ReplyStatus::protocolError);
    tvrc::Frame frameIn;
    if (tvrc::decodeFrame(*message, frameIn) && frameIn.requestId == request.requestId &&
        frameIn.op == static_cast<std::uint16_t>(MessageType::reply)) {
        Reply decoded;
        if (tvrc::decodeReply(frameIn.payload, decoded)) {
            answer = std::move(decoded);
            ended = Exchange::answered;
        }
    }
    tvrc::wipeBytes(frameIn.payload);
    tvrc::wipeBytes(*message);
    return answer;
}

// Connects to the agent's pipe until the deadline, checks that its server is
// the agent and sends the hello: the hello's reply, ok when the connection
// is ready for requests (it stays closed otherwise).
Reply openAgentPipe(platform::PipeConnection& pipe, Clock::time_point deadline, const std::atomic<bool>* cancel) {
    const std::string pipePath = std::string("\\\\.\\pipe\\") + names::agentPipe;
    const Clock::time_point connectStart = Clock::now();
    std::optional<Clock::time_point> serviceLookedAt;
    for (;;) {
        if (cancelled(cancel)) return agentFailure(ReplyStatus::agentMissing);
        auto opened = platform::connectPipe(pipePath);
        if (opened.ok()) {
            pipe = std::move(opened.value());
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline) return agentFailure(ReplyStatus::agentMissing);
        if (opened.error() != platform::winerr::fileNotFound && opened.error() != platform::winerr::pipeBusy)
            return agentFailure(ReplyStatus::agentMissing);
        // No pipe and the agent's service stopped (or not there): nothing will
        // serve it before the deadline, so the caller hears it now rather
        // than a minute later.
        if (opened.error() == platform::winerr::fileNotFound && now - connectStart >= serviceGrace &&
            (!serviceLookedAt || now - *serviceLookedAt >= serviceLook)) {
            serviceLookedAt = now;
            if (!agentServiceState()) return agentFailure(ReplyStatus::agentMissing);
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(connectRetry, deadline - now));
    }
    if (!agentPipeTrusted(pipe)) {
        pipe.close();
        return agentFailure(ReplyStatus::integrityFailure);
    }
    Exchange ended = Exchange::broken;
    Reply hello = agentTransact(pipe, MessageType::hello, {}, deadline, cancel, ended);
    if (ended != Exchange::answered || hello.status != ReplyStatus::ok) pipe.close();
    return hello;
}

}  // namespace

Reply agentFailure(ReplyStatus status) {
    Reply reply;
    reply.status = status;
    reply.code = agentStatusText(status);
    return reply;
}

Reply agentInterrupted() {
    Reply reply = agentFailure(ReplyStatus::timeout);
    reply.code = "AGENT_INTERRUPTED";
    return reply;
}

Reply agentRequest(MessageType type, Bytes payload, int timeoutMs, const std::atomic<bool>* cancel) {
    AgentConnection connection;
    return connection.request(type, std::move(payload), timeoutMs, cancel);
}

AgentConnection::~AgentConnection() { close(); }

void AgentConnection::close() { pipe_.close(); }

Reply AgentConnection::request(MessageType type, Bytes payload, int timeoutMs, const std::atomic<bool>* cancel) {
    struct WipeOnExit {
        Bytes& bytes;
        ~WipeOnExit() { tvrc::wipeBytes(bytes); }
    } wipePayload{payload};
    if (payload.size() > payloadLimit) return agentFailure(ReplyStatus::protocolError);
    if (cancelled(cancel)) return agentFailure(ReplyStatus::agentMissing);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    Exchange ended = Exchange::broken;
    if (pipe_.isOpen()) {
        Reply reused = agentTransact(pipe_, type, payload, deadline, cancel, ended);
        if (ended == Exchange::answered) return reused;
        pipe_.close();
        if (ended != Exchange::notWritten || cancelled(cancel)) return reused;
    }
    Reply hello = openAgentPipe(pipe_, deadline, cancel);
    if (!pipe_.isOpen()) return hello;
    ++opened_;
    if (type == MessageType::hello) return hello;
    Reply answer = agentTransact(pipe_, type, payload, deadline, cancel, ended);
    if (ended != Exchange::answered) pipe_.close();
    return answer;
}

}  // namespace torva::nexory
