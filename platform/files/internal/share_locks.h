#pragma once
// Internal to the file layer: Windows share modes and byte-range locks played
// with open-file-description locks (F_OFD_SETLK / F_OFD_GETLK).
//
// Every open with some access holds shared locks on marker bytes far past any
// real data: one byte per access kind it holds and one per share kind it
// denies. An open is refused when it asks for an access that an existing open
// denies, or denies a share whose access an existing open holds. Check and
// take happen under a short exclusive lock on a guard byte (chosen by the
// file's identity) of the machine's guard file, so two opens never both win.
#include <sys/stat.h>

#include <cstdint>

#include "platform/base/win_error.h"

namespace platform::detail {

// First marker byte; data ranges for byte-range locks stay below it.
inline constexpr std::int64_t shareMarkerBase = std::int64_t{1} << 62;
inline constexpr std::int64_t accessHeldOffset = shareMarkerBase;       // + 0 read, 1 write, 2 delete
inline constexpr std::int64_t shareDeniedOffset = shareMarkerBase + 3;  // + 0 read, 1 write, 2 delete

// Records an open of `fd` (the file described by `st`) with its access and
// share; sharingViolation when the file's existing opens do not allow it.
// An open with no access (attributes only) records and checks nothing.
WinCode takeShareLocks(int fd, const struct ::stat& st, unsigned access, unsigned share);

// A file below the folder (at most 12 levels and 4096 entries looked at) is
// open somewhere without sharing delete: Windows then refuses to rename the
// folder, as a program holding a file in it keeps the folder in place.
bool folderHoldsUndeletableFile(int folderFd);

// Whether the open of `fd` may read (or write) the range without meeting
// another open's byte-range lock: success or lockViolation.
WinCode checkRange(int fd, std::uint64_t offset, std::uint64_t length, bool writing);

// Byte-range locks of an open (exclusive or shared); lockViolation on conflict.
// Seams only tests use (through File::lockRange and unlockRange).
WinCode lockRange(int fd, std::uint64_t offset, std::uint64_t length, bool exclusive);
WinCode unlockRange(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace platform::detail
