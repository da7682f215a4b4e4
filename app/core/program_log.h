#pragma once
// The application's program log "update.log" in the local data folder's
// "Logs" folder: one line per event, "YYYY-MM-DD HH:MM:SS " in local time,
// then the text. A file above 65536 bytes is deleted before the next line, so
// the log holds the latest activity only. Logging never fails the caller.
#include <cstdint>
#include <functional>
#include <string>

#include <juce_core/juce_core.h>

namespace torva::nexory {

inline constexpr std::uint64_t programLogLimit = 65536;

struct LocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The clock the log reads; empty restores the computer's local clock.
// A seam only tests use.
void setLogClock(std::function<LocalTime()> clock);

// The program log file, or empty when the local data folder is unknown.
std::string programLogFile();

// Appends "<local time> <text>\n" to the log; the text is bytes (UTF-8).
void writeLogLine(const std::string& text);
void logLine(const std::string& text);

// To JUCE's logger (or the debugger output), then to the log as UTF-8.
void log(const juce::String& text);

// The local data folder as a wide string.
// A seam only tests use.
std::wstring localDataFolderText();

// Logs a notification-icon failure once per icon size in the process. A seam
// only tests use: the tray icon is drawn in code, so no icon load can fail.
void logIconFailure(const std::string& reason, int size, unsigned error);

}  // namespace torva::nexory
