#pragma once
// Helpers the plug-in apply engine shares: its process-wide mutex, log hook
// and wait, the usual folder of each format, time stamps, digests, the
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

// One line per call (the number appended when not 0). The updater points it
// at its service log; without a hook nothing is logged, and a throwing hook
// is ignored.
using EngineLogHook = std::function<void(std::string_view text, std::uint32_t number)>;
void setEngineLog(EngineLogHook hook);
void engineLog(std::string_view text, std::uint32_t number = 0);

// The engine's short waits between retries (50 and 100 ms), so tests can
// count them instead of sleeping. An empty hook restores real sleeping.
using EngineWait = std::function<void(std::chrono::milliseconds)>;
void setEngineWait(EngineWait wait);
void engineWait(std::chrono::milliseconds delay);

// vst3: Common Files\VST3; clap: Common Files\CLAP; aax: Common Files\Avid\Audio\Plug-Ins;
// vst2: Program Files\Steinberg\VstPlugins; any other id: empty.
std::string usualFolders(std::string_view formatId);

// "%04d%02d%02d-%02d%02d%02d-%03d" of the UTC time: names removal folders.
std::string stampText();
std::string stampTextAt(std::chrono::system_clock::time_point when);
// "%08lx%08lx-%lu": the file time (high, low) and the process id.
std::string uniqueStamp();

// SHA-256 as 64 lower-case hex characters.
std::string sha256HexOf(std::span<const std::uint8_t> bytes);

// Logs "<message> <format id>" with the error and answers "rejected busy" for
// a sharing or lock violation (or access denied when busyWhenDenied), else
// "rejected write".
std::string failedFileResult(std::string_view message, const PluginFormat& format, bool busyWhenDenied,
                             platform::WinCode error);

// Removes the empty folders of a bundle tree (at most 64 entries listed),
// innermost first, then the bundle itself if it is empty; files stay.
void removeBundleShell(std::string_view folder);

// Deletes every file of the folder whose name matches the pattern; failures are ignored.
void deleteMatching(std::string_view folder, std::string_view pattern);

}  // namespace torva::nexory::plugins
