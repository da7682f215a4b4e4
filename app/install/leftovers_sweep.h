#pragma once
// The sweep of leftovers that interrupted placements left beside the
// plug-ins: in folders the account may write the application gives former
// binaries back and removes stray files itself; in the folders only the
// updater service writes it only counts them and starts the service, whose
// every run begins with its own sweep there, at most once an hour.
#include <chrono>
#include <functional>
#include <string>

#include "app/store/folders/folder_settings.h"
#include "common/plugin_engine/plugin_leftovers.h"

namespace torva::nexory {

// The steady clock of the hourly service start; empty: the real one.
struct SweepSeams {
    std::function<std::chrono::steady_clock::time_point()> now;
};
SweepSeams& sweepSeams();

// Forgets the statuses logged and the last service start, as a new launch
// of the program would have them. A seam of the tests alone.
void forgetSweepMemory();

// One sweep over every format's places; one sweep at a time in the process.
// Logs "leftovers <id> given-back N", "leftovers <id> removed N", a status
// line per format when it changes, and "leftovers <ids> service asked" or
// "... service not started (<error>)". May throw.
void sweepLeftovers(const folders::Settings& settings);

// The engine's handling of a folder the account may write; all 0 for an
// empty folder, one that is not a chain of real folders, or a service place.
plugins::LeftoverCounts sweepAccountFolder(const plugins::PluginFormat& format, const std::string& folder);

}  // namespace torva::nexory
