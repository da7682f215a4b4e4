// The application's side of its update, status by status with a clock the
// tests set: the trail notes and windows, the relaunch marker, the attempt
// across a relaunch, the reports and their duplicates, the incidents, the
// balloons, the bell's update notice with its counters, the urgent notice,
// the restart from a replaced file, and the installation's identity and link.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/core/data_folders.h"
#include "app/core/program_log.h"
#include "app/core/service_hooks.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/update/self_update.h"
#include "app/update/update_reminders.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/look/x_display.h"

namespace {

namespace ts = testing_support;
namespace texts = torva::nexory::updates::texts;
using namespace torva::nexory;
using Phase = AppUpdatePhase;

// Where the tests' clock starts, in seconds. The tests move the clock field in seconds too, and
// host() multiplies it by 1000 for the code under test.
constexpr std::int64_t T = 1760000000;
const std::string installation = "1b4e28ba-2fa1-4d2b-a83e-5f2f1c9e7a10";
const std::string attempt = "7f0c2a51-9d3e-4b8a-b1c2-3d4e5f607182";

// Builds a status through updates::setStatus, as the tests need it. The kind names the cause of a
// failure; a notInstalled failure without one is reported with the error code "other".
AppUpdateStatus status(Phase phase, const std::string& message = {}, const std::string& version = {},
                       const char* kind = nullptr) {
    AppUpdateStatus s;
    s.version = version;
    updates::setStatus(s, phase, message, -1.0, kind);
    return s;
}

// Registered while the program's statics are set up, since GoogleTest needs its environments
// before the tests run. GoogleTest owns the object and deletes it.
const auto* const display = ::testing::AddGlobalTestEnvironment(new look_tests::DisplayForSuites({"SelfUpdateTest"}));

// Drives a SelfUpdate through host callbacks that are bound to the fields below: a test sets
// windowVisible, internet or clock, passes in a status, and then reads what was recorded in
// balloons, trail, incidents and the like. What SelfUpdate has to remember lies in files in the
// user's data folder, so tests can plant, read and delete it.
class SelfUpdateTest : public ts::MachineTest {
protected:
    static void SetUpTestSuite() { x = &look_tests::processDisplay(); }

    // The notice texts are shared by the whole process, so they are cleared here and again in
    // TearDown to keep one test's notice out of the next. The program file and the installation's
    // identity have to exist before make() is called.
    void SetUp() override {
        look_tests::startGui();
        appearance::currentLanguage = appearance::Language::french;
        updateNoticeTexts() = {};
        updateNoticeSecondText() = {};
        folder = userDataFolder();
        ASSERT_EQ(platform::createFolders(folder), 0u);
        ASSERT_EQ(platform::createFolders(installFolder), 0u);
        ASSERT_EQ(platform::writeFileReplacing(program, "program"), 0u);
        ASSERT_EQ(platform::writeFileReplacing(file("installation-id"), installation), 0u);
    }
    void TearDown() override {
        // Destroyed first, because its callbacks hold the fixture's address. The messages still
        // queued are then pumped while the fixture is alive, and only after that are the shared
        // texts cleared.
        self.reset();
        look_tests::pump(20);
        updateNoticeTexts() = {};
        updateNoticeSecondText() = {};
    }

    // Most callbacks read a field at the moment they are called, so a test can change it between
    // two statuses. showAtStart and displayPresent are read right here instead and have to be set
    // before make().
    SelfUpdateHost host() {
        SelfUpdateHost h;
        h.mainWindowExists = [this] { return windowExists; };
        // A window that does not exist is never visible, whatever windowVisible says; tests that
        // need a visible main window set both.
        h.mainWindowVisible = [this] { return windowExists && windowVisible; };
        h.hideMainWindow = [this] { windowVisible = false; };
        h.shellWorking = [this] { return shellWorking; };
        h.anyWindowVisible = [this] { return anyWindowVisible; };
        h.foreground = [this] { return foreground; };
        h.ready = [this](std::optional<bool> show) { readies.push_back(show); };
        h.showAtStart = showAtStart;
        h.trayIcon = [] { return true; };
        // Records the balloon as "title / body" and answers at once with balloonsTaken, so a test
        // sees the outcome of an alert as soon as the call returns.
        h.notify = [this](const juce::String& title, const juce::String& body, const juce::String&,
                          std::function<void(bool)> done) {
            balloons.push_back(title + " / " + body);
            done(balloonsTaken);
        };
        h.urgentNotice = [this](const juce::String& title, const juce::String& link) { urgent = {title, link}; };
        h.noticesChanged = [this] { ++noticeChanges; };
        h.readAgain = [this] { ++readAgains; };
        h.refreshAccountOnce = [this] { ++accountRefreshes; };
        // Stored as a string of its own, since the view passed in need not outlive the call.
        h.trailNote = [this](std::string_view word) { trail.emplace_back(word); };
        h.recordIncident = [this](const UpdateIncident& incident) { incidents.push_back(incident); };
        h.resolveIncidents = [this](const std::vector<std::string>& kinds) { resolved.push_back(kinds); };
        h.usageAction = [this](const char* action, const char* outcome) {
            usage.push_back(std::string(action) + " " + outcome);
        };
        h.agentVersion = [] { return std::string("1.0.64"); };
        h.internetReachable = [this] { return internet; };
        h.replacedFile = [this] { return replaced; };
        h.restartInto = [this](const std::string& path, bool shown) {
            restarts.push_back(path);
            restartsShown.push_back(shown);
            return restartWorks;
        };
        h.clockMs = [this] { return clock * 1000; };
        // Only the case without a display is replaced. Otherwise the host keeps its own default
        // check.
        if (!displayPresent) h.displayPresent = [] { return false; };
        return h;
    }

    // Each call puts a new SelfUpdate in place of the previous one, so a reference from an earlier
    // call is dead afterwards. The files in the data folder stay, which is how a second call plays
    // a relaunch of the program: memory is gone, files are read again. The running version is
    // 1.0.64 throughout, and the tests offer 1.0.65 and later.
    SelfUpdate& make() {
        updates::PassEnvironment env;
        env.programFile = program;
        self = std::make_unique<SelfUpdate>(host(), folder, "https://store.nexory.localtest", "1.0.64", env);
        self->makeReportSender();
        return *self;
    }

    std::string file(const char* name) const { return platform::joinPath(folder, name); }
    std::optional<std::string> read(const char* name) const {
        auto text = platform::readTextFile(file(name), 1 << 20);
        if (!text) return std::nullopt;
        return *text;
    }
    // An ASSERT in a helper leaves only the helper. The test goes on after a failed write, though
    // it is marked as failed.
    void write(const char* name, const std::string& text) { ASSERT_EQ(platform::writeFileReplacing(file(name), text), 0u); }
    bool exists(const char* name) const { return platform::entryKind(file(name)) != platform::EntryKind::missing; }
    // The queued reports as JSON, in the order of the queue file, so back() is the latest. A
    // missing file gives an empty list.
    std::vector<std::string> reports() const {
        std::vector<std::string> out;
        if (const auto text = read("update-reports"))
            for (const auto& entry : updatereport::parseQueue(*text)) out.push_back(entry.json);
        return out;
    }
    // Drops the first 20 characters of each log line, so that whole messages can be compared;
    // shorter lines are left out.
    std::vector<std::string> logLines() const {
        const auto text = platform::readTextFile(programLogFile(), 1 << 20);
        std::vector<std::string> lines;
        if (!text) return lines;
        std::size_t start = 0;
        while (start < text->size()) {
            auto end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            if (end - start > 20) lines.push_back(text->substr(start + 20, end - start - 20));
            start = end + 1;
        }
        return lines;
    }
    // Counts the lines equal to the given text, not those that merely contain it. Tests use it to
    // show that something was logged exactly once.
    int logged(const std::string& line) const {
        const auto lines = logLines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    // One display for the whole suite. Tests that need a real window check ok() on it and are
    // skipped without it.
    static look_tests::XDisplay* x;
    bool displayPresent = true;
    ts::ScopedAccount alice{"alice"};
    const std::string installFolder = "C:\\Program Files\\TORVA\\Nexory";
    const std::string program = installFolder + "\\TorvaNexory.exe";
    std::string folder;
    std::unique_ptr<SelfUpdate> self;
    std::int64_t clock = T;
    bool windowExists = false, windowVisible = false, foreground = true, shellWorking = false, anyWindowVisible = false;
    bool showAtStart = true, internet = true, balloonsTaken = true, restartWorks = true;
    std::string replaced;
    // One entry for each call of ready, holding the visibility it was asked to give the main
    // window, if any.
    std::vector<std::optional<bool>> readies;
    std::vector<juce::String> balloons;
    std::pair<juce::String, juce::String> urgent;
    int noticeChanges = 0, readAgains = 0, accountRefreshes = 0;
    std::vector<std::string> trail, usage, restarts;
    std::vector<bool> restartsShown;
    std::vector<UpdateIncident> incidents;
    std::vector<std::vector<std::string>> resolved;
};
look_tests::XDisplay* SelfUpdateTest::x = nullptr;

TEST_F(SelfUpdateTest, EachPhaseIsNotedOnceInTheTrail) {
    auto& su = make();
    // Five statuses leave three notes: the second downloading status repeats its phase, and
    // verifying has no note of its own.
    for (const auto& s : {status(Phase::checking, texts::checking), status(Phase::downloading, texts::updating, "1.0.65"),
                          status(Phase::downloading, texts::downloading), status(Phase::verifying, texts::verifying),
                          status(Phase::installing, texts::installing)})
        su.updateChanged(s);
    EXPECT_EQ(trail, (std::vector<std::string>{"update-check", "download", "update-start"}));
}

TEST_F(SelfUpdateTest, AUserStartedUpdateShowsItsWindowInPlaceOfTheMainOne) {
    if (!x->ok()) GTEST_SKIP() << "no Xvfb";
    // The main window is in view when the update begins. That is what SelfUpdate has to remember,
    // because it hides the window itself a moment later.
    windowExists = windowVisible = true;
    auto& su = make();
    su.updateChanged(status(Phase::downloading, texts::updating, "1.0.65"));
    ASSERT_NE(su.updateWindow(), nullptr);
    EXPECT_TRUE(su.updateWindow()->isVisible());
    EXPECT_FALSE(windowVisible) << "the main window is hidden";
    // No marker, since the window was visible before the update: the relaunched program is to show
    // itself.
    EXPECT_FALSE(exists("relaunch-hidden"));
    ASSERT_NE(su.updateView(), nullptr);
    EXPECT_EQ(su.updateView()->messageLabel.getText(), juce::String::fromUTF8(texts::updating));

    // The update ends: its window goes and the main window comes back as it was.
    su.updateChanged(status(Phase::failed, texts::notInstalled, "", "downloadFailed"));
    EXPECT_EQ(su.updateWindow(), nullptr);
    ASSERT_EQ(readies.size(), 1u);
    // The value is the visibility from before the update. windowVisible is false by now, so
    // reading it at this point would leave the user without a window.
    EXPECT_EQ(readies[0], std::optional<bool>(true));
}

TEST_F(SelfUpdateTest, AUserStartedUpdateFromTheTrayShowsNoWindowAndStartsAgainHidden) {
    if (!x->ok()) GTEST_SKIP() << "no Xvfb";
    windowExists = true;
    // The main window exists but is hidden, as when the program sits in the tray. The update
    // window is then created without being shown, and the marker makes the relaunched program
    // start hidden too.
    windowVisible = false;
    auto& su = make();
    su.updateChanged(status(Phase::installing, texts::installing, "1.0.65"));
    ASSERT_NE(su.updateWindow(), nullptr) << "made, but not shown";
    EXPECT_FALSE(su.updateWindow()->isVisible());
    EXPECT_EQ(read("relaunch-hidden"), "1");
}

TEST_F(SelfUpdateTest, WithoutADisplayTheUpdateGoesOnWithoutItsWindow) {
    // Has to come before make(), because host() reads it only once.
    displayPresent = false;
    windowExists = windowVisible = true;
    auto& su = make();
    su.updateChanged(status(Phase::downloading, texts::updating, "1.0.65"));
    su.updateChanged(status(Phase::verifying, texts::verifying));
    EXPECT_EQ(su.updateWindow(), nullptr);
    EXPECT_TRUE(windowVisible) << "the main window stays as it was";
    const auto lines = logLines();
    // Two statuses would each have shown the window, but the missing display is logged once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "update: no display, the update window is not shown"), 1);
    su.updateChanged(status(Phase::failed, texts::notInstalled, "", "archiveSignature"));
    // The main window was never hidden, so there is nothing to bring back and ready is not called.
    EXPECT_TRUE(readies.empty());
    EXPECT_EQ(incidents.size(), 1u) << "the failure is noted all the same";
}

TEST_F(SelfUpdateTest, ABackgroundUpdateKeepsTheRelaunchMarkerInStepWithTheMainWindow) {
    auto& su = make();
    windowExists = windowVisible = true;
    // The minute tick's check is a background one.
    su.makeController();
    // Pumps messages until the controller is idle, so that a check of its own cannot mix with the
    // statuses passed in below.
    look_tests::pump(50);
    while (su.controller()->running()) look_tests::pump(20);
    clock += 1800;
    // A marker left from before, so that its absence after the next status proves that it was
    // removed and not just never written.
    write("relaunch-hidden", "1");
    su.checkInBackground();
    auto downloading = status(Phase::downloading, texts::updating, "1.0.65");
    su.updateChanged(downloading);
    EXPECT_FALSE(exists("relaunch-hidden")) << "the user looks at the main window";
    foreground = false;
    // The same status again, with only the foreground changed. The marker is worked out anew at
    // each background status, and it takes a main window both visible and in front to keep it
    // away.
    su.updateChanged(downloading);
    EXPECT_EQ(read("relaunch-hidden"), "1") << "another program is in front";
    EXPECT_EQ(su.updateWindow(), nullptr) << "a background update never shows its window";
}

TEST_F(SelfUpdateTest, TheAttemptIsKeptAcrossTheRelaunch) {
    // What continueUpdate makes of an update-attempt file: whether it queues a report of a
    // finished update, and whether the file is still there afterwards.
    struct Case {
        std::string content;
        bool report;
        bool kept;
    };
    // The running version is 1.0.64. An attempt for that version has succeeded: it is reported and
    // its file removed. One for 1.0.65 has not arrived yet and is kept. Two spaces or an identity
    // in capitals make the content malformed, so it is removed without a report. The last entry,
    // 164 characters long, is neither reported nor removed.
    const std::vector<Case> cases = {
        {attempt + " 1.0.64", true, false},
        {attempt + " 1.0.65", false, true},
        {attempt + "  1.0.64", false, false},
        {"7F0C2A51-9D3E-4B8A-B1C2-3D4E5F607182 1.0.64", false, false},
        {attempt + " 1.0.64" + std::string(120, ' ') + "x", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        (void)platform::deleteFile(file("update-reports"));
        write("update-attempt", c.content);
        // The fixture lives through all cases, so the records of the case before have to be
        // emptied.
        resolved.clear();
        usage.clear();
        auto& su = make();
        su.continueUpdate();
        const auto queued = reports();
        if (c.report) {
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_NE(queued[0].find("\"attemptId\":\"" + attempt + "\",\"targetVersion\":\"1.0.64\",\"stage\":\"relaunched\","
                                     "\"outcome\":\"updated\""),
                      std::string::npos)
                << queued[0];
            EXPECT_TRUE(resolved.empty()) << "not before the incident side has started";
            // Resolving is held back until this call. Without it, the finished update would leave
            // its earlier incidents open.
            su.partsStarted();
            EXPECT_EQ(resolved, (std::vector<std::vector<std::string>>{{"nexoryUpdate"}}));
            EXPECT_EQ(usage, std::vector<std::string>{"nexory-update ok"});
        } else {
            EXPECT_TRUE(queued.empty());
        }
        EXPECT_EQ(exists("update-attempt"), c.kept);
    }
}

TEST_F(SelfUpdateTest, AnUpToDateCheckEndsTheAttemptWhileReportsAreOn) {
    auto& su = make();
    su.updateChanged(status(Phase::downloading, texts::updating, "1.0.65"));
    ASSERT_TRUE(exists("update-attempt"));
    // Copied now, because the up-to-date status below empties the attempt's identity.
    const std::string id = su.attemptId();
    su.updateChanged(status(Phase::failed, texts::untrusted));
    EXPECT_TRUE(exists("update-attempt")) << "a refusal does not end it";
    su.updateChanged(status(Phase::upToDate, texts::upToDate));
    EXPECT_FALSE(exists("update-attempt"));
    EXPECT_TRUE(su.attemptId().empty());

    // Reports off: the attempt stays (the notices record it, the reports do not end it).
    setUpdateReports(*su.sender(), false);
    // With reports off, a new download still opens an attempt and writes its file, but the
    // up-to-date status no longer removes it.
    su.updateChanged(status(Phase::downloading, texts::updating, "1.0.66"));
    ASSERT_TRUE(exists("update-attempt"));
    su.updateChanged(status(Phase::upToDate, texts::upToDate));
    EXPECT_TRUE(exists("update-attempt"));
    EXPECT_FALSE(id.empty());
}

TEST_F(SelfUpdateTest, OutcomesBecomeReportsOnceADay) {
    auto& su = make();
    const auto waiting = status(Phase::waiting, texts::waitDaw);
    su.updateChanged(waiting);
    // An equal outcome on the same day adds nothing to the queue.
    su.updateChanged(waiting);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].find("\"stage\":\"feedVerified\",\"outcome\":\"postponed\""), std::string::npos)
        << "postponed without an attempt is reported at feedVerified";
    // One second short of a day, so still a duplicate. One more second makes 86400, and the same
    // outcome is reported again.
    clock += 86399;
    su.updateChanged(waiting);
    EXPECT_EQ(reports().size(), 1u);
    clock += 1;
    su.updateChanged(waiting);
    EXPECT_EQ(reports().size(), 2u);
    // This file lets the next report through although an equal one was queued a moment ago. The
    // report carries the flag and uses the file up, so the exception holds for one report.
    write("installation-reinstalled", "1");
    su.updateChanged(waiting);
    ASSERT_EQ(reports().size(), 3u) << "at once after a reinstallation";
    EXPECT_NE(reports()[2].find("\"reinstalled\":true"), std::string::npos);
    EXPECT_FALSE(exists("installation-reinstalled"));
}

TEST_F(SelfUpdateTest, EachStatusGivesItsOutcome) {
    auto incomplete = status(Phase::incomplete, texts::incomplete);
    incomplete.behind = "service";
    // An incomplete status that names no component counts as the service being behind, the same
    // result as when the service is named.
    auto behindNothing = status(Phase::incomplete, texts::incomplete);
    // The phase alone does not settle the outcome. Among the failed statuses, the message picks
    // refused for wrongInstall and offline for cannotCheck, while notInstalled is a failure whose
    // code comes from the kind. Checking and downloading are passing states and have no outcome.
    const struct {
        AppUpdateStatus status;
        std::optional<UpdateOutcome> outcome;
    } rows[] = {
        {status(Phase::upToDate), UpdateOutcome{"feedVerified", "upToDate", "", {}}},
        {status(Phase::installing), UpdateOutcome{"installed", "inProgress", "", {}}},
        {status(Phase::failed, texts::wrongInstall), UpdateOutcome{"feedVerified", "refused", "wrongInstallation", {}}},
        {status(Phase::failed, texts::notInstalled, "", "archiveInvalid"),
         UpdateOutcome{"offered", "failed", "archiveInvalid", {}}},
        {status(Phase::failed, texts::notInstalled), UpdateOutcome{"offered", "failed", "other", {}}},
        {status(Phase::failed, texts::cannotCheck), UpdateOutcome{"feed", "offline", "", {}}},
        {status(Phase::waiting), UpdateOutcome{"offered", "postponed", "", {}}},
        {incomplete, UpdateOutcome{"feedVerified", "componentBehind", "", {"service"}}},
        {behindNothing, UpdateOutcome{"feedVerified", "componentBehind", "", {"service"}}},
        {status(Phase::checking), std::nullopt},
        {status(Phase::downloading), std::nullopt},
    };
    for (const auto& row : rows) {
        const auto o = updateOutcome(row.status);
        // Stops the test if only one side has an outcome; after this, a missing one is missing on
        // both sides and the row is done.
        ASSERT_EQ(o.has_value(), row.outcome.has_value()) << static_cast<int>(row.status.phase);
        if (!o) continue;
        EXPECT_EQ(o->stage, row.outcome->stage);
        EXPECT_EQ(o->outcome, row.outcome->outcome);
        EXPECT_EQ(o->errorCode, row.outcome->errorCode);
        EXPECT_EQ(o->behind, row.outcome->behind);
    }
    // An outcome can open an incident, resolve earlier ones or do neither. A failure opens one
    // with its error code as the cause, an up-to-date check resolves the nexoryUpdate kind, and
    // being offline does nothing, as it says nothing about the installation.
    const auto failure = updateIncident({"offered", "failed", "archiveInvalid", {}}, "1.0.65");
    ASSERT_TRUE(failure.incident);
    EXPECT_EQ(failure.incident->cause, "archiveInvalid");
    EXPECT_EQ(failure.incident->detail, "stage offered; failed");
    EXPECT_EQ(failure.incident->productVersion, "1.0.65");
    EXPECT_TRUE(failure.resolve.empty());
    EXPECT_EQ(updateIncident({"feedVerified", "upToDate", "", {}}, "").resolve, std::vector<std::string>{"nexoryUpdate"});
    const auto offline = updateIncident({"feed", "offline", "", {}}, "");
    EXPECT_FALSE(offline.incident);
    EXPECT_TRUE(offline.resolve.empty());
}

TEST_F(SelfUpdateTest, FailuresAfterAnOfferCountUntilAnUpToDateCheck) {
    // The fixture starts in French; this test compares literal English texts.
    appearance::currentLanguage = appearance::Language::english;
    auto& su = make();
    auto failed = status(Phase::failed, texts::notInstalled, "1.0.65", "downloadFailed");
    failed.installerPage = "https://store.nexory.localtest/nexory/get";
    const auto check = status(Phase::checking, texts::checking);

    // A checking status begins a new check, and failures are counted per check. Without it, the
    // second failure below does not raise the count, though it still records an incident and a
    // usage entry.
    su.updateChanged(check);
    su.updateChanged(failed);
    EXPECT_EQ(updateNoticeTexts(), "Install failed");
    EXPECT_TRUE(updateNoticeSecondText().isEmpty());
    su.updateChanged(failed);
    EXPECT_EQ(read("update-failures"), "1") << "a second failure status of one check counts once";
    EXPECT_EQ(incidents.size(), 2u);
    EXPECT_EQ(usage, (std::vector<std::string>{"nexory-update failed", "nexory-update failed"}));

    // Two more checks, each with a failure, bring the count from 1 to 3. The notice gains the
    // installer's address only then.
    for (int i = 0; i < 2; ++i) {
        su.updateChanged(check);
        su.updateChanged(failed);
    }
    EXPECT_EQ(read("update-failures"), "3");
    EXPECT_EQ(updateNoticeSecondText(), "https://store.nexory.localtest/nexory/get") << "the third adds the installer";

    su.updateChanged(check);
    // An up-to-date check clears everything the failures left: the count, the notice and the open
    // incidents.
    su.updateChanged(status(Phase::upToDate, texts::upToDate));
    EXPECT_FALSE(exists("update-failures"));
    EXPECT_TRUE(updateNoticeTexts().isEmpty());
    EXPECT_EQ(resolved.back(), std::vector<std::string>{"nexoryUpdate"});

    // One failure balloon for the version: the day has not passed.
    EXPECT_EQ(std::count(balloons.begin(), balloons.end(),
                         look_tests::utf8("Nexory wasn’t updated / Open Harbelle Nexory to try again. Your plugins keep working.")),
              1);
}

TEST_F(SelfUpdateTest, AFailureBalloonWaitsWhileTheUserLooksAtTheWindow) {
    auto& su = make();
    // Visible, and in front by the fixture's default, so the user already sees the failure in the
    // window. The balloon is held as pending.
    windowExists = windowVisible = true;
    su.updateChanged(status(Phase::failed, texts::notInstalled, "1.0.65", "downloadFailed"));
    EXPECT_TRUE(balloons.empty());
    ASSERT_TRUE(su.alerts().pendingAlert);
    windowVisible = false;
    // This status has no version. The record still names 1.0.65, which shows that the alert goes
    // out with the version it was held with.
    su.alertChecks(status(Phase::failed, texts::notInstalled));
    EXPECT_EQ(balloons.size(), 1u);
    EXPECT_FALSE(su.alerts().pendingAlert);
    // What was said is written down with its version and time, in seconds, so a relaunched program
    // can tell that this balloon was already given.
    EXPECT_NE(read("update-alerts.txt")->find("said failed 1.0.65 " + std::to_string(clock)), std::string::npos);
}

TEST_F(SelfUpdateTest, StuckAndWaitingUpdatesRaiseTheirAlerts) {
    auto& su = make();
    const auto downloading = status(Phase::downloading, texts::updating, "1.0.65");
    su.updateChanged(downloading);
    // The stuck alert comes after 1200 seconds in the download, counted from the status above: at
    // 1199 nothing, one second later the balloon.
    clock += 1199;
    su.alertChecks(downloading);
    EXPECT_TRUE(balloons.empty());
    clock += 1;
    su.alertChecks(downloading);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_TRUE(balloons[0].startsWith(ui::text(ui::Text::nexoryAlertStuckTitle)));

    const auto dawWait = status(Phase::waiting, texts::waitDaw, "1.0.66");
    su.updateChanged(dawWait);
    // Waiting for the music software is allowed 21600 seconds, six hours, before its alert. The
    // balloon count stays at 1 up to the last second.
    clock += 21599;
    su.alertChecks(dawWait);
    EXPECT_EQ(balloons.size(), 1u);
    clock += 1;
    su.alertChecks(dawWait);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_TRUE(balloons[1].startsWith(ui::text(ui::Text::nexoryAlertWaitingTitle)));

    // Waiting for a plug-in installation never raises it.
    auto& again = make();
    (void)platform::deleteFile(file("update-alerts.txt"));
    // The same phase with another message. 30000 seconds are well past the six hours, so only the
    // kind of wait keeps the alert away.
    const auto installWait = status(Phase::waiting, texts::waitInstall, "1.0.67");
    again.updateChanged(installWait);
    clock += 30000;
    again.alertChecks(installWait);
    EXPECT_EQ(balloons.size(), 2u);
}

TEST_F(SelfUpdateTest, TheUpdaterServiceTooOldOrSilent) {
    auto& su = make();
    auto old = status(Phase::upToDate, texts::upToDate);
    // 0.2.42 is just below the oldest service version accepted; 0.2.43 further down makes the
    // notice go.
    old.serviceVersion = "0.2.42";
    old.installerPage = "https://store.nexory.localtest/nexory/get";
    su.updateChanged(old);
    EXPECT_EQ(updateNoticeTexts(), ui::text(ui::Text::nexoryUpdateServiceTooOld));
    EXPECT_EQ(updateNoticeSecondText(), "https://store.nexory.localtest/nexory/get");
    // Without an installer page in the status, the link falls back to the store's address followed
    // by /nexory.
    old.installerPage.clear();
    su.updateChanged(old);
    EXPECT_EQ(updateNoticeSecondText(), "https://store.nexory.localtest/nexory") << "the site's page without an installer";
    old.serviceVersion = "0.2.43";
    su.updateChanged(old);
    EXPECT_TRUE(updateNoticeTexts().isEmpty());

    auto silent = status(Phase::upToDate, texts::upToDate);
    // 0 means that the service gave no answer, 1 below that it did. A single silent check raises
    // nothing; the second in a row brings the notice.
    silent.serviceAnswer = 0;
    su.updateChanged(silent);
    EXPECT_TRUE(updateNoticeTexts().isEmpty());
    su.updateChanged(silent);
    EXPECT_EQ(updateNoticeTexts(), ui::text(ui::Text::nexoryUpdateServiceTooOld)) << "two checks without an answer";
    // The count is kept in a file, so it carries on over a relaunch. One answer deletes the file
    // and starts the count from nothing.
    EXPECT_EQ(read("service-unanswered"), "2");
    silent.serviceAnswer = 1;
    su.updateChanged(silent);
    EXPECT_FALSE(exists("service-unanswered"));
    EXPECT_TRUE(updateNoticeTexts().isEmpty());

    auto behind = status(Phase::incomplete, texts::incomplete);
    behind.behind = "service";
    // A component left behind is treated like silence: the first status is let pass and the second
    // brings the notice.
    su.updateChanged(behind);
    EXPECT_TRUE(updateNoticeTexts().isEmpty());
    su.updateChanged(behind);
    EXPECT_EQ(updateNoticeTexts(), ui::text(ui::Text::nexoryUpdateComponentBehind));
}

TEST_F(SelfUpdateTest, AWeekWithoutAVerifiedFeedIsUrgent) {
    windowExists = true;
    // One second short of seven days, which are 604800 seconds. The first offline status is
    // therefore still too early.
    write("update-verified-at", std::to_string(T - 604799));
    auto& su = make();
    const auto offline = status(Phase::failed, texts::cannotCheck);
    su.updateChanged(offline);
    EXPECT_TRUE(updateNoticeTexts().isEmpty());
    clock += 1;
    // The week is now full, so the missing internet is all that holds the notice back: silence
    // then says nothing about the feed.
    internet = false;
    su.updateChanged(offline);
    EXPECT_TRUE(updateNoticeTexts().isEmpty()) << "not without internet";
    internet = true;
    su.updateChanged(offline);
    EXPECT_EQ(updateNoticeTexts(), ui::text(ui::Text::nexoryUpdateFeedSilence));
    EXPECT_EQ(updateNoticeSecondText(), "https://store.nexory.localtest/nexory");
    EXPECT_EQ(urgent.first, ui::text(ui::Text::nexoryUpdateFeedSilence));
    // The same state once more. The notice stays up, but the balloon, the log line and the
    // remembered notice are not repeated.
    su.updateChanged(offline);
    EXPECT_EQ(balloons.size(), 1u) << "one balloon";
    EXPECT_EQ(read("update-notice-said"), "feedSilence\r\n");
    EXPECT_EQ(logged("notice: B3 shown, no verified feed for 7 days"), 1);
    EXPECT_NE(reports().back().find("\"notice\":\"feedSilence\""), std::string::npos);

    // The feed verified again: the notice goes and its memory with it.
    su.updateChanged(status(Phase::upToDate, texts::upToDate));
    // A verified feed takes back the urgent notice and deletes its memory, so a later silence can
    // be announced again. It also moves update-verified-at to the present, from which the next
    // week counts.
    EXPECT_TRUE(urgent.first.isEmpty());
    EXPECT_FALSE(exists("update-notice-said"));
    EXPECT_EQ(logged("notice: B3 gone"), 1);
    EXPECT_EQ(read("update-verified-at"), std::to_string(clock));
}

TEST_F(SelfUpdateTest, AStoppedServiceOverridesEveryOtherNotice) {
    auto& su = make();
    auto waiting = status(Phase::waiting, texts::waitDaw);
    // The flag is independent of the phase. The update is merely waiting, yet the notice and the
    // balloon speak of the stopped service.
    waiting.serviceStopped = true;
    su.updateChanged(waiting);
    EXPECT_EQ(updateNoticeTexts(), ui::text(ui::Text::nexoryUpdateServiceStopped));
    EXPECT_EQ(balloons.size(), 1u);
    EXPECT_TRUE(balloons[0].endsWith(ui::text(ui::Text::nexoryUpdateServiceStopped)));
}

// A window shown does not wait: from a replaced file the agent refuses the
// process everything, so it restarts (shown again) unless work is under way.
TEST_F(SelfUpdateTest, ARestartFromAReplacedFileWaitsForTheWorkButNotForTheWindow) {
    // The path stands for a program file that was replaced while this process ran from it; the
    // restart goes into that path.
    replaced = program;
    auto& su = make();
    // Work under way is what holds the restart back. The notice that a restart is needed appears
    // all the same.
    windowExists = shellWorking = true;
    su.checkTick();
    EXPECT_TRUE(restarts.empty());
    EXPECT_EQ(updateNoticeTexts(), ui::text(ui::Text::nexoryUpdateRestartNeeded));
    anyWindowVisible = true;
    // A visible window changes nothing while the work goes on, and the second refusal is not
    // logged again.
    su.checkTick();
    EXPECT_TRUE(restarts.empty());
    EXPECT_EQ(logged("this window runs from a replaced file: busy, restart later"), 1) << "once per run";
    shellWorking = false;
    // Makes the restart fail, so that two further ticks can show that just one attempt is made.
    restartWorks = false;
    su.checkTick();
    su.checkTick();
    EXPECT_EQ(restarts.size(), 1u) << "a shown window restarts; a failed restart is not tried again";
    EXPECT_EQ(restartsShown, std::vector<bool>{true}) << "shown again, though a setup's window stood in front of it";

    // The memory of the failed restart belongs to the object, so a new one tries again.
    auto& fresh = make();
    replaced = program;
    restartWorks = false;
    anyWindowVisible = false;
    fresh.checkTick();
    EXPECT_EQ(logged("this window runs from a replaced file: restart failed"), 1);
    // The second entry is false because no window was visible this time: the restart passes on
    // what is seen at that moment.
    EXPECT_EQ(restartsShown, (std::vector<bool>{true, false})) << "a window in the tray comes back in the tray";
}

TEST_F(SelfUpdateTest, TheProgramStampNoticesAReinstallation) {
    auto& su = make();
    // The first start only writes down how the program file looks. There is nothing to compare it
    // with, so no reinstallation can be claimed.
    su.continueUpdate();
    ASSERT_TRUE(exists("installation-program"));
    EXPECT_FALSE(exists("installation-reinstalled")) << "a first start raises nothing";

    // The file changes with no attempt on record, so the change cannot come from the self-update
    // and counts as an installer's work.
    ASSERT_EQ(platform::writeFileReplacing(program, "a program an installer put here"), 0u);
    make().continueUpdate();
    EXPECT_EQ(read("installation-reinstalled"), "1");
    EXPECT_EQ(logged("report: the program was put in place again by an installer"), 1);

    (void)platform::deleteFile(file("installation-reinstalled"));
    ASSERT_EQ(platform::writeFileReplacing(program, "the self-update's new program"), 0u);
    // Now an attempt is on record. That explains the changed program file, even though its
    // version, 1.0.65, is not the one running.
    write("update-attempt", attempt + " 1.0.65");
    make().continueUpdate();
    EXPECT_FALSE(exists("installation-reinstalled")) << "the self-update's own change";
}

TEST_F(SelfUpdateTest, TheInstallationIsLinkedOncePerAccount) {
    auto& su = make();
    std::vector<Reply> answers;
    int requests = 0;
    const auto agentAnswering = [&](Reply answer) {
        su.linkAgent = [&requests, answer](MessageType type, std::vector<std::uint8_t> payload, int, const std::atomic<bool>*) {
            EXPECT_EQ(type, MessageType::installationLink);
            EXPECT_EQ(std::string(payload.begin(), payload.end()), installation);
            ++requests;
            return answer;
        };
        su.linkWait = [](std::chrono::milliseconds) {};
    };
    // Polls every 5 milliseconds and gives up after 200 rounds, about one second, so a link that
    // never ends fails the checks after it instead of hanging the test.
    const auto waitForLink = [&] {
        for (int i = 0; i < 200 && su.linkRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    Reply linked;
    linked.status = ReplyStatus::ok;
    linked.code = "LIEN_FAIT";
    agentAnswering(linked);

    su.startInstallationLink("acct-1", "1.0.0");
    EXPECT_EQ(requests, 0) << "an agent before 1.0.1 cannot link";
    su.startInstallationLink("acct-1", "1.0.1");
    waitForLink();
    EXPECT_EQ(requests, 1);
    // The file pairs the installation's identity with a key derived from the account, not with the
    // account's name as given. This line is what marks the link as settled.
    EXPECT_EQ(read("installation-linked"), installation + " " + accountKey("acct-1") + "\r\n");
    su.startInstallationLink("acct-1", "1.0.1");
    waitForLink();
    EXPECT_EQ(requests, 1) << "a settled link is not tried again";

    Reply pending;
    pending.status = ReplyStatus::pending;
    agentAnswering(pending);
    su.startInstallationLink("acct-2", "1.0.1");
    waitForLink();
    // One request from the first account and twenty from this one. A pending answer is retried up
    // to that limit and then given up without touching the file.
    EXPECT_EQ(requests, 21) << "twenty tries";
    EXPECT_EQ(read("installation-linked"), installation + " " + accountKey("acct-1") + "\r\n");
    // Giving up is remembered for the rest of the run, so the same account sends no further
    // request although nothing was recorded for it.
    su.startInstallationLink("acct-2", "1.0.1");
    waitForLink();
    EXPECT_EQ(requests, 21) << "once per run";

    Reply refused;
    refused.status = ReplyStatus::denied;
    refused.code = "LINK_REFUSED";
    agentAnswering(refused);
    su.startInstallationLink("acct-3", "1.0.1");
    waitForLink();
    // A refusal is final and is recorded just like a success, so it is not asked again. The file
    // holds one account, and the new line has replaced that of acct-1.
    EXPECT_EQ(read("installation-linked"), installation + " " + accountKey("acct-3") + "\r\n");
}

}  // namespace
