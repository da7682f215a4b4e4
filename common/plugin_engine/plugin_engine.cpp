/*
 * Gives the plug-in engine the small tools its other parts share: one lock, hooks for logging,
 * waiting and renaming, default folders, stamps for names, and clean-ups. Apart from the lock it
 * keeps no state, so the hooks travel with the calls that need them. An unset wait or rename hook
 * falls back to the real operation, an unset log to silence. A failed file operation goes through
 * failedFileResult, which logs the code and turns it into a short answer, while the clean-ups
 * ignore failures.
 */
#include "common/plugin_engine/plugin_engine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/files/files.h"
#include "platform/base/machine.h"
#include "platform/processes/process.h"
#include "platform/base/win_path.h"
#include "common/plugin_engine/internal/plugin_tree_walk.h"

namespace torva::nexory::plugins {

// Built on first use, which C++ makes thread-safe. It is not recursive: installPlugin holds it
// throughout, so nothing called from there may take it again.
std::mutex& engineMutex() {
    static std::mutex m;
    return m;
}

void EngineSeams::logLine(std::string_view text, std::uint32_t number) const noexcept {
    if (!log) return;
    // An exception leaving this noexcept method would end the process.
    try {
        log(text, number);
    } catch (...) {
        // A log that fails must never change what the engine does.
    }
}

void EngineSeams::pause(std::chrono::milliseconds delay) const {
    if (wait)
        wait(delay);
    else
        std::this_thread::sleep_for(delay);
}

platform::WinCode EngineSeams::renamePlaced(std::string_view from, std::string_view to) const {
    return rename ? rename(from, to) : platform::renameNoReplace(from, to);
}

std::string usualFolders(std::string_view formatId) {
    const std::string common = platform::commonFilesFolder();
    if (common.empty()) return {};
    if (formatId == "vst3") return platform::joinPath(common, "VST3");
    if (formatId == "clap") return platform::joinPath(common, "CLAP");
    if (formatId == "aax") return platform::joinPath(common, "Avid\\Audio\\Plug-Ins");
    if (formatId == "vst2") {
        const std::string programs = platform::programFilesFolder();
        return programs.empty() ? std::string() : platform::joinPath(programs, "Steinberg\\VstPlugins");
    }
    return {};
}

std::string stampTextAt(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = when.time_since_epoch();
    // Rounding down, unlike a cast, also holds before 1970 and keeps millis within 0 to 999: one
    // millisecond before the epoch gives second -1 and 999, written 19691231-235959-999.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

std::string stampText() { return stampTextAt(std::chrono::system_clock::now()); }

std::string uniqueStamp() {
    const platform::FileTime now = platform::fileTimeNow();
    char text[48];
    // Both halves are padded to eight digits, so file time 0x1da000000000abc in process 42 gives
    // 01da000000000abc-42. isTemporaryNameOf accepts just this shape, so the two must change
    // together.
    std::snprintf(text, sizeof text, "%08lx%08lx-%lu", static_cast<unsigned long>(now >> 32),
                  static_cast<unsigned long>(now & 0xffffffffu),
                  static_cast<unsigned long>(platform::ownProcessId()));
    return text;
}

std::string failedFileResult(std::string_view message, const PluginFormat& format, bool busyWhenDenied,
                             platform::WinCode error, const EngineSeams& seams) {
    seams.logLine(std::string(message) + " " + std::string(format.id), error);
    // Access denied is ambiguous: it can mean missing rights or a loaded binary that Windows will
    // not delete, so the caller decides how to read it.
    if (error == platform::winerr::sharingViolation || error == platform::winerr::lockViolation ||
        (busyWhenDenied && error == platform::winerr::accessDenied))
        return "rejected busy";
    return "rejected write";
}

void removeBundleShell(std::string_view folder) {
    auto listing = listTree(folder, 64, 64);
    // A folder's path is longer than its parent's, so longest first clears the inside before the
    // outside: B\Contents\x64 goes before B\Contents.
    std::stable_sort(listing.entries.begin(), listing.entries.end(),
                     [](const TreeEntry& a, const TreeEntry& b) { return a.path.size() > b.path.size(); });
    for (const auto& entry : listing.entries)
        if (entry.kind == platform::EntryKind::folder) (void)platform::removeFolder(entry.path);
    if (platform::entryKind(folder) == platform::EntryKind::folder) (void)platform::removeFolder(folder);
}

void deleteMatching(std::string_view folder, std::string_view pattern) {
    auto listed = platform::listFolder(folder, pattern);
    if (!listed) return;
    // Folders and links whose names match are left alone.
    for (const auto& entry : *listed)
        if (entry.kind == platform::EntryKind::file) (void)platform::deleteFile(platform::joinPath(folder, entry.name));
}

}  // namespace torva::nexory::plugins
