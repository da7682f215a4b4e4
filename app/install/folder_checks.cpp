/*
 * Decides whether a folder on this computer can take plug-ins, and which installed copies or
 * candidate folders go with that choice. A full check first compares the text of the path with
 * lists of system and personal folders, then walks the real path on the disk, and may finish by
 * creating a short-lived file. The candidate list uses only the disk half, without that file. The
 * functions keep no state between calls, so a verdict describes the disk at the moment of asking.
 */
#include "app/install/folder_checks.h"

#include <cstdio>

#include "app/core/data_folders.h"
#include "app/install/windows/usual_folders.h"
#include "app/store/folders/folder_path.h"
#include "common/plugin_engine/plugin_engine.h"
#include "platform/base/drive_types.h"
#include "platform/base/guids.h"
#include "platform/base/known_folders.h"
#include "platform/base/machine.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"

namespace torva::nexory {
namespace {

using folders::Verdict;

constexpr std::size_t candidateLimit = 8;
// Bounds the count in checkChosenFolder: at most the first 2000 entries of a listing are examined,
// so a folder of 5000 may report fewer plug-ins than it holds.
constexpr std::size_t candidateEntryLimit = 2000;
constexpr std::uint64_t fullDiskBelow = 1073741824;  // 1 GiB

// Empty when the local application-data folder is not known; isUsualFolder tests for that before
// it compares.
std::string perUserClapFolder() {
    const std::string local = platform::knownFolderPath(platform::KnownFolderId::localAppData);
    return local.empty() ? std::string() : platform::joinPath(local, "Programs\\Common\\CLAP");
}

// A folder may have no known path here; leaving the empty string out keeps entries that name no
// place off the lists.
void addKnown(std::vector<std::string>& list, const std::string& folder) {
    if (!folder.empty()) list.push_back(folder);
}

std::string beside(const std::string& folder, const char* name) {
    return folder.empty() ? std::string() : platform::joinPath(folder, name);
}

// The folder of the copy: the path without its trailing separators, cut at
// its last separator.
std::string parentOf(const juce::String& path) {
    // "C:\VST3\Dune.vst3\" first loses its last separator, then the cut gives "C:\VST3". A copy
    // directly under a drive gives "C:", and a path with no separator at all gives an empty
    // string.
    std::string text = path.toStdString();
    while (text.size() > 1 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    const auto cut = text.find_last_of("\\/");
    if (cut == std::string::npos) return {};
    return text.substr(0, cut == 0 ? 1 : cut);
}

// The name ends in a fresh GUID: 8 + 4 + 4 hex digits from its first three fields, then 2 for each
// of the 8 bytes of data4, 32 in all. Without a GUID the name is empty, which writeProbe reports
// as not writable.
std::string probeName() {
    const auto guid = platform::createGuid();
    if (!guid) return {};
    char hex[33];
    std::snprintf(hex, sizeof hex, "%08x%04x%04x", guid->data1, guid->data2, guid->data3);
    std::string name = std::string(".harbelle-essai-") + hex;
    for (const auto byte : guid->data4) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        name += pair;
    }
    return name;
}

}  // namespace

std::string foldersByFormat(std::string_view format) {
    return folders::hasFolder(format) ? plugins::usualFolders(format) : std::string();
}

// The usual folder is tried first; "clap" and "vst2" then have a second place each. An empty
// folder is skipped before the comparison, so an unset registry value or an unknown folder matches
// nothing.
bool isUsualFolder(const juce::String& format, std::string_view path) {
    const std::string name = format.toStdString();
    if (const auto usual = foldersByFormat(name); !usual.empty() && FolderPath::sameFolder(path, usual, true))
        return true;
    if (name == "clap")
        if (const auto own = perUserClapFolder(); !own.empty() && FolderPath::sameFolder(path, own, true)) return true;
    if (name == "vst2")
        if (const auto registered = readVst2Folder();
            !registered.empty() && FolderPath::sameFolder(path, registered, true))
            return true;
    return false;
}

folders::SystemLists protectedFolders() {
    folders::SystemLists lists;
    const std::string local = platform::currentLocalAppData();
    const std::string roaming = platform::currentRoamingAppData();
    addKnown(lists.system, platform::windowsFolder());
    // The program's own folder, when it runs from one of the machine's drives.
    if (const auto program = platform::ownProgramPath(); parseFolderPath(program, true))
        addKnown(lists.system, platform::parentPath(program));
    addKnown(lists.system, beside(platform::programDataFolder(), "Microsoft"));
    addKnown(lists.system, beside(roaming, "Microsoft"));
    addKnown(lists.system, beside(local, "Microsoft"));
    addKnown(lists.system, platform::parentPath(localDataFolder()));
    addKnown(lists.system, beside(local, "Temp"));
    // The local folder comes from two different calls, which may disagree. The second temporary
    // folder is added only when its text differs from the one just listed.
    if (const std::string temporary = userTemporaryFolder(); temporary != beside(local, "Temp"))
        addKnown(lists.system, temporary);

    addKnown(lists.refused, platform::programFilesFolder());
    addKnown(lists.refused, platform::knownFolderPath(platform::KnownFolderId::programFilesX86));
    addKnown(lists.refused, platform::commonFilesFolder());
    addKnown(lists.refused, platform::programDataFolder());
    addKnown(lists.refused, platform::usersFolder());
    addKnown(lists.refused, platform::currentProfileFolder());
    addKnown(lists.refused, roaming);
    addKnown(lists.refused, local);
    return lists;
}

Verdict writeProbe(std::string_view path, bool probe) {
    // The order matters: the drive letter can be read only once the path has parsed, and the
    // folder is opened only after each of its parts proved to be a plain folder. The first refusal
    // ends the check.
    const auto parts = parseFolderPath(path, true);
    if (!parts) return Verdict::invalid;
    const auto type = platform::driveType(parts->front()[0]);
    if (type == platform::DriveType::remote) return Verdict::network;
    if (type != platform::DriveType::fixed && type != platform::DriveType::removable) return Verdict::invalid;

    // The walk starts from the drive's root and tests the parts from index 1. For D:\Audio\VST3 it
    // looks at D:\Audio, then at D:\Audio\VST3; a bare drive root has nothing to test.
    std::string prefix = parts->front() + "\\";
    for (std::size_t i = 1; i < parts->size(); ++i) {
        prefix = platform::joinPath(prefix, (*parts)[i]);
        switch (platform::entryKind(prefix)) {
            case platform::EntryKind::missing: return Verdict::missing;
            case platform::EntryKind::symbolicLink:
            case platform::EntryKind::mountPoint: return Verdict::link;
            // This break leaves the switch only, so the walk goes on with the next part.
            case platform::EntryKind::folder: break;
            default: return Verdict::invalid;
        }
    }

    const std::string folder(path);
    {
        // The opened handle tells where the folder really is, so a redirection the walk did not
        // notice shows up as a different final path. The inner scope closes this handle before the
        // probe file is created.
        auto opened = platform::openFolder(folder, platform::accessRead, platform::shareAll);
        if (!opened) return Verdict::missing;
        auto final = opened->finalPath();
        if (!final || final->empty()) return Verdict::link;
        std::string_view finalText = *final;
        // Windows puts this prefix before final paths; cutting its four characters turns
        // \\?\D:\VST3 into D:\VST3 for the comparison.
        if (finalText.starts_with("\\\\?\\")) finalText.remove_prefix(4);
        if (!FolderPath::sameFolder(finalText, folder, true)) return Verdict::link;
    }
    if (!probe) return Verdict::usable;

    const std::string name = probeName();
    if (name.empty()) return Verdict::notWritable;
    // Hidden and deleted when its handle closes, at once: nothing stays behind.
    auto made = platform::openFile(platform::joinPath(folder, name), platform::accessWrite, platform::shareNone,
                                   platform::Disposition::createNew, platform::flagDeleteOnClose | platform::flagHidden);
    // The handle is still open here, and the file goes when it closes on return. Since createNew
    // fails on a name that exists, the probe cannot open and delete a file that was already there.
    return made ? Verdict::usable : Verdict::notWritable;
}

Verdict folderWriteCheck(std::string_view path, bool probe) {
    // Zero means no objection; any other number is cast as it is, so the numbers of classifyPath
    // and the values of Verdict must stay aligned. A refusal returns before the probe, so this
    // check creates no file in a folder refused by its text.
    if (const int refusal = folders::classifyPath(path, true, protectedFolders()); refusal != 0)
        return static_cast<Verdict>(refusal);
    return writeProbe(path, probe);
}

std::vector<ui::InstalledCopy> installFolderValidation(const std::vector<ui::InstalledCopy>& copies,
                                                       const folders::Settings& settings, const juce::String& format,
                                                       std::string_view usualFolder) {
    std::vector<ui::InstalledCopy> taken;
    const std::string name = format.toStdString();
    if (!folders::hasFolder(name)) return taken;
    const auto chosen = folders::folderFor(settings, name);
    const std::string inForce = chosen ? *chosen : std::string(usualFolder);
    // The stored folder and the earlier ones: wherever the installer placed copies.
    const std::vector<std::string> own = folders::ownFolders(settings, name);
    const auto isOwn = [&own](const std::string& folder) {
        for (const auto& place : own)
            if (FolderPath::sameFolder(folder, place, true)) return true;
        return false;
    };
    for (const auto& copy : copies) {
        if (copy.format != format || copy.excluded) continue;
        const std::string folder = parentOf(copy.path);
        if (FolderPath::sameFolder(folder, inForce, true)) continue;
        // With a chosen folder, a copy anywhere else is taken. Without one, only copies in folders
        // the installer has used are: once the user goes back from D:\Plug to the usual folder, a
        // copy left in D:\Plug is taken and one in E:\Other is not.
        if (chosen || isOwn(folder)) taken.push_back(copy);
    }
    return taken;
}

// The lambdas capture nothing, so the returned object can outlive this call. They convert between
// the two string types, hand the verdict over as its number, and reduce the copies to move to how
// many there are.
folders::Computer thisComputer() {
    folders::Computer computer;
    computer.usual = [](const juce::String& format) {
        return juce::String::fromUTF8(foldersByFormat(format.toStdString()).c_str());
    };
    computer.verdict = [](const juce::String& path, bool probe) {
        return static_cast<int>(folderWriteCheck(path.toStdString(), probe));
    };
    computer.isUsual = [](const juce::String& format, const juce::String& path) {
        return isUsualFolder(format, path.toStdString());
    };
    computer.toMove = [](const juce::String& format, const ui::Installed& installed, const folders::Settings& settings) {
        return static_cast<int>(
            installFolderValidation(installed.copies, settings, format, foldersByFormat(format.toStdString())).size());
    };
    return computer;
}

std::vector<CandidateFolder> checkChosenFolder(std::string_view format, const std::vector<ui::InstalledCopy>& copies) {
    std::vector<CandidateFolder> listed;
    const plugins::PluginFormat* row = plugins::formatById(format);
    if (row == nullptr || !folders::hasFolder(format)) return listed;
    std::vector<std::string> candidates = candidateFolders(format);
    for (const auto& copy : copies)
        if (copy.format.toStdString() == format) candidates.push_back(parentOf(copy.path));
    for (const auto& candidate : candidates) {
        if (listed.size() >= candidateLimit) break;
        if (candidate.empty()) continue;
        // Only folders already listed are compared, so one dropped for holding no plug-in is
        // examined again if another copy names it.
        bool already = false;
        for (const auto& entry : listed) already = already || FolderPath::sameFolder(entry.folder, candidate, true);
        if (already) continue;
        // Passing false keeps the probe file out, so offering folders writes nothing to the disk.
        if (writeProbe(candidate, false) == Verdict::missing) continue;
        if (platform::entryKind(candidate) != platform::EntryKind::folder) continue;
        int count = 0;
        if (const auto listing = platform::listFolder(candidate)) {
            const std::string_view extension = row->extension;
            for (std::size_t i = 0; i < listing->size() && i < candidateEntryLimit; ++i) {
                const std::string& name = (*listing)[i].name;
                // The name must be longer than the extension, so an entry called just ".vst3" is
                // not counted.
                if (name.size() > extension.size() && name.ends_with(extension)) ++count;
            }
        }
        // An empty folder gets in only as the first entry: with counts of 0, 0 and 3, the first
        // and third folders are listed.
        if (count > 0 || listed.empty()) listed.push_back({candidate, count});
    }
    return listed;
}

// Exactly 1 GiB free already counts as enough.
bool diskStillFull(std::optional<std::uint64_t> freeBytes) { return !freeBytes || *freeBytes < fullDiskBelow; }

bool heroTargetCheck(std::string_view reason, const folders::Settings& settings) {
    const std::size_t space = reason.find(' ');
    // Without a space, substr runs to the end, so the whole reason is the name and the argument
    // stays empty.
    const juce::String name = juce::String(std::string(reason.substr(0, space)));
    const std::string argument = space == std::string_view::npos ? std::string() : std::string(reason.substr(space + 1));
    const folders::BlockCause cause = folders::causeOf(name);
    // True keeps the block and false lifts it.
    switch (cause) {
        case folders::BlockCause::none: return false;
        case folders::BlockCause::diskFull: {
            const auto free = platform::freeSpace(userTemporaryFolder());
            return diskStillFull(free ? std::optional<std::uint64_t>(*free) : std::nullopt);
        }
        case folders::BlockCause::chosenFolder: {
            const auto chosen = folders::folderFor(settings, argument);
            // If no folder is chosen any more, the block is over. Otherwise the full check runs
            // with its probe file, and any verdict but usable keeps the block.
            return chosen && folderWriteCheck(*chosen, true) != Verdict::usable;
        }
        case folders::BlockCause::link:
        case folders::BlockCause::notAFolder: {
            const std::string usual = plugins::usualFolders(argument);
            if (usual.empty()) return true;
            // A missing folder lifts the block just as a plain folder does; a link, a file or
            // anything else in its place keeps it.
            const auto kind = platform::entryKind(usual);
            return kind != platform::EntryKind::missing && kind != platform::EntryKind::folder;
        }
        // Causes that have no test above keep the block.
        default: return true;
    }
}

// Built on the same known folder as perUserClapFolder, and empty when that one is not known.
std::string userTemporaryFolder() {
    const std::string local = platform::knownFolderPath(platform::KnownFolderId::localAppData);
    return local.empty() ? std::string() : platform::joinPath(local, "Temp");
}

}  // namespace torva::nexory
