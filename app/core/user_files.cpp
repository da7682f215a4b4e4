/*
 * Names the small per-user files and reads them under an ownership check, while markers carry
 * their meaning by existing at all. An unknown data folder gives an empty path, which the readers
 * take as absent and setMarker ignores.
 */
#include "app/core/user_files.h"

#include "app/core/data_folders.h"
#include "app/core/program_log.h"
#include "platform/base/machine.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/security/file_security.h"

namespace torva::nexory {

std::string userFile(std::string_view name) {
    const std::string folder = userDataFolder();
    return folder.empty() ? std::string() : platform::joinPath(folder, name);
}

std::string relaunchHiddenFile() { return userFile("relaunch-hidden"); }
std::string noLoginItemFile() { return userFile("no-login-item"); }
std::string noNotificationsFile() { return userFile("no-notifications"); }
std::string windowStateFile() { return userFile("window.txt"); }
std::string announcedFile() { return userFile("announced.txt"); }
std::string agentSilentSinceFile() { return userFile("agent-silent-since"); }
std::string closeHintSaidFile() { return userFile("close-hint-said"); }

bool ownedByUser(const std::string& path) {
    if (path.empty()) return false;
    const auto security = platform::securityOf(path);
    if (!security) return false;
    // The account lookup below runs only when neither built-in owner matches. If the owner or the
    // account cannot be found out, the answer is false.
    const std::string& owner = security->ownerSid;
    if (owner == platform::sids::localSystem || owner == platform::sids::administrators) return true;
    const auto account = platform::lookupAccountName(platform::currentAccountName());
    return account && owner == account->sid;
}

std::optional<std::string> readOwnFile(const std::string& path, std::uint64_t limit, std::string_view area) {
    if (path.empty()) return std::nullopt;
    const auto info = platform::fileInfo(path);
    // The limit itself is already too large: with a limit of 400, a file of 399 bytes is read and
    // one of 400 is not. These refusals are silent; only a foreign owner is logged.
    if (!info || info->kind != platform::EntryKind::file || info->size >= limit) return std::nullopt;
    // Ownership is checked before the content is read, so text from another account never reaches
    // the caller.
    if (!ownedByUser(path)) {
        writeLogLine(std::string(area) + ": " + std::string(platform::lastPart(path)) + " of another account not used");
        return std::nullopt;
    }
    auto text = platform::readTextFile(path, limit);
    if (!text) return std::nullopt;
    return std::move(*text);
}

bool markerPresent(const std::string& path) {
    return !path.empty() && platform::entryKind(path) != platform::EntryKind::missing;
}

void setMarker(const std::string& path, bool present) {
    if (path.empty()) return;
    if (!present) {
        platform::deleteFile(path);
        return;
    }
    // An entry already there, even a folder, counts as the marker and is not written again.
    if (markerPresent(path)) return;
    platform::createFolders(platform::parentPath(path));
    platform::writeFileReplacing(path, "");
}

}  // namespace torva::nexory
