/*
 * Names, finds and deletes the set-aside copies of a program, and brings a missing program back
 * from one. Copies come from putProgramAside and are found again through listPrevious, which the
 * choice of the newest copy and the clean-ups all rely on. Nothing is remembered in memory: the
 * names in the install folder are the whole record, so a later run can carry on after an
 * interrupted update. A restore must therefore come before any clean-up, since the clean-up
 * deletes the copies a restore would need.
 */
#include "updater/programs/program_copies.h"

#include <set>

#include "common/packages/program_version.h"
#include "platform/processes/process.h"
#include "updater/programs/held_program.h"

namespace torva::nexory::updates {
namespace {

// Folds ASCII letters and leaves other bytes as they are, so the result does not depend on the
// locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A program counts as missing when nothing, a folder or a link stands under its name.
bool agentOrUpdaterMissing(const std::string& path) {
    const auto kind = platform::entryKind(path);
    return kind != platform::EntryKind::file && kind != platform::EntryKind::other;
}

// Up to 25 moves of the copy over the program, 200 ms apart.
platform::WinCode moveBackWithRetries(const std::string& copy, const std::string& program, const UpdateSeams& seams) {
    platform::WinCode error = platform::winerr::success;
    // Any error is retried, not just a sharing violation. A lasting failure takes 25 pauses, 5
    // seconds in all, and returns the last error.
    for (int attempt = 0; attempt < openAttempts; ++attempt) {
        error = platform::moveReplacing(copy, program);
        if (error == platform::winerr::success) return error;
        seams.pause(attemptPause);
    }
    return error;
}

// The update file and the set-aside copies of a program, deleted unless a
// live process runs from them.
void removeUnusedStaging(std::string_view installFolder, std::string_view programName) {
    std::vector<std::string> staged;
    const std::string update = installPath(installFolder, updateFileName(programName));
    // A folder under the update file's name is left alone, while a link there counts as staged and
    // is removed.
    if (const auto kind = platform::entryKind(update);
        kind != platform::EntryKind::missing && kind != platform::EntryKind::folder)
        staged.push_back(update);
    for (const auto& copy : listPrevious(installFolder, programName)) staged.push_back(copy.path);
    if (staged.empty()) return;
    const auto processes = platform::processList();
    // This process is itself running, so an empty list means the listing failed. Deleting then
    // could hit a file that is in use.
    if (processes.empty()) return;
    std::set<std::string> running;
    for (const auto& process : processes)
        if (!process.imagePath.empty()) running.insert(lower(process.imagePath));
    for (const auto& path : staged) {
        // Paths are compared in lower case on both sides, because Windows file names ignore case.
        if (running.contains(lower(path))) continue;
        (void)platform::setReadOnly(path, false);
        (void)platform::deleteFile(path);
    }
}

}  // namespace

std::pair<std::string_view, std::string_view> splitAtFirstDot(std::string_view name) {
    // The first dot counts, not the last: "a.b.exe" splits into "a" and ".b.exe". Both views point
    // into the given name, which must outlive them.
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string previousName(std::string_view programName, int number) {
    const auto [stem, rest] = splitAtFirstDot(programName);
    std::string name(stem);
    // The marker goes in before the first dot, so the copy keeps the program's extension.
    name += number == 0 ? ".previous" : ".previous-" + std::to_string(number);
    name += rest;
    return name;
}

std::string previousPattern(std::string_view programName) {
    const auto [stem, rest] = splitAtFirstDot(programName);
    // The pattern is wider than the valid names: for "App.exe" it also matches
    // "App.previous-old.exe". parsePreviousName makes the final choice.
    return std::string(stem) + ".previous*" + std::string(rest);
}

std::string updateFileName(std::string_view programName) {
    const auto [stem, rest] = splitAtFirstDot(programName);
    return std::string(stem) + ".update" + std::string(rest);
}

// For "App.exe", the name "App.previous-12.exe" loses the head "app.previous" and the rest ".exe",
// which leaves "-12" and gives 12. "App.previous.exe" leaves nothing and gives 0.
std::optional<int> parsePreviousName(std::string_view fileName, std::string_view programName) {
    const auto [stemView, restView] = splitAtFirstDot(programName);
    const std::string file = lower(fileName);
    const std::string head = lower(stemView) + ".previous";
    const std::string rest = lower(restView);
    // The length test keeps head and rest from overlapping in a short name, which would make the
    // subtraction below wrap around.
    if (file.size() < head.size() + rest.size() || !file.starts_with(head) || !file.ends_with(rest))
        return std::nullopt;
    const std::string_view middle = std::string_view(file).substr(head.size(), file.size() - head.size() - rest.size());
    if (middle.empty()) return 0;
    // Numbers run from 1 to 99 without leading zeros, so "-", "-0", "-07" and "-100" are refused
    // and each number has one spelling.
    if (middle.size() < 2 || middle.size() > 3 || middle[0] != '-' || middle[1] == '0') return std::nullopt;
    int number = 0;
    for (const char c : middle.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::vector<PreviousCopy> listPrevious(std::string_view folder, std::string_view programName) {
    std::vector<PreviousCopy> copies;
    const auto entries = platform::listFolder(folder, previousPattern(programName));
    // A folder that cannot be listed looks the same to callers as one without copies.
    if (!entries) return copies;
    for (const auto& entry : *entries) {
        // Folders and links are skipped even when their names fit, so the clean-ups do not delete
        // them and a restore does not pick them.
        if (entry.kind == platform::EntryKind::folder || entry.kind == platform::EntryKind::symbolicLink ||
            entry.kind == platform::EntryKind::mountPoint)
            continue;
        if (const auto number = parsePreviousName(entry.name, programName))
            copies.push_back({installPath(folder, entry.name), *number});
    }
    return copies;
}

std::string newestPrevious(std::string_view folder, std::string_view programName) {
    std::string best;
    ProgramVersion bestVersion;
    int bestNumber = -1;
    for (const auto& copy : listPrevious(folder, programName)) {
        const ProgramVersion version = readFileVersion(copy.path).value_or(ProgramVersion{});
        // The -1 lets the first copy win even without a readable version. With copy 0 at 1.4.0 and
        // copies 2 and 3 both at 1.5.0, copy 3 is chosen.
        if (bestNumber < 0 || isNewer(version, bestVersion) ||
            (version == bestVersion && copy.number > bestNumber)) {
            best = copy.path;
            bestVersion = version;
            bestNumber = copy.number;
        }
    }
    return best;
}

void removeOtherPrevious(std::string_view folder, std::string_view programName, std::string_view keep) {
    const std::string kept = lower(keep);
    for (const auto& copy : listPrevious(folder, programName)) {
        // The comparison uses whole paths as listPrevious builds them, so a bare file name in keep
        // would match nothing and spare nothing.
        if (!kept.empty() && lower(copy.path) == kept) continue;
        (void)platform::setReadOnly(copy.path, false);
        (void)platform::deleteFile(copy.path);
    }
}

// Windows lets a running program be renamed though not overwritten, which is why this works while
// the program is in use. The handle needs delete access and stays valid under the new name, so the
// caller can rename the file back through it.
std::string putProgramAside(std::string_view folder, std::string_view programName, platform::File& heldProgram,
                            platform::WinCode& errorOut, const UpdateSeams& seams) {
    const std::string first = installPath(folder, previousName(programName, 0));
    bool free = false;
    // The plain name gets up to three tries to become free, with a pause before the second and
    // third.
    for (int attempt = 0; attempt < 3 && !free; ++attempt) {
        if (attempt > 0) seams.pause(attemptPause);
        if (platform::entryKind(first) == platform::EntryKind::missing) {
            free = true;
            break;
        }
        (void)platform::setReadOnly(first, false);
        // The read-only mark is cleared beforehand because Windows refuses to delete a file that
        // carries it.
        const platform::WinCode deleted = platform::deleteFile(first);
        if (deleted == platform::winerr::success)
            free = true;
        else
            errorOut = deleted;
    }
    if (free) {
        // Without replacing, the rename fails if the name was taken again meanwhile, and the
        // numbered names are tried next.
        const platform::WinCode renamed = heldProgram.renameTo(first, false);
        if (renamed == platform::winerr::success) return first;
        errorOut = renamed;
    }
    // Taken numbers are passed over, not emptied: with 1 in use and 2 free, the program becomes
    // copy 2.
    for (int number = 1; number <= 99; ++number) {
        const std::string candidate = installPath(folder, previousName(programName, number));
        if (platform::entryKind(candidate) != platform::EntryKind::missing) continue;
        const platform::WinCode renamed = heldProgram.renameTo(candidate, false);
        if (renamed == platform::winerr::success) return candidate;
        errorOut = renamed;
    }
    // errorOut may also hold an earlier failure when a path is returned, so callers must go by the
    // empty path and not by the error.
    return {};
}

void restoreAgent(std::string_view installFolder, const UpdateSeams& seams, const AgentStarter& startAgent) {
    const std::string program = installPath(installFolder, agentProgramName);
    if (!agentOrUpdaterMissing(program)) return;
    const std::string copy = newestPrevious(installFolder, agentProgramName);
    // The kind is looked up again because the listing also admits entries that are not plain
    // files, and the copy may have gone since.
    if (copy.empty() || platform::entryKind(copy) != platform::EntryKind::file) return;
    const platform::WinCode error = moveBackWithRetries(copy, program, seams);
    if (error != platform::winerr::success) {
        seams.logLine("repair agent not-restored", error);
        return;
    }
    seams.logLine("repair agent restored", 0);
    // The agent is started just when this call put it back; one that was already in place is left
    // as it is.
    if (startAgent) startAgent();
}

void restoreUpdater(std::string_view installFolder, const UpdateSeams& seams) {
    const std::string program = installPath(installFolder, updaterProgramName);
    if (agentOrUpdaterMissing(program)) {
        const std::string copy = newestPrevious(installFolder, updaterProgramName);
        if (!copy.empty() && platform::entryKind(copy) == platform::EntryKind::file) {
            const platform::WinCode error = moveBackWithRetries(copy, program, seams);
            seams.logLine(error == platform::winerr::success ? "repair updater restored" : "repair updater not-restored",
                          error);
            // Returning here skips the clean-up. After a failed move the copy is still needed for
            // the next try, and the clean-up would delete it.
            return;
        }
    }
    removeUnusedStaging(installFolder, updaterProgramName);
}

void clearInterruptedUpdate(std::string_view installFolder, std::string_view programName) {
    // Without a plain file in place the copies stay, because they are what a restore would use.
    if (platform::entryKind(installPath(installFolder, programName)) != platform::EntryKind::file) return;
    removeUnusedStaging(installFolder, programName);
}

bool restoreApplication(std::string_view installFolder, const UpdateSeams& seams) {
    const std::string program = installPath(installFolder, applicationProgramName);
    // This test is stricter than the one for the agent and the updater: a folder or link under the
    // name counts as present and blocks the restore.
    if (platform::entryKind(program) != platform::EntryKind::missing) return false;
    const std::string copy = newestPrevious(installFolder, applicationProgramName);
    if (copy.empty() || platform::entryKind(copy) != platform::EntryKind::file) return false;
    // One attempt without replacing: if something takes the name first, it stays and the copy is
    // kept.
    const platform::WinCode error = platform::renameNoReplace(copy, program);
    seams.logLine(error == platform::winerr::success ? "repair interface restored" : "repair interface not-restored",
                  error);
    return error == platform::winerr::success;
}

}  // namespace torva::nexory::updates
