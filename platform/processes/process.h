#pragma once
// Processes of the stand-in machine: the own program, the process list (from
// /proc) and a child runner.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/base/result.h"

namespace platform {

using ProcessId = std::uint32_t;

// The running program's path: Windows form when the program lies inside the
// machine, else the host path text.
std::string ownProgramPath();
// GetCurrentDirectory: the working folder in Windows form, empty when the
// host working folder lies outside the machine's drives (no Windows path
// names it).
std::string currentFolderPath();
ProcessId ownProcessId() noexcept;

struct ProcessEntry {
    ProcessId pid = 0;
    ProcessId parent = 0;
    std::string exeName;          // the image's file name ("TorvaNexory.exe", "reaper")
    std::string imagePath;        // Windows form inside the machine, else the host path; may be empty
    FileTime creationTime = 0;    // FILETIME
};

// A snapshot of every live process the host lets us see (zombies are left
// out). Empty only when /proc cannot be read: the own process is always in
// a good snapshot. Processes that end while the list is read are skipped.
std::vector<ProcessEntry> processList();
// One live process; empty when no live process has that id (ids of threads
// other than a process's main thread name no process). An image that the
// host does not let us read (another uid's process) is asked of the service
// manager, as a service on Windows may query any process's image name;
// processList never asks.
std::optional<ProcessEntry> processById(ProcessId pid);
// The creation time of a live process (never asking anyone), 0 when no live
// process has that id.
FileTime creationTimeOf(ProcessId pid);
bool processAlive(ProcessId pid);

struct ChildOptions {
    std::string program;                    // Windows-form or host path (absolute; PATH is not searched)
    std::vector<std::string> arguments;     // after the program
    std::vector<std::pair<std::string, std::string>> environment;  // added to ours, replacing same names
    std::string workingFolder;              // Windows-form or host path; empty keeps ours
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};
    std::chrono::milliseconds pollPeriod{std::chrono::milliseconds(50)};
    std::size_t outputLimit = 1u << 20;      // bytes of merged output kept; the rest is read and dropped
    std::function<bool()> cancelled;         // polled; true kills the child
};

// A child killed by a signal it did not ask for (other than our own kill)
// reports this exit code; signalNumber tells which signal.
inline constexpr int exitCodeSignalled = -1;

struct ChildOutcome {
    bool started = false;
    WinCode startError = winerr::success;  // why it did not start (file not found, access denied, ...)
    bool timedOut = false;   // the time-out passed; the child was killed
    bool cancelled = false;  // the cancel callback rose; the child was killed
    bool killed = false;     // timedOut or cancelled
    int exitCode = -1;       // the child's exit code (0..255), or -1 when killed or signalled
    int signalNumber = 0;    // the signal that ended the child, 0 when it exited
    std::string output;      // standard output and error, merged, at most outputLimit bytes
    ProcessId pid = 0;
};

// Runs a child in its own process group with standard input from /dev/null
// and standard output and error merged into one pipe, polling until it ends,
// the time-out passes or the cancel flag rises; then the child's whole
// process group is killed. Returns as soon as the child ends (the poll
// period only bounds how late the time-out and the cancel flag are seen).
ChildOutcome runChild(const ChildOptions& options);

}  // namespace platform
