#pragma once
// Layout of the agent's counts file "usage-counts": one file for all users.
// First line "usage/1 file", then per user a section line "a <user key>"
// ('-' for the empty key) followed by that user's offline and product lines.
// The file itself is read and written by the caller; these are its texts.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/usage/usage_counts.h"

namespace usage {

inline constexpr std::string_view countsFileName = "usage-counts";
inline constexpr std::string_view countsFileHeader = "usage/1 file";
// Largest counts file that is read, and the size limit of each user's section.
inline constexpr std::uint64_t countsFileLimit = 4194304;

// User key -> that user's days.
using UserCounts = std::map<std::string, DayMap>;

// The whole file text: users in ascending key order, each body written with
// writeCounts (header currentDay, limit countsFileLimit) less its header line.
// A user key that breaks the user key rule is left out: it could not be read
// back and would break the lines around it.
std::string writeCountsFile(const UserCounts& users, std::string_view currentDay);

// Reads a counts file text into `users`: each valid section replaces that
// user's days when it parses; other users stay as they were. fileSize is the
// file's size on disk, empty when it could not be read; a file above
// countsFileLimit or of unknown size is not read at all. True when the file
// was read (size and first line accepted).
bool readCountsFile(std::string_view text, std::optional<std::uint64_t> fileSize, std::string_view currentDay,
                    UserCounts& users);

}  // namespace usage
