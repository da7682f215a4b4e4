#pragma once
// One update pass against the store double as the download server: small
// program images installed in a test machine, a release of newer copies
// published by the double, and the updater service played by the test (it
// takes the dropped package and answers as the updater does). The pass runs
// on its worker thread; the statuses it posts are collected on the message
// thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/program_log.h"
#include "app/update/app_updates.h"
#include "common/grants/pending_names.h"
#include "common/packages/program_version.h"
#include "common/packages/update_package.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "support/update_packages.h"
#include "support/update_server.h"
#include "tests/app/look/gui_environment.h"

namespace pass_testing {

namespace ts = testing_support;
namespace fs = std::filesystem;
using namespace torva::nexory;

inline const std::string installFolder = "C:\\Program Files\\TORVA\\Nexory";
inline const std::string pending = installFolder + "\\Updates\\pending";
inline std::string installed(const char* name) { return platform::joinPath(installFolder, name); }

// What the updater service does with the package of a request.
struct PlayedUpdater {
    std::map<std::string, std::string> answers;  // request -> answer; absent: "installed <version>"
    std::map<std::string, bool> replaces = {{"update", true}, {"agent", true}, {"updater", true}};
    bool unavailable = false;
    // As the updaters before set folders: a set's folder is left where it is, unanswered.
    bool readsFixedNamesOnly = false;
    std::vector<std::string> runs;

    updates::ServiceReply operator()(const std::string& request, std::uint64_t, const std::function<bool()>&) {
        // The request names the set: "<subject>-<attempt>" (the fixed names' subject alone).
        const std::string stem = request;
        const std::string subject(updates::pending::subjectOfStem(stem));
        EXPECT_FALSE(subject.empty()) << request;
        runs.push_back(subject);
        updates::ServiceReply reply;
        reply.unavailable = unavailable;
        if (unavailable) return reply;
        reply.finished = true;
        const char* program = subject == "update" ? "TorvaNexory.exe"
                              : subject == "agent" ? "TorvaNexoryAgent.exe"
                                                   : "TorvaNexoryUpdater.exe";
        // A set's folder holds "<subject>.zip"; the fixed names lie loose.
        const std::string setFolder = platform::joinPath(pending, stem);
        const bool inFolder = platform::entryKind(setFolder) == platform::EntryKind::folder;
        if (inFolder && readsFixedNamesOnly) return reply;
        const auto zip = platform::readFile(
            inFolder ? platform::joinPath(setFolder, subject + ".zip") : platform::joinPath(pending, stem + ".zip"), 1 << 28);
        std::string version = "unknown";
        if (zip) {
            if (const auto entry = updates::storedSingleEntry(*zip, program)) {
                if (const auto v = updates::versionFromImage(*entry)) version = updates::versionText(*v);
                if (replaces[subject])
                    (void)platform::writeFileReplacing(
                        installed(program), std::string_view(reinterpret_cast<const char*>(entry->data()), entry->size()));
            }
        }
        for (const char* suffix : {".zip", ".sig", ".version"}) (void)platform::deleteFile(platform::joinPath(pending, stem + suffix));
        if (inFolder) (void)platform::removeTree(setFolder, 1);
        const auto answer = answers.find(subject);
        reply.answer = answer != answers.end() ? answer->second : "installed " + version;
        return reply;
    }
};

class PassRig : public ts::MachineTest {
public:
    void SetUp() override {
        look_tests::startGui();
        ts::trustTestRoots();
        download.emplace(ts::downloadHost);
        ASSERT_EQ(platform::createFolders(pending), 0u);
        install("TorvaNexory.exe", 1, 0, 64);
        install("TorvaNexoryAgent.exe", 1, 0, 64);
        install("TorvaNexoryUpdater.exe", 1, 0, 64);
        for (const auto& [kind, name] : {std::pair{"app", "app.exe"}, {"agent", "agent.exe"}, {"updater", "updater.exe"}}) {
            programs[kind] = folder.path() / name;
            ts::writeHostFile(programs[kind], ts::textOf(ts::imageWithVersion(1, 0, 64, 0, 2000 + 97 * programs.size())));
        }
    }

    void install(const char* name, std::uint16_t major, std::uint16_t minor, std::uint16_t patch) {
        ts::writeHostFile(machine.host(installed(name)), ts::textOf(ts::imageWithVersion(major, minor, patch, 0, 1500)));
    }

    ts::PublishedRelease publish(const std::string& version = "1.0.65",
                                 const std::vector<std::string>& kinds = {"app"}) {
        std::map<std::string, fs::path> chosen;
        for (const auto& kind : kinds) chosen[kind] = programs[kind];
        release = ts::publishRelease(*download, version, chosen, "https://store.nexory.localtest/nexory/get");
        return release;
    }

    // The feed path serves this document once, signed with the feed key.
    void serveFeedOnce(const std::string& document) {
        const std::string feed = ts::signedFeed(document);
        std::string hex;
        static const char* digits = "0123456789abcdef";
        for (const unsigned char c : feed) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        download->queue(updates::feedAddress().substr(8 + std::string(ts::downloadHost).size()),
                        "[{\"status\":200,\"body_hex\":\"" + hex + "\"}]");
    }

    updates::PassEnvironment environment() {
        updates::PassEnvironment env;
        env.programFile = installed("TorvaNexory.exe");
        env.pendingFolder = [this] { return pendingFolderText; };
        env.lastResultStamp = [] { return std::uint64_t{0}; };
        env.runService = [this](const std::string& r, std::uint64_t s, const std::function<bool()>& stop) {
            return updater(r, s, stop);
        };
        env.installationRunning = [this] { return installing; };
        env.dawInUse = [this]() -> std::optional<std::string> { return daw; };
        env.relaunch = [this](const std::string& program) {
            relaunched.push_back(program);
            return relaunchWorks;
        };
        env.timing.receive = std::chrono::milliseconds(1500);
        if (!runningVersion.empty()) env.runningVersion = runningVersion;
        return env;
    }

    // One pass, to its end and the delivery of everything it posted.
    const AppUpdateStatus& run() {
        statuses.clear();
        if (!controller)
            controller = makeAppUpdates([this](const AppUpdateStatus& s) { statuses.push_back(s); }, environment());
        controller->start();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (controller->running() && std::chrono::steady_clock::now() < until) look_tests::pump(20);
        look_tests::pump(100);
        EXPECT_FALSE(controller->running());
        return controller->state();
    }

    std::vector<AppUpdatePhase> phases() const {
        std::vector<AppUpdatePhase> list;
        for (const auto& s : statuses)
            if (list.empty() || list.back() != s.phase) list.push_back(s.phase);
        return list;
    }

    std::vector<std::string> logLines() const {
        const auto text = platform::readTextFile(programLogFile(), 1 << 20);
        std::vector<std::string> lines;
        if (!text) return lines;
        std::size_t start = 0;
        while (start < text->size()) {
            auto end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            // Without the "YYYY-MM-DD HH:MM:SS " of each line.
            if (end - start > 20) lines.push_back(text->substr(start + 20, end - start - 20));
            start = end + 1;
        }
        return lines;
    }
    bool logged(const std::string& line) const {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::optional<std::string> installedVersion(const char* name) const {
        const auto v = updates::readFileVersion(installed(name));
        if (!v) return std::nullopt;
        return updates::versionText(*v);
    }
    // A file of that kind ("update.zip") waits in the folder, in the folder
    // of any attempt or under the fixed names.
    bool dropped(std::string_view kind) const {
        const auto names = platform::listFolder(pending);
        if (!names) return false;
        const auto dot = kind.rfind('.');
        for (const auto& entry : *names) {
            if (entry.kind == platform::EntryKind::folder &&
                updates::pending::subjectOfSetFolder(entry.name) == kind.substr(0, dot) &&
                platform::fileExists(platform::joinPath(platform::joinPath(pending, entry.name), std::string(kind))))
                return true;
            const auto parts = updates::pending::handOverParts(entry.name);
            if (parts && parts->subject == kind.substr(0, dot) && entry.name.substr(parts->stem.size()) == kind.substr(dot))
                return true;
        }
        return false;
    }

    ts::ScopedAccount alice{"alice"};
    ts::TempFolder folder;
    std::map<std::string, fs::path> programs;
    std::optional<ts::StoreDouble> download;
    ts::PublishedRelease release;
    PlayedUpdater updater;
    std::string pendingFolderText = pending;
    std::string runningVersion;
    bool installing = false;
    std::optional<std::string> daw;
    bool relaunchWorks = true;
    std::vector<std::string> relaunched;
    std::unique_ptr<AppUpdates> controller;
    std::vector<AppUpdateStatus> statuses;
};

}  // namespace pass_testing
