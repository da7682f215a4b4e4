// A service that starts and stops like the agent but never serves the
// agent's pipe: what a broken new agent program looks like to the updater.
#include <atomic>
#include <chrono>
#include <thread>

#include "common/names/names.h"
#include "platform/services/service_dispatcher.h"

namespace {

std::atomic<bool> stopping{false};
platform::ServiceStatusHandle statusHandle;

void report(std::uint32_t state) {
    platform::ServiceStatus s;
    s.currentState = state;
    s.controlsAccepted = state == platform::svc::running ? platform::svc::acceptStop : 0;
    platform::setServiceStatus(statusHandle, s);
}

}  // namespace

int main() {
    const auto code = platform::runServiceDispatcher(torva::nexory::names::agentService, [](const std::vector<std::string>&) {
        auto handle = platform::registerServiceControlHandler(
            torva::nexory::names::agentService, [](std::uint32_t control, std::uint32_t) -> platform::WinCode {
                if (control == platform::svc::controlStop) stopping = true;
                return 0;
            });
        if (!handle) return;
        statusHandle = *handle;
        report(platform::svc::running);
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        report(platform::svc::stopped);
    });
    return code == 0 ? 0 : 3;
}
