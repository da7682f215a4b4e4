#pragma once
// Processes of the stand-in machine: the own program, the process list (from
// /proc) and a child runner.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/result.h"

namespace platform {

using ProcessId = std::uint32_t;

// The running program's path: Windows form when the program lies inside the
// machine, else the host path text.
std::string ownProgramPath();
ProcessId ownProcessId() noexcept;

struct ProcessEntry {
    ProcessId pid = 0;
    ProcessId parent = 0;
    std::string exeName;          // the image's file name ("TorvaNexory.exe", "reaper")
    std::string imagePath;        // Windows form inside the machine, else the host path; may be empty
    FileTime creationTime = 0;    // FILETIME
};

// A snapshot of every process the host lets us see.
std::vector<ProcessEntry> processList();
std::optional<ProcessEntry> processById(ProcessId pid);
bool processAlive(ProcessId pid);

struct ChildOptions {
    std::string program;                    // Windows-form or host path
    std::vector<std::string> arguments;     // after the program
    std::vector<std::pair<std::string, std::string>> environment;  // added to ours
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};
    std::chrono::milliseconds pollPeriod{std::chrono::milliseconds(50)};
    std::size_t outputLimit = 1u << 20;      // bytes of merged output kept
    std::function<bool()> cancelled;         // polled; true kills the child
};

struct ChildOutcome {
    bool started = false;
    bool timedOut = false;
    bool killed = false;
    int exitCode = -1;      // the child's exit code, or -1
    std::string output;     // standard output and error, merged
    ProcessId pid = 0;
};

// Runs a child with no standard input and a merged output pipe, polling
// until it ends, the time-out passes or the cancel flag rises (then killed).
ChildOutcome runChild(const ChildOptions& options);

}  // namespace platform
