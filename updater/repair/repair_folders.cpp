#include "updater/repair/internal/repair_folders.h"

#include "platform/files/files.h"
#include "platform/security/access_lists.h"
#include "platform/security/file_security.h"
#include "updater/base/folder_protection.h"

namespace torva::nexory::updates {

namespace {

using platform::EntryKind;

bool isLink(EntryKind kind) { return kind == EntryKind::symbolicLink || kind == EntryKind::mountPoint; }

// Removes a link or a file standing where a folder belongs (the link itself, never its target).
bool removeInTheWay(std::string_view path, EntryKind kind) {
    if (kind == EntryKind::mountPoint) return platform::removeFolder(path) == 0;
    platform::setReadOnly(path, false);
    return platform::deleteFile(path) == 0;
}

// A new folder or file that is born with its protected list: nobody but the
// administrators can reach it before the list is set.
bool createFolderWith(std::string_view path, std::string_view sddl) {
    if (!platform::isAccessPreset(sddl)) return false;
    if (platform::createFolder(path) != 0) return false;
    return platform::applyAccessPreset(path, sddl) == 0;
}

bool createMarker(std::string_view path) {
    auto file = platform::openFile(path, platform::accessWrite, platform::shareNone, platform::Disposition::createNew);
    if (!file) return false;
    file->close();
    return platform::applyAccessPreset(path, platform::presets::keepMarker) == 0;
}

// Deletes a marker that failed its check; a folder is not deleted.
bool deleteBadMarker(std::string_view path) {
    const auto info = platform::fileInfo(path);
    if (!info) return info.error() == platform::winerr::fileNotFound;
    if (info->kind == EntryKind::folder) return false;
    if (info->kind == EntryKind::mountPoint) return platform::removeFolder(path) == 0;
    if (info->readOnly) platform::setReadOnly(path, false);
    const auto rc = platform::deleteFile(path);
    return rc == 0 || rc == platform::winerr::fileNotFound;
}

bool notFound(platform::WinCode code) {
    return code == platform::winerr::fileNotFound || code == platform::winerr::pathNotFound;
}

}  // namespace

std::string setFolderAcl(std::string_view path, std::string_view sddl) {
    const auto info = platform::fileInfo(path);
    if (!info) return "absent";
    if (isLink(info->kind)) return "refused-link";
    if (!platform::isAccessPreset(sddl)) return "failed";
    const auto security = platform::securityOf(path);
    if (!security) return "failed";
    if (!isTrustedAccount(security->ownerSid)) return "refused-owner";
    if (platform::accessPresetText(path) == sddl) return "unchanged";
    return platform::applyAccessPreset(path, sddl) == 0 ? "changed" : "failed";
}

std::string repairAclLine(std::string_view path) {
    const auto info = platform::fileInfo(path);
    if (!info) {
        if (notFound(info.error())) return "unchanged";
        return "failed " + std::to_string(info.error());
    }
    if (isLink(info->kind)) return "refused-link";
    if (info->kind != EntryKind::folder) return "refused-folder";
    if (isAdminOnly(path)) return "unchanged";
    const std::string result = setFolderAcl(path, platform::presets::updatesTree);
    if (result == "changed" && !isAdminOnly(path)) return "failed still-open";
    return result;
}

std::vector<RepairPair> repairLegacyStoreAcl(std::string_view updatesFolder) {
    const std::string removed = std::string(updatesFolder) + "\\removed";
    const std::string first = repairAclLine(removed);
    const std::string second = first == "unchanged" || first == "changed" ? repairAclLine(removed + "\\legacy") : "refused-above";
    return {{"acl-removed", first}, {"acl-legacy", second}};
}

std::string keepFileState(std::string_view markerPath) {
    const auto info = platform::fileInfo(markerPath);
    if (!info) return notFound(info.error()) ? "absent" : "failed";
    if (info->kind == EntryKind::other) return "failed";
    if (info->kind != EntryKind::file || info->hardLinks != 1) return "bad";
    const auto security = platform::securityOf(markerPath);
    if (!security) return "failed";
    return isTrustedAccount(security->ownerSid) ? "good" : "bad";
}

std::vector<RepairPair> repairPendingFolder(std::string_view pending) {
    using platform::presets::keepMarker;
    using platform::presets::pendingFolder;
    using platform::presets::updatesTree;

    std::string folderState;
    const auto info = platform::fileInfo(pending);
    if (!info)
        folderState = notFound(info.error()) ? "created" : "failed";
    else if (isLink(info->kind))
        folderState = removeInTheWay(pending, info->kind) ? "link-removed" : "failed";
    else if (info->kind != EntryKind::folder)
        folderState = removeInTheWay(pending, info->kind) ? "file-removed" : "failed";
    else
        folderState = "unchanged";
    if (folderState == "failed") return {{"acl-pending", "failed"}};
    // A new folder starts read-only for users until its marker is in place.
    if (folderState != "unchanged" && !createFolderWith(pending, updatesTree)) return {{"acl-pending", "failed"}};

    const std::string marker = std::string(pending) + "\\.keep";
    const std::string state = keepFileState(marker);
    if (state == "failed") return {{"acl-pending", folderState}, {"acl-keep", "failed"}};

    std::string pendingResult;
    std::string markerResult;
    if (state == "good") {
        pendingResult = setFolderAcl(pending, pendingFolder);
        markerResult = setFolderAcl(marker, keepMarker);
    } else {
        // Users may not add files while the marker is replaced.
        const std::string locked = setFolderAcl(pending, updatesTree);
        if (locked != "changed" && locked != "unchanged") return {{"acl-pending", locked}, {"acl-keep", "failed"}};
        const bool gone = state == "absent" || deleteBadMarker(marker);
        if (!gone || !createMarker(marker)) return {{"acl-pending", "locked"}, {"acl-keep", "failed"}};
        pendingResult = setFolderAcl(pending, pendingFolder);
        (void)setFolderAcl(marker, keepMarker);
        markerResult = state == "absent" ? "created" : "replaced";
    }
    if (folderState != "unchanged") pendingResult = folderState;
    return {{"acl-pending", pendingResult}, {"acl-keep", markerResult}};
}

std::string grantsFolderSddl(std::string_view sid) {
    if (sid.empty()) return platform::presets::adminOnly;
    return platform::grantsFolderPreset(sid);
}

std::string repairGrantsFolder(std::string_view authorized, std::string_view agentServiceName) {
    const std::string sddl = grantsFolderSddl(serviceSid(agentServiceName));
    if (!platform::isAccessPreset(sddl)) return "failed";
    std::string note;
    auto info = platform::fileInfo(authorized);
    if (info && info->kind != EntryKind::folder) {
        if (!removeInTheWay(authorized, info->kind)) return "failed";
        note = isLink(info->kind) ? "link-removed" : "file-removed";
    }
    if (!info || !note.empty()) {
        if (!createFolderWith(authorized, sddl)) return "failed";
        return note.empty() ? "created" : note;
    }
    const auto security = platform::securityOf(authorized);
    if (!security) return "failed";
    if (!isTrustedAccount(security->ownerSid)) return "refused-owner";
    if (platform::accessPresetText(authorized) == sddl) return "unchanged";
    return platform::applyAccessPreset(authorized, sddl) == 0 ? "changed" : "failed";
}

}  // namespace torva::nexory::updates
