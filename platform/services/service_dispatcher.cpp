/*
 * Runs a service program's side of its control channel to the manager. runServiceDispatcher takes
 * the inherited socket, exchanges "hello" for "start", starts the service main on its own thread
 * and then handles controls on the calling thread. The service main registers its handler and
 * reports its status through the same process-wide state, and a stopped status ends the control
 * loop. Both calls need the dispatcher to have recorded its channel first.
 */
#include "platform/services/service_dispatcher.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/services/internal/scm_wire.h"
#include "platform/base/win_path.h"

namespace platform {
namespace {

using scmwire::Message;

// The same value serves each registration, as there is one service per process; setServiceStatus
// accepts no other.
constexpr std::uint64_t statusHandleValue = 0x5c0de;

// The one dispatcher of this process, as on Windows.
struct Dispatcher {
    std::mutex mutex;  // guards handler, name and writes to the channel
    int channel = -1;
    std::string name;
    ServiceControlHandler handler;
    // Both flags are atomic because the control loop polls them without taking the mutex.
    std::atomic<bool> stopped{false};
    std::atomic<bool> mainReturned{false};
};

Dispatcher& dispatcher() {
    static Dispatcher d;
    return d;
}

// The inherited channel: a socket descriptor named by the environment.
int takeChannel() {
    const char* text = std::getenv(serviceChannelVariable);
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    // Descriptors 0 to 2 are the standard streams and cannot be the channel. Trailing text, as in
    // "12x", is refused as well.
    if (*end != '\0' || fd < 3 || fd > 65535) return -1;
    struct stat st{};
    // A number that names no open descriptor, or something other than a socket, is refused before
    // the environment or the descriptor is touched.
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
    // Not handed on to the service's own children.
    ::unsetenv(serviceChannelVariable);
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
}

}  // namespace

WinCode runServiceDispatcher(std::string_view serviceName, ServiceMain serviceMain) {
    Dispatcher& d = dispatcher();
    {
        std::lock_guard lock(d.mutex);
        // The channel stays recorded after a run has ended, so a second call gets this answer then
        // too.
        if (d.channel >= 0) return winerr::serviceAlreadyRunning;  // one dispatcher per process
    }
    const int channel = takeChannel();
    if (channel < 0) return winerr::failedServiceControllerConnect;
    if (!scmwire::send(channel, Message{{"op", "hello"}, {"name", std::string(serviceName)}})) {
        ::close(channel);
        return winerr::failedServiceControllerConnect;
    }
    // The manager has 30 seconds to answer the hello. After a failure here a new attempt finds no
    // channel, since takeChannel has already removed the variable.
    const auto start = scmwire::receive(channel, std::chrono::seconds(30));
    if (!start || scmwire::field(*start, "op") != "start") {
        ::close(channel);
        return winerr::failedServiceControllerConnect;
    }
    std::vector<std::string> arguments;
    // The count is capped, so an argc of 300 reads 257 arguments. A missing "argN" becomes an
    // empty string, which keeps the later ones in place.
    const std::uint32_t count = std::min<std::uint32_t>(scmwire::number(*start, "argc"), 257);
    for (std::uint32_t i = 0; i < count; ++i) arguments.push_back(scmwire::field(*start, "arg" + std::to_string(i)));
    // The service main can rely on a first argument, the service name, even when argc is 0 or
    // absent.
    if (arguments.empty()) arguments.emplace_back(serviceName);
    {
        // Recorded before the thread starts, because the service main may register its handler at
        // once, and that needs both channel and name.
        std::lock_guard lock(d.mutex);
        d.channel = channel;
        d.name = arguments.front();
    }

    std::thread serviceThread([&d, serviceMain = std::move(serviceMain), arguments] {
        if (serviceMain) serviceMain(arguments);
        // Ends the control loop even if the service main returns without having reported a stopped
        // status.
        d.mainReturned = true;
    });

    // Controls are delivered on this thread until the service has stopped.
    WinCode result = winerr::success;
    while (!d.stopped && !d.mainReturned) {
        // The short time-out lets the loop notice either flag within about 100 ms while no
        // controls arrive.
        const auto message = scmwire::receive(channel, std::chrono::milliseconds(100));
        if (!message) {
            char probe;
            // receive gives the same empty result for a time-out and a closed channel. The peek
            // tells them apart: 0 means end of stream, and a waiting packet is left for the next
            // receive.
            const ssize_t n = ::recv(channel, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0) {
                result = winerr::brokenPipe;  // the manager went away
                break;
            }
            continue;
        }
        if (scmwire::field(*message, "op") != "control") continue;
        // The handler is copied under the lock but called without it. A handler usually reports a
        // status, and setServiceStatus takes the same mutex, so holding it here would deadlock.
        ServiceControlHandler handler;
        {
            std::lock_guard lock(d.mutex);
            handler = d.handler;
        }
        const WinCode code = handler ? handler(scmwire::number(*message, "code"), scmwire::number(*message, "event"))
                                     : winerr::serviceCannotAcceptControl;
        std::lock_guard lock(d.mutex);
        scmwire::send(channel, Message{{"op", "controlResult"}, {"code", std::to_string(code)}});
    }
    // Waits for the service main even when the channel is lost; destroying a thread that is still
    // joinable would terminate the process.
    serviceThread.join();
    std::lock_guard lock(d.mutex);
    d.handler = nullptr;
    return result;
}

Result<ServiceStatusHandle> registerServiceControlHandler(std::string_view serviceName, ServiceControlHandler handler) {
    Dispatcher& d = dispatcher();
    std::lock_guard lock(d.mutex);
    if (d.channel < 0) return Result<ServiceStatusHandle>::failure(winerr::failedServiceControllerConnect);
    // The name must match the first start argument, ignoring case, which need not be the name
    // given to runServiceDispatcher. A later registration replaces the earlier handler.
    if (!equalsIgnoreCase(serviceName, d.name)) return Result<ServiceStatusHandle>::failure(winerr::serviceDoesNotExist);
    d.handler = std::move(handler);
    return ServiceStatusHandle{statusHandleValue};
}

WinCode setServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status) {
    Dispatcher& d = dispatcher();
    if (handle.value != statusHandleValue) return winerr::invalidHandle;
    if (status.currentState < svc::stopped || status.currentState > svc::paused) return winerr::invalidParameter;
    std::lock_guard lock(d.mutex);
    if (d.channel < 0) return winerr::invalidHandle;
    const Message m{{"op", "status"},
                    {"state", std::to_string(status.currentState)},
                    {"controls", std::to_string(status.controlsAccepted)},
                    {"win32ExitCode", std::to_string(status.win32ExitCode)},
                    {"specificExitCode", std::to_string(status.serviceSpecificExitCode)},
                    {"checkPoint", std::to_string(status.checkPoint)},
                    {"waitHint", std::to_string(status.waitHint)}};
    if (!scmwire::send(d.channel, m)) return winerr::brokenPipe;
    // Set only after the report was sent: if the loop ended sooner, the process could exit before
    // the manager heard of the stop.
    if (status.currentState == svc::stopped) d.stopped = true;
    return winerr::success;
}

}  // namespace platform
