#pragma once
// The application's own update: a controller on the message thread that
// starts one update pass at a time on the worker thread "Harbelle Nexory
// update". A pass fetches and checks the signed feed, brings the agent and
// the updater to the feed's version while the application is current, or
// downloads and checks the application's archive, hands it to the updater
// service and restarts the application. Every step comes back to the message
// thread as a status; a status that arrives after the controller is gone is
// dropped.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/update/download.h"
#include "app/update/hand_over.h"
#include "app/update/update_status.h"

namespace torva::nexory {

namespace updates {

// What a pass reaches beyond the feed; every empty field is this program's
// own (the running program's folder, the pending folder beside it, the
// updater service, the restart that ends the application). The functions
// are called on the worker's thread unless said otherwise, and a pass may
// outlive its controller at shutdown: they must not capture objects of the
// application.
struct PassEnvironment {
    std::string runningVersion;  // empty: this build's
    std::string programFile;     // empty: "TorvaNexory.exe" beside the running program
    std::string feedAddress;     // empty: the build's feed
    std::string feedKey;         // empty: the build's feed key
    std::string packageKey;      // empty: the package signer's key
    std::function<std::string()> pendingFolder;
    std::function<std::uint64_t()> lastResultStamp;
    std::function<ServiceReply(const std::string& request, std::uint64_t stamp, const std::function<bool()>& stop)>
        runService;
    // A plug-in installation (or other work of the shell) is under way.
    std::function<bool()> installationRunning;
    // Why a DAW is taken to hold the maker's plug-ins, when one is.
    std::function<std::optional<std::string>()> dawInUse;
    // The restart into the new program, on the message thread.
    std::function<bool(const std::string& programFile)> relaunch;
    DownloadTiming timing;
};

// The feed address of this build.
std::string feedAddress();
// The version of the running program: its file's version block, which a
// patched copy carries in place of the build's; the build's version when the
// file has none. Read once per process.
std::string runningVersion();
// "TorvaNexory.exe" in the running program's folder; empty when unknown.
std::string programFile();

}  // namespace updates

class AppUpdates {
public:
    using OnChange = std::function<void(const AppUpdateStatus&)>;

    ~AppUpdates();
    AppUpdates(const AppUpdates&) = delete;
    AppUpdates& operator=(const AppUpdates&) = delete;

    // Starts a pass unless one is busy or its thread still runs. Message thread.
    void start();
    // The live status. Message thread.
    const AppUpdateStatus& state() const;
    // A pass's thread runs (tests wait on it).
    // A seam only tests use: a check to wait on.
    bool running() const;

    struct Parts;

private:
    friend std::unique_ptr<AppUpdates> makeAppUpdates(OnChange onChange, updates::PassEnvironment environment);
    explicit AppUpdates(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

std::unique_ptr<AppUpdates> makeAppUpdates(AppUpdates::OnChange onChange, updates::PassEnvironment environment = {});
inline void startAppUpdates(AppUpdates& updates) { updates.start(); }

// Windows reports internet connectivity; true when it cannot tell (logged
// once per process).
bool internetReachable();

}  // namespace torva::nexory
