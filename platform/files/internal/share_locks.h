#pragma once
// Internal to the file layer: Windows share modes and byte-range locks played
// with open-file-description locks (F_OFD_SETLK / F_OFD_GETLK).
//
// Every open with some access holds locks in marker regions far past any
// real data: one region per access kind it holds and one per share kind it
// denies. An open is refused when it asks for an access that an existing open
// denies, or denies a share whose access an existing open holds. An open
// whose host descriptor may write the file marks with an exclusive lock on a
// byte of its own, drawn at random in the region; a descriptor that may only
// read (the host gives it nothing else) marks with a shared lock on the
// region's first byte. The kind of a lock is the host's proof of what its
// holder could do: an open that counts writers' marks only (a service that
// reads and deletes what others hand it) probes for exclusive locks alone.
#include <sys/stat.h>

#include <cstdint>

#include "platform/base/win_error.h"

namespace platform::detail {

// First marker byte; data ranges for byte-range locks stay below it.
inline constexpr std::int64_t shareMarkerBase = std::int64_t{1} << 62;
// Each region is markerSpan bytes; regions 0..2 say "has read / write /
// delete access", regions 3..5 "does not share read / write / delete".
inline constexpr std::int64_t markerSpan = std::int64_t{1} << 40;
inline constexpr std::int64_t markerRegion(int index) { return shareMarkerBase + index * markerSpan; }
inline constexpr int accessHeldRegion = 0;   // + 0 read, 1 write, 2 delete
inline constexpr int shareDeniedRegion = 3;  // + 0 read, 1 write, 2 delete

// Records an open of `fd` (the file described by `st`) with its access and
// share; sharingViolation when the file's existing opens do not allow it.
// An open with no access (attributes only) records and checks nothing. With
// `writersOnly` only the marks of opens that could write the file refuse it.
WinCode takeShareLocks(int fd, const struct ::stat& st, unsigned access, unsigned share, bool writersOnly = false);

// A file below the folder (at most 12 levels and 4096 entries looked at) is
// open somewhere without sharing delete: Windows then refuses to rename the
// folder, as a program holding a file in it keeps the folder in place.
bool folderHoldsUndeletableFile(int folderFd);

// Another open holds the file without sharing delete, through a descriptor
// that could write it (a reader's marks do not count).
bool writerDeniesDelete(int fd);

// Whether the open of `fd` may read (or write) the range without meeting
// another open's byte-range lock: success or lockViolation.
WinCode checkRange(int fd, std::uint64_t offset, std::uint64_t length, bool writing);

// Byte-range locks of an open (exclusive or shared); lockViolation on conflict.
// Seams only tests use (through File::lockRange and unlockRange).
WinCode lockRange(int fd, std::uint64_t offset, std::uint64_t length, bool exclusive);
WinCode unlockRange(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace platform::detail
