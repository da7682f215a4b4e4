#pragma once
// Internal to the process files: reading a process's image link and naming
// host paths the way the machine does (the image of a process we may not
// look into is the service manager's: platform/services/process_records.h).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "platform/processes/process.h"
#include "platform/security/accounts.h"

namespace platform {

// The target of a /proc/<pid>/exe link, without the " (deleted)" mark the
// kernel adds once the file is gone (Windows still names the old path).
// Empty when the link cannot be read; `error` (when given) tells why.
std::filesystem::path readImageLink(const std::filesystem::path& link, std::error_code* error = nullptr);

// Windows form when the host path lies inside the machine's drives, else the
// host path text; empty for an empty path.
std::string machinePathText(const std::filesystem::path& hostPath);

// Whether uids play accounts of this machine (`accountOfUid`), each uid
// looked up in the accounts table once: one snapshot asks about many
// processes, most of them of a few uids.
class AccountUids {
public:
    bool playsAnAccount(PosixUid uid);

private:
    std::map<PosixUid, bool> answers_;
};

// Whether a process was started in another stand-in machine on this host:
// its initial environment names another machine root. Such a process is
// not one of this computer's, so the process list leaves it out. A process
// that names no root counts as this machine's, and the own process always
// does. One whose environment the host hides from us (another uid's, when
// we are not root) cannot tell its machine: it counts as this machine's
// only when its uid plays one of this machine's accounts. `accounts`, when
// given, keeps the accounts table's answers for the caller's snapshot.
bool startedInAnotherMachine(ProcessId pid, AccountUids* accounts = nullptr);

// The running image as this process alone may see it (the manager answers
// with it too); `denied` tells that the host hid it from us.
// `created`, when given, receives the creation time read first (0: no live process).
std::optional<RunningImage> runningImageHere(ProcessId pid, bool* denied = nullptr, FileTime* created = nullptr);

}  // namespace platform
