#include "agent/pipe/process_snapshot.h"

#include <chrono>
#include <mutex>

#include "platform/processes/process.h"

namespace torva::nexory {
namespace {

struct SnapshotCache {
    std::mutex mutex;
    std::map<std::uint32_t, std::uint64_t> processes;
    std::uint64_t takenAt = 0;  // tick in ms, 0 = never
    bool succeeded = false;
};

SnapshotCache& cache() {
    static auto* value = new SnapshotCache();  // lives for the whole process
    return *value;
}

std::uint64_t tickCount() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void retake(SnapshotCache& c, std::uint64_t now) {
    c.succeeded = snapshotProcesses(c.processes);
    c.takenAt = now == 0 ? 1 : now;
}

}  // namespace

bool snapshotProcesses(std::map<std::uint32_t, std::uint64_t>& processes) {
    // Creation times alone: the images and names of every process are not needed here.
    auto times = platform::processCreationTimes();
    // A good list always holds this process: an empty one is a failed read.
    if (times.empty()) return false;
    processes.clear();
    for (const auto& [pid, created] : times) processes[pid] = created;
    return true;
}

std::uint64_t processCreationTime(std::uint32_t processId) {
    if (processId == 0) return 0;
    SnapshotCache& c = cache();
    std::lock_guard lock(c.mutex);
    const std::uint64_t now = tickCount();
    bool takenNow = false;
    if (c.takenAt == 0 || now - c.takenAt > 500) {
        retake(c, now);
        takenNow = true;
    }
    if (!c.succeeded) return creationTimeUnknown;
    if (const auto found = c.processes.find(processId); found != c.processes.end()) return found->second;
    const std::uint64_t later = tickCount();
    if (!takenNow && later - c.takenAt > 50) {
        retake(c, later);
        if (!c.succeeded) return creationTimeUnknown;
        if (const auto found = c.processes.find(processId); found != c.processes.end()) return found->second;
    }
    return 0;
}

}  // namespace torva::nexory
