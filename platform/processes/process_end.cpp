#include <signal.h>

#include <cerrno>

#include "platform/processes/process.h"

namespace platform {

WinCode terminateProcess(ProcessId pid, FileTime createdAt) {
    if (pid == 0 || createdAt == 0 || creationTimeOf(pid) != createdAt) return winerr::invalidParameter;
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) return winerr::success;
    return errno == EPERM ? winerr::accessDenied : winerr::invalidParameter;
}

}  // namespace platform
