// A client of the agent's pipe for role tests: sends the hello and a
// hostQuery on one connection and prints what came back, one line:
//   "hello=<status> hostQuery=<status> <code>", or "closed" when the agent
// closed the connection without answering.
// Started by the service manager (it has a control channel) it runs as a
// service and prints the line into its service log before it stops.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/tvrc.h"
#include "platform/local_pipe.h"
#include "platform/service_dispatcher.h"

namespace {

using namespace torva::nexory;
constexpr const char* agentPipe = "\\\\.\\pipe\\store.torva.nexory.localtest.agent";

// The reply to one request, or none when the connection ended.
bool exchange(platform::PipeConnection& pipe, MessageType type, std::uint32_t id, Reply& reply) {
    const platform::PipeWait wait{std::chrono::steady_clock::now() + std::chrono::seconds(5), nullptr};
    tvrc::Frame request;
    request.op = static_cast<std::uint16_t>(type);
    request.requestId = id;
    if (pipe.writeAll(tvrc::encodeFrame(request), wait) != platform::winerr::success) return false;
    auto message = pipe.readMessage(wait);
    tvrc::Frame answer;
    return message.ok() && tvrc::decodeFrame(*message, answer) && answer.requestId == id &&
           tvrc::decodeReply(answer.payload, reply);
}

std::string askAgent() {
    auto pipe = platform::connectPipe(agentPipe);
    if (!pipe.ok()) return "no-pipe " + std::to_string(pipe.error());
    Reply hello, hosts;
    if (!exchange(*pipe, MessageType::hello, 1, hello)) return "closed";
    std::string line = "hello=" + std::to_string(static_cast<int>(hello.status));
    if (!exchange(*pipe, MessageType::hostQuery, 2, hosts)) return line + " closed";
    return line + " hostQuery=" + std::to_string(static_cast<int>(hosts.status)) + " " + hosts.code;
}

}  // namespace

int main() {
    if (std::getenv(platform::serviceChannelVariable) == nullptr) {
        std::printf("%s\n", askAgent().c_str());
        return 0;
    }
    const char* name = std::getenv(platform::serviceNameVariable);
    const std::string serviceName = name != nullptr ? name : "";
    const auto code = platform::runServiceDispatcher(serviceName, [&](const std::vector<std::string>&) {
        auto handle = platform::registerServiceControlHandler(serviceName, [](std::uint32_t, std::uint32_t) {
            return platform::WinCode{0};
        });
        if (!handle.ok()) return;
        platform::ServiceStatus status;
        status.serviceType = platform::svc::ownProcess;
        status.currentState = platform::svc::running;
        platform::setServiceStatus(*handle, status);
        std::printf("%s\n", askAgent().c_str());
        std::fflush(stdout);
        status.currentState = platform::svc::stopped;
        platform::setServiceStatus(*handle, status);
    });
    return code == platform::winerr::success ? 0 : 1;
}
