#include "agent/log/agent_log.h"

#include "agent/base/agent_files.h"
#include "platform/files/files.h"

namespace torva::nexory {

void appendAgentLog(std::string_view line) noexcept {
    try {
        const std::string logs = agentLogsFolder();
        if (logs.empty()) return;
        (void)platform::createFolders(logs);
        const std::string current = logs + "\\" + std::string(agentLogFileName);
        if (platform::entryKind(current) != platform::EntryKind::missing) {
            const auto info = platform::fileInfo(current);
            if (!info || info->size > agentLogRotateSize)
                (void)platform::moveReplacing(current, logs + "\\" + std::string(agentLogPreviousName));
        }
        std::string bytes(line);
        bytes += '\n';
        (void)platform::appendToFile(current, bytes);
    } catch (...) {
        // Logging never fails its caller.
    }
}

LogObserver& agentLogObserver() {
    static auto* observer = new LogObserver();  // lives until the process ends
    return *observer;
}

std::mutex& agentLogObserverMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

void setAgentLogObserver(LogObserver observer) {
    std::lock_guard lock(agentLogObserverMutex());
    agentLogObserver() = std::move(observer);
}

void emitLogLine(const std::string& line) noexcept {
    try {
        std::lock_guard lock(agentLogObserverMutex());
        if (const LogObserver& observer = agentLogObserver()) observer(line);
    } catch (...) {
    }
}

}  // namespace torva::nexory
