/*
 * Answers what Windows would allow on a path by asking for access and looking at the outcome: the
 * rights are tested by opening with them, and nothing is written, moved or deleted. Ownership is
 * reduced to a few fixed words, so the account's identifier does not enter the report. The plug-in
 * test beside them works mainly on the name.
 */
#include "app/diagnostic/probes/file_probes.h"
#include "app/diagnostic/base/report_values.h"
#include "platform/processes/process.h"
#include "platform/security/accounts.h"
#include "platform/security/file_security.h"

namespace torva::nexory::diagnostic::platform {
namespace {

constexpr const char* administratorsSid = "S-1-5-32-544";
constexpr const char* localSystemSid = "S-1-5-18";
constexpr const char* trustedInstallerSid = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::string ownerWord(const std::string& owner) {
    if (owner == administratorsSid) return "owner-admins";
    if (owner == localSystemSid) return "owner-system";
    std::string word = owner == trustedInstallerSid ? "owner-installer" : "owner-other";
    // Checked after the fixed accounts, so a process that itself runs as the system account gets
    // "owner-system" and not "owner-you".
    const auto self = ::platform::processTokenAccount(::platform::ownProcessId());
    if (self && self->sid == owner) word = "owner-you";
    return word;
}

}  // namespace

juce::var fileRights(const File& path) {
    juce::var rights = newObject();
    const auto info = ::platform::fileInfo(path.path());
    if (!info) {
        // Windows gives the second code when a parent folder is missing; both mean absent, and any
        // other error means unreadable.
        const bool absent = info.error() == ::platform::winerr::fileNotFound ||
                            info.error() == ::platform::winerr::pathNotFound;
        setField(rights, "what", absent ? "is-absent" : "is-unreadable");
        return rights;
    }
    const bool link = info->kind == ::platform::EntryKind::symbolicLink || info->kind == ::platform::EntryKind::mountPoint;
    const bool folder = info->kind == ::platform::EntryKind::folder;
    setField(rights, "what", link ? "is-link" : folder ? "is-folder" : "is-file");
    if (const auto security = ::platform::securityOf(path.path()); security && !security->ownerSid.empty())
        setField(rights, "owner", textValue(ownerWord(security->ownerSid)));
    // Links leave here as well, so no writable field is given for a folder that is only reached
    // through one.
    if (!folder) return rights;
    // Adding a file and adding a subfolder: what an install into it needs.
    setField(rights, "writable",
             ::platform::openFolder(path.path(), ::platform::accessWrite, ::platform::shareAll).ok());
    // Present only when true: a missing field means that the read-only attribute is not set.
    if (info->readOnly) setField(rights, "locked", true);
    return rights;
}

bool isMovable(const File& path) {
    const auto kind = ::platform::entryKind(path.path());
    // Opening with delete access deletes nothing; it only shows whether the right is granted and
    // no other handle forbids it.
    if (kind == ::platform::EntryKind::file &&
        ::platform::openFile(path.path(), ::platform::accessDelete, ::platform::shareAll,
                             ::platform::Disposition::openExisting))
        return true;
    if (kind == ::platform::EntryKind::folder &&
        ::platform::openFolder(path.path(), ::platform::accessDelete, ::platform::shareAll))
        return true;
    if (kind == ::platform::EntryKind::missing) return false;
    // Windows also permits a deletion when the parent grants deleting its children, so a refusal
    // on the entry itself is not final. Links go straight to this test, and a path without a
    // parent fails it.
    const File parent = path.parent();
    return !parent.isEmpty() &&
           ::platform::openFolder(parent.path(), ::platform::accessDeleteChild, ::platform::shareAll).ok();
}

bool isPluginFile(const File& file, const std::string& format) {
    const std::string& path = file.path();
    const std::size_t slash = path.find_last_of('\\');
    const std::size_t dot = path.rfind('.');
    // A dot before the last backslash belongs to a folder: "C:\Old.vst3\readme" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string extension = juce::String(path.substr(dot)).toLowerCase().toStdString();
    // Only this format must exist as a file; the others are accepted by name, since a bundle can
    // be a folder.
    if (format == "vst2") return extension == ".dll" && file.isFile();
    if (format == "vst3") return extension == ".vst3";
    if (format == "clap") return extension == ".clap";
    return extension == ".aaxplugin";
}

}  // namespace torva::nexory::diagnostic::platform
