// nexory-machine: sets up and drives the stand-in machine for scripts/run.
//   nexory-machine install-agent PROGRAM   place the agent program as the setup
//                                          package does, register its service
//                                          (automatic start, its own account), start it
//   nexory-machine install-updater PROGRAM DATA
//                                          place the updater program and the
//                                          installation data files of DATA beside
//                                          the agent, register its service (on
//                                          demand, LocalSystem), write the uninstall
//                                          entry and uninstaller the setup leaves, and
//                                          make the "Updates" tree with one "--repair"
//   nexory-machine status                  the services' states, the agent's hello
//                                          and the "Updates" tree
//   nexory-machine stop-agent              stop the agent's service, as an
//                                          administrator would (not a failure:
//                                          nothing restarts it)
//   nexory-machine kill-agent              end the agent's process as kill -9
//                                          does (a crash: its failure actions
//                                          restart it)
//   nexory-machine use-store CERT PORT HOST...
//                                          trust the store's certificate CERT and
//                                          send HOST (port 443) to 127.0.0.1:PORT
//   nexory-machine trust-root NAME CERT    place a root certificate into the
//                                          machine's trusted roots
//   nexory-machine install-desktop PROGRAM USER
//                                          place the desktop application as the
//                                          setup does ("TorvaNexory.exe", with the
//                                          setup's uninstall entry and data beside
//                                          it) and add the interactive user USER
//   nexory-machine desktop USER ARGS...    log USER on and run the desktop
//                                          application as USER with ARGS
//   nexory-machine install-test-client PROGRAM USER
//                                          place a (signed) client that sends the
//                                          desktop application's requests, as
//                                          "Nexory Test Client\TorvaNexory.exe", and
//                                          add the interactive user USER
//   nexory-machine test-client USER ARGS...
//                                          run that client as USER with ARGS
//   nexory-machine tray USER open|menu|balloon|restart|show
//                                          what USER does in the notification
//                                          area: a left click on the program's
//                                          icon, a right click, a click on its
//                                          balloon, a restart of the shell; or
//                                          show its icons and balloons
//   nexory-machine consent approve ADMIN USER [PROGRAM] | consent decline
//                                          how the consent prompt of an elevated
//                                          start is answered: approved by ADMIN
//                                          (an administrator user, added when
//                                          missing) for USER starting PROGRAM (its
//                                          whole Windows path: the request waiting
//                                          for it, else the file's content now),
//                                          or without PROGRAM the one start USER
//                                          is waiting with (none when several
//                                          wait); says what it approved; used up
//                                          once
//   nexory-machine event CHANNEL FILE      write the event XML of FILE into the
//                                          machine's event log (what Windows Error
//                                          Reporting does when a program crashes)
//   nexory-machine former-edition BUNDLE   place the VST3 bundle BUNDLE (a host
//                                          folder) in the computer's VST3 folder,
//                                          as a former edition's setup left it
//                                          (build/generated/former-editions holds
//                                          Sonwick.vst3 and Sonwick_beta.vst3)
//   nexory-machine shutdown                stop every service and the service manager
// The machine is $NEXORY_MACHINE_ROOT.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/names/names.h"
#include "common/packages/program_version.h"
#include "common/tvrc/agent_pipe_trust.h"
#include "common/tvrc/tvrc.h"
#include "platform/eventlog/event_log_standin.h"
#include "platform/pipes/local_pipe.h"
#include "platform/security/accounts.h"
#include "platform/files/files.h"
#include "platform/http/http.h"
#include "platform/base/machine.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/processes/process.h"
#include "platform/registry/registry.h"
#include "platform/security/profile_folders.h"
#include "platform/security/security_standin.h"
#include "platform/services/process_records.h"
#include "platform/services/service_manager.h"
#include "platform/shell/notification_area.h"
#include "installer/setup/setup_steps.h"
#include "platform/services/elevation.h"
#include "platform/services/elevation_standin.h"
#include "tools/tool_files.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::svc;
namespace winerr = platform::winerr;
using namespace std::chrono_literals;

namespace setup = torva::nexory::setup;
constexpr const char* agentService = torva::nexory::names::agentService;
constexpr const char* agentPipe = torva::nexory::names::agentPipePath;
constexpr const char* updaterService = torva::nexory::names::updaterService;
const std::string updatesFolder = setup::updatesFolder();
const std::string desktopProgram = setup::desktopProgram();
// The agent takes any maker-signed "TorvaNexory.exe" for the desktop
// application, so the test client keeps that file name in a folder of its own.
const std::string testClientProgram =
    std::string("C:\\Program Files\\TORVA\\Nexory Test Client\\") + torva::nexory::names::applicationProgram;

int fail(const char* what, platform::WinCode code) {
    std::fprintf(stderr, "nexory-machine: %s failed (Windows error %u)\n", what, code);
    return 1;
}

const char* stateWord(std::uint32_t state) {
    switch (state) {
        case svc::stopped: return "STOPPED";
        case svc::startPending: return "START_PENDING";
        case svc::stopPending: return "STOP_PENDING";
        case svc::running: return "RUNNING";
        default: return "OTHER";
    }
}

std::vector<std::uint8_t> hostBytes(const fs::path& file, bool& ok) {
    std::string text;
    ok = torva::nexory::tool_files::readWhole(file, text);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

int stepFailed(const setup::StepResult& step) {
    std::fputs(step.output.c_str(), stdout);
    return step.ok() ? 0 : fail(step.what.c_str(), step.code);
}

int installAgent(const fs::path& built) {
    bool ok = false;
    const auto program = hostBytes(built, ok);
    if (!ok) return fail("reading the agent program", winerr::fileNotFound);
    return stepFailed(setup::installAgent(program));
}

int installUpdater(const fs::path& built, const fs::path& data) {
    bool ok = false;
    const auto program = hostBytes(built, ok);
    if (!ok) return fail("reading the updater program", winerr::fileNotFound);
    std::vector<std::vector<std::uint8_t>> contents;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data, ec)) {
        if (!entry.is_regular_file()) continue;
        contents.push_back(hostBytes(entry.path(), ok));
        if (!ok) return fail("reading an installation data file", winerr::fileNotFound);
        names.push_back(entry.path().filename().string());
    }
    if (ec) return fail("reading the installation data folder", winerr::pathNotFound);
    std::vector<setup::NamedFile> files;
    for (std::size_t i = 0; i < names.size(); ++i) files.push_back({names[i], contents[i]});
    return stepFailed(setup::installUpdater(program, files));
}

// The agent's answer to a hello; empty when another process serves its pipe.
std::optional<std::string> helloText() {
    auto pipe = platform::connectPipe(agentPipe);
    if (!pipe) return "no pipe server";
    // Checked as the desktop application checks it: anyone may serve a free name.
    if (!torva::nexory::agentPipeTrusted(*pipe)) return std::nullopt;
    tvrc::Frame hello;
    hello.op = static_cast<std::uint16_t>(torva::nexory::MessageType::hello);
    hello.requestId = 1;
    const platform::PipeWait wait{std::chrono::steady_clock::now() + 3s, nullptr};
    if (pipe->writeAll(tvrc::encodeFrame(hello), wait) != winerr::success) return "no answer";
    auto message = pipe->readMessage(tvrc::pipeFraming, wait);
    tvrc::Frame answer;
    torva::nexory::Reply reply;
    if (!message || !tvrc::decodeFrame(*message, answer) || !tvrc::decodeReply(answer.payload, reply))
        return "no answer";
    return std::string("status ") + tvrc::replyStatusName(reply.status) + ", agentVersion " + reply.agentVersion;
}

const char* kindWord(platform::EntryKind kind) {
    switch (kind) {
        case platform::EntryKind::missing: return "missing";
        case platform::EntryKind::file: return "file";
        case platform::EntryKind::folder: return "folder";
        default: return "link";
    }
}

int stopAgent() {
    auto manager = platform::openServiceManager(svc::managerConnect);
    if (!manager) return fail("opening the service manager", manager.error());
    auto service = platform::openService(*manager, agentService, svc::stop | svc::queryStatus);
    if (!service) return fail("opening the agent service", service.error());
    const auto stopped = platform::controlService(*service, svc::controlStop);
    return stopped ? 0 : fail("stopping the agent service", stopped.error());
}

int killAgent() {
    auto manager = platform::openServiceManager(svc::managerConnect);
    if (!manager) return fail("opening the service manager", manager.error());
    auto service = platform::openService(*manager, agentService, svc::queryStatus);
    if (!service) return fail("opening the agent service", service.error());
    const auto status = platform::queryServiceStatusEx(*service);
    if (!status || status->processId == 0) return fail("finding the agent's process", status ? 0 : status.error());
    if (::kill(static_cast<pid_t>(status->processId), SIGKILL) != 0) return fail("killing the agent", 5);
    std::printf("killed %u\n", status->processId);
    return 0;
}

int status() {
    auto manager = platform::openServiceManager(svc::managerConnect);
    if (!manager) return fail("opening the service manager", manager.error());
    auto service = platform::openService(*manager, agentService, svc::queryStatus);
    if (!service) return fail("opening the agent service", service.error());
    auto s = platform::queryServiceStatusEx(*service);
    if (!s) return fail("querying the agent service", s.error());
    std::printf("machine: %s\n", platform::machineRoot().c_str());
    std::printf("%s: %s, pid %u\n", agentService, stateWord(s->status.currentState), s->processId);
    const auto hello = helloText();
    std::printf("agent hello: %s\n", hello ? hello->c_str() : "refused: the pipe's server is not the agent");

    auto updater = platform::openService(*manager, updaterService, svc::queryStatus | svc::queryConfig);
    if (!updater) return fail("opening the updater service", updater.error());
    auto u = platform::queryServiceStatus(*updater);
    auto c = platform::queryServiceConfig(*updater);
    if (!u || !c) return fail("querying the updater service", u ? c.error() : u.error());
    std::printf("%s: %s, %s, %s, last exit %u/%u\n", updaterService, stateWord(u->currentState),
                c->startType == svc::demandStart ? "on demand" : "not on demand", c->account.c_str(),
                u->win32ExitCode, u->serviceSpecificExitCode);
    bool treeComplete = true;
    // "removed" is made by the first removal.
    for (const char* name : {"", "\\pending", "\\pending\\.keep", "\\authorized", "\\removed"}) {
        const auto kind = platform::entryKind(std::string(updatesFolder) + name);
        if (kind == platform::EntryKind::missing && std::string_view(name) != "\\removed") treeComplete = false;
        std::printf("Updates%s: %s\n", name, kindWord(kind));
    }
    if (auto last = platform::readTextFile(std::string(updatesFolder) + "\\last-result.txt", 4096))
        std::printf("last result:\n%s", last->c_str());
    return s->status.currentState == svc::running && treeComplete && hello ? 0 : 1;
}


std::string readFile(const fs::path& file) {
    std::string text;
    return torva::nexory::tool_files::readWhole(file, text) ? text : std::string();
}

// The store's certificate among the trusted roots, and its host names sent
// to the local port; older routes of these names are dropped first (the
// host table's first line for a name wins).
int useStore(const fs::path& cert, const std::string& port, const std::vector<std::string>& hosts) {
    const std::string pem = readFile(cert);
    if (pem.find("BEGIN CERTIFICATE") == std::string::npos) return fail("reading the store certificate", winerr::invalidData);
    platform::http::addTrustedRoot("store-double.pem", pem);
    const fs::path table = platform::facilityFolder("network") / "hosts";
    std::string kept;
    std::istringstream lines(readFile(table));
    for (std::string line; std::getline(lines, line);) {
        bool routed = false;
        for (const auto& host : hosts) routed = routed || line.starts_with(host + ":") || line.starts_with(host + " ");
        if (!routed && !line.empty()) kept += line + "\n";
    }
    std::error_code ec;
    fs::create_directories(table.parent_path(), ec);
    if (!torva::nexory::tool_files::writeReplacing(table, {kept}, ".new"))
        return fail("writing the host table", winerr::accessDenied);
    const unsigned long loopback = std::strtoul(port.c_str(), nullptr, 10);
    if (loopback == 0 || loopback > 65535) return fail("reading the store port", winerr::invalidParameter);
    for (const auto& host : hosts) platform::http::addHostEntry(host, 443, static_cast<std::uint16_t>(loopback));
    return 0;
}

int trustRoot(const std::string& name, const fs::path& cert) {
    const std::string pem = readFile(cert);
    if (pem.find("BEGIN CERTIFICATE") == std::string::npos) return fail("reading the certificate", winerr::invalidData);
    platform::http::addTrustedRoot(name + ".pem", pem);
    return 0;
}

int installDesktop(const fs::path& built, const std::string& user) {
    bool ok = false;
    const auto program = hostBytes(built, ok);
    if (!ok) return fail("reading the desktop program", winerr::fileNotFound);
    if (const auto placed = setup::placeFile(desktopProgram, program, true); !placed.ok()) return stepFailed(placed);
    // The setup's uninstall data beside the program tells it that it runs installed.
    if (const auto entry = setup::writeUninstallEntry(); !entry.ok()) return stepFailed(entry);
    const auto account = platform::addInteractiveUser(user);
    return account ? 0 : fail("adding the interactive user", account.error());
}

int installTestClient(const fs::path& built, const std::string& user) {
    bool ok = false;
    const auto program = hostBytes(built, ok);
    if (!ok) return fail("reading the test client", winerr::fileNotFound);
    if (const auto placed = setup::placeFile(testClientProgram, program, true); !placed.ok()) return stepFailed(placed);
    const auto account = platform::addInteractiveUser(user);
    return account ? 0 : fail("adding the interactive user", account.error());
}

// The user's logon: the profile listed and made (the user's own, private
// to her), and the user's hive loaded.
platform::WinCode logOn(const platform::Account& account) {
    if (const auto listed = platform::reg::registerUserProfile(account.sid, account.name); listed != winerr::success)
        return listed;
    if (const auto made = platform::prepareProfile(account); made != winerr::success) return made;
    const auto loaded = platform::reg::loadUserHive(account.sid);
    return loaded == winerr::alreadyExists ? winerr::success : loaded;
}

// Runs a program of the machine as the interactive user: under the user's
// own uid when this runs as root, else by declaring the account.
int runAs(const std::string& user, const std::string& winPath, char** args) {
    const auto account = platform::lookupAccountName(user);
    if (!account) return fail("finding the interactive user", account.error());
    if (const auto logged = logOn(*account); logged != winerr::success) return fail("logging the user on", logged);
    const auto program = platform::toHostPath(winPath);
    if (!program) return fail("finding the program", winerr::pathNotFound);
    std::vector<char*> argv{const_cast<char*>(program->c_str())};
    for (; *args != nullptr; ++args) argv.push_back(*args);
    argv.push_back(nullptr);
    ::setenv(platform::accountVariable, account->fullName().c_str(), 1);
    if (platform::accountsUseRealUids()) {
        // The user's own uid and group only: none of the supplementary groups of the caller (root's).
        const auto uid = platform::posixUidOf(*account);
        if (!uid || ::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)
            return fail("becoming the interactive user", winerr::privilegeNotHeld);
    }
    ::execv(program->c_str(), argv.data());
    return fail("starting the program", winerr::fileNotFound);
}

int tray(const std::string& user, const std::string& what) {
    const auto account = platform::lookupAccountName(user);
    if (!account) return fail("finding the interactive user", account.error());
    if (what == "restart") {
        platform::restartNotificationArea(account->sid);
        return 0;
    }
    const auto icons = platform::notificationIcons(account->sid);
    if (what == "show") {
        for (const auto& icon : icons)
            std::printf("icon %s %u: %s\n", icon.windowClass.c_str(), icon.id, icon.tip.c_str());
        for (const auto& balloon : platform::balloonsShown(account->sid))
            std::printf("balloon %lld: %s | %s\n", static_cast<long long>(balloon.shownAt), balloon.title.c_str(),
                        balloon.text.c_str());
        return 0;
    }
    std::uint32_t event = 0;
    if (what == "open") event = platform::wm::lButtonUp;
    if (what == "menu") event = platform::wm::rButtonUp;
    if (what == "balloon") event = platform::ninBalloonUserClick;
    if (event == 0) return fail("reading what to do in the notification area", winerr::invalidParameter);
    if (icons.empty()) return fail("finding the program's icon", winerr::fileNotFound);
    const auto clicked = platform::clickNotificationIcon(account->sid, icons.front(), event);
    return clicked == winerr::success ? 0 : fail("clicking the icon", clicked);
}

int event(const std::string& channel, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("reading the event's file", winerr::fileNotFound);
    std::ostringstream xml;
    xml << in.rdbuf();
    const auto written = platform::evt::writeEvent(channel, xml.str());
    if (!written) return fail("writing the event", written.error());
    std::printf("record %llu\n", static_cast<unsigned long long>(*written));
    return 0;
}

// A former edition's VST3 bundle, placed file by file as its setup did, in
// the computer's VST3 folder, which only administrators may change.
int formerEdition(const fs::path& bundle) {
    std::error_code ec;
    if (!fs::is_directory(bundle, ec)) return fail("reading the former edition's bundle", winerr::fileNotFound);
    const std::string target = platform::commonFilesFolder() + "\\VST3\\" + bundle.filename().string();
    int placed = 0;
    for (auto it = fs::recursive_directory_iterator(bundle, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string inside = fs::relative(it->path(), bundle, ec).string();
        for (auto& c : inside)
            if (c == '/') c = '\\';
        bool ok = false;
        const auto bytes = hostBytes(it->path(), ok);
        if (!ok) return fail("reading the former edition's bundle", winerr::fileNotFound);
        if (const auto step = setup::placeFile(target + "\\" + inside, bytes, false); !step.ok()) return stepFailed(step);
        ++placed;
    }
    if (ec || placed == 0) return fail("reading the former edition's bundle", winerr::fileNotFound);
    std::printf("%s\n", target.c_str());
    return 0;
}

// The machine's services run under accounts of their own, each a host uid:
// they reach their programs only when every folder from "/" down to the
// machine root lets any account cross it. Said plainly here, since the
// service manager could only answer "access denied" later.
int checkRootReachable(const fs::path& root) {
    if (!platform::accountsUseRealUids()) return 0;
    std::error_code ec;
    for (fs::path folder = fs::absolute(root, ec); !folder.empty(); folder = folder.parent_path()) {
        struct ::stat st {};
        if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) {
            std::fprintf(stderr,
                         "nexory-machine: the machine's accounts cannot cross %s (mode %04o) on the way to the machine "
                         "root %s; let every account search it (chmod o+x) or choose a root elsewhere\n",
                         folder.c_str(), static_cast<unsigned>(st.st_mode & 07777), root.c_str());
            return 1;
        }
        if (folder == folder.parent_path()) break;
    }
    return 0;
}

// The administrator's answer to one elevation of the user's: the one that
// waits, or the one for the named program (approved in advance when none
// waits for it). Several waiting and none named approves none: the prompt
// answers one request, and the tool says which.
int approveElevation(const char* administrator, const char* user, const char* program) {
    const auto account = platform::addInteractiveUser(administrator, true);
    if (!account) return fail("adding the administrator", account.error());
    const auto requester = platform::lookupAccountName(user);
    if (!requester) return fail("finding the account that asks", requester.error());
    std::vector<platform::ElevationRequest> candidates;
    for (const auto& waiting : platform::waitingElevations())
        if (waiting.requester == requester->fullName() &&
            (program == nullptr || platform::equalsIgnoreCase(waiting.program, program)))
            candidates.push_back(waiting);
    platform::ElevationAnswer answer{true, account->fullName(), requester->fullName(), {}, {}};
    if (candidates.empty() && program != nullptr) {
        answer.program = program;  // its digest is the file's now
    } else if (candidates.empty()) {
        return fail("finding the user's waiting elevation", winerr::fileNotFound);
    } else {
        bool several = false;
        for (const auto& c : candidates) several = several || c.digest != candidates.front().digest;
        if (several) {
            std::fprintf(stderr, "nexory-machine: %zu elevations of %s wait; approved none. Name the program "
                                 "(consent approve ADMIN USER PROGRAM) of one that no other shares:\n",
                         candidates.size(), requester->fullName().c_str());
            for (const auto& c : candidates) std::fprintf(stderr, "  %s  sha256 %s\n", c.program.c_str(), c.digest.c_str());
            return 1;
        }
        answer.program = candidates.front().program;
        answer.digest = candidates.front().digest;
    }
    const auto set = platform::setElevationAnswer(answer);
    if (set != winerr::success) return fail("recording the consent answer", set);
    const auto recorded = platform::elevationAnswer();
    std::printf("approved by %s for %s: %s  sha256 %s\n", recorded.account.c_str(), recorded.requester.c_str(),
                recorded.program.c_str(), recorded.digest.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = platform::machineRoot();
    if (root.empty()) {
        std::fprintf(stderr, "nexory-machine: NEXORY_MACHINE_ROOT is not set\n");
        return 2;
    }
    platform::useMachineRoot(root);
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb != "shutdown")
        if (const int unreachable = checkRootReachable(root); unreachable != 0) return unreachable;
    if (verb == "install-agent" && argc == 3) return installAgent(argv[2]);
    if (verb == "install-updater" && argc == 4) return installUpdater(argv[2], argv[3]);
    if (verb == "status" && argc == 2) return status();
    if (verb == "stop-agent" && argc == 2) return stopAgent();
    if (verb == "kill-agent" && argc == 2) return killAgent();
    if (verb == "use-store" && argc >= 5) return useStore(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    if (verb == "trust-root" && argc == 4) return trustRoot(argv[2], argv[3]);
    if (verb == "install-desktop" && argc == 4) return installDesktop(argv[2], argv[3]);
    if (verb == "desktop" && argc >= 3) return runAs(argv[2], desktopProgram, argv + 3);
    if (verb == "install-test-client" && argc == 4) return installTestClient(argv[2], argv[3]);
    if (verb == "test-client" && argc >= 3) return runAs(argv[2], testClientProgram, argv + 3);
    if (verb == "tray" && argc == 4) return tray(argv[2], argv[3]);
    if (verb == "consent" && (argc == 5 || argc == 6) && std::string_view(argv[2]) == "approve")
        return approveElevation(argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    if (verb == "consent" && argc == 3 && std::string_view(argv[2]) == "decline") {
        const auto set = platform::setElevationAnswer({false, {}});
        return set == winerr::success ? 0 : fail("recording the consent answer", set);
    }
    if (verb == "event" && argc == 4) return event(argv[2], argv[3]);
    if (verb == "former-edition" && argc == 3) return formerEdition(argv[2]);
    if (verb == "shutdown" && argc == 2) {
        const auto code = platform::shutdownServiceManager();
        return code == winerr::success ? 0 : fail("stopping the service manager", code);
    }
    std::fprintf(stderr, "usage: nexory-machine install-agent PROGRAM | install-updater PROGRAM DATA | status |\n"
                 "       use-store CERT PORT HOST... | trust-root NAME CERT | install-desktop PROGRAM USER |\n"
                 "       desktop USER ARGS... | install-test-client PROGRAM USER | test-client USER ARGS... |\n"
                 "       tray USER open|menu|balloon|restart|show | consent approve ADMIN USER [PROGRAM] | consent decline |\n"
                 "       event CHANNEL FILE | former-edition BUNDLE | shutdown\n");
    return 2;
}
