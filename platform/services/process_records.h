#pragma once
// What the service manager knows of processes: the record of each process
// it started for a service (what "session 0" and "runs under the service's
// account" mean here) and the image of any live process, which the manager
// may look into when a caller may not.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/base/win_error.h"
#include "platform/processes/process.h"
#include "platform/processes/program_hold.h"

namespace platform {

// What the broker recorded for a process it started for a service: this is
// what "session 0" and "runs under the service's account" mean here.
struct ServiceProcess {
    std::uint32_t pid = 0;
    std::string serviceName;
    std::string account;      // full account name ("NT SERVICE\<service name>")
    std::string accountSid;
};
// The record for a live process, or none (also when no broker answers).
std::optional<ServiceProcess> serviceProcessOf(std::uint32_t pid);
// The same, telling a process without a record (an empty answer) from a
// manager that does not answer (1722).
Result<std::optional<ServiceProcess>> lookupServiceProcess(std::uint32_t pid);
// Seams only tests use: isServiceProcess and processSessionId.
bool isServiceProcess(std::uint32_t pid, std::string_view serviceName, std::string_view account);
// 0 for a process the manager started for a service, 1 (the interactive
// session) for every other process.
std::uint32_t processSessionId(std::uint32_t pid);

// What the manager, which may look into every process, sees of a live
// process's program: its image path (Windows form inside the machine, else
// the host path), its creation time (FILETIME) and which file it runs,
// nothing more. The stand-in
// of a service opening a process for limited query: answered to the
// processes the manager started for services and to administrators; others
// get access denied (5). A process that is gone, or whose image nobody can
// read, gives invalid parameter (87).
struct ProcessImage {
    std::string imagePath;
    std::uint64_t creationTime = 0;
    FileId file;  // the file the process runs (see RunningImage)
};
Result<ProcessImage> processImageOf(std::uint32_t pid);

// The image a live process runs with a hold on its program
// (platform/processes/program_hold.h), and the manager's record of the
// process when the manager was asked: what a server keeps of a client for as
// long as the client runs that program, asking nothing more. Taken here when
// the host lets us look into the process; otherwise the manager takes it
// (for the processes it started for services and for administrators, as
// processImageOf) and hands the hold over with its answer. The creation time
// is the one we read, which the manager's must match. Errors as
// processImageOf.
struct HeldImage {
    RunningImage image;
    std::shared_ptr<const ProgramHold> hold;
    bool managerAnswered = false;            // `service` is then the manager's record (none: no service process)
    std::optional<ServiceProcess> service;
};
Result<HeldImage> holdRunningImage(std::uint32_t pid);

// Whether two creation times, read by two processes, name one process: each
// reads the boot time once for itself, and clock adjustments between the
// two reads may move it by a second.
bool sameProcessCreation(FileTime a, FileTime b);

// The image of a process whose /proc link the host denies us (another uid's
// process, under the ptrace rules), as processImageOf answers it: the
// stand-in of a service opening any process for limited query. `comm` is the
// kernel's name of the process as we read it; an answer is kept per process
// (id, creation time) while that name stays, since exec renames a process
// but keeps its id and creation time. Empty when the manager refuses us,
// does not answer, or saw another process under that id.
std::string imageFromServiceManager(ProcessId pid, FileTime creationTime, const std::string& comm);

}  // namespace platform
