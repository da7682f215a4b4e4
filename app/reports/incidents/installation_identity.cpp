#include "app/reports/incidents/installation_identity.h"

#include <mutex>
#include <optional>

#include "app/core/new_id.h"
#include "app/core/unreadable_files.h"
#include "app/core/user_files.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::reports {
namespace {

std::mutex& identityLock() {
    static std::mutex lock;
    return lock;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<std::string> storedId(const std::string& file) {
    const auto text = readOwnFile(file, 64, "report");
    if (!text) return std::nullopt;
    std::string id = trimmed(*text);
    if (!isUuidV4(id)) return std::nullopt;
    return id;
}

}  // namespace

bool isUuidV4(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b');
}

InstallationIdentity installationIdentity(const std::string& folder) {
    std::lock_guard lock(identityLock());
    InstallationIdentity identity;
    const std::string file = platform::joinPath(folder, "installation-id");
    if (auto id = storedId(file)) {
        identity.id = std::move(*id);
        return identity;
    }
    const bool present = platform::entryKind(file) != platform::EntryKind::missing;
    identity.unreadable = present;
    identity.drawn = true;
    identity.id = newId();
    // The old file may be what ties past reports to this installation: it
    // is kept for a person to read, never written over.
    if (present && keepUnreadableAside(file, "report").empty()) return identity;
    if (platform::createFolders(folder) != platform::winerr::success) return identity;
    // Put in place only while nobody else has: another process that drew at
    // the same moment keeps its identifier, and this one takes it.
    const std::string temp = file + "." + identity.id.substr(0, 8) + ".drawing";
    if (platform::writeFileReplacing(temp, identity.id, ".tmp") != platform::winerr::success) return identity;
    const auto moved = platform::renameNoReplace(temp, file);
    if (moved == platform::winerr::success) {
        identity.written = true;
        return identity;
    }
    (void)platform::deleteFile(temp);
    if (auto id = storedId(file)) {
        identity.id = std::move(*id);
        identity.drawn = false;
    }
    return identity;
}

}  // namespace torva::nexory::reports
