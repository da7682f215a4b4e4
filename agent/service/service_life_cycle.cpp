#include "agent/service/service_life_cycle.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include <juce_events/juce_events.h>

#include "platform/processes/process_heap.h"
#include "platform/services/service_dispatcher.h"

#include "common/names/names.h"
#include "agent/base/agent_files.h"
#include "agent/https/https_client.h"
#include "agent/log/agent_log.h"
#include "agent/log/agent_log_line.h"
#include "agent/pipe/pipe_server.h"
#include "agent/pipe/process_snapshot.h"
#include "agent/service/request_dispatcher.h"
#include "agent/usage/usage_counter.h"

namespace torva::nexory {

namespace {

// Raised by a stop or shutdown control: the accept loop ends, and work in
// progress (the HTTPS exchanges) may be abandoned.
std::atomic<bool> stopServing{false};
std::atomic<bool> agentStopping{false};

// Arenas of the agent's heap, whatever the number of connections.
constexpr int heapArenas = 2;

// The one line the program prints when it is started outside the service manager.
constexpr const char* agentConsoleLine =
    "Harbelle Nexory agent: runs as the Windows service installed by Harbelle Nexory.";

std::mutex statusMutex;
platform::ServiceStatus serviceStatus{platform::svc::ownProcess, platform::svc::startPending, 0, 0, 0, 0, 0};
platform::ServiceStatusHandle statusHandle;

// Changes the record under its lock and reports it.
template <typename Change>
void report(Change change) {
    std::lock_guard lock(statusMutex);
    change(serviceStatus);
    platform::setServiceStatus(statusHandle, serviceStatus);
}

}  // namespace

int agentMain(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) return 2;
    // A thread per connection: the threads share the heap, as a Windows
    // process's threads do, instead of each growing an arena of its own.
    platform::shareProcessHeap(heapArenas);
    const platform::WinCode dispatched = platform::runServiceDispatcher(names::agentService, agentServiceMain);
    if (dispatched == platform::winerr::success) return 0;
    std::fputs(agentConsoleLine, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 3;
}

void agentServiceMain(const std::vector<std::string>&) {
    auto registered = platform::registerServiceControlHandler(names::agentService, agentServiceControl);
    if (!registered.ok()) return;
    {
        std::lock_guard lock(statusMutex);
        statusHandle = registered.value();
    }
    report([](platform::ServiceStatus& s) {
        s.currentState = platform::svc::running;
        s.controlsAccepted = platform::svc::acceptStop | platform::svc::acceptShutdown;
        s.checkPoint = 0;
        s.waitHint = 0;
    });
    bool failed = false;
    try {
        runAgent();
    } catch (...) {
        failed = true;
    }
    report([failed](platform::ServiceStatus& s) {
        if (failed) {
            s.win32ExitCode = platform::winerr::serviceSpecificError;
            s.serviceSpecificExitCode = 1;
        }
        s.currentState = platform::svc::stopped;
        s.controlsAccepted = 0;
        s.checkPoint = 0;
        s.waitHint = 0;
    });
}

platform::WinCode agentServiceControl(std::uint32_t control, std::uint32_t) {
    switch (control) {
        case platform::svc::controlStop:
        case platform::svc::controlShutdown:
            report([](platform::ServiceStatus& s) {
                ++s.checkPoint;
                s.currentState = platform::svc::stopPending;
                s.controlsAccepted = 0;
                s.waitHint = 5000;
            });
            agentStopping = true;
            stopServing = true;
            wakePipeServer(names::agentPipe);
            return platform::winerr::success;
        case platform::svc::controlInterrogate: return platform::winerr::success;
        default: return 120;  // ERROR_CALL_NOT_IMPLEMENTED
    }
}

namespace {

// An event line of the HTTPS client without network is a moment offline.
constexpr std::string_view offlineMark = " https role=agent status=needsNetwork ";

void installLogObserver(std::shared_ptr<usage::Counter> counter) {
    setAgentLogObserver([counter](const std::string& line) {
        appendAgentLog(line);
        if (counter && line.size() >= offlineMark.size() && line.find(offlineMark) != std::string::npos)
            counter->noteOffline(logTimeNow());
    });
}

}  // namespace

void runAgent() {
    // JUCE's message manager lives on this thread for the whole run.
    juce::ScopedJuceInitialiser_GUI juce;
    // The counter reports a counts file it had to drop while it is built,
    // before the observer that feeds it can exist: that line still goes to
    // the file.
    setAgentLogObserver([](const std::string& line) { appendAgentLog(line); });
    auto counter = usage::makeUsageCounter();
    installLogObserver(counter);
    handStopFlagIn(&agentStopping);
    auto context = std::make_shared<DispatchContext>();
    context->service = std::make_shared<AgentService>();
    context->hosts = std::make_shared<HostRegistry>(hostsFilePath(), processCreationTime);
    context->usage = counter;
    auto entry = std::make_shared<RequestEntry>(makeDispatchEntry(context));
    servePipe(names::agentPipe, *entry, stopServing);
    if (counter) usage::flushWithin(counter, 1000);
    handStopFlagIn(nullptr);
}

}  // namespace torva::nexory
