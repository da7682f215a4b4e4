// The self-update in the real programs: a private X server, the real agent
// and updater services of a stand-in machine, the store double for the
// account and the reports, and a second double as the download server. A
// newer build of the application and of the agent is published; the
// application downloads and checks its package, hands it to the updater,
// which replaces the program, starts again with "--after-update", reports
// that it was updated and brings the agent to its version. A tampered
// package is refused and nothing is replaced. The packages hold the built
// programs (over 100 MB), which makes these tests take some seconds.
// Screenshots go to build/test-screens/self-update-*.png.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "common/base/sha256_hex.h"
#include "common/grants/pending_names.h"
#include "common/packages/program_version.h"
#include "platform/base/win_path.h"
#include "platform/registry/registry.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/shell/notification_area.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "support/account_worker.h"
#include "support/full_folder.h"
#include "support/hostile_watcher.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "support/update_server.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "tests/app/look/x_display.h"
#include "tests/app/program/machine_faults.h"
#include "tests/app/program/program_window_rig.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace std::chrono_literals;

const std::string installFolder = "C:\\Program Files\\TORVA\\Nexory";
const std::string program = installFolder + "\\TorvaNexory.exe";
const std::string agent = installFolder + "\\TorvaNexoryAgent.exe";
const std::string updater = installFolder + "\\TorvaNexoryUpdater.exe";
const std::string pending = installFolder + "\\Updates\\pending";
constexpr const char* programLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";
constexpr const char* newer = "1.0.65";
constexpr const char* installerPage = "https://store.nexory.localtest/nexory/get";

std::string installedVersion(const std::string& path) {
    const auto v = torva::nexory::updates::readFileVersion(path);
    return v ? torva::nexory::updates::versionText(*v) : std::string();
}

std::string commandLineOf(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto& c : text)
        if (c == '\0') c = ' ';
    return text;
}

// Points of the shell's window on the 1920 x 1080 screen (1690 x 950).
constexpr int supportTabX = 894, supportTabY = 25;
constexpr int reinstallX = 300, reinstallY = 490;  // the home's second quick-help row
constexpr int startX = 1532, startY = 180;
constexpr int messageX = 1399, messageY = 205, sendX = 1234, sendY = 361;  // beside the result's first tip

class SelfUpdateProgramTest : public program_tests::ProgramWindowTest {
protected:
    SelfUpdateProgramTest() : ProgramWindowTest({.step = 100ms, .screenPrefix = "self-update-"}) {}

    void startStore() override {
        ts::trustTestRoots();
        store.emplace();
        store->addAccount(account);
        download.emplace(ts::downloadHost);
    }
    void installServices() override {
        ASSERT_EQ(tool({"install-updater", (ts::buildDir() / "TorvaNexoryUpdater").string(),
                        (ts::sourceDir() / "updater" / "data").string()}),
                  0);
    }

    // The newer build of the application and of the agent on the download server.
    void publish() {
        const fs::path build = ts::buildDir();
        release = ts::publishRelease(*download, newer, {{"app", build / "TorvaNexory"}, {"agent", build / "TorvaNexoryAgent"}},
                                     installerPage);
        ASSERT_EQ(release.packages.size(), 2u);
    }

    void TearDown() override {
        // The programs started again by the update are this machine's: their image lies in its drive.
        for (const auto& p : platform::processList())
            if (platform::asciiLower(p.imagePath) == platform::asciiLower(program) && static_cast<pid_t>(p.pid) != app)
                ::kill(static_cast<pid_t>(p.pid), SIGKILL);
        ProgramWindowTest::TearDown();
    }

    bool firstProcessEnded() {
        if (app <= 0) return true;
        if (::waitpid(app, nullptr, WNOHANG) != app) return false;
        app = -1;
        return true;
    }

    // The running copies of the installed program.
    std::vector<std::uint32_t> programProcesses() {
        std::vector<std::uint32_t> list;
        for (const auto& p : platform::processList())
            if (platform::asciiLower(p.imagePath) == platform::asciiLower(program)) list.push_back(p.pid);
        return list;
    }

    std::string log() { return hostText(programLog); }
    bool logged(const std::string& text) { return log().find(text) != std::string::npos; }

    std::vector<std::string> reports() {
        std::vector<std::string> bodies;
        for (const auto& r : store->requests())
            if (r.path == "/api/v1/nexory/update-report") bodies.push_back(r.body);
        return bodies;
    }

    // Taken at once, while windows come and go.
    void screenshot(const std::string& name) {
        if (!look_tests::onPath("xwd")) return;
        const fs::path dump = screenFolder() / (options_.screenPrefix + name + ".xwd");
        // A window that goes while the screen is read fails the read: read again.
        const std::string command = "xwd -root -screen -silent -display " + display.name() + " > '" + dump.string() + "' 2>/dev/null";
        int attempts = 0;
        while (std::system(command.c_str()) != 0)
            if (++attempts == 5) return;
        convert(dump, name);
    }

    std::optional<ts::StoreDouble> download;
    ts::PublishedRelease release;
};

TEST_F(SelfUpdateProgramTest, ANewerVersionReplacesTheProgramAndTheAgentAndIsReportedAfterTheRelaunch) {
    ASSERT_NO_FATAL_FAILURE(publish());
    startApplication();
    ASSERT_TRUE(eventually([&] { return logged(std::string("check: running 1.0.64, announced ") + newer); }, 30s)) << log();
    std::this_thread::sleep_for(300ms);
    screenshot("downloading");
    ASSERT_TRUE(eventually([&] { return installedVersion(program) == newer; }, 60s)) << log();
    ASSERT_TRUE(eventually([&] { return firstProcessEnded(); }, 30s)) << "the old program leaves\n" << log();
    EXPECT_TRUE(logged("relaunch: started, ")) << log();

    // The new program runs, told whom it replaced.
    std::uint32_t relaunched = 0;
    ASSERT_TRUE(eventually([&] {
        for (const auto pid : programProcesses())
            if (commandLineOf(pid).find("--after-update=") != std::string::npos) relaunched = pid;
        return relaunched != 0;
    }, 20s)) << log();

    // It says it was updated, and brings the agent to its version.
    ASSERT_TRUE(eventually([&] {
        for (const auto& body : reports())
            if (body.find("\"stage\":\"relaunched\"") != std::string::npos &&
                body.find("\"outcome\":\"updated\"") != std::string::npos)
                return true;
        return false;
    }, 40s)) << log();
    for (const auto& body : reports()) {
        // This build's store is not the production store.
        EXPECT_NE(body.find("\"profile\":\"staging\""), std::string::npos) << body;
        if (body.find("\"stage\":\"relaunched\"") != std::string::npos) {
            EXPECT_NE(body.find(std::string("\"components\":{\"app\":\"") + newer + "\""), std::string::npos) << body;
        }
    }
    ASSERT_TRUE(eventually([&] { return installedVersion(agent) == newer; }, 60s)) << log();
    EXPECT_TRUE(logged(std::string("check: running ") + newer + ", announced " + newer)) << log();
    std::this_thread::sleep_for(1s);
    screenshot("relaunched");
    EXPECT_EQ(programProcesses().size(), 1u) << "one program, not restarted again\n" << log();
}

// Another interactive user, with his own uid, holds the hand-over's fixed
// names and a name an attempt could draw before she checks: her sets go
// under attempts of their own, and the program and the agent are replaced.
TEST_F(SelfUpdateProgramTest, AnotherUsersFilesUnderTheHandOverNamesNeverStopHerUpdate) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    ASSERT_NO_FATAL_FAILURE(publish());
    namespace pn = torva::nexory::updates::pending;
    std::vector<std::string> his = {"update.zip", "update.sig", "update.version", "agent.zip", "agent.sig",
                                    "updater.zip", "updater.sig"};
    for (const char* subject : {"update", "agent"})
        for (const char* extension : {".zip", ".sig", ".version"})
            his.push_back(pn::handOverStem(subject, pn::drawAttempt()) + extension);
    ts::AccountWorker bob("bob", [&] {
        for (const auto& name : his)
            if (!(std::ofstream(machine.host(pending + "\\" + name)) << "his")) return platform::winerr::accessDenied;
        return platform::winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), platform::winerr::success) << "bob may add files to pending";

    startApplication();
    ASSERT_TRUE(eventually([&] { return installedVersion(program) == newer; }, 90s)) << log();
    ASSERT_TRUE(eventually([&] { return installedVersion(agent) == newer; }, 90s)) << log();
    EXPECT_FALSE(logged(": not dropped, ")) << log();
}

// Another interactive user watches the pending folder: each name that
// appears there he marks as shared with nobody, and when a file of a set
// under an attempt is named he makes the set's other names first. Her sets
// show whole and private to her: the program and the agent are replaced,
// and no failure is reported.
TEST_F(SelfUpdateProgramTest, AWatcherWhoMarksAndRacesEveryNameInPendingNeverStopsHerUpdate) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    ASSERT_NO_FATAL_FAILURE(publish());
    ts::AccountWorker bob("bob", [&] {
        return ts::startHostileWatch(machine.host(pending).string()) ? platform::winerr::success
                                                                     : platform::winerr::accessDenied;
    });
    ASSERT_EQ(bob.setupResult(), platform::winerr::success) << "bob may watch pending";

    startApplication();
    ASSERT_TRUE(eventually([&] { return installedVersion(program) == newer; }, 90s)) << log();
    ASSERT_TRUE(eventually([&] { return installedVersion(agent) == newer; }, 90s)) << log();
    EXPECT_FALSE(logged(": not dropped, ")) << log();
    for (const auto& body : reports())
        for (const char* failure : {"\"outcome\":\"failed\"", "\"outcome\":\"refused\""})
            EXPECT_EQ(body.find(failure), std::string::npos) << body;
}

// An updater that reads the hand-over under the fixed names only, and leaves
// every folder in pending alone, reports the same version as this build's:
// each set her program hands it as a folder is taken back and handed again
// under the fixed names, so the program, the agent and the updater itself
// all end at the newer version, and nothing of any set stays in pending.
class FixedNamesUpdaterTest : public SelfUpdateProgramTest {
protected:
    void installServices() override {
        ASSERT_EQ(tool({"install-updater", (ts::buildDir() / "test-programs" / "updater-fixed-names").string(),
                        (ts::sourceDir() / "updater" / "data").string()}),
                  0);
    }
};

TEST_F(FixedNamesUpdaterTest, EverySetReachesAnUpdaterThatReadsTheFixedNamesOnly) {
    const fs::path build = ts::buildDir();
    release = ts::publishRelease(*download, newer,
                                 {{"app", build / "TorvaNexory"}, {"agent", build / "TorvaNexoryAgent"},
                                  {"updater", build / "TorvaNexoryUpdater"}},
                                 installerPage);
    ASSERT_EQ(release.packages.size(), 3u);
    ASSERT_EQ(installedVersion(updater), "1.0.64") << "it says what this build says";
    startApplication();
    ASSERT_TRUE(eventually([&] { return installedVersion(program) == newer; }, 90s)) << log();
    ASSERT_TRUE(eventually([&] { return installedVersion(agent) == newer; }, 90s)) << log();
    ASSERT_TRUE(eventually([&] { return installedVersion(updater) == newer; }, 90s)) << log();
    EXPECT_TRUE(logged("update: the updater left the set's folder, handed under the fixed names")) << log();
    ASSERT_TRUE(eventually([&] {
        const auto names = platform::listFolder(pending);
        return names && names->size() == 1 && names->front().name == ".keep";
    }, 20s)) << "nothing but the marker stays in pending";
    for (const auto& body : reports())
        for (const char* failure : {"\"outcome\":\"failed\"", "\"outcome\":\"refused\""})
            EXPECT_EQ(body.find(failure), std::string::npos) << body;
}

TEST_F(SelfUpdateProgramTest, ATamperedPackageIsRefusedAndNothingIsReplaced) {
    ASSERT_NO_FATAL_FAILURE(publish());
    ts::setUpdateFault(*download, "app", "tamper");
    startApplication();
    ASSERT_TRUE(eventually([&] { return logged("update: archive refused, "); }, 60s)) << log();
    std::this_thread::sleep_for(1500ms);
    screenshot("refused");
    EXPECT_EQ(installedVersion(program), "1.0.64");
    EXPECT_EQ(installedVersion(agent), "1.0.64");
    if (const auto names = platform::listFolder(pending))
        for (const auto& entry : *names)
            EXPECT_FALSE(torva::nexory::updates::pending::handOverParts(entry.name)) << "nothing is handed over: " << entry.name;
    EXPECT_FALSE(logged("relaunch: started")) << log();
    EXPECT_FALSE(firstProcessEnded()) << "the program goes on";
}

// A refused package, as a signed-in user meets it: the check the tray's open
// asks for finds the newer build, refuses its tampered package, records a
// "nexoryUpdate" incident that reaches the store, and Help learns of the
// newer version: its home offers to reinstall, and the diagnostic sent from
// it names the latest version.
TEST_F(SelfUpdateProgramTest, ARefusedPackageBecomesAnIncidentAndHelpLearnsOfTheNewerVersion) {
    ASSERT_NO_FATAL_FAILURE(signInAtFirstStart());
    // alice's browser (her hive is loaded now) writes down the addresses it is given.
    ts::TempFolder opened;
    fs::permissions(opened.path(), fs::perms::all);
    const fs::path openedList = opened.path() / "opened.txt";
    const auto alice = platform::lookupAccountName("alice");
    ASSERT_TRUE(alice);
    auto command = platform::reg::createKey(platform::reg::Root::users,
                                            alice->sid + "\\Software\\Classes\\https\\shell\\open\\command",
                                            platform::reg::allAccess);
    ASSERT_TRUE(command);
    ASSERT_EQ(platform::reg::setString(command->key, "",
                                       "/usr/bin/python3 -c \"import sys; open('" + openedList.string() +
                                           "', 'a').write(sys.argv[1] + chr(10))\" \"%1\""),
              0u);

    ASSERT_NO_FATAL_FAILURE(publish());
    ts::setUpdateFault(*download, "app", "tamper");
    // Opening the window from the tray checks for updates, as a user's check does.
    ASSERT_EQ(tool({"tray", "alice", "open"}), 0);
    ASSERT_TRUE(eventually([&] { return logged("update: archive refused, "); }, 60s)) << log();

    juce::var incident;
    ASSERT_TRUE(eventually([&] {
        for (const auto& r : store->requests())
            if (r.path == "/api/v2/nexory/incidents") {
                const juce::var list = juce::JSON::parse(juce::String::fromUTF8(r.body.c_str()))["incidents"];
                for (int i = 0; i < list.size(); ++i)
                    if (list[i]["kind"].toString() == "nexoryUpdate") incident = list[i];
            }
        return incident.isObject();
    }, 20s)) << log();
    EXPECT_EQ(incident["cause"].toString(), "archive-signature");
    EXPECT_TRUE(incident["detail"].toString().startsWith("stage offered; failed")) << incident["detail"].toString();
    EXPECT_EQ(incident["productVersion"].toString(), newer);
    EXPECT_TRUE(logged("incident: nexoryUpdate archive-signature")) << log();

    // Help, once the main window is back in place of the update window.
    ASSERT_TRUE(eventually([&] { return shellShown(); })) << log();
    ts::focusNewestWindow(display.name(), program_tests::windowName);
    click(supportTabX, supportTabY);
    ASSERT_TRUE(settled()) << "the help home is shown";
    screenshot("help-home");
    const auto pageOpened = [&] {
        return ts::readHostFile(openedList).find("https://store.nexory.localtest/nexory") != std::string::npos;
    };
    click(reinstallX, reinstallY);
    // A page shown again (a notice that changed) may take the first click.
    if (!eventually(pageOpened, 10s)) click(reinstallX, reinstallY);
    ASSERT_TRUE(eventually(pageOpened, 20s)) << "the reinstall row opens the application's page\n" << log();
    click(startX, startY);  // Start diagnostics
    // Under load a section may take seconds without a change on screen: the
    // result is there once its Update button shows.
    ASSERT_TRUE(accentShows(50, 280, 90s)) << "the diagnostic comes to its result";
    ASSERT_TRUE(settled());
    screenshot("help-result");  // "Harbelle Nexory is out of date" first
    click(messageX, messageY);
    type("Nexory says an update was not installed.");
    click(sendX, sendY);
    juce::var sent;
    ASSERT_TRUE(eventually([&] {
        const juce::var requests = juce::JSON::parse(juce::String(store->control("GET", "/support")))["requests"];
        if (requests.size() > 0) sent = requests[0];
        return sent.isObject();
    }, 40s)) << "the report reaches the store\n" << log();
    const juce::var report = juce::JSON::parse(sent["diagnosticReport"]["diagnosticJson"].toString());
    ASSERT_TRUE(report.isObject()) << juce::JSON::toString(sent);
    const std::string text = juce::JSON::toString(report, true).toStdString();
    EXPECT_EQ(report["sections"]["nexory"]["latestNexory"].toString(), newer) << text.substr(0, 4000);
    EXPECT_NE(text.find("\"nexory-old\""), std::string::npos) << "the advice that Nexory is out of date";
    screenshot("help-sent");
}

// The self-update against every fault of the machine under it, one run of
// the real program per fault, started as Windows starts it at sign-in (in
// the notification area, "--login"), where its first check finds the newer
// build: a full pending folder, a full Temp folder of hers, the updater
// killed as it starts and in its run (the moment it has set the old program
// aside), the agent killed or hung, the download server silent in the
// middle of the package. The fault is on until the update has either failed
// or the new program has brought the agent to its version. Each cell says
// what the user was told (the balloons of the notification area) and the
// failure's cause the report gives, that nothing is left in pending,
// authorized or her Temp and no staged copy beside the programs, and that
// the installed program is the old one or the new one, whole. After a
// failure the fault is lifted and her check from the tray must update.
using program_tests::Fault;

// What a cell expects: the update went through, or it failed with the
// report's cause (and the balloon of a failed update). `eitherWay`: the
// kill may come before or after the new program took its place.
struct SelfUpdateCell {
    bool updated = true;
    std::string cause;
    bool eitherWay = false;
};

const std::map<Fault, SelfUpdateCell>& selfUpdateRow() {
    static const std::map<Fault, SelfUpdateCell> row = {
        // The set can't be dropped: nothing handed over, nothing replaced.
        {Fault::fullPending, {false, "writeFailed"}},
        // The package is held in memory, not in her Temp.
        {Fault::fullTemp, {true, ""}},
        // A run that ends without its own stop is started once more.
        {Fault::updaterKilledAtStart, {true, ""}},
        // The run started once more puts the set-aside program back; a kill
        // that came after the new one took its name leaves it there.
        {Fault::updaterKilledInRun, {false, "installMismatch", true}},
        // The hand-over takes no grant; the agent comes back by itself, and
        // a hung one that lets its stop time out is ended by the updater
        // when the new program replaces it.
        {Fault::agentKilled, {true, ""}},
        {Fault::agentHung, {true, ""}},
        // No progress for the download's wait (30 s).
        {Fault::storeSilent, {false, "downloadFailed"}},
    };
    return row;
}

class SelfUpdateFaultsProgramTest : public SelfUpdateProgramTest, public ::testing::WithParamInterface<Fault> {
protected:
    const std::string aliceTemp = "C:\\Users\\alice\\AppData\\Local\\Temp";
    const std::string grants = installFolder + "\\Updates\\authorized";
    const std::string previous = installFolder + "\\TorvaNexory.previous.exe";

    void TearDown() override {
        killer.stop();
        full.reset();
        program_tests::signalProgram(machine.host(agent), SIGCONT);
        SelfUpdateProgramTest::TearDown();
    }

    static ino_t inodeOf(const fs::path& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    void faultOn() {
        switch (GetParam()) {
        case Fault::fullPending:
            full.emplace(machine.host(pending), true);
            ASSERT_TRUE(full->mounted());
            break;
        case Fault::fullTemp:
            full.emplace(machine.host(aliceTemp), true);
            ASSERT_TRUE(full->mounted());
            break;
        case Fault::updaterKilledAtStart: killer.atStart(machine.host(updater)); break;
        case Fault::updaterKilledInRun: {
            // Taken once the old program is set aside or the new one has its
            // name: a slow step of the run may pass the moment the aside shows.
            const fs::path installed = machine.host(program);
            const ino_t before = inodeOf(installed);
            killer.inRun(machine.host(updater), [aside = machine.host(previous), installed, before] {
                return fs::exists(aside) || inodeOf(installed) != before;
            });
            break;
        }
        case Fault::storeSilent: ts::setUpdateFault(*download, "app", "stall"); break;
        case Fault::agentKilled:
        case Fault::agentHung: break;  // once the pass runs
        }
    }
    // The agent's faults come while the program downloads its package.
    void faultInPass() {
        if (GetParam() == Fault::agentKilled)
            EXPECT_GT(program_tests::signalProgram(machine.host(agent), SIGKILL), 0) << "the agent runs";
        if (GetParam() == Fault::agentHung)
            EXPECT_GT(program_tests::signalProgram(machine.host(agent), SIGSTOP), 0) << "the agent runs";
    }
    void faultOff() {
        killer.stop();
        full.reset();
        if (GetParam() == Fault::agentHung) program_tests::signalProgram(machine.host(agent), SIGCONT);
        if (GetParam() == Fault::storeSilent) ts::setUpdateFault(*download, "app", "none");
    }

    std::vector<std::string> balloons() {
        std::vector<std::string> said;
        if (const auto alice = platform::lookupAccountName("alice"))
            for (const auto& b : platform::balloonsShown(alice->sid)) said.push_back(b.title + " | " + b.text);
        return said;
    }
    int count(const std::string& text) {
        const std::string all = log();
        int n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    // The report the failed pass sent: its error code.
    std::string failureCause() {
        for (const auto& body : reports())
            if (body.find("\"outcome\":\"failed\"") != std::string::npos) {
                const juce::var report = juce::JSON::parse(juce::String(body));
                return report["errorCode"].toString().toStdString();
            }
        return {};
    }
    // What a road leaves: requests, grants, her temporaries, staged or set-aside programs.
    std::string leftovers() {
        std::string left = program_tests::leftIn({machine.host(pending), machine.host(grants), machine.host(aliceTemp)});
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(machine.host(installFolder), error)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".update") != std::string::npos || name.find(".previous") != std::string::npos)
                left += (left.empty() ? "" : " ") + name;
        }
        return left;
    }
    std::string programDigest() {
        const fs::path file = machine.host(program);
        return fs::exists(file) ? torva::nexory::sha256Hex(ts::readHostFile(file)) : std::string("missing");
    }
    // The new program runs and has brought the agent to its version.
    bool updatedWhole() {
        return installedVersion(program) == newer && installedVersion(agent) == newer && firstProcessEnded() &&
               logged(std::string("check: running ") + newer + ", announced " + newer);
    }

    // The balloon of a failed update, in her language.
    static std::string failedBalloon() {
        namespace ap = torva::nexory::appearance;
        ap::currentLanguage = ap::Language::english;
        using torva::nexory::ui::Text;
        return (torva::nexory::ui::text(Text::nexoryAlertFailedTitle) + " | " +
                torva::nexory::ui::text(Text::nexoryAlertFailedBody))
            .toStdString();
    }

    program_tests::UpdaterKiller killer;
    std::optional<ts::FullFolder> full;
};

TEST_P(SelfUpdateFaultsProgramTest, TheUpdateSaysWhatFailedAndLeavesAProgramWhole) {
    const SelfUpdateCell& cell = selfUpdateRow().at(GetParam());
    ASSERT_NO_FATAL_FAILURE(publish());
    if (!fs::exists(machine.host(aliceTemp))) {
        fs::create_directories(machine.host(aliceTemp));
        const auto alice = platform::lookupAccountName("alice");
        ASSERT_TRUE(alice && alice->uid);
        ASSERT_EQ(::chown(machine.host(aliceTemp).c_str(), *alice->uid, *alice->uid), 0);
        ::chmod(machine.host(aliceTemp).c_str(), 0700);
    }
    // She speaks English (her first start's choice).
    const fs::path data = machine.host("C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory");
    {
        const auto alice = platform::lookupAccountName("alice");
        ASSERT_TRUE(alice && alice->uid);
        const bool made = !fs::exists(data);
        fs::create_directories(data);
        ts::writeHostFile(data / "language", "en\r\n");
        for (const fs::path& mine : made ? std::vector{data, data / "language"} : std::vector{data / "language"})
            ASSERT_EQ(::chown(mine.c_str(), *alice->uid, *alice->uid), 0);
    }
    const std::string oldDigest = programDigest();
    const std::string newDigest = release.packages.at("app").sha256;

    ASSERT_NO_FATAL_FAILURE(faultOn());
    startApplication({"--login"});
    ASSERT_TRUE(eventually([&] { return logged(std::string("check: running 1.0.64, announced ") + newer); }, 30s)) << log();
    faultInPass();
    // The road ends failed, or with the new program and its agent.
    const bool ended = eventually([&] { return logged("stopped: ") || updatedWhole(); }, 150s);
    const bool updated = installedVersion(program) == newer;
    // A failed pass's report and balloon come with its end.
    if (!updated) (void)eventually([&] { return !failureCause().empty() && !balloons().empty(); }, 10s);
    const std::vector<std::string> said = balloons();
    const std::string cause = failureCause();
    const std::string left = leftovers();
    const std::string digest = programDigest();
    const bool killedUpdater = killer.killed();
    ASSERT_NO_FATAL_FAILURE(faultOff());
    std::string saidText;
    for (const auto& line : said) saidText += (saidText.empty() ? "" : " / ") + line;
    std::printf("cell self-update x %s: %s%s, \"%s\"\n", program_tests::nameOf(GetParam()),
                updated ? "done" : "failed", cause.empty() ? "" : (" (" + cause + ")").c_str(), saidText.c_str());

    EXPECT_TRUE(ended) << "the update neither failed nor ended\n" << log();
    // The fault reached the update's own run of the updater.
    if (GetParam() == Fault::updaterKilledAtStart || GetParam() == Fault::updaterKilledInRun) {
        EXPECT_TRUE(killedUpdater);
        EXPECT_TRUE(logged("service: the run ended without its own stop, started once more")) << log();
    }
    EXPECT_TRUE(digest == oldDigest || digest == newDigest) << "the program is neither the old one nor the new one whole";
    EXPECT_EQ(left, "") << "left behind\n" << log();
    if (!(cell.eitherWay && updated)) EXPECT_EQ(updated, cell.updated) << log();
    if (updated) {
        EXPECT_EQ(cause, "");
        EXPECT_TRUE(said.empty()) << saidText;
        EXPECT_EQ(digest, newDigest);
    } else {
        EXPECT_EQ(digest, oldDigest);
        EXPECT_EQ(cause, cell.cause) << log();
        EXPECT_EQ(said, std::vector<std::string>{failedBalloon()}) << "said once that the update didn't go through";
        EXPECT_FALSE(firstProcessEnded()) << "the old program goes on";
        // Her own check, from the tray, once the fault is lifted.
        ASSERT_EQ(tool({"tray", "alice", "open"}), 0);
    }
    EXPECT_TRUE(eventually([&] { return updatedWhole(); }, 120s)) << "updated after the fault\n" << log();
    EXPECT_EQ(programDigest(), newDigest);
    EXPECT_TRUE(eventually([&] { return leftovers().empty(); }, 10s)) << "left behind: " << leftovers();
    EXPECT_EQ(programProcesses().size(), 1u) << "one program runs\n" << log();
}

INSTANTIATE_TEST_SUITE_P(Faults, SelfUpdateFaultsProgramTest,
                         ::testing::Values(Fault::fullPending, Fault::fullTemp, Fault::updaterKilledAtStart,
                                           Fault::updaterKilledInRun, Fault::agentKilled, Fault::agentHung,
                                           Fault::storeSilent),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return std::string(program_tests::nameOf(info.param));
                         });

}  // namespace
