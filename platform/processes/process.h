#pragma once
// Processes of the stand-in machine: the own program, the process list (from
// /proc) and a child runner.
//
// - `ownProgramPath()` reads `/proc/self/exe`: Windows form when the program
//   lies inside one of the machine's drives (a test copies a program to
//   `C:\Program Files\...` and starts it there), else the host path text.
//   `ownProcessId()` is the host pid.
// - `processList()` reads `/proc`: pid, parent pid, image path (Windows form
//   inside the machine, else the host path; empty for kernel threads and
//   processes we may not look into), executable name (the image's file name,
//   so `TorvaNexoryAgent.exe` stays whole and a program copied as
//   `Ableton Live 12 Suite.exe` is named so, as a Toolhelp snapshot names it; the kernel's 15-character name only
//   when there is no image) and creation time as FILETIME (start ticks from
//   `/proc/<pid>/stat` plus the boot time `btime` of `/proc/stat`, read once
//   per process so a process's creation time never changes between reads;
//   the kernel's tick is 10 ms). Zombies and processes already ending (the
//   kernel's PF_EXITING: their image is let go before they are zombies) are
//   left out, processes that end mid-read are skipped, and the list is empty
//   only when `/proc` cannot be read. `processById` also refuses the id of a
//   secondary thread;
//   `processAlive` is false for a zombie. `creationTimeOf(pid)` reads only the
//   creation time (0 for no live process).
// - **Other machines on the host.** Every stand-in machine's programs run on
//   the one host, but a process started in another machine (its initial
//   environment names another `NEXORY_MACHINE_ROOT`) is not one of this
//   computer's: `processList` and `processById` leave it out, as Windows
//   never lists another computer's processes. A process naming no root (a
//   host program) stays listed; the own process always is. A process whose
//   environment the host hides from us (another uid's, when we are not
//   root) cannot tell its machine: it stays listed only when its uid plays
//   one of this machine's accounts (`accountOfUid`), so this machine's other
//   accounts are still named while another machine's agent or DAW is not.
//   A snapshot reads the accounts table once per uid, and knows kernel
//   threads (the kernel's PF_KTHREAD) from their stat alone: they have no
//   image, command line or environment and all run with the kernel's
//   credentials, so one of them answers the machine check for all.
//   A process that pointed itself at a machine after it started
//   (`useMachineRoot`) is known by the root it was started with.
//   `creationTimeOf`, `processAlive` and `processCreationTimes` read the
//   kernel alone and do not tell machines apart.
// - **Images the host hides.** Under the kernel's ptrace rules a process may
//   not read `/proc/<pid>/exe` of another uid's process, so with real uids a
//   service (the agent, uid 62001+) could never see which program a client
//   runs. On Windows a service opens any process for limited query and reads
//   its image name. The one stand-in of that is in `process_image.cpp`
//   (`imageFromServiceManager`, used by `processById` only when the link read
//   fails with EACCES/EPERM): it asks the service manager (`processImageOf`),
//   which answers only the image path (Windows form inside the machine) and
//   the creation time, and only to the processes it started for services
//   and to administrators; everyone else gets access denied (5). The answer
//   counts only when its creation time is the one we read (within the one
//   second by which two readers' boot times may differ), and is kept per
//   process (id, creation time) while the kernel's name of the process stays
//   the same (exec renames a process but keeps its id and start time).
//   `processList` never asks: a snapshot leaves such images empty but,
//   as a Toolhelp snapshot names every process, still names them: by the
//   program name they were started under (argv[0]'s file name) when the
//   kernel's 15-character name begins it, else by the kernel's name.
// - **The file a process runs** (`RunningImage`, read with a hold on it by
//   `holdRunningImage` of platform/services/process_records.h): its path and the
//   identity (volume and index) of the image the process maps, which stays
//   that of the file it was started from (or last exec'd) whatever has been
//   renamed over its path since; the host lets nobody write that file while
//   the process runs it. Read afresh on every call (exec changes it), from
//   `/proc/<pid>/exe`, or from the service manager's `processImageOf` when
//   the host hides it; never kept.
// - **Answers kept per live process** (`process_cache.h`,
//   `LiveProcessCache`): what cannot change while a process lives (its
//   session, its account, its program, "this server is the agent") is kept
//   per `ProcessKey` (pid, creation time, the uid the caller saw it with), so a
//   reused pid or a process that switched uids is asked about afresh; at most
//   a fixed number of processes, all forgotten at once when full.
// - `runChild` starts a program (Windows-form path through the drive map, or a
//   host path; PATH is not searched) with `posix_spawn` in its own process
//   group, standard input from `/dev/null`, standard output and error on one
//   pipe, our environment plus `environment` (same names replaced), and an
//   optional working folder. It polls the pipe and a pidfd of the child, so it
//   returns as soon as the child ends; `pollPeriod` only bounds how late the
//   time-out and `cancelled` are seen. On time-out or cancel the child's whole
//   process group gets SIGKILL (`timedOut`/`cancelled`, `killed`, exit code
//   -1). Output beyond `outputLimit` is read and dropped, so a chatty child
//   never blocks. A child that dies of a signal gives `exitCodeSignalled` (-1)
//   with `signalNumber`; one that cannot start gives `started = false` and
//   `startError` (2 missing file or working folder, 3 missing drive or no
//   valid path, 5 not executable, 267 working folder that is no valid path). A grandchild that keeps the
//   pipe open is not waited for.
// - Tests start `build/test-programs/platform_process_probe`
//   (`tests/platform/test-programs/`), a probe with verbs such as `own-path`,
//   `exit <n>`, `both`, `spam <bytes>`, `sleep <ms>`.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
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
// The same snapshot with only each process's creation time, as the system's
// process information lists them all at once: no image, name or parent is
// read. Empty only when /proc cannot be read.
std::map<ProcessId, FileTime> processCreationTimes();
// One live process; empty when no live process has that id (ids of threads
// other than a process's main thread name no process). An image that the
// host does not let us read (another uid's process) is asked of the service
// manager, as a service on Windows may query any process's image name;
// processList never asks.
std::optional<ProcessEntry> processById(ProcessId pid);
// The program file a live process runs: its path (as processById names it)
// and the identity of the file itself, which stays that of the file the
// process was started from (or last exec'd), whatever has been renamed over
// its path since.
struct RunningImage {
    std::string path;
    FileId file;
    FileTime creationTime = 0;
};

// The image name a live process has in a snapshot (processList), asking
// nobody; empty when no such process is seen. Quick enough for every
// connection, but a process whose image the host hides from us may give
// itself another name, so it tells apart what to count, never whom to trust.
std::string listedImageName(ProcessId pid);

// The creation time of a live process (never asking anyone), 0 when no live
// process has that id.
FileTime creationTimeOf(ProcessId pid);
bool processAlive(ProcessId pid);

// OpenProcess(PROCESS_TERMINATE) and TerminateProcess of the live process
// with that id and creation time (a process made later under a reused id is
// never ended). invalidParameter when no such process lives; accessDenied
// when the caller may not end it (the host's own rule: its uid, or root).
WinCode terminateProcess(ProcessId pid, FileTime createdAt);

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

// CreateProcess without waiting for the program: it runs in a session of its
// own with our environment, standard streams on /dev/null, and outlives us.
// The command line is split as Windows splits one (blanks separate, double
// quotes group); its first part is the program's own name. Start failures
// are those of runChild.
struct StartOptions {
    std::string program;       // Windows-form or host path
    std::string commandLine;   // "\"<program>\" arguments..."
    std::string workingFolder; // empty keeps ours
};
Result<ProcessId> startProcess(const StartOptions& options);
// The parts of a command line, as startProcess splits it.
std::vector<std::string> commandLineParts(std::string_view commandLine);

}  // namespace platform
