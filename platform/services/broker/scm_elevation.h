#pragma once
// The broker's part in elevated starts (platform/elevation.h): it plays the
// Application Information service, which asks for consent and creates the
// elevated process.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/services/internal/scm_wire.h"
#include "platform/base/win_error.h"
#include "platform/base/result.h"
#include "platform/security/accounts.h"
#include "platform/services/elevation_standin.h"

namespace platform::scmelevation {

struct ElevatedChild {
    pid_t pid = 0;
    int exitChannel = -1;  // read end; the child reports its 32-bit exit code there
};

// The program a request hands over, as the prompt names it: its whole
// Windows path and the digest of its content.
struct ProgramToApprove {
    std::string program;
    std::string digest;
};

// The largest program an elevation may hand over: well above any program
// this system starts elevated (its setup package holds three programs of at
// most 256 MiB each), and few enough bytes to read in seconds.
inline constexpr std::uint64_t largestElevatedProgram = std::uint64_t(1) << 30;

// The handed-over program, held by an open of the broker's own (nobody else
// can change how it signals or reads): its whole Windows path, and the
// descriptor, which the caller closes. Fails at once, reading nothing, with
// accessDenied for what is not a plain file or cannot be opened again,
// errorBadExeFormat for a file over largestElevatedProgram,
// sharingViolation for one another process holds a lease on, and
// errorCancelled for a file outside the machine (no approval can name it).
struct HeldProgram {
    std::string program;
    int fd = -1;
};
Result<HeldProgram> holdProgram(int passedFd);

// What the machine's consent answer says of a request of `requester` for
// `program`: declined (a decline, or an approval of this very request by
// someone who is no administrator: an interactive user who is a member of
// Administrators), approved (with the approving `administrator`), or
// still waiting (no answer, or one for another request).
enum class Consent { waiting, declined, approved };
Consent consentOf(const ElevationAnswer& answer, const Account& requester, const ProgramToApprove& program,
                  std::optional<Account>& administrator);

// Starts an approved request whose held program `programFd` was looked at
// again under a read lease (ProgramDigests): while the lease still holds,
// the program starts in its own session as `administrator` (uid 0 when the
// machine uses real uids), in the request's working folder, with its output
// appended to services/logs/elevated.log; a lease broken since cancels it.
// The lease is let go either way.
WinCode startElevated(const std::filesystem::path& root, const scmwire::Message& request, int programFd,
                      const Account& administrator, ElevatedChild& child);

// The Windows exit code of an ended child: what it reported on its channel,
// else its host exit status (exitCodeTerminated after a signal).
std::uint32_t exitCodeOf(int waitStatus, int exitChannel);

}  // namespace platform::scmelevation
