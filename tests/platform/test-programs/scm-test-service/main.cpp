// A service for the service manager's tests.
//   Start arguments: "exit=N" stops with service-specific exit code N;
//   "crash" ends the process while running, without reporting STOPPED;
//   "no-stop" accepts no control.
//   Program argument "--late" sleeps 10 s before reaching the dispatcher.
// Reports START_PENDING, then RUNNING; on STOP reports STOP_PENDING
// (checkpoint counting from 1, wait hint 5000 ms), then STOPPED. While
// running it writes "<uid>\n<account>\n" to probe.txt in its local
// application-data folder. Started by hand it prints the dispatcher's error
// and exits with 3.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/machine_standin.h"
#include "platform/services/service_dispatcher.h"

namespace {

std::mutex mutex;
std::condition_variable stopAsked;
bool stopping = false;
platform::ServiceStatus status;
platform::ServiceStatusHandle handle;

void report(std::uint32_t state, std::uint32_t controls, std::uint32_t checkPoint, std::uint32_t waitHint) {
    status.currentState = state;
    status.controlsAccepted = controls;
    status.checkPoint = checkPoint;
    status.waitHint = waitHint;
    platform::setServiceStatus(handle, status);
}

void serviceMain(const std::vector<std::string>& arguments) {
    std::uint32_t exitCode = 0;
    bool crash = false;
    bool noStop = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].rfind("exit=", 0) == 0) exitCode = static_cast<std::uint32_t>(std::stoul(arguments[i].substr(5)));
        if (arguments[i] == "crash") crash = true;
        if (arguments[i] == "no-stop") noStop = true;
    }
    auto registered = platform::registerServiceControlHandler(arguments.at(0), [](std::uint32_t control, std::uint32_t) {
        if (control == platform::svc::controlInterrogate) return platform::winerr::success;
        if (control != platform::svc::controlStop) return platform::winerr::callNotImplemented;
        std::lock_guard lock(mutex);
        report(platform::svc::stopPending, 0, status.checkPoint + 1, 5000);
        stopping = true;
        stopAsked.notify_all();
        return platform::winerr::success;
    });
    if (!registered) return;
    handle = *registered;
    {
        std::lock_guard lock(mutex);
        report(platform::svc::startPending, 0, 1, 3000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (const auto probe = platform::toHostPath(platform::currentLocalAppData() + "\\probe.txt")) {
        std::ofstream out(*probe);
        out << ::geteuid() << "\n" << platform::currentAccountName() << "\n";
    }
    {
        std::lock_guard lock(mutex);
        report(platform::svc::running, noStop ? 0 : platform::svc::acceptStop, 0, 0);
    }
    if (crash) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::_exit(7);
    }
    std::unique_lock lock(mutex);
    stopAsked.wait(lock, [] { return stopping; });
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // lets tests see STOP_PENDING
    lock.lock();
    status.win32ExitCode = exitCode == 0 ? 0 : platform::winerr::serviceSpecificError;
    status.serviceSpecificExitCode = exitCode;
    report(platform::svc::stopped, 0, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--late") == 0) std::this_thread::sleep_for(std::chrono::seconds(10));
    const platform::WinCode code = platform::runServiceDispatcher("ScmTestService", serviceMain);
    if (code != platform::winerr::success) {
        std::printf("scm-test-service: dispatcher failed %u\n", code);
        return 3;
    }
    return 0;
}
