#pragma once
// The faults the program tests put the machine under, as its administrator
// (the test runs as root): a full folder is a small file system mounted over
// it (support/full_folder.h); a killed or hung service is a signal to its
// real process; the updater killed as the service manager starts it, or
// during its run once it has taken its work.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace program_tests {

enum class Fault { fullPending, fullTemp, updaterKilledAtStart, updaterKilledInRun, agentKilled, agentHung, storeSilent };

const char* nameOf(Fault fault);

// kill -9 (or -STOP, -CONT) of the running processes of a program of the
// machine, by the host path of its image; how many were signalled.
int signalProgram(const std::filesystem::path& image, int signal);

// A request (or a hand-over set) is waiting in the pending folder: a name
// that is not a writer's hidden temporary.
bool holdsRequest(const std::filesystem::path& pending);

// The names left in the folders (hidden temporaries of a writer aside),
// joined by spaces; empty when none.
std::string leftIn(const std::vector<std::filesystem::path>& folders);

// The first running process of a program of the machine, by the host path
// of its image; 0 when none runs.
pid_t processOf(const std::filesystem::path& image);

// Kills the first updater process the service manager starts, found by its
// image (the host path of the service's program): at once, or, in its run,
// holding it and letting it go in small steps until `taken` says it has
// taken its work.
class UpdaterKiller {
public:
    ~UpdaterKiller() { stop(); }
    void atStart(const std::filesystem::path& image) { start(image, {}); }
    void inRun(const std::filesystem::path& image, std::function<bool()> taken) { start(image, std::move(taken)); }
    void stop();
    // The kill was made.
    bool killed() const { return killed_; }

private:
    void start(const std::filesystem::path& image, std::function<bool()> taken);

    std::atomic<bool> watching_{false};
    std::atomic<bool> killed_{false};
    std::thread watcher_;
};

}  // namespace program_tests
