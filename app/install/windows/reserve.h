#pragma once
// The account's reserve: one stamped, numbered entry folder per copy set
// aside, the moves into and out of an entry (across volumes by copy and
// delete), and making a folder chain without passing through a link.
//
// Paths are Windows form, UTF-8. Errors are std::error_code values: those of
// the file layer in platform::winCategory(), the few the reserve makes itself
// in the generic category (2, 17, 20, 22, 114).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace torva::nexory {

struct ReserveEntry {
    bool done = false;
    std::string stamp;        // "%Y%m%d-%H%M%S" in UTC
    std::string path;         // <reserve>\<stamp>\<n>\<name of the copy>; empty when no entry folder was made
    std::error_code error;    // the first error met
};

using ReserveClock = std::chrono::system_clock;

// Generic numbers the reserve reports as Windows programs see them.
inline constexpr int errorLinkInTheWay = 114;    // a symbolic link where a folder should be
inline constexpr int errorNotAFolder = 20;       // a mount point or a file where a folder should be

// "%Y%m%d-%H%M%S" of the instant in UTC.
std::string reserveStamp(ReserveClock::time_point when);

// Makes the folder and every missing one above it. A symbolic link on the
// way gives 114, a mount point or a file 20, a failed creation its error.
bool makeFolderChain(std::string_view folder, std::error_code& error);

// Names (smallest free number from 1 to 999, else 999) and creates an entry.
ReserveEntry makeReserveEntry(std::string_view copy, std::string_view reserveFolder, ReserveClock::time_point now);

// Moves the copy into the entry, never replacing what the entry holds. A
// move across volumes that copied everything but could not remove the whole
// source puts the removed parts of the source back from the entry, so the
// copy stands whole where it was; only when that fails too the move counts
// as done (the whole copy is in the entry, to be journalled and given back).
ReserveEntry moveIntoReserve(std::string_view copy, ReserveEntry entry);

// makeReserveEntry, then moveIntoReserve when the entry was made.
ReserveEntry reserveEntryFor(std::string_view copy, std::string_view reserveFolder, ReserveClock::time_point now);

// Removes a file or a folder with all its contents, links themselves and
// never their targets; stops at the first failure, which it returns in
// `error` (and -1). The count of entries removed otherwise.
std::uintmax_t removeAll(std::string_view path, std::error_code& error);

// Moves a copy back from its entry to its place; nothing is moved when
// anything stands at the place (17). Across volumes, once the place holds
// the whole copy the give-back stands even when the entry cannot be removed
// entirely. On success the entry's empty number and stamp folders go.
std::error_code giveBackCheck(std::string_view entryPath, std::string_view place);

// Removes the number folder and then the stamp folder of an entry path, each
// only when empty.
void removeEmptyEntryFolders(std::string_view entryPath);

}  // namespace torva::nexory
