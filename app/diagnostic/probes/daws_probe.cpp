/*
 * Collects DAW installations in three passes that share one probe: the uninstall entries,
 * Ableton's program data folder, then the running processes. Each pass hands its finds to
 * Probe::add, which writes one report item, while the shared seen set keeps a later pass from
 * repeating a program file an earlier one registered. The process snapshot has to be taken before
 * the passes, since add uses it to tell which DAWs run. REAPER's scan folders are read separately,
 * and are the part that still runs when the machine is not the real one.
 */
#include "app/diagnostic/probes/daws_probe.h"

#include <memory>
#include <set>

#include "app/diagnostic/probes/file_probes.h"
#include "app/diagnostic/base/file_reading.h"
#include "app/diagnostic/base/places.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "platform/files/files.h"
#include "platform/processes/process_machines.h"

namespace torva::nexory::diagnostic::platform {
namespace {

const WideString uninstallKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Display names of these are a DAW maker's other products.
constexpr const char* notDaws[] = {"driver", "asio", "content", "runtime", "codec"};

// State of one run of the section. It holds references, so the environment and section must
// outlive it, and a single snapshot, so that the running flags and the last pass judge the same
// list of processes.
struct Probe {
    Env& env;
    Section& section;
    std::vector<Process> snapshot;
    std::set<std::string> seen;  // uninstall keys and lower-cased program paths

    void add(const DawInfo& row, const std::string& name, const std::string& programFile, const std::string& version);
};

std::string unquoted(const std::string& text) { return juce::String(text).unquoted().toStdString(); }

// Looks at this folder only, not below it. A folder that cannot be listed gives the same empty
// result as one without programs.
std::vector<std::string> exeFilesIn(const File& folder) {
    std::vector<std::string> files;
    const auto entries = ::platform::listFolder(folder.path(), "*.exe");
    if (!entries) return files;
    for (const auto& entry : *entries)
        if (entry.kind == ::platform::EntryKind::file) files.push_back(folder.child(entry.name).path());
    return files;
}

// Writes one item and checks no duplicates: callers consult the seen set first. An empty program
// file is allowed and leaves out the architectures, place and path; an empty version falls back to
// the one stored in the program file.
void Probe::add(const DawInfo& row, const std::string& name, const std::string& programFile, const std::string& version) {
    juce::var item = newObject();
    setField(item, "name", textValue(shortened(name, 80)));
    setField(item, "id", textValue(row.id));
    const VersionInfo info = programFile.empty() ? VersionInfo{} : versionInfo(programFile);
    setField(item, "version", textValue(version.empty() ? info.version : version));
    if (!programFile.empty()) {
        auto opened = ::platform::openFile(programFile, ::platform::accessRead, ::platform::shareAll,
                                           ::platform::Disposition::openExisting);
        if (opened) {
            // Shared ownership lets the reader keep the file open for as long as it is used. A
            // program that cannot be opened still gets its place and path, only no architectures.
            auto file = std::make_shared<::platform::File>(std::move(*opened));
            juce::var arch = emptyList();
            for (const auto& word : binaryArchitectures(readerOf(file))) append(arch, textValue(word));
            setField(item, "arch", arch);
        }
        setField(item, "place", textValue(placeKind(env, programFile)));
        setField(item, "path", textValue(programFile));
    }
    bool running = false;
    std::string mode;
    for (const auto& process : snapshot) {
        // Compares addresses, not contents, so the row passed in must be the DAW table's own
        // element and not a copy.
        if (dawByExe(process.exeName) != &row) continue;
        const auto path = processPath(process.id);
        if (!path) continue;  // ended since the snapshot: runs nothing
        const std::string& image = *path;
        // Another installation of the same DAW.
        if (!programFile.empty() && !image.empty() && lowerAscii(programFile) != lowerAscii(image)) continue;
        running = true;
        if (const auto machines = ::platform::processMachines(process.id)) {
            // A known process machine marks a 32-bit process under WOW64; for a native one Windows
            // reports unknown, and the word comes from the machine itself. With several matching
            // processes the last one read decides.
            if (machines->process != ::platform::imageFileMachineUnknown)
                mode = "x86";
            else
                mode = machines->native == ::platform::imageFileMachineArm64 ? "arm64" : "x64";
        }
    }
    setField(item, "running", running);
    if (!mode.empty()) setField(item, "mode", textValue(mode));
    section.add("installed", item);
}

void uninstallEntries(Probe& probe) {
    const struct {
        RegistryRoot root;
        std::uint32_t view;
    } views[] = {
        {RegistryRoot::localMachine, ::platform::reg::wow64Key64},
        {RegistryRoot::localMachine, ::platform::reg::wow64Key32},
        {RegistryRoot::currentUser, ::platform::reg::wow64Key64},
    };
    // The current user's branch is read once, because its uninstall key is the same in both
    // registry views, while the local machine keeps two separate ones.
    for (const auto& view : views) {
        for (const auto& subkey : registrySubkeys(view.root, uninstallKey, view.view)) {
            const WideString key = uninstallKey + u"\\" + subkey;
            const auto value = [&](const char16_t* name) { return readRegistryText(view.root, key, name, view.view); };
            const std::string displayName = value(u"DisplayName");
            const std::string lower = lowerAscii(displayName);
            const DawInfo* row = nullptr;
            for (const auto& candidate : dawTable()) {
                // The first matching row wins, so the table's order counts when one prefix begins
                // another. Rows without a prefix are skipped, as every name starts with an empty
                // string.
                if (!candidate.uninstallPrefix.empty() && lower.starts_with(candidate.uninstallPrefix)) {
                    row = &candidate;
                    break;
                }
            }
            if (row == nullptr) continue;
            bool other = false;
            for (const char* word : notDaws) other = other || lower.find(word) != std::string::npos;
            if (other) continue;

            const std::string version = value(u"DisplayVersion");
            std::string folder = unquoted(value(u"InstallLocation"));
            if (folder.empty()) {
                std::string icon = value(u"DisplayIcon");
                // The icon index is cut before the quotes are removed, since it follows the
                // closing quote: "C:\Apps\Daw\daw.exe",0 ends as the folder C:\Apps\Daw.
                if (const std::size_t comma = icon.rfind(','); comma != std::string::npos) icon.resize(comma);
                icon = unquoted(icon);
                if (const std::size_t slash = icon.rfind('\\'); slash != std::string::npos) folder = icon.substr(0, slash);
            }
            // The key is name plus version, so two versions of one DAW are both kept. It is
            // inserted only after the filters, so skipped products leave no trace in the set.
            if (!probe.seen.insert(lower + version).second) continue;  // the same DAW in another view

            std::string programFile;
            const File installFolder = toFile(folder);
            // Without a usable local folder the program file stays empty, and the DAW is still
            // reported from its registry values.
            if (!folder.empty() && isLocalPath(probe.env, installFolder) && installFolder.isFolder()) {
                auto candidates = exeFilesIn(installFolder);
                // A lone program may be just the uninstaller, with the DAW itself one level down
                // in "Program", so that folder is searched too. Its files go behind the first
                // ones, which keep precedence.
                if (candidates.size() < 2) {
                    const auto more = exeFilesIn(installFolder.child("Program"));
                    candidates.insert(candidates.end(), more.begin(), more.end());
                }
                for (const auto& candidate : candidates) {
                    const std::string name = lowerAscii(fileNameOf(candidate));
                    // The program must map to the same row as the uninstall entry, and setup or
                    // uninstall programs are passed over even if their names match.
                    if (dawByExe(candidate) == row && name.find("unins") == std::string::npos &&
                        name.find("install") == std::string::npos) {
                        programFile = candidate;
                        break;
                    }
                }
            }
            probe.add(*row, displayName, programFile, version);
            // Registers the path, so that the folder and process passes do not report this program
            // again.
            if (!programFile.empty()) probe.seen.insert(lowerAscii(programFile));
        }
    }
}

void abletonFolders(Probe& probe) {
    const File ableton = toFile(knownFolder(KnownFolderId::programData)).child("Ableton");
    if (!ableton.isFolder()) return;
    const auto versions = ::platform::listFolder(ableton.path(), "Live *");
    if (!versions) return;
    for (const auto& version : *versions) {
        if (version.kind != ::platform::EntryKind::folder) continue;
        const File program = ableton.child(version.name).child("Program");
        const auto files = ::platform::listFolder(program.path(), "Ableton Live*.exe");
        if (!files) continue;
        for (const auto& entry : *files) {
            if (entry.kind != ::platform::EntryKind::file) continue;
            const std::string path = program.child(entry.name).path();
            const DawInfo* row = dawByExe(path);
            // A program whose name contains "Index" or "Web" is not taken for the DAW, even though
            // it matches the file pattern.
            if (row == nullptr || containsNoCase(entry.name, "Index") || containsNoCase(entry.name, "Web")) continue;
            if (!probe.seen.insert(lowerAscii(path)).second) continue;
            const std::size_t dot = entry.name.rfind('.');
            // "Ableton Live 12 Suite.exe" is reported as "Ableton Live 12 Suite"; the empty
            // version makes add read it from the file.
            probe.add(*row, entry.name.substr(0, dot), path, "");
        }
    }
}

// Runs last and so adds only programs the earlier passes did not register, such as a copy started
// from a folder without an uninstall entry.
void runningDaws(Probe& probe) {
    for (const auto& process : probe.snapshot) {
        const DawInfo* row = dawByExe(process.exeName);
        if (row == nullptr) continue;
        const auto path = processPath(process.id);
        if (!path) continue;  // ended since the snapshot
        const std::string& image = *path;
        // Several processes of one program give one item. Where the path is empty, the executable
        // name serves as the key instead.
        if (!probe.seen.insert(lowerAscii(image.empty() ? process.exeName : image)).second) continue;
        const std::size_t dot = process.exeName.rfind('.');
        probe.add(*row, process.exeName.substr(0, dot), image, "");
    }
}

void reaperFolders(Probe& probe) {
    const File roaming = realMachine(probe.env.options) ? toFile(knownFolder(KnownFolderId::roamingAppData))
                                                        : probe.env.home.child("AppData\\Roaming");
    const TextRead settings = readTextFile(probe.env, roaming.child("REAPER\\REAPER.ini"), 262144, false);
    if (!settings.why.empty()) return;
    // Bytes that are no UTF-8 are read as Latin-1; line ends stay as they are.
    std::string text = settings.text;
    // Each high byte becomes two UTF-8 bytes: 0xE9 turns into 0xC3 0xA9, the letter é. Without
    // this the JUCE string below would be built from invalid UTF-8.
    if (!isValidUtf8(text)) {
        text.clear();
        for (const char c : settings.text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                text.push_back(c);
            } else {
                text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
                text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
            }
        }
    }
    juce::StringArray lines;
    lines.addLines(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    for (const auto& line : lines) {
        const std::string entry = line.toStdString();
        // Matches by prefix, so suffixed keys such as "vstpath64" count as well. The value stays
        // one string: "vstpath64=C:\A;D:\B" gives a single item with both folders, and a line
        // without "=" gives an empty path.
        if (!startsWithNoCase(entry, "vstpath") && !startsWithNoCase(entry, "clap_path")) continue;
        const std::size_t equals = entry.find('=');
        juce::var folder = newObject();
        setField(folder, "daw", "REAPER");
        setField(folder, "path", textValue(equals == std::string::npos ? std::string() : entry.substr(equals + 1)));
        probe.section.add("customFolders", folder);
    }
}

}  // namespace

void daws(Env& env, Section& section) {
    // Set before the search, so a run that finds no DAW still reports an empty list.
    section.set("installed", emptyList());
    Probe probe{env, section, {}, {}};
    if (realMachine(env.options)) {
        probe.snapshot = processes();
        uninstallEntries(probe);
        abletonFolders(probe);
        runningDaws(probe);
    }
    reaperFolders(probe);
}

}  // namespace torva::nexory::diagnostic::platform
