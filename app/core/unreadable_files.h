#pragma once
// A settings file the application cannot read may still be the only record
// of the user's choices: before anything writes the file again, it moves
// aside under "<name>.unreadable-<stamp>" for a person to read, and the move
// is logged.
#include <string>
#include <string_view>

namespace torva::nexory {

// Renames the entry at `path` (a file, or a folder in its place) to
// "<name>.unreadable-<YYYYMMDD-HHMMSS>" beside it ("-1", "-2"… added when
// that name is taken) and logs "<area>: <name> could not be read, kept as
// <new name>"; when it cannot move, logs "<area>: <name> could not be read
// nor kept aside". The new name, or empty when nothing moved.
std::string keepUnreadableAside(const std::string& path, std::string_view area);

// True when something (of any kind) stands at `path`.
bool entryPresent(const std::string& path);

}  // namespace torva::nexory
