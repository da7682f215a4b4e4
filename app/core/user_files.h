#pragma once
// The small files of the per-user data folder that the application core
// keeps beside "appearance.json", and the one rule for trusting them: a file
// is taken only when the signed-in user (or the machine's administrators)
// made it, never when another account planted it in the user's folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torva::nexory {

// <per-user data folder>\<name>; empty when the folder is unknown.
std::string userFile(std::string_view name);

// The files named by the core.
std::string relaunchHiddenFile();    // "relaunch-hidden"
std::string noLoginItemFile();       // "no-login-item"
std::string noNotificationsFile();   // "no-notifications"
std::string windowStateFile();       // "window.txt"
std::string announcedFile();         // "announced.txt"
std::string agentSilentSinceFile();  // "agent-silent-since"
std::string closeHintSaidFile();     // "close-hint-said"

// True when the entry exists and belongs to the current account, to
// LocalSystem or to the Administrators.
bool ownedByUser(const std::string& path);

// The file's text when it is a plain file of the user's own smaller than
// `limit` bytes; none otherwise. A file of another account is left unread
// with the log line "<area>: <name> of another account not used".
std::optional<std::string> readOwnFile(const std::string& path, std::uint64_t limit, std::string_view area);

// A marker is present when its entry exists (any kind, any owner: a marker
// that turns a feature off is honoured whoever made it).
bool markerPresent(const std::string& path);
// Creates the marker as an empty file (its folder made first) or deletes it.
// Failures leave the folder as it is; the next read tells what holds.
void setMarker(const std::string& path, bool present);

}  // namespace torva::nexory
