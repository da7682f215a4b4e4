/*
 * Adds incident reporting to the application by filling its start callback and extending its tick,
 * stop and release callbacks. These callbacks share one holder with the sender and the crash
 * watch. The start step builds the sender, points the global hooks at it, starts the trail and
 * then configures the watch. Shutdown needs the opposite order: the watch is let go before the
 * sender it reports to.
 */
#include "app/program/incidents_part.h"

#include <memory>

#include "app/core/app_settings.h"
#include "app/core/data_folders.h"
#include "app/core/program_log.h"
#include "app/core/service_hooks.h"
#include "app/core/settings_hooks.h"
#include "app/core/system_facts.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/program/nexory_application.h"
#include "app/reports/crashes/crash_watch.h"
#include "app/reports/incidents/incident.h"
#include "app/reports/incidents/incident_sender.h"
#include "common/names/names.h"
#include "platform/base/win_path.h"

namespace torva::nexory {
namespace {

// Members are destroyed in reverse order of declaration, so the watch goes before the sender here
// too.
struct IncidentParts {
    std::unique_ptr<incidents::Sender> sender;
    std::unique_ptr<incidents::CrashWatch> watch;
};

// Walks from the window to the panel to the shell. If a link is absent, or the window hosts
// another kind of content, the result is an empty list.
std::vector<ui::InstalledCopy> installedCopies(NexoryApplication& app) {
    auto* window = app.mainWindow();
    auto* panel = window != nullptr ? dynamic_cast<NexoryPanel*>(&window->panel()) : nullptr;
    auto* shell = panel != nullptr ? panel->shellView() : nullptr;
    return shell != nullptr ? shell->currentSession().installed.copies : std::vector<ui::InstalledCopy>{};
}

}  // namespace

void addIncidents(NexoryApplication& app) {
    auto held = std::make_shared<IncidentParts>();
    auto& parts = app.parts();
    parts.incidents = [&app, held] {
        const std::string folder = userDataFolder();
        incidents::SenderSetup setup;
        setup.folder = folder;
        setup.serverBase = appsettings::storeOrigin;
        setup.nexoryVersion = names::version;
        setup.os = "windows";
        setup.osVersion = systemVersion();
        setup.arch = systemArch();
        setup.words = incidents::privateWords();
        setup.log = [](const std::string& line) { log(juce::String::fromUTF8(line.c_str())); };
        // A new sender replaces the old one only once nothing of the old watch runs.
        if (held->watch) held->watch->stop();
        held->sender = std::make_unique<incidents::Sender>(std::move(setup));

        std::weak_ptr<IncidentParts> weak = held;
        // The sender is looked up at each call instead of being captured. After release the lookup
        // gives null and the hooks do nothing; after a new start it gives the new sender.
        const auto sender = [weak]() -> incidents::Sender* {
            const auto parts = weak.lock();
            return parts ? parts->sender.get() : nullptr;
        };
        auto& hooks = incidentHooks();
        hooks.event = [sender](std::string_view name) {
            if (auto* s = sender()) s->noteTrail(name, incidents::utcNow());
        };
        hooks.incident = [sender](incidents::Incident incident) {
            if (auto* s = sender()) s->recordIncident(std::move(incident), incidents::utcNow(), 0);
        };
        hooks.outcome = [sender](std::vector<std::string> kinds, std::string product, std::string format,
                                 std::string version) {
            if (auto* s = sender()) s->resolveIncident(kinds, product, incidents::utcNow(), format, version);
        };

        held->sender->startTrail(incidents::utcNow());

        // The watch is made once and kept on a later start, since its host finds the current
        // sender through the same lookup.
        if (!held->watch) {
            incidents::CrashWatchHost host;
            host.sender = sender;
            host.installed = [&app] { return installedCopies(app); };
            host.log = [](const std::string& line) { log(juce::String::fromUTF8(line.c_str())); };
            host.historyFile = folder.empty() ? std::string() : platform::joinPath(folder, "crashes-seen");
            held->watch = std::make_unique<incidents::CrashWatch>(std::move(host));
        }
        held->watch->configure();

        // A change of the report switch: the marker is written or removed
        // first, then the store is armed again or erased, then the watch follows.
        auto& reports = updateReportsSetting();
        // The earlier setter runs first, and the branch then asks the sender whether it is enabled
        // instead of trusting the argument.
        reports.set = [previous = reports.set, weak](bool on) {
            if (previous) previous(on);
            const auto parts = weak.lock();
            if (!parts || !parts->sender) return;
            const std::int64_t now = incidents::utcNow();
            if (parts->sender->enabled())
                parts->sender->startTrail(now);
            else
                parts->sender->startWorkerIfDue(now);
            if (parts->watch) parts->watch->configure();
        };
    };
    // The capture takes the callback already in place before the assignment replaces it, so
    // earlier parts keep their tick and run first. The stop and release callbacks below are
    // chained the same way.
    parts.tick = [previous = parts.tick, held] {
        if (previous) previous();
        if (held->watch) held->watch->tick(false);
    };
    parts.stopWatches = [previous = parts.stopWatches, held] {
        if (previous) previous();
        if (held->watch) held->watch->stop();
    };
    parts.release = [previous = parts.release, held] {
        if (previous) previous();
        // The watch can still obtain a plain pointer to the sender, so it must be gone before the
        // sender is destroyed.
        held->watch.reset();
        held->sender.reset();
    };
}

}  // namespace torva::nexory
