/*
 * Finds a program's processes by comparing each /proc exe link with its image path, then signals
 * them or returns a pid. The two folder readers share one rule: names starting with a dot do not
 * count. UpdaterKiller repeats the process search on its own thread, and two atomic flags carry
 * the stop request in and the result out.
 */
#include "tests/app/program/machine_faults.h"

#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace program_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* nameOf(Fault fault) {
    switch (fault) {
    case Fault::fullPending: return "FullPending";
    case Fault::fullTemp: return "FullTemp";
    case Fault::updaterKilledAtStart: return "UpdaterKilledAtStart";
    case Fault::updaterKilledInRun: return "UpdaterKilledInRun";
    case Fault::agentKilled: return "AgentKilled";
    case Fault::agentHung: return "AgentHung";
    case Fault::storeSilent: return "StoreSilent";
    }
    return "?";
}

namespace {

// The processes whose image is `image`, in the order /proc lists them, until
// `each` says it has seen enough.
void forEachProcessOf(const fs::path& image, const std::function<bool(pid_t)>& each) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    while (const dirent* entry = ::readdir(proc)) {
        // Names that are not numbers, such as "self", give 0 and are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::error_code error;
        // The link cannot be read for a process that has just exited; the error code makes that a
        // skip, not an exception.
        const fs::path exe = fs::read_symlink(fs::path("/proc") / entry->d_name / "exe", error);
        if (!error && exe == image && !each(pid)) break;
    }
    ::closedir(proc);
}

}  // namespace

int signalProgram(const fs::path& image, int signal) {
    int sent = 0;
    forEachProcessOf(image, [&](pid_t pid) {
        if (::kill(pid, signal) == 0) ++sent;
        return true;
    });
    return sent;
}

pid_t processOf(const fs::path& image) {
    pid_t found = 0;
    forEachProcessOf(image, [&](pid_t pid) {
        found = pid;
        return false;
    });
    return found;
}

bool holdsRequest(const fs::path& pending) {
    std::error_code error;
    // A folder that cannot be opened gives an empty range, so the answer is false.
    for (const auto& entry : fs::directory_iterator(pending, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".")) return true;
    }
    return false;
}

std::string leftIn(const std::vector<fs::path>& folders) {
    std::string left;
    for (const auto& folder : folders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            // "a" and "b" give "a b", even from different folders.
            if (!name.starts_with(".")) left += (left.empty() ? "" : " ") + name;
        }
    }
    return left;
}

void UpdaterKiller::start(const fs::path& image, std::function<bool()> taken) {
    // Joins an earlier watcher first: assigning over a joinable std::thread terminates the
    // program, and the old thread could still set killed_ after its reset.
    stop();
    killed_ = false;
    watching_ = true;
    // The process is looked for in /proc, not asked of the service manager:
    // on a busy machine its three round trips a look can outlast a short run.
    watcher_ = std::thread([this, image, taken = std::move(taken)] {
        while (watching_) {
            const pid_t pid = processOf(image);
            if (pid == 0) {
                std::this_thread::sleep_for(100us);
                continue;
            }
            if (taken) {
                ::kill(pid, SIGSTOP);
                // The process is stopped whenever `taken` is asked, and runs only between SIGCONT
                // and the next SIGSTOP. The step limit or stop() also ends the loop, and the kill
                // still follows.
                for (int step = 0; step < 1000000 && watching_ && !taken(); ++step) {
                    ::kill(pid, SIGCONT);
                    std::this_thread::yield();
                    // A run that ended between two steps was not killed.
                    if (::kill(pid, SIGSTOP) != 0) return;
                }
            }
            ::kill(pid, SIGKILL);
            killed_ = true;
            return;
        }
    });
}

// Must not be called from `taken`, which runs on the watcher thread and would join itself.
void UpdaterKiller::stop() {
    watching_ = false;
    if (watcher_.joinable()) watcher_.join();
}

}  // namespace program_tests
