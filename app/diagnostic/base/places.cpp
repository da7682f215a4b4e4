/*
 * Works out from the options where the diagnostic reads: plug-in folders, DAW logs, the logs of
 * the agent and the updates, and the folders of kept files. A set of base folders is settled first
 * and relative paths are joined onto it, so a run under a substitute root goes through largely the
 * same code as one on the real machine. The appData folder must be known before the plug-in
 * folders, because the user's own choices are read from there. The standard plug-in folders are
 * listed whether or not they exist, while a listing that fails only leaves its entries out.
 */
#include "app/diagnostic/base/places.h"

#include <algorithm>

#include "app/diagnostic/base/chosen_folders.h"
#include "app/diagnostic/base/options.h"
#include "app/diagnostic/base/section.h"
#include "app/diagnostic/base/text_helpers.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic::platform {
namespace {

// Compared whole in agentServiceName, so any other pipe name, an empty one included, selects the
// test service.
constexpr const char* releasePipe = "store.torva.nexory.agent";

// basesOf fills these by position. A member added or moved here needs the same change in both of
// its return lists, or folders would swap places without a type error.
struct Bases {
    File home, roaming, local, common, programFiles, programData;
};

Bases basesOf(const Options& options) {
    if (realMachine(options)) {
        return {toFile(knownFolder(KnownFolderId::profile)),     toFile(knownFolder(KnownFolderId::roamingAppData)),
                toFile(knownFolder(KnownFolderId::localAppData)), toFile(knownFolder(KnownFolderId::programFilesCommon)),
                toFile(knownFolder(KnownFolderId::programFiles)), toFile(knownFolder(KnownFolderId::programData))};
    }
    // The substitute tree is laid out like a system drive: the two AppData folders lie below
    // "home", the program folders directly below the root. No known folder is asked for on this
    // path, so nothing of the running machine gets into the result.
    const File& root = options.substituteRoot;
    return {root.child("home"),          root.child("home\\AppData\\Roaming"), root.child("home\\AppData\\Local"),
            root.child("Program Files\\Common Files"), root.child("Program Files"), root.child("ProgramData")};
}

// Looks at the folder alone: one already listed as "vst3" also counts as listed when it is about
// to be added as "vst2".
bool listed(const std::vector<PlaceEntry>& entries, const File& folder) {
    return std::any_of(entries.begin(), entries.end(), [&](const PlaceEntry& e) { return e.folder == folder; });
}

void addVstPluginsPath(std::vector<PlaceEntry>& entries, RegistryRoot root) {
    // The leading :: is needed, since a plain platform:: would name the diagnostic's own namespace
    // here. A missing value reads as empty text and makes no entry.
    const std::string value = readRegistryText(root, u"SOFTWARE\\VST", u"VSTPluginsPath", ::platform::reg::wow64Key64);
    if (value.empty()) return;
    const File folder = toFile(value);
    if (!listed(entries, folder)) entries.push_back({folder, "vst2", "custom-folder", ""});
}

std::vector<PlaceEntry> pluginFolders(const Options& options, const Bases& base, const File& appData) {
    std::vector<PlaceEntry> entries = {
        {base.common.child("VST3"), "vst3", "system-folder", ""},
        {base.local.child("Programs\\Common\\VST3"), "vst3", "user-folder", ""},
        {base.common.child("CLAP"), "clap", "system-folder", ""},
        {base.local.child("Programs\\Common\\CLAP"), "clap", "user-folder", ""},
        {base.common.child("Avid\\Audio\\Plug-Ins"), "aax", "system-folder", ""},
        {base.common.child("Avid\\Audio\\Plug-Ins (Unused)"), "aax", "unused-folder", ""},
        {base.programFiles.child("Steinberg\\VstPlugins"), "vst2", "system-folder", ""},
        {base.programFiles.child("VSTPlugins"), "vst2", "system-folder", ""},
        {base.common.child("VST2"), "vst2", "system-folder", ""},
    };
    if (realMachine(options)) {
        // When both roots name the same folder, the second call finds it listed and adds nothing.
        addVstPluginsPath(entries, RegistryRoot::localMachine);
        addVstPluginsPath(entries, RegistryRoot::currentUser);
    }
    // A folder the user chose is listed even when a standard entry names it.
    for (const auto& [format, folder] : chosenFolders(appData.child("install-folders.json")))
        if (!folder.empty()) entries.push_back({toFile(folder), format, "custom-folder", ""});
    // Must come after the registry's and the user's folders. If one of them names this folder, its
    // "custom-folder" entry stands alone; in the fixed list above, the folder would be a
    // "system-folder" and the registry's entry would be dropped.
    if (const File steinberg = base.common.child("Steinberg\\VST2"); !listed(entries, steinberg))
        entries.push_back({steinberg, "vst2", "system-folder", ""});
    for (const auto& found : options.foundPlaces) {
        if (found.folder.empty()) continue;
        const File folder = toFile(found.folder);
        std::size_t at = 0;
        // Splits the formats at blanks. "vst3 clap" has 9 characters: the first blank is at 4 and
        // gives "vst3", the next search starts at 5, finds none and gives "clap", then at becomes
        // 10 and the loop ends. Doubled blanks give empty words, which are skipped.
        while (at <= found.formats.size()) {
            std::size_t end = found.formats.find(' ', at);
            if (end == std::string::npos) end = found.formats.size();
            const std::string format = found.formats.substr(at, end - at);
            at = end + 1;
            if (format.empty()) continue;
            // Unlike listed, this compares the format too, so a folder known as "vst2" still gets
            // an entry for "clap". Entries added by this loop count as well, so a place found
            // twice is listed once.
            const bool known = std::any_of(entries.begin(), entries.end(), [&](const PlaceEntry& e) {
                return e.format == format && e.folder == folder;
            });
            if (!known) entries.push_back({folder, format, "found-folder", found.source});
        }
    }
    return entries;
}

// The patterns of a wildcard joined by ";".
std::vector<std::string> patternsOf(const std::string& wildcard) {
    std::vector<std::string> patterns;
    std::size_t at = 0;
    // "Cubase*;Nuendo*" has 15 characters: the first part ends at 7, the second runs from 8 to 15,
    // then at is 16 and the loop ends. Empty parts are dropped, so an empty wildcard gives no
    // pattern and matches nothing.
    while (at <= wildcard.size()) {
        std::size_t end = wildcard.find(';', at);
        if (end == std::string::npos) end = wildcard.size();
        if (end > at) patterns.push_back(wildcard.substr(at, end - at));
        at = end + 1;
    }
    return patterns;
}

// Entries of one kind matching the wildcard, each once, in listing order.
std::vector<::platform::FolderEntry> entriesOf(const File& folder, const std::string& wildcard, ::platform::EntryKind kind) {
    std::vector<::platform::FolderEntry> found;
    for (const auto& pattern : patternsOf(wildcard)) {
        const auto entries = ::platform::listFolder(folder.path(), pattern);
        // A pattern that cannot be listed is passed over, and the remaining ones are still tried.
        if (!entries) continue;
        for (const auto& entry : *entries) {
            // Patterns can overlap: "a*;*b" would meet the name "ab" twice. Names are compared
            // exactly, as all entries come from the same folder.
            const bool seen = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.name == entry.name; });
            if (entry.kind == kind && !seen) found.push_back(entry);
        }
    }
    return found;
}

std::vector<File> subfolders(const File& folder, const std::string& wildcard) {
    std::vector<File> found;
    for (const auto& entry : entriesOf(folder, wildcard, ::platform::EntryKind::folder)) found.push_back(folder.child(entry.name));
    return found;
}

std::vector<DawLog> dawFiles(const Bases& base) {
    std::vector<DawLog> logs;

    // Ableton Live: the logs of the two newest versions, and the scan
    // database beside the newest.
    std::vector<std::pair<File, ::platform::FileTime>> liveLogs;
    for (const auto& version : subfolders(base.roaming.child("Ableton"), "Live *")) {
        const File log = version.child("Preferences\\Log.txt");
        // Only versions whose log exists as a file take part, and the time kept is that of the
        // log, not of the version's folder.
        if (const auto info = ::platform::fileInfo(log.path()); info && info->kind == ::platform::EntryKind::file)
            liveLogs.emplace_back(log, info->lastWriteTime);
    }
    // Newest means the log written last, not the highest version number: if Live 11 ran after Live
    // 12, its log comes first and its scan database is the one taken below.
    std::stable_sort(liveLogs.begin(), liveLogs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < liveLogs.size() && i < 2; ++i) logs.push_back({"Ableton Live", liveLogs[i].first, 0});
    // The log's parent is the "Preferences" folder. The database is listed without a check that it
    // exists, so readers must cope with a missing file.
    if (!liveLogs.empty()) logs.push_back({"Ableton Live", liveLogs.front().first.parent().child("PluginScanDb.txt"), 3});

    if (const File steinberg = base.roaming.child("Steinberg"); steinberg.isFolder()) {
        for (const auto& host : subfolders(steinberg, "Cubase*;Nuendo*")) {
            for (const auto& cache : subfolders(host, "*VST3 Cache*")) {
                // Both files of a cache are listed whether or not they exist, under the name of
                // the host's settings folder.
                logs.push_back({host.name(), cache.child("vst3blocklist.xml"), 1});
                logs.push_back({host.name(), cache.child("vstscannermaster.log"), 0});
            }
        }
    }
    // No folder check is needed before this call, since newestFiles returns nothing for a missing
    // folder.
    for (const auto& file : newestFiles(base.roaming.child("Steinberg\\Steinberg Runtime\\Logs"), "*.txt", 1))
        logs.push_back({"Steinberg", file, 0});
    if (const File presonus = base.roaming.child("PreSonus"); presonus.isFolder()) {
        for (const auto& version : subfolders(presonus, "Studio One*")) {
            logs.push_back({version.name(), version.child("x64\\PluginBlocklist.settings"), 1});
            logs.push_back({version.name(), version.child("x64\\VSTPlugInScanner.log"), 0});
        }
    }
    for (const auto& file : newestFiles(base.roaming.child("REAPER"), "reaper-vstplugins*.ini", 2))
        logs.push_back({"REAPER", file, 2});
    for (const auto& file : newestFiles(base.local.child("Avid\\Logs"), "ProTools_2*.txt", 2))
        logs.push_back({"Pro Tools", file, 0});
    for (const char* name : {"BitwigStudio.log", "engine.log"})
        if (const File file = base.local.child("Bitwig Studio").child(name); file.isFile())
            logs.push_back({"Bitwig Studio", file, 0});
    return logs;
}

// True only for something strictly below the folder, with ASCII case ignored. The folder is
// expected without a trailing separator: "C:\Users\ab\x" is not inside "C:\Users\a", because the
// character after the matching prefix is "b". An empty folder contains nothing, which lets callers
// pass on a known folder that could not be had.
bool inside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size()) return false;
    if (lowerAscii(path.substr(0, folder.size())) != lowerAscii(folder)) return false;
    const char after = path[folder.size()];
    return after == '\\' || after == '/';
}

}  // namespace

// The name is also a directory in the agent log's path, so changing it moves the place where that
// log is looked for.
std::string agentServiceName(const Options& options) {
    return options.agentPipe == releasePipe ? "TorvaNexoryAgent" : "TorvaNexoryTestAgent";
}

Places places(const Options& options) {
    const Bases base = basesOf(options);
    Places places;
    places.home = base.home;
    places.appData = base.roaming.child(options.productName);
    const File systemData = base.programData.child("TORVA\\Nexory");
    places.pluginFolders = pluginFolders(options, base, places.appData);
    // Only a substitute root supplies a crash folder here; on the real machine the list stays
    // empty.
    if (!realMachine(options)) places.crashFolders.push_back(options.substituteRoot.child("crashes"));
    places.dawLogs = dawFiles(base);
    // The service writes under its own profile, so this path cannot be built from the user's local
    // folder.
    places.agentLog = realMachine(options)
                          ? toFile("C:\\Windows\\ServiceProfiles\\" + agentServiceName(options) +
                                   "\\AppData\\Local\\TORVA\\Nexory\\Logs\\agent.log")
                          : options.substituteRoot.child("agent.log");
    places.updateLog = base.local.child("TORVA\\Nexory\\Logs\\update.log");
    places.serviceLog = systemData.child("Updates\\service.log");
    places.lastResult = systemData.child("Updates\\last-result.txt");
    // Each "legacy" folder lies inside the one listed just before it, so walking the parent
    // recursively would meet its files a second time.
    places.keptFolders = {
        {base.local.child("TORVA\\Nexory\\Removed"), "kept-by-installations"},
        {base.local.child("TORVA\\Nexory\\Removed\\legacy"), "migration-store-account"},
        {systemData.child("Updates\\removed"), "kept-by-service"},
        {systemData.child("Updates\\removed\\legacy"), "migration-store-computer"},
        {places.appData.child("Anciennes versions\\account"), "reserve-account"},
    };
    return places;
}

std::vector<File> newestFiles(const File& folder, const std::string& wildcard, std::size_t n) {
    if (!folder.isFolder()) return {};
    auto files = entriesOf(folder, wildcard, ::platform::EntryKind::file);
    // Files with equal times keep their listing order, so which ones fall within the first n does
    // not depend on the sort.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.lastWriteTime > b.lastWriteTime; });
    std::vector<File> newest;
    for (std::size_t i = 0; i < files.size() && i < n; ++i) newest.push_back(folder.child(files[i].name));
    return newest;
}

std::string placeKind(const Env& env, const std::string& path) {
    const std::string& home = env.home.path();
    // Without a home folder this gives an empty text instead of a bare "\Desktop", and inside
    // refuses an empty folder.
    const auto below = [&](const char* name) { return home.empty() ? std::string() : home + name; };
    const bool real = realMachine(env.options);
    // Under a substitute root its own tree stands for the known folders.
    const auto known = [&](KnownFolderId id, const char* underRoot) {
        return real ? knownFolder(id) : env.options.substituteRoot.child(underRoot).path();
    };
    // Both tests are needed: Windows lets the user move the desktop, say to "D:\Desktop", while
    // files may remain in the usual folder below home. The same holds for the next two kinds.
    if (inside(path, below("\\Desktop")) || inside(path, known(KnownFolderId::desktop, "home\\Desktop")))
        return "desktop";
    if (inside(path, below("\\Downloads")) || inside(path, known(KnownFolderId::downloads, "home\\Downloads")))
        return "downloads";
    if (inside(path, below("\\Documents")) || inside(path, known(KnownFolderId::documents, "home\\Documents")))
        return "documents";
    if (inside(path, known(KnownFolderId::programFiles, "Program Files")) ||
        inside(path, known(KnownFolderId::programFilesX86, "Program Files (x86)")) ||
        inside(path, known(KnownFolderId::programData, "ProgramData")))
        return "program-files";
    // Has to follow the tests above, since those folders usually lie below home too.
    // "C:\Users\a\AppData\Local\x" gives "program-files" and "C:\Users\a\Music\x" gives
    // "home-other"; the home folder itself is not inside home and falls through.
    if (inside(path, home)) return inside(path, below("\\AppData")) ? "program-files" : "home-other";
    return "elsewhere";
}

}  // namespace torva::nexory::diagnostic::platform
