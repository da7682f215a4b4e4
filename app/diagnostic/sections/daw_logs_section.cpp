// The "dawLogs" section: the recent, telling lines of the DAWs' logs, and
// the maker's plug-ins that the DAWs' block lists, plug-in lists and scan
// databases name. It first waits a little for the plug-ins section's list
// of the maker's file names.
#include <thread>

#include "app/diagnostic/readers/daw_files.h"
#include "app/diagnostic/base/file_reading.h"
#include "app/diagnostic/readers/log_scans.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/sections/sections.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic {
namespace {

// 80 waits of 100 ms make at most about 8 seconds.
constexpr int nameWaits = 80;
constexpr auto nameWait = std::chrono::milliseconds(100);
constexpr std::int64_t logDays = 30;

// Milliseconds since 1970, or 0 when the file's facts cannot be had. In dawLogs a 0 falls before
// the 30-day limit, so such a log of kind 0 is left out.
std::int64_t writtenMs(const File& file) {
    const auto info = ::platform::fileInfo(file.path());
    return info ? ::platform::unixFromFileTime(info->lastWriteTime) * 1000 : 0;
}

}  // namespace

void dawLogs(Env& env, Section& section) {
    // The wait also ends on a stop request or at the deadline; the section then goes on with
    // whatever names are there.
    for (int i = 0; i < nameWaits && !env.ownNamesReady.load() && !env.stop.load() && env.now() <= env.deadline; ++i)
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + nameWait);

    LogScanSettings settings;
    {
        // The names are copied under the lock so that the long file scans run without holding it.
        const std::lock_guard guard(env.lock);
        settings.names = env.ownPluginNames;
    }
    settings.maxLines = 120;
    settings.maxBytes = 65536;
    settings.maxDays = 30;
    settings.today = today();

    section.set("listed", emptyList());
    section.set("blocked", emptyList());
    const std::int64_t now = juce::Time::currentTimeMillis();
    for (const auto& log : env.dawLogs) {
        // When time runs out, the entries already added stay in the section.
        if (env.expired()) break;
        juce::var item = newObject();
        setField(item, "daw", textValue(log.daw));
        setField(item, "file", textValue(log.file.path()));
        // Kind 0 is a log, read up to 8 MiB; the other kinds are plug-in lists, read up to 4 MiB.
        const TextRead read = readTextFile(env, log.file, log.kind == 0 ? 8388608 : 4194304, log.kind == 0);
        if (read.why == "absent") continue;
        const std::int64_t written = writtenMs(log.file);
        // logDays is 64-bit because 30 days are 2592000000 ms, more than a 32-bit int holds.
        // Plug-in lists have no age limit, since an old block list can still apply.
        if (log.kind == 0 && written < now - logDays * 86400000) continue;
        setField(item, "modified", localMinutes(written));
        // An unreadable file goes under "listed" whatever its kind, with the reason in place of
        // its lines.
        if (!read.why.empty()) {
            setField(item, "lines", unreadableValue(read.why));
            section.add("listed", item);
        } else if (log.kind == 0) {
            // Whole KiB, rounded down: 1000 bytes give 0 and 1536000 give 1500.
            setField(item, "sizeKb", static_cast<juce::int64>(read.size / 1024));
            setField(item, "lines", dawLogScan(read.text, settings));
            section.add("listed", item);
        } else {
            const NamedPlugins named = log.kind == 1   ? ownPluginsInText(read.text, settings.names)
                                       : log.kind == 2 ? ownPluginsInPluginList(read.text, settings.names)
                                                       : ownPluginsInScanList(read.text, settings.names);
            setField(item, "total", named.count);
            setField(item, "ours", linesValue(named.names));
            section.add("blocked", item);
        }
    }
}

}  // namespace torva::nexory::diagnostic
