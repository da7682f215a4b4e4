#pragma once
// Helpers the plug-in apply engine shares: its process-wide mutex, the seams
// its callers hand in, the usual folder of each format, time stamps, the
// answer to a failed file operation and small clean-ups.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "common/plugins/plugin_format.h"
#include "platform/base/win_error.h"

namespace torva::nexory::plugins {

// Whose places a call handles: service, the protected system folders only the
// updater writes; user, folders the desktop application writes itself.
enum class PlaceMode { service = 0, user = 1 };

// Held for a whole install call and a whole leftovers scan.
std::mutex& engineMutex();

// What the engine's callers hand to every call that needs it, as the
// updater run takes its steps: the log (the updater's service log), the
// short waits between retries and the renames of a placement.
struct EngineSeams {
    // One line per call, the number appended when not 0. Without it nothing
    // is logged; a log that throws is ignored.
    std::function<void(std::string_view text, std::uint32_t number)> log;
    // The waits between retries (50, 100 and 300 ms), so tests count them
    // instead of sleeping. Without it the engine sleeps.
    std::function<void(std::chrono::milliseconds)> wait;
    // The renames of a placement (former binary aside, new binary in, former
    // binary back), so a test can make one fail. Without it the file layer's
    // rename without replacing.
    std::function<platform::WinCode(std::string_view from, std::string_view to)> rename;

    void logLine(std::string_view text, std::uint32_t number = 0) const noexcept;
    void pause(std::chrono::milliseconds delay) const;
    platform::WinCode renamePlaced(std::string_view from, std::string_view to) const;
};

// vst3: Common Files\VST3; clap: Common Files\CLAP; aax: Common Files\Avid\Audio\Plug-Ins;
// vst2: Program Files\Steinberg\VstPlugins; any other id: empty.
std::string usualFolders(std::string_view formatId);

// "%04d%02d%02d-%02d%02d%02d-%03d" of the UTC time: names removal folders.
std::string stampText();
std::string stampTextAt(std::chrono::system_clock::time_point when);
// "%08lx%08lx-%lu": the file time (high, low) and the process id.
std::string uniqueStamp();

// Logs "<message> <format id>" with the error and answers "rejected busy" for
// a sharing or lock violation (or access denied when busyWhenDenied), else
// "rejected write".
std::string failedFileResult(std::string_view message, const PluginFormat& format, bool busyWhenDenied,
                             platform::WinCode error, const EngineSeams& seams);

// Removes the empty folders of a bundle tree (at most 64 entries listed),
// innermost first, then the bundle itself if it is empty; files stay.
void removeBundleShell(std::string_view folder);

// Deletes every file of the folder whose name matches the pattern; failures are ignored.
void deleteMatching(std::string_view folder, std::string_view pattern);

}  // namespace torva::nexory::plugins
