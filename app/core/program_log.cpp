/*
 * Appends time-stamped lines to one log file under the local data folder, creating the folder and
 * discarding an oversized file on the way. The other logging functions end in writeLogLine, which
 * swallows its failures, so callers need no error handling. The clock and the list of reported
 * icon sizes are shared by the whole process, each behind its own mutex.
 */
#include "app/core/program_log.h"

#include <ctime>
#include <cstdio>
#include <mutex>
#include <vector>

#include "app/core/data_folders.h"
#include "platform/files/files.h"
#include "platform/base/win_path.h"

namespace torva::nexory {
namespace {

LocalTime hostLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // tm counts years from 1900 and months from 0; a failed conversion gives a default LocalTime.
    if (::localtime_r(&now, &parts) == nullptr) return {};
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

struct ClockHolder {
    std::mutex mutex;
    std::function<LocalTime()> clock;
};

// Created on first use, so logging also works during the start of other static objects.
ClockHolder& clockHolder() {
    static ClockHolder holder;
    return holder;
}

LocalTime readClock() {
    std::function<LocalTime()> clock;
    {
        ClockHolder& holder = clockHolder();
        const std::lock_guard lock(holder.mutex);
        // Copied under the lock but called after it is released, so a clock that itself calls
        // setLogClock does not deadlock.
        clock = holder.clock;
    }
    return clock ? clock() : hostLocalTime();
}

struct IconFailures {
    std::mutex mutex;
    std::vector<int> sizes;
};

IconFailures& iconFailures() {
    static IconFailures failures;
    return failures;
}

}  // namespace

void setLogClock(std::function<LocalTime()> clock) {
    ClockHolder& holder = clockHolder();
    const std::lock_guard lock(holder.mutex);
    // An empty function brings the host's clock back.
    holder.clock = std::move(clock);
}

std::string programLogFile() {
    const std::string folder = localDataFolder();
    if (folder.empty()) return {};
    return platform::joinPath(platform::joinPath(folder, "Logs"), "update.log");
}

void writeLogLine(const std::string& text) {
    try {
        const std::string file = programLogFile();
        // Without a data folder the line is dropped.
        if (file.empty()) return;
        platform::createFolders(platform::parentPath(file));
        // Only a plain file has a size to measure; anything else there (a
        // folder, a link) is removed itself, never followed, like a file
        // that grew too large.
        const platform::EntryKind kind = platform::entryKind(file);
        if (kind != platform::EntryKind::missing) {
            // Whatever is not a plain file gets a failed result, which sends it into the same
            // removal branch as a file over the limit.
            const auto info = kind == platform::EntryKind::file
                                  ? platform::fileInfo(file)
                                  : platform::Result<platform::FileInfo>::failure(platform::winerr::invalidFunction);
            if (!info || info->size > programLogLimit) {
                // Folders and mount points need a different removal call from files and links.
                if (kind == platform::EntryKind::folder || kind == platform::EntryKind::mountPoint)
                    platform::removeFolder(file);
                else
                    platform::deleteFile(file);
            }
        }
        const LocalTime t = readClock();
        char prefix[96];
        std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
        std::string line = prefix;
        line += text;
        line += '\n';
        // Removal comes before this append, so the line that finds the log too large becomes the
        // first of the new one.
        platform::appendToFile(file, line);
    } catch (...) {
        // Logging never stops the program: the line is lost.
    }
}

void logLine(const std::string& text) { writeLogLine(text); }

// Goes to JUCE's current logger as well as to the file.
void log(const juce::String& text) {
    juce::Logger::writeToLog(text);
    writeLogLine(text.toStdString());
}

std::wstring localDataFolderText() {
    // The wide pointer belongs to a temporary String; the returned wstring copies the text before
    // that is destroyed.
    return juce::String::fromUTF8(localDataFolder().c_str()).toWideCharPointer();
}

// Logs one line per icon size for the life of the process; a later failure at the same size is
// dropped, even with another reason or error.
void logIconFailure(const std::string& reason, int size, unsigned error) {
    {
        IconFailures& failures = iconFailures();
        const std::lock_guard lock(failures.mutex);
        for (int reported : failures.sizes)
            if (reported == size) return;
        // Recorded before the line is written and within the same lock as the search, so two
        // threads cannot both report one size. The file work then runs without the lock.
        failures.sizes.push_back(size);
    }
    writeLogLine("notification icon: " + reason + ", size " + std::to_string(size) + ", error " + std::to_string(error));
}

}  // namespace torva::nexory
