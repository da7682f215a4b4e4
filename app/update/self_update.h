#pragma once
// The application's side of its own update: it owns the update controller,
// the update-report sender and the installation link, receives every status
// of the update worker, shows the update window while a user-started update
// installs, keeps what must survive a relaunch ("update-attempt",
// "relaunch-hidden", the feed times, the alert and notice counters), tells
// the user through balloons and the bell's update notice, starts background
// checks from the minute tick and when what a waiting update waited for is
// over (the shell's work, the DAWs), restarts from a replaced program file, and
// turns outcomes into update reports and incident records. Message thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/installation_link.h"
#include "app/update/app_update_view.h"
#include "app/update/app_updates.h"
#include "app/update/update_alerts.h"
#include "app/update/update_reports.h"

namespace torva::nexory {

// An incident of the self-update, for the incident reports.
struct UpdateIncident {
    std::string kind = "nexoryUpdate";
    std::string cause;
    std::string detail;
    std::string productVersion;
};

// The stage, outcome, code and components behind of a status, when it has one.
struct UpdateOutcome {
    std::string stage;
    std::string outcome;
    std::string errorCode;
    std::vector<std::string> behind;
};
std::optional<UpdateOutcome> updateOutcome(const AppUpdateStatus& status);

// For an outcome: the incident to record, and the kinds to resolve.
struct UpdateIncidentChange {
    std::optional<UpdateIncident> incident;
    std::vector<std::string> resolve;
};
UpdateIncidentChange updateIncident(const UpdateOutcome& outcome, const std::string& version);

// What the application gives its update side: its windows and panel, its
// tray, its clock, the restart and the incident and usage parts once they
// exist. An empty function is skipped (a bool one counts as false).
struct SelfUpdateHost {
    std::function<bool()> mainWindowExists;
    std::function<bool()> mainWindowVisible;
    std::function<void()> hideMainWindow;
    std::function<bool()> shellWorking;        // the main window's shell is busy
    std::function<bool()> anyWindowVisible;    // some top-level window of the application
    std::function<bool()> foreground;          // the application is the foreground process
    std::function<void(std::optional<bool> show)> ready;
    bool showAtStart = true;

    std::function<bool()> trayIcon;            // the notification-area icon exists
    std::function<void(const juce::String& title, const juce::String& body, const juce::String& link,
                       std::function<void(bool taken)>)>
        notify;

    // The main panel.
    std::function<void(const std::string& offeredVersion, const std::string& installerPage, std::int64_t verifiedAt)>
        updateInformation;
    std::function<void(const juce::String& title, const juce::String& link)> urgentNotice;
    std::function<void()> noticesChanged;      // the bell's update notice changed
    std::function<void()> readAgain;           // the agent was replaced: account and catalogue again
    std::function<void()> refreshAccountOnce;
    std::function<void()> quit;

    // Incidents and usage counting, once they exist.
    std::function<void(std::string_view word)> trailNote;
    std::function<void(const UpdateIncident&)> recordIncident;
    std::function<void(const std::vector<std::string>& kinds)> resolveIncidents;
    std::function<void(const char* action, const char* outcome)> usageAction;

    std::function<std::string()> agentVersion;  // empty: the version told with the account
    std::function<bool()> internetReachable;
    std::function<bool()> dawRunning;  // a known DAW program runs now (message thread)
    std::function<std::string()> replacedFile;                   // runningFromReplacedFile
    // restartInstalledProgram; `windowShown`: a window of this process is
    // visible, in front or not (a setup's window stands in front of it)
    std::function<bool(const std::string& program, bool windowShown)> restartInto;
    std::function<std::int64_t()> clockMs;                        // wall clock
    // Whether windows can be shown at all; empty: the desktop has a display.
    // A seam for tests of a process without one.
    std::function<bool()> displayPresent;
};

class SelfUpdate {
public:
    // `folder`: the per-user data folder; `serverBase`: the store's address.
    SelfUpdate(SelfUpdateHost host, std::string folder, std::string serverBase, std::string runningVersion,
               updates::PassEnvironment environment);
    ~SelfUpdate();
    SelfUpdate(const SelfUpdate&) = delete;
    SelfUpdate& operator=(const SelfUpdate&) = delete;

    // ---- start-up, in the application's order ----------------------------
    void loadAlerts();            // "update-alerts.txt" read and audited, a pending alert said
    void makeReportSender();      // the sender and the report switch's hook
    void continueUpdate();        // the first start after a self-update, and the program stamp
    // The incident side and usage counting have started: a success found by
    // continueUpdate is resolved and counted now.
    void partsStarted();
    void makeController();        // the controller and its first check

    // ---- checks ----------------------------------------------------------
    void checkNow();              // a user's check (the window's retry, the check-for-updates hook)
    // Showing the main window asks for a check too; true when an update is
    // busy (its status decides the windows).
    bool checkOnShow();
    void checkInBackground();
    // The shell's plug-in work is over: an update that waited for the
    // installation is checked again now, not at the next periodic check.
    void workEnded();
    bool busy() const;
    bool checking() const;

    // ---- the minute tick and the rest -------------------------------------
    // The minute tick's steps: first the alerts (the stuck and waiting
    // checks on the live status, and the balloon), last the restart from a
    // replaced file and the background check; the other parts' ticks come
    // between them.
    void alertTick();
    void alertChecks(const AppUpdateStatus& status);
    void checkTick();
    void startInstallationLink(const juce::String& account, const std::string& agentVersion);
    // Everything the main window shows of the update, given again (a new window).
    void windowMade();
    // Stops the link and lets the controller and the sender go (their waits bounded).
    void release();

    // ---- reached by the controller and the tests ----------------------------
    void updateChanged(const AppUpdateStatus& status);
    void recordUpdateAttempt(const std::string& version);
    void reportUpdate(const AppUpdateStatus& status, const std::string& notice);
    updatereport::Event newUpdateReport() const;
    void restart();
    void sayUpdateAlert();

    AppUpdates* controller() const { return controller_.get(); }
    updatereport::Sender* sender() const { return sender_.get(); }
    const UpdateAlerts& alerts() const { return alerts_; }
    AppUpdateView* updateView() const;
    juce::DocumentWindow* updateWindow() const;  // a seam only tests use: they look at the window
    const std::string& attemptId() const { return attemptId_; }
    bool linkRunning() const { return link_ && link_->inProgress.load(); }

    // The link's agent request and its pause between pending answers; empty:
    // the agent and a sleep (tests give their own).
    decltype(LinkRequest::agent) linkAgent;
    decltype(LinkRequest::wait) linkWait;

private:
    class UpdateWindow;

    std::int64_t now() const;
    std::int64_t nowMs() const;
    std::string file(const char* name) const;
    std::optional<std::string> readSmall(const char* name, std::uint64_t limit) const;
    bool writeSmall(const char* name, const std::string& text) const;
    void removeFile(const char* name) const;
    std::int64_t readNumber(const char* name, std::uint64_t limit) const;
    std::int64_t readSeconds(const char* name) const;
    void writeSeconds(const char* name, std::int64_t value) const;
    void flagRelaunchHidden(bool shown);
    void noticeUpdates(const AppUpdateStatus& status);
    void keepFeedTimes(const AppUpdateStatus& status);
    void sayUrgent(const std::string& word);
    void saveAlerts();
    void noteUpdateIncident(const AppUpdateStatus& status);
    void noteInstallationProgram(bool attemptPending);
    bool mainWindowExists() const;
    bool mainWindowShowingInFront() const;
    bool displayPresent() const;
    bool mayCheckInBackground() const;
    bool waitingFor(const char* message) const;  // the last pass ended waiting with this message
    bool dawRunning() const;
    void startBackgroundCheck();
    void setNoticeTexts(const juce::String& title, const juce::String& link);

    SelfUpdateHost host_;
    std::string folder_;
    std::string serverBase_;
    std::string runningVersion_;
    updates::PassEnvironment environment_;

    std::unique_ptr<AppUpdates> controller_;
    std::unique_ptr<updatereport::Sender> sender_;
    std::unique_ptr<UpdateWindow> updateWindow_;

    // The update state of this run.
    AppUpdatePhase lastTrailPhase_ = AppUpdatePhase::idle;
    bool backgroundCheck_ = false;
    std::int64_t lastCheckRequest_ = 0;
    std::int64_t lastCheckEnd_ = 0;  // when the last pass ended
    // A background check within this of the last pass's start or end is
    // left out (the refresh's own spacing).
    static constexpr std::int64_t recentCheckMs = 300000;
    bool wasShown_ = false;
    bool windowRefused_ = false;  // no display for the update window in this busy run
    bool checkEnded_ = false;
    bool dawSeenWhileWaiting_ = false;  // a DAW ran while the update waited for DAWs
    std::int64_t verifiedAt_ = -1;
    std::int64_t watchedSince_ = -1;
    std::string attemptId_;
    std::string attemptVersion_;
    bool restartNoticeShown_ = false;
    bool restartFailed_ = false;
    bool updatedThisStart_ = false;

    // Alerts and notices.
    UpdateAlerts alerts_;
    std::int64_t lastStatusAt_ = 0;
    bool failureCounted_ = false;
    bool serviceProblem_ = false;
    bool componentsBehindAgain_ = false;
    bool urgentShown_ = false;
    bool alertBalloonOpen_ = false;
    bool urgentBalloonOpen_ = false;
    std::string offeredVersion_;
    std::string installerPage_;
    juce::String urgentTitle_, urgentLink_;

    // The installation link.
    std::unique_ptr<LinkSeries> link_;
    std::thread linkThread_;
    std::set<std::string> linksTried_;
    std::string agentVersion_;  // the version the agent last told with the account

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace torva::nexory
