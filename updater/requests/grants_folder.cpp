#include "updater/requests/grants_folder.h"

#include "platform/files/files.h"
#include "platform/security/file_security.h"
#include "updater/base/folder_protection.h"
#include "updater/base/held_file.h"

namespace torva::nexory::updates {

namespace {

// The agent may hold rights to create files, never to list, read or change the folder.
constexpr std::uint32_t agentForbiddenRights = 0xd00d0155;

bool grantsFolderProtected(const std::string& path, const std::string& agentSid) {
    if (agentSid.empty() || platform::entryKind(path) != platform::EntryKind::folder) return false;
    const auto security = platform::securityOf(path);
    if (!security || !security->hasAccessList || !isTrustedAccount(security->ownerSid)) return false;
    for (const auto& entry : security->entries) {
        if (!entry.allow || isTrustedAccount(entry.sid)) continue;
        if (entry.sid == agentSid && (entry.inheritOnly || (entry.mask & agentForbiddenRights) == 0)) continue;
        return false;
    }
    return true;
}

bool isGrantFileName(const std::string& name) {
    return name.size() >= 7 && equalsIgnoringCase(std::string_view(name).substr(name.size() - 6), ".grant");
}

bool isAsciiName(const std::string& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
    return true;
}

}  // namespace

GrantsFolder::GrantsFolder(const std::string& authorizedPath, const std::string& agentServiceName, UnixClock clock)
    : clock_(std::move(clock)) {
    if (!grantsFolderProtected(authorizedPath, serviceSid(agentServiceName))) return;
    usable_ = true;
    const std::int64_t now = clock_();
    auto listing = platform::listFolder(authorizedPath);
    if (!listing) return;
    std::size_t seen = 0;
    for (const auto& entry : *listing) {
        if (entry.kind == platform::EntryKind::folder || entry.kind == platform::EntryKind::mountPoint) continue;
        if (++seen > maxGrantScanEntries) break;
        readEntry(joinPath(authorizedPath, entry.name), isGrantFileName(entry.name), now);
    }
}

void GrantsFolder::readEntry(const std::string& path, bool isGrantName, std::int64_t now) {
    auto file = platform::openFile(path, platform::accessRead | platform::accessDelete, platform::shareRead,
                                   platform::Disposition::openExisting);
    if (!file) {
        if (file.error() == platform::winerr::cantAccessFile &&
            platform::entryKind(path) == platform::EntryKind::symbolicLink)
            platform::deleteFile(path);
        return;
    }
    const auto info = file->info();
    if (!info || info->kind != platform::EntryKind::file || info->hardLinks != 1) {
        file->deleteHeld();
        return;
    }
    if (!isGrantName) {
        // The agent may still be writing it under its temporary name.
        if (now - platform::unixFromFileTime(info->creationTime) > strayFileSeconds) file->deleteHeld();
        return;
    }
    std::optional<grant::Grant> parsed;
    if (info->size <= grant::maxTextBytes)
        if (auto bytes = file->readAll(grant::maxTextBytes); bytes && bytes->size() == info->size)
            parsed = grant::parseGrant(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (parsed && parsed->isWellFormed() && grant::issuedInWindow(parsed->issued, now)) {
        entries_.emplace_back(path, std::move(*parsed));
        return;
    }
    file->deleteHeld();
}

std::optional<grant::Grant> GrantsFolder::lookup(grant::Kind kind, const std::string& requestName,
                                                const grant::Fits& fits) {
    if (!usable_ || !isAsciiName(requestName)) return std::nullopt;
    const std::int64_t now = clock_();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        const grant::Grant& g = it->second;
        if (!g.isWellFormed() || g.kind != kind || !equalsIgnoringCase(g.name, requestName) ||
            !grant::issuedInWindow(g.issued, now))
            continue;
        // Another user may have dropped a file under the name first: only the
        // request the grant was written for uses it up.
        if (fits && !fits(g)) continue;
        const std::string path = it->first;
        grant::Grant found = g;
        entries_.erase(it);
        platform::setReadOnly(path, false);
        if (platform::deleteFile(path) != platform::winerr::success) return std::nullopt;
        return found;
    }
    return std::nullopt;
}

void purgeRemovedStore(const std::string& removedFolder, UnixClock clock) {
    const std::int64_t now = clock();
    auto listing = platform::listFolder(removedFolder);
    if (!listing) return;
    std::vector<std::string> old;
    for (const auto& entry : *listing) {
        if (equalsIgnoringCase(entry.name, "legacy") || entry.kind != platform::EntryKind::folder) continue;
        const std::string path = joinPath(removedFolder, entry.name);
        const auto info = platform::fileInfo(path);
        if (!info) continue;
        const std::int64_t created = platform::unixFromFileTime(info->creationTime);
        if (created < now && now - created > removedStoreSeconds) old.push_back(path);
    }
    for (const auto& path : old) removePath(path);
}

}  // namespace torva::nexory::updates
