#pragma once
// The small text files of the legacy store: read as kept lines, replaced
// through "<file>.writing" so a reader sees the old or the new text only.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torva::nexory::legacywin {

inline constexpr std::size_t defaultLineLimit = 1024;

// Lines split at "\n", trailing "\r" and " " removed; empty lines and lines
// of lineLimit characters or more are left out; at most maxLines kept. Empty
// unless the file is a plain file. Reads as it goes, so memory stays bounded
// by lineLimit whatever the file holds.
std::vector<std::string> readTextLines(std::string_view file, std::size_t maxLines,
                                       std::size_t lineLimit = defaultLineLimit);

// Writes <file>.writing, flushes it and renames it over the file.
bool writeTextAtomically(std::string_view file, std::string_view text);

}  // namespace torva::nexory::legacywin
