#pragma once
// The broker's part in elevated starts (platform/elevation.h): it plays the
// Application Information service, which asks for consent and creates the
// elevated process.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>

#include "platform/services/internal/scm_wire.h"
#include "platform/base/win_error.h"
#include "platform/security/accounts.h"

namespace platform::scmelevation {

struct ElevatedChild {
    pid_t pid = 0;
    int exitChannel = -1;  // read end; the child reports its 32-bit exit code there
};

// Answers an "elevate" request of `requester`: the machine's consent answer
// must approve this request (the requester and the held program's name) and
// names the administrator account; it is used up, and the program held by
// `programFd` then starts in its own session as that account (uid 0 when the
// machine uses real uids), in the request's working folder, with its output
// appended to services/logs/elevated.log.
WinCode startElevated(const std::filesystem::path& root, const scmwire::Message& request, int programFd,
                      const Account& requester, ElevatedChild& child);

// The Windows exit code of an ended child: what it reported on its channel,
// else its host exit status (exitCodeTerminated after a signal).
std::uint32_t exitCodeOf(int waitStatus, int exitChannel);

}  // namespace platform::scmelevation
