/*
 * Gathers the folders where plug-ins may lie from the registry, the program files folders, the
 * settings of hosts and the roots of fixed drives. Every step hands its candidates to
 * addFoundPlace, which cleans them, merges repeats and holds the size limit, so the order of the
 * steps in placesScan decides which source word a folder keeps. Fixed folder names are checked for
 * existence on the way in, while folders named by the registry or by settings files enter
 * unchecked. scanPlaces is the stricter entry: it runs the same scan and then drops what does not
 * parse or fails the probe.
 */
#include "app/install/windows/places_scan.h"

#include <array>

#include "app/install/folder_checks.h"
#include "app/install/windows/daw_settings.h"
#include "app/store/folders/folder_path.h"
#include "platform/base/known_folders.h"
#include "platform/base/machine.h"
#include "platform/base/drive_types.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

namespace torva::nexory {
namespace {

namespace reg = platform::reg;

// The two limits describe one size: 65536 bytes of UTF-16 are 32768 units. The first bounds the
// registry read, the second the text that came back.
constexpr std::uint32_t registryTextBytes = 65536;
constexpr std::size_t registryTextUnits = 32768;
constexpr std::size_t readPiece = 1048576;
constexpr std::size_t subfolderLimit = 256;
constexpr std::uint32_t flListLimit = 64;

// Subkey names below the Uninstall key, looked up exactly as spelled here; a changed spelling
// would simply find nothing.
constexpr std::array<const char*, 7> formerSetups = {
    "Torva Sonwick_is1",          "Torva Sonwick VST2_is1",        "Torvane Sonwick AAX_is1",
    "Torva Calvenor_is1",         "Torva Calvenor_beta_is1",       "Torvane Calvenor_beta AAX_is1",
    "Torva Sonwick_beta_is1"};

// One folder name to try below a root. `formats` holds format ids separated by spaces, as
// addFoundPlace takes them.
struct FixedFolder {
    const char* below;
    const char* formats;
    const char* source;  // nullptr: the list's own source
};

constexpr std::array<FixedFolder, 8> programFilesFolders = {{
    {"VSTPlugins", "vst2", nullptr},
    {"Steinberg\\VSTPlugins", "vst2", nullptr},
    {"Common Files\\VST2", "vst2", nullptr},
    {"Common Files\\Steinberg\\VST2", "vst2", nullptr},
    {"Common Files\\VST3", "vst3", nullptr},
    {"Common Files\\CLAP", "clap", nullptr},
    {"Common Files\\Avid\\Audio\\Plug-Ins", "aax", nullptr},
    {"Common Files\\Avid\\Audio\\Plug-Ins (Unused)", "aax", "pro-tools-unused"},
}};

// The last three are not looked at on the system drive: the program files
// step names those.
constexpr std::array<FixedFolder, 7> driveFolders = {{
    {"VSTPlugins", "vst2", nullptr},
    {"VST Plugins", "vst2", nullptr},
    {"VST", "vst2 vst3", nullptr},
    {"VST3", "vst3", nullptr},
    {"Program Files\\VSTPlugins", "vst2", nullptr},
    {"Program Files\\Steinberg\\VSTPlugins", "vst2", nullptr},
    {"Program Files\\Common Files\\VST3", "vst3", nullptr},
}};
// Counts rows from the top of driveFolders, so the order of that table matters: the system drive
// gets indexes 0 to 3, any other fixed drive 0 to 6. A new row for both kinds of drive belongs in
// the first group, and this number must grow with it.
constexpr std::size_t systemDriveFolders = 4;

// A REG_SZ or REG_EXPAND_SZ (expanded) of 1 to 65536 bytes; empty otherwise.
std::string registryText(const reg::Key& key, std::string_view name) {
    auto text = reg::getString(key, name, registryTextBytes);
    // The text is measured in UTF-16 units because its own size() counts in another encoding and
    // would misjudge text outside ASCII.
    if (!text || text->empty() || reg::utf16Length(*text) > registryTextUnits) return {};
    return std::move(*text);
}

// `view` is joined to the access rights and selects the 64-bit or 32-bit side of the registry. A
// missing key and a missing value both give an empty text.
std::string registryText(reg::Root root, std::string_view subKey, std::string_view name, std::uint32_t view) {
    const auto key = reg::openKey(root, subKey, reg::readAccess | view);
    return key ? registryText(*key, name) : std::string();
}

// A disk file read with every sharing allowed, at most 4 MiB, in pieces of
// at most 1 MiB; empty when it cannot be opened.
std::string readSettingsFile(const std::string& path) {
    // Sharing everything lets the read succeed beside a host that is running and holds its
    // settings open, and does not disturb that host.
    auto file = platform::openFile(path, platform::accessRead, platform::shareAll, platform::Disposition::openExisting);
    if (!file) return {};
    const auto info = file->info();
    if (!info || info->kind != platform::EntryKind::file) return {};
    std::string text;
    std::vector<std::uint8_t> piece(readPiece);
    while (text.size() < settingsFileLimit) {
        // The last piece shrinks to what is left under the limit, so the text cannot grow past it,
        // even after short reads.
        const std::size_t want = std::min(readPiece, settingsFileLimit - text.size());
        const auto got = file->read(std::span<std::uint8_t>(piece.data(), want));
        // End of file and a failed read end the loop alike; what was read until then is still
        // returned and parsed.
        if (!got || *got == 0) break;
        text.append(reinterpret_cast<const char*>(piece.data()), *got);
    }
    return text;
}

// Real subfolders matching the pattern (no links), at most 256.
std::vector<std::string> subfolders(const std::string& folder, std::string_view pattern) {
    std::vector<std::string> found;
    const auto listing = platform::listFolder(folder, pattern);
    if (!listing) return found;
    for (const auto& entry : *listing) {
        // The limit counts folders kept, not entries listed, so files among the matches do not use
        // it up.
        if (found.size() >= subfolderLimit) break;
        if (entry.kind == platform::EntryKind::folder) found.push_back(platform::joinPath(folder, entry.name));
    }
    return found;
}

// Passes the places through addFoundPlace one by one, so folders from a parser meet the same
// cleaning, merging and limit as the others.
void addAll(std::vector<FoundPlace>& list, const std::vector<FoundPlace>& found) {
    for (const auto& place : found) addFoundPlace(list, place);
}

void scanRegistry(std::vector<FoundPlace>& list) {
    for (const std::uint32_t view : {reg::wow64Key64, reg::wow64Key32})
        addFoundPlace(list, {registryText(reg::Root::localMachine, "SOFTWARE\\VST", "VSTPluginsPath", view), "vst2",
                             "vst-registry"});
    // Two views, seven setups and two values make up to 28 candidates. When both values name one
    // folder they end as one place. The entry does not tell which formats were installed there, so
    // all four are claimed.
    for (const std::uint32_t view : {reg::wow64Key64, reg::wow64Key32}) {
        for (const char* setup : formerSetups) {
            const std::string key = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + setup;
            for (const char* value : {"InstallLocation", "Inno Setup: App Path"})
                addFoundPlace(list, {registryText(reg::Root::localMachine, key, value, view), "vst2 vst3 clap aax",
                                     "former-installer"});
        }
    }
}

void scanProgramFiles(std::vector<FoundPlace>& list) {
    // If both ids resolve to the same path, the second round only merges into the places of the
    // first.
    for (const auto id : {platform::KnownFolderId::programFiles, platform::KnownFolderId::programFilesX86}) {
        const std::string programs = platform::knownFolderPath(id);
        if (programs.empty()) continue;
        for (const auto& fixed : programFilesFolders)
            addExistingFolder(list, platform::joinPath(programs, fixed.below), fixed.formats,
                              fixed.source != nullptr ? fixed.source : "program-files");
    }
}

void scanHostSettings(std::vector<FoundPlace>& list) {
    const std::string roaming = platform::knownFolderPath(platform::KnownFolderId::roamingAppData);
    if (roaming.empty()) return;
    addAll(list, reaperFolders(readSettingsFile(platform::joinPath(roaming, "REAPER\\reaper.ini"))));
    for (const auto& live : subfolders(platform::joinPath(roaming, "Ableton"), "Live *"))
        addAll(list, abletonFolders(readSettingsFile(platform::joinPath(live, "Preferences\\Preferences.cfg"))));
    for (const auto& studio : subfolders(platform::joinPath(roaming, "PreSonus"), "Studio One*")) {
        // Both layouts are tried for each version folder: first its x64 subfolder, then the folder
        // itself. A file that is not there reads as empty text.
        for (const std::string suffix : {"\\x64", ""}) {
            addAll(list, studioOneFolders(readSettingsFile(studio + suffix + "\\Vstplugins.settings"), "vst2 vst3"));
            addAll(list, studioOneFolders(readSettingsFile(studio + suffix + "\\ClapPlugins.settings"), "clap"));
        }
    }
}

void scanFlStudio(std::vector<FoundPlace>& list) {
    // The search path lists come first, so a folder that is also named by VstDir64 or VstDir keeps
    // the source given by flStudioLists. A missing key below ends only the second half.
    addAll(list, flStudioLists(flStudioSearchPaths()));
    const auto key = reg::openKey(reg::Root::currentUser, "Software\\Image-Line\\Shared\\Plugins\\FL Studio",
                                  reg::readAccess);
    if (!key) return;
    for (const char* value : {"VstDir64", "VstDir"}) addFoundPlace(list, {registryText(*key, value), "vst2", "fl-studio"});
}

void scanDrives(std::vector<FoundPlace>& list) {
    const std::string windows = platform::knownFolderPath(platform::KnownFolderId::windows);
    // Without a known Windows folder, C is taken as the system drive. The letter is then raised to
    // upper case because the loop compares it with 'A' to 'Z'.
    char system = windows.empty() ? 'C' : windows[0];
    if (system >= 'a' && system <= 'z') system = static_cast<char>(system - 'a' + 'A');
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Only fixed drives are searched, so removable, optical and network drives are not touched
        // by this step.
        if (!platform::driveExists(letter) || platform::driveType(letter) != platform::DriveType::fixed) continue;
        const bool onSystem = letter == system;
        const std::string root = std::string(1, letter) + ":\\";
        const std::size_t count = onSystem ? systemDriveFolders : driveFolders.size();
        for (std::size_t i = 0; i < count; ++i)
            addExistingFolder(list, root + driveFolders[i].below, driveFolders[i].formats,
                              onSystem ? "disk-root" : "other-disk");
    }
}

}  // namespace

void addFoundPlace(std::vector<FoundPlace>& list, const FoundPlace& candidate) {
    // The call's result is the folder in the form to be listed; no result means the candidate is
    // dropped.
    const auto folder = isNetworkPath(candidate.folder, "");
    if (!folder) return;
    // Merging with an empty text puts the candidate's own formats through the same rules as a
    // later merge; nothing left means nothing to list.
    const std::string formats = mergeFormats(candidate.formats, "");
    if (formats.empty() || candidate.source.empty()) return;
    const std::string key = placeKey(*folder);
    for (auto& place : list) {
        if (placeKey(place.folder) == key) {
            // Only the formats grow. A folder listed as "vst2" from "vst-registry" and named again
            // with "vst2 vst3" by a host stays one place with the source "vst-registry" and gains
            // vst3.
            place.formats = mergeFormats(place.formats, formats);
            return;
        }
    }
    // The limit stops new places only; the loop above still merges formats into listed ones when
    // the list is full.
    if (list.size() < placesLimit) list.push_back({*folder, formats, candidate.source});
}

void addExistingFolder(std::vector<FoundPlace>& list, std::string_view path, std::string_view formats,
                       std::string_view source) {
    // Links and mount points are kinds of their own, so a folder reached through one as its last
    // part is not added here.
    if (platform::entryKind(path) != platform::EntryKind::folder) return;
    addFoundPlace(list, {std::string(path), std::string(formats), std::string(source)});
}

std::string flStudioSearchPaths() {
    const auto key = reg::openKey(reg::Root::currentUser, "Software\\Image-Line\\Shared\\Plugin search paths\\List",
                                  reg::readAccess);
    if (!key) return {};
    std::string text;
    // The number in [List_n] is the registry index, and skipped entries leave gaps: if entry 1 is
    // unusable, the text holds List_0 and List_2.
    for (std::uint32_t index = 0; index < flListLimit; ++index) {
        const auto name = reg::enumKey(*key, index, 256);
        if (!name) break;
        const auto entry = reg::openKey(*key, *name, reg::readAccess);
        if (!entry) continue;
        const auto plugClass = reg::getValue(*entry, "plugclass", reg::rrfDword, 4);
        const std::string path = registryText(*entry, "path");
        // A line break inside a path would split its line and be read as further lines of the
        // text, so such an entry is left out.
        if (plugClass.error != platform::winerr::success || plugClass.data.size() < 4 || path.empty() ||
            path.find_first_of("\r\n") != std::string::npos)
            continue;
        // The value's bytes are in little-endian order: 01 02 00 00 gives 1 + 2 * 256 = 513. Each
        // byte is widened first so that the shift by 24 stays unsigned.
        const std::uint32_t value = static_cast<std::uint32_t>(plugClass.data[0]) |
                                    static_cast<std::uint32_t>(plugClass.data[1]) << 8 |
                                    static_cast<std::uint32_t>(plugClass.data[2]) << 16 |
                                    static_cast<std::uint32_t>(plugClass.data[3]) << 24;
        text += "[List_" + std::to_string(index) + "]\npath=" + path + "\nplugclass=" + std::to_string(value) + "\n";
    }
    return text;
}

std::vector<FoundPlace> scanPlaces() {
    std::vector<FoundPlace> kept;
    // The loop keeps the returned list alive, so its places can be moved out. Parsing comes first
    // and spares the probe a path that is no folder path; the order of the scan is kept.
    for (auto& place : placesScan())
        if (parseFolderPath(place.folder, true) && writeProbe(place.folder, false) == folders::Verdict::usable)
            kept.push_back(std::move(place));
    return kept;
}

std::vector<FoundPlace> placesScan() {
    std::vector<FoundPlace> list;
    // The list stands outside the try block: an exception skips the remaining steps but keeps the
    // places already added.
    try {
        scanRegistry(list);
        scanProgramFiles(list);
        scanHostSettings(list);
        scanFlStudio(list);
        scanDrives(list);
    } catch (...) {
        // What was gathered before stands.
    }
    return list;
}

}  // namespace torva::nexory
