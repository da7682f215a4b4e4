#pragma once
// The restart of the application into its program file: after the updater
// replaced it, or when this process runs from a file the updater set aside.
// The new process is told the old one's id ("--after-update=") and waits for
// it to end before it starts; it starts hidden (" --login") unless the old
// one showed a window (in the foreground, unless the caller says).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace torva::nexory::updates {

// "\"<program>\" --after-update=<pid>", with " --login" unless shown.
std::string relaunchCommandLine(const std::string& program, std::uint32_t processId, bool windowShown);

// Starts the program; on success logs, calls `leave` (the application's
// quit when empty) and gives true. Message thread. `shown` empty: shown
// when a window of this process is visible in the foreground.
bool relaunch(const std::string& program, const std::function<void()>& leave = {},
              std::optional<bool> shown = std::nullopt);

// Waits at most 20 s for the process named by "--after-update=" in the
// command line to end.
void waitForPreviousProcess(const std::string& commandLine);

// The installed program beside this process's file, when this process runs
// from another file name (the one the updater set aside); else empty.
std::string runningFromReplacedFile();

// One log line, then relaunch, shown again when `windowShown`.
bool restartInstalledProgram(const std::string& program, bool windowShown, const std::function<void()>& leave = {});

}  // namespace torva::nexory::updates
