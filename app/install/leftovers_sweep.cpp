/*
 * Walks the folders of each plug-in format, lets the engine handle leftovers where the account may
 * write, and only counts them in protected places. The counts of account folders are summed per
 * format and logged, while formats with leftovers kept in protected places are gathered into one
 * list. That list leads to at most one service start at the end of the sweep. The statuses logged
 * and the time of the last start live in one process-wide memory under sweepLock, which lets later
 * sweeps stay silent about an unchanged status.
 */
#include "app/install/leftovers_sweep.h"

#include <map>
#include <mutex>
#include <optional>

#include "app/core/program_log.h"
#include "app/install/installed_copies.h"
#include "app/install/installer_log.h"
#include "app/install/plugin_placement.h"
#include "app/install/updater_service.h"
#include "common/plugin_engine/plugin_places.h"
#include "platform/files/files.h"
#include "platform/services/service_manager.h"

namespace torva::nexory {
namespace {

constexpr auto serviceStartSpacing = std::chrono::seconds(3600);

// Kept for the life of the process, never written to disk.
struct SweepMemory {
    std::mutex sweepLock;  // held for a whole sweep, before the engine's lock
    std::map<std::string, std::string> statuses;  // format id -> last status logged
    std::optional<std::chrono::steady_clock::time_point> lastServiceStart;
};

SweepMemory& memory() {
    static SweepMemory state;
    return state;
}

std::chrono::steady_clock::time_point now() {
    const auto& clock = sweepSeams().now;
    return clock ? clock() : std::chrono::steady_clock::now();
}

// " kept N (error)" and " refused N", each when not 0.
std::string statusOf(const plugins::LeftoverCounts& sums) {
    // Each part begins with a space because it is appended to "leftovers <id>". Two kept with
    // first error 32 and one refused give " kept 2 (32) refused 1"; all zeros give an empty
    // string.
    std::string status;
    if (sums.kept != 0)
        status += " kept " + std::to_string(sums.kept) + " (" + std::to_string(sums.firstKeptError) + ")";
    if (sums.refused != 0) status += " refused " + std::to_string(sums.refused);
    return status;
}

}  // namespace

SweepSeams& sweepSeams() {
    static SweepSeams seams;
    return seams;
}

void forgetSweepMemory() {
    SweepMemory& state = memory();
    std::lock_guard lock(state.sweepLock);
    state.statuses.clear();
    state.lastServiceStart.reset();
}

plugins::LeftoverCounts sweepAccountFolder(const plugins::PluginFormat& format, const std::string& folder) {
    // Checked here as well as in the sweep, since other callers can reach this function with a
    // folder nobody has sorted yet.
    if (folder.empty() || !isRealFolderChain(folder) || plugins::isProtectedPlace(folder)) return {};
    return plugins::findLeftovers(format, folder, plugins::PlaceMode::user, installerSeams());
}

void sweepLeftovers(const folders::Settings& settings) {
    SweepMemory& state = memory();
    std::lock_guard lock(state.sweepLock);
    std::string serviceFormats;
    for (const auto& format : plugins::pluginFormats) {
        const std::string id(format.id);
        plugins::LeftoverCounts sums;
        bool inService = false;
        for (const std::string& place : scanFormatFolders(format, settings)) {
            if (place.empty() || platform::entryKind(place) != platform::EntryKind::folder) continue;
            if (plugins::isProtectedPlace(place)) {
                const auto counted = plugins::findLeftovers(format, place, plugins::PlaceMode::service, installerSeams(),
                                                            plugins::LeftoverWork::countOnly);
                // inService lets a format into the list once, however many of its protected places
                // hold leftovers: the result reads "vst3,aax", not "vst3,vst3,aax".
                if (counted.kept != 0 && !inService) {
                    serviceFormats += (serviceFormats.empty() ? "" : ",") + id;
                    inService = true;
                }
                continue;
            }
            const auto counts = sweepAccountFolder(format, place);
            // Must run before kept is added below, as a sum of 0 is what marks the first error.
            // Folders with 2 kept (error 5) and then 1 kept (error 32) end as 3 kept with error 5.
            if (sums.kept == 0 && counts.kept != 0) sums.firstKeptError = counts.firstKeptError;
            sums.givenBack += counts.givenBack;
            sums.removed += counts.removed;
            sums.kept += counts.kept;
            sums.refused += counts.refused;
        }
        const std::string prefix = "leftovers " + id;
        if (sums.givenBack != 0) writeLogLine(prefix + " given-back " + std::to_string(sums.givenBack));
        if (sums.removed != 0) writeLogLine(prefix + " removed " + std::to_string(sums.removed));
        const std::string status = statusOf(sums);
        const auto last = state.statuses.find(id);
        // Because the empty status is stored too, a trouble that clears and later returns is
        // logged again.
        if (last == state.statuses.end() || last->second != status) {
            // An empty status is remembered without a line.
            if (!status.empty()) writeLogLine(prefix + status);
            state.statuses[id] = status;
        }
    }
    if (serviceFormats.empty()) return;
    const auto at = now();
    if (state.lastServiceStart && at - *state.lastServiceStart < serviceStartSpacing) return;
    // Noted before the request is made, so a start that fails also waits out the hour before the
    // next try.
    state.lastServiceStart = at;
    const platform::WinCode started = askUpdaterStart(platform::svc::start).error;
    if (started == platform::winerr::success)
        writeLogLine("leftovers " + serviceFormats + " service asked");
    else
        writeLogLine("leftovers " + serviceFormats + " service not started (" + std::to_string(started) + ")");
}

}  // namespace torva::nexory
