// A scripted double of the agent for the client's tests: a service that the
// service manager starts under the agent's account and that serves the
// agent's pipe. It answers hellos as the agent does; other requests as its
// first start argument says (every answer names its connection in its
// account, "connection-<n>", n counted from 1):
//   answer    status ok, code "ANSWERED_<type>_<request id>"
//   once      as answer, then closes the connection (an agent letting an
//             idle connection go)
//   late      as answer, the first request of each connection 300 ms late
//   wrong-id  an answer carrying another request id
//   close     closes the connection without answering
//   silent    never answers
//   garbage   an answer frame whose reply does not decode
//   no-pipe   runs without ever serving the pipe
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/names/names.h"
#include "common/tvrc/tvrc.h"
#include "platform/pipes/local_pipe.h"
#include "platform/services/service_dispatcher.h"

namespace {

using namespace torva::nexory;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* pipeName = names::agentPipe;
std::atomic<bool> stopping{false};
platform::ServiceStatusHandle statusHandle;

void report(std::uint32_t state) {
    platform::ServiceStatus s;
    s.currentState = state;
    s.controlsAccepted = state == platform::svc::running ? platform::svc::acceptStop : 0;
    platform::setServiceStatus(statusHandle, s);
}

Bytes answer(std::uint32_t id, const Reply& reply) {
    tvrc::Frame f;
    f.op = static_cast<std::uint16_t>(MessageType::reply);
    f.requestId = id;
    f.payload = tvrc::encodeReply(reply);
    return tvrc::encodeFrame(f);
}

std::atomic<int> connections{0};

void serve(platform::PipeConnection pipe, std::string mode) {
    const std::string connection = "connection-" + std::to_string(++connections);
    bool first = true;
    for (;;) {
        auto message = pipe.readMessage(tvrc::pipeFraming);
        if (!message.ok()) return;
        tvrc::Frame request;
        if (!tvrc::decodeFrame(*message, request)) return;
        Reply reply;
        reply.agentVersion = names::version;
        reply.account = connection;
        if (request.op == static_cast<std::uint16_t>(MessageType::hello)) {
            reply.status = ReplyStatus::ok;
            if (pipe.writeAll(answer(request.requestId, reply)) != platform::winerr::success) return;
            continue;
        }
        if (mode == "close") return;
        if (mode == "silent") continue;
        if (mode == "late" && std::exchange(first, false)) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Bytes bytes;
        if (mode == "garbage") {
            tvrc::Frame f;
            f.op = static_cast<std::uint16_t>(MessageType::reply);
            f.requestId = request.requestId;
            f.payload = {0xff, 0xff};
            bytes = tvrc::encodeFrame(f);
        } else {
            reply.status = ReplyStatus::ok;
            reply.code = "ANSWERED_" + std::to_string(request.op) + "_" + std::to_string(request.requestId);
            bytes = answer(mode == "wrong-id" ? request.requestId + 1 : request.requestId, reply);
        }
        if (pipe.writeAll(bytes) != platform::winerr::success || mode == "once") return;
    }
}

void serviceMain(const std::vector<std::string>& arguments) {
    const std::string mode = arguments.size() > 1 ? arguments[1] : "answer";
    auto handle = platform::registerServiceControlHandler(names::agentService, [](std::uint32_t control, std::uint32_t) {
        if (control == platform::svc::controlInterrogate) return platform::winerr::success;
        if (control != platform::svc::controlStop) return platform::WinCode{120};
        report(platform::svc::stopPending);
        stopping = true;
        return platform::winerr::success;
    });
    if (!handle.ok()) return;
    statusHandle = *handle;
    report(platform::svc::running);
    if (mode == "no-pipe") {
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        report(platform::svc::stopped);
        return;
    }
    platform::PipeListener listener;
    while (!stopping && !listener.isListening()) {
        if (auto created = platform::PipeListener::create(pipeName); created.ok())
            listener = std::move(created.value());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    while (!stopping) {
        auto client = listener.accept(platform::PipeWait{std::nullopt, &stopping});
        if (client.ok()) std::thread(serve, std::move(client.value()), mode).detach();
    }
    listener.close();
    report(platform::svc::stopped);
}

}  // namespace

int main() {
    return platform::runServiceDispatcher(names::agentService, serviceMain) == platform::winerr::success ? 0 : 3;
}
