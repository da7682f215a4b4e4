#include "agent/log/agent_log.h"

#include <optional>

#include "agent/base/agent_files.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

// "agent.log" kept open between lines, with the folder it was found in: a
// line then costs a look at the handle and one write, not a walk of the
// whole folder path. The handle shares delete, so readers and cleaners may
// still move or remove the file; a file that is no longer the one named
// "agent.log" (moved away, removed with its folder, or replaced) is found
// again the long way.
class KeptLog {
public:
    void append(std::string_view line) {
        std::lock_guard lock(mutex_);
        if (!stillNamed() && !reopen()) return;
        if (size_ > agentLogRotateSize) {
            file_.close();
            (void)platform::moveReplacing(current_, previous_);
            if (!open()) return;
        }
        std::string bytes(line);
        bytes += '\n';
        if (file_.write(bytes) == platform::winerr::success) size_ += bytes.size();
        else file_.close();  // found again on the next line
    }

private:
    // The kept handle is still the file named "agent.log" (the same file
    // identity under the name); its size is read afresh, since others may
    // have cut or grown the file.
    bool stillNamed() {
        if (!file_.isOpen()) return false;
        const auto info = file_.info();
        const auto named = platform::fileInfo(current_);
        if (!info || info->hardLinks == 0 || !named || !(named->id == info->id)) {
            file_.close();
            return false;
        }
        size_ = info->size;
        return true;
    }

    // The long way, as before every line when nothing is kept: the folder
    // found (and made when gone), a rotation when the size cannot be read or
    // is past the limit, then the file opened.
    bool reopen() {
        const std::string logs = agentLogsFolder();
        if (logs.empty()) return false;
        (void)platform::createFolders(logs);
        current_ = logs + "\\" + std::string(agentLogFileName);
        previous_ = logs + "\\" + std::string(agentLogPreviousName);
        if (platform::entryKind(current_) != platform::EntryKind::missing) {
            const auto info = platform::fileInfo(current_);
            if (!info || info->size > agentLogRotateSize) (void)platform::moveReplacing(current_, previous_);
        }
        return open();
    }

    bool open() {
        auto opened = platform::openForAppend(current_, platform::shareAll);
        if (!opened) return false;
        const auto info = opened->info();
        if (!info) return false;
        file_ = std::move(*opened);
        size_ = info->size;
        return true;
    }

    std::mutex mutex_;
    platform::File file_;
    std::string current_;
    std::string previous_;
    std::uint64_t size_ = 0;
};

KeptLog& keptLog() {
    static auto* log = new KeptLog();  // lives until the process ends: detached threads log at exit
    return *log;
}

}  // namespace

void appendAgentLog(std::string_view line) noexcept {
    try {
        keptLog().append(line);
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
