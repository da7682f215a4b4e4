#pragma once
// Hides user folders in texts that leave the computer or go into the journal.
#include <string>
#include <string_view>

namespace torva::nexory {

// The current user's home folder becomes "~" (letter case ignored), and any
// other user's "/Users/<name>", "C:\Users\<name>" or "C:/Users/<name>"
// becomes "~other" (the shared "Shared" and "Public" folders stay).
std::string redactUserPaths(std::string_view text);

// The same with a given home folder.
std::string redactUserPaths(std::string_view text, std::string_view homeFolder);

}  // namespace torva::nexory
