// A client of the agent's pipe for role tests.
// Without arguments it sends the hello and a hostQuery on one connection and
// prints what came back, one line:
//   "hello=<status> hostQuery=<status> <code>", or "closed" when the agent
// closed the connection without answering.
// With arguments, each "TYPE" or "TYPE:HEX" (the payload in hexadecimal) is
// sent as the first and only request of its own connection, and one line is
// printed per request: "TYPE <status> <affirmative> <nonce hex> <code>", or
// "TYPE closed". A last "hold MS" keeps the program alive that long after its
// requests, as a host program that goes on running.
// "held MS": opens its own program file without read sharing, as a scanner
// or an indexer may hold it, connects, and lets the file go MS ms later; it
// asks as without arguments meanwhile.
// "twice READY GO" (host paths): asks as without arguments, creates READY,
// waits (at most 20 s) until GO exists, and asks again on a new connection;
// two lines.
// Two ways of passing for another program:
//   "swap FILE": renames FILE over this program's own file first, then asks
//   as without arguments;
//   "handover PROGRAM": connects, waits until the agent has seen the
//   connection, forks a child that keeps it, and runs PROGRAM ("hold 1500")
//   in this process; the child then asks on the kept connection as without
//   arguments.
// Started by the service manager (it has a control channel) it runs as a
// service and prints its lines into its service log before it stops.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/names/names.h"
#include "common/tvrc/tvrc.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/pipes/local_pipe.h"
#include "platform/services/service_dispatcher.h"

namespace {

using namespace torva::nexory;
constexpr const char* agentPipe = names::agentPipePath;

// The reply to one request, or none when the connection ended.
bool exchange(platform::PipeConnection& pipe, std::uint16_t type, const tvrc::Bytes& payload, std::uint32_t id,
              Reply& reply) {
    const platform::PipeWait wait{std::chrono::steady_clock::now() + std::chrono::seconds(5), nullptr};
    tvrc::Frame request;
    request.op = type;
    request.requestId = id;
    request.payload = payload;
    if (pipe.writeAll(tvrc::encodeFrame(request), wait) != platform::winerr::success) return false;
    auto message = pipe.readMessage(tvrc::pipeFraming, wait);
    tvrc::Frame answer;
    return message.ok() && tvrc::decodeFrame(*message, answer) && answer.requestId == id &&
           tvrc::decodeReply(answer.payload, reply);
}

std::string askOn(platform::PipeConnection& pipe) {
    Reply hello, hosts;
    if (!exchange(pipe, static_cast<std::uint16_t>(MessageType::hello), {}, 1, hello)) return "closed";
    std::string line = "hello=" + std::to_string(static_cast<int>(hello.status));
    if (!exchange(pipe, static_cast<std::uint16_t>(MessageType::hostQuery), {}, 2, hosts)) return line + " closed";
    return line + " hostQuery=" + std::to_string(static_cast<int>(hosts.status)) + " " + hosts.code;
}

std::string askAgent() {
    auto pipe = platform::connectPipe(agentPipe);
    if (!pipe.ok()) return "no-pipe " + std::to_string(pipe.error());
    return askOn(*pipe);
}

// Asks as without arguments while its own program file is held, for `ms`
// milliseconds after it connected.
std::string askWhileHeld(int ms) {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "no-self";
    const auto path = platform::fromHostPath(self);
    if (!path) return "no-path";
    auto held = platform::openFile(*path, platform::accessRead, platform::shareNone, platform::Disposition::openExisting);
    if (!held.ok()) return "not-held " + std::to_string(held.error());
    auto pipe = platform::connectPipe(agentPipe);
    if (!pipe.ok()) return "no-pipe " + std::to_string(pipe.error());
    std::thread letGo([&held, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        held->close();
    });
    std::string line = askOn(*pipe);
    letGo.join();
    return line;
}

void askTwice(const std::string& ready, const std::string& go) {
    std::printf("%s\n", askAgent().c_str());
    std::fflush(stdout);
    std::fclose(std::fopen(ready.c_str(), "w"));
    for (int i = 0; i < 2000 && ::access(go.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("%s\n", askAgent().c_str());
}

// The connection made by this program, used by the child after this
// process became another program.
int handOver(const std::string& program) {
    auto pipe = platform::connectPipe(agentPipe);
    if (!pipe.ok()) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const pid_t child = ::fork();
    if (child == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::printf("%s\n", askOn(*pipe).c_str());
        std::fflush(stdout);
        ::_exit(0);
    }
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("hold"), const_cast<char*>("1500"),
                          nullptr};
    ::execv(program.c_str(), argv);
    return 1;
}

std::string hexOf(const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

tvrc::Bytes bytesOfHex(const std::string& hex) {
    tvrc::Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One line per request of the arguments; holds on when asked.
void askEach(const std::vector<std::string>& args) {
    std::uint32_t id = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "hold" && i + 1 < args.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(args[i + 1].c_str())));
            return;
        }
        const std::size_t colon = args[i].find(':');
        const auto type = static_cast<std::uint16_t>(std::atoi(args[i].substr(0, colon).c_str()));
        const tvrc::Bytes payload = colon == std::string::npos ? tvrc::Bytes{} : bytesOfHex(args[i].substr(colon + 1));
        std::string line = std::to_string(type);
        auto pipe = platform::connectPipe(agentPipe);
        Reply reply;
        if (!pipe.ok())
            line += " no-pipe";
        else if (!exchange(*pipe, type, payload, id++, reply))
            line += " closed";
        else
            line += " " + std::to_string(static_cast<int>(reply.status)) + " " + (reply.affirmative ? "1" : "0") + " " +
                    hexOf(reply.nonce.data(), reply.nonce.size()) + " " + reply.code;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

void work(const std::vector<std::string>& args) {
    if (args.empty())
        std::printf("%s\n", askAgent().c_str());
    else
        askEach(args);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "handover") return handOver(args[1]);
    if (args.size() == 3 && args[0] == "twice") {
        askTwice(args[1], args[2]);
        return 0;
    }
    if (args.size() == 2 && args[0] == "held") {
        std::printf("%s\n", askWhileHeld(std::atoi(args[1].c_str())).c_str());
        return 0;
    }
    if (args.size() == 2 && args[0] == "swap") {
        char self[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0 || std::rename(args[1].c_str(), self) != 0) return 1;
        args.clear();
    }
    if (std::getenv(platform::serviceChannelVariable) == nullptr) {
        work(args);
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
        work(args);
        status.currentState = platform::svc::stopped;
        platform::setServiceStatus(*handle, status);
    });
    return code == platform::winerr::success ? 0 : 1;
}
