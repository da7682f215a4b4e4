#pragma once
// What the application's later parts (support inbox, self-update with its
// alerts and reports, usage, incidents) add to start-up, the periodic tick
// and shutdown, each at its place in the order. An empty slot is skipped;
// each part fills its own.
#include <functional>
#include <optional>
#include <vector>

#include "app/core/shutdown_waits.h"

namespace torva::nexory {

struct ApplicationParts {
    // Start-up, in this order between the application's own steps.
    std::function<void()> supportInbox;    // after the first hooks: the inbox engine and its host
    std::function<void()> updateAlerts;    // after the login item: read and audit the alerts, say a pending one
    std::function<void()> reportSender;    // the update-report sender and its switch
    std::function<void()> usage;           // the usage sender and its hooks
    std::function<void()> continueUpdate;  // the first launch after a self-update
    std::function<void()> incidents;       // the incident sender, its trail and the crash watch
    // The self-update controller: made and asked for its first check, then
    // reached through `updates`. Its statuses come back to the application;
    // the first settled one makes the main window ready. Without one the
    // start is settled at once.
    std::function<void()> updateController;
    struct UpdateControl {
        std::function<bool()> inProgress;
        std::function<int()> type;     // 1 while it checks
        std::function<void()> check;   // a user's check now
        // Showing the main window asks for a check too; true when an update
        // is busy (its status then decides which window shows).
        std::function<bool()> checkOnShow;
        // The application's own check, unless something is busy.
        std::function<void()> checkInBackground;
    };
    std::optional<UpdateControl> updates;

    // The periodic tick's steps of these parts, in this order: those before
    // usage (update alerts, incidents), the usage tick, those after it (the
    // restart into a replaced program, the background update check).
    std::function<void()> tick;
    std::function<void()> usageTick;
    std::function<void()> tickAfterUsage;

    // The main window was made (its panel exists).
    std::function<void()> mainWindowMade;

    // Shutdown: stops the parts' timers and watches, stops usage (its
    // worker, then its counts written through its journal), then lets the
    // other parts go.
    std::function<void()> stopWatches;
    std::function<void()> stopUsage;
    std::function<void()> release;
    // Work the shutdown waits for, in order.
    std::vector<ShutdownWait> waits;
};

}  // namespace torva::nexory
