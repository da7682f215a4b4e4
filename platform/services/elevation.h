#pragma once
// Starting a program with elevated rights: ShellExecuteEx with the "runas"
// verb. On Windows the Application Information service shows the consent
// prompt and creates the elevated process; here the service manager's broker
// plays that service. The prompt's answer is a setting of the machine
// (elevation_standin.h), the elevated process runs as the administrator
// account that answered, and the program runs from the caller's open file
// (nothing can be swapped in under its name between the check and the
// start). Windows exit codes are 32 bits wide: the elevated program reports
// its own through exitProcess.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "platform/base/result.h"

namespace platform {

inline constexpr WinCode errorCancelled = 1223;     // ERROR_CANCELLED: the prompt was declined
inline constexpr WinCode errorBadExeFormat = 193;   // ERROR_BAD_EXE_FORMAT
inline constexpr std::uint32_t stillActive = 259;   // STILL_ACTIVE
// The exit code of a process ended by a signal (as by TerminateProcess from
// outside): STATUS_CONTROL_C_EXIT.
inline constexpr std::uint32_t exitCodeTerminated = 0xC000013Au;

struct ElevatedStart {
    const File* program = nullptr;  // opened with accessExecute; the file that runs
    std::string parameters;         // split at blanks; double quotes group
    std::string workingFolder;      // Windows form; empty: C:\Windows\System32
};

// The process handle that came back: it waits for the process and reads its
// exit code. Closing it does not end the process.
class ElevatedProcess {
public:
    ElevatedProcess() = default;
    ElevatedProcess(int channel, ProcessId pid) : channel_(channel), pid_(pid) {}
    ~ElevatedProcess();
    ElevatedProcess(ElevatedProcess&& other) noexcept;
    ElevatedProcess& operator=(ElevatedProcess&& other) = delete;  // a handle is kept where it came back
    ElevatedProcess(const ElevatedProcess&) = delete;
    ElevatedProcess& operator=(const ElevatedProcess&) = delete;

    ProcessId id() const noexcept { return pid_; }
    // WaitForSingleObject: success once the process has ended, waitTimeout
    // while it runs past the time-out (none: no limit), invalidHandle when
    // the handle was lost (the broker went away).
    WinCode wait(std::optional<std::chrono::milliseconds> timeout);
    // GetExitCodeProcess: stillActive while it runs.
    Result<std::uint32_t> exitCode();

private:
    void close() noexcept;
    int channel_ = -1;
    ProcessId pid_ = 0;
    std::optional<std::uint32_t> exitCode_;
    bool lost_ = false;
};

// The prompt declined gives errorCancelled; a program the host cannot start
// errorBadExeFormat, accessDenied or sharingViolation (a descriptor holds it
// open for writing); a handle without execute access accessDenied; no broker
// rpcServerUnavailable.
Result<ElevatedProcess> shellExecuteElevated(const ElevatedStart& start);

// ExitProcess: ends the process with a 32-bit exit code. A program started
// elevated hands the whole code to the broker first; the host sees its low
// 8 bits.
[[noreturn]] void exitProcess(std::uint32_t code);

// The variable that names the exit channel of an elevated program:
// "<descriptor>:<broker pid>", honoured only by the broker's own child.
inline constexpr const char* exitChannelVariable = "NEXORY_EXIT_CHANNEL";

}  // namespace platform
