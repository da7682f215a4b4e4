// Every road of the program against every fault of the machine under it, in
// the program as it is composed, with the real agent and updater services
// and the store double: a full pending folder, a full Temp folder, the
// updater killed as it starts and during its run, the agent killed or hung,
// the store silent. Each cell says what the user is told, that no grant and
// no request or temporary file of the service is left, and that no copy of
// the plug-in was lost. One program run per fault goes down the roads in
// turn (install, update, untick, move, refresh, uninstall, restore), each
// with the fault on only while it runs. The disks are tmpfs mounts over the
// folders, the kills are signals to the real processes, sent by the outside
// as root (machine_faults.h). The self-update replaces the program itself:
// its row runs the real program once per fault (SelfUpdateFaultsProgramTest).
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/actions/install_progress.h"
#include "app/actions/pressed_failures.h"
#include "app/core/data_folders.h"
#include "app/install/delivery_download.h"
#include "app/install/placement_journal.h"
#include "app/install/updater_service.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/migration/restore_page.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "app/store/catalogue/account_reader.h"
#include "common/base/sha256_hex.h"
#include "common/catalogue/installation_block.h"
#include "common/names/names.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/services/service_manager.h"
#include "support/former_releases.h"
#include "support/full_folder.h"
#include "support/pe_image_writer.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "tests/app/install/sonwick_archive.h"
#include "tests/app/program/in_program_rig.h"
#include "tests/app/program/machine_faults.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace torva::nexory;
using namespace std::chrono_literals;
using ui::Text;

const std::string installFolder = "C:\\Program Files\\TORVA\\Nexory";
const std::string pendingFolder = installFolder + "\\Updates\\pending";
const std::string grantsFolder = installFolder + "\\Updates\\authorized";
const std::string updaterProgram = installFolder + "\\TorvaNexoryUpdater.exe";
const std::string agentProgram = installFolder + "\\TorvaNexoryAgent.exe";
const std::string aliceTemp = "C:\\Users\\alice\\AppData\\Local\\Temp";
const std::string chosenVst3 = "D:\\Audio\\VST3";
const std::string fixture = "D:\\Audio\\Fixture";
const std::string usualVst3 = "C:\\Program Files\\Common Files\\VST3";
const std::string usualClap = "C:\\Program Files\\Common Files\\CLAP";
// The computer's reserve of former editions, which only the service writes.
const std::string computerReserve = installFolder + "\\Updates\\removed\\legacy";

using program_tests::Fault;
using program_tests::nameOf;

// What a cell expects to be said: a text of the program, or the road's own
// success (any text the operation ends well with).
struct Said {
    std::optional<Text> text;
    bool succeeded = false;
    // The kill may come just after the run did the work and answered: then
    // the road ends well; otherwise it says the text.
    bool maySucceed = false;
};
const Said done{std::nullopt, true};
Said failedWith(Text text) { return {text, false}; }
Said failedOrDone(Text text) { return {text, false, true}; }

// The matrix. A fault that cannot reach a road leaves it as it is without
// the fault (the move and the removals read nothing from the store and
// write nothing in Temp).
const std::map<std::pair<std::string, Fault>, Said>& matrix() {
    static const std::map<std::pair<std::string, Fault>, Said> cells = {
        {{"install", Fault::fullPending}, failedWith(Text::troubleFull)},
        {{"install", Fault::fullTemp}, failedWith(Text::installerDiskFull)},
        {{"install", Fault::updaterKilledAtStart}, done},
        {{"install", Fault::updaterKilledInRun}, failedOrDone(Text::loginAgentStopped)},
        {{"install", Fault::agentKilled}, done},
        {{"install", Fault::agentHung}, failedWith(Text::statusTimeout)},
        {{"install", Fault::storeSilent}, failedWith(Text::linksStalled)},

        {{"update", Fault::fullPending}, failedWith(Text::troubleFull)},
        {{"update", Fault::fullTemp}, failedWith(Text::installerDiskFull)},
        {{"update", Fault::updaterKilledAtStart}, done},
        {{"update", Fault::updaterKilledInRun}, failedOrDone(Text::loginAgentStopped)},
        {{"update", Fault::agentKilled}, done},
        {{"update", Fault::agentHung}, failedWith(Text::statusTimeout)},
        {{"update", Fault::storeSilent}, failedWith(Text::linksStalled)},

        {{"untick", Fault::fullPending}, done},
        {{"untick", Fault::fullTemp}, done},
        {{"untick", Fault::updaterKilledAtStart}, done},
        {{"untick", Fault::updaterKilledInRun}, failedOrDone(Text::loginAgentStopped)},
        {{"untick", Fault::agentKilled}, done},
        {{"untick", Fault::agentHung}, failedWith(Text::statusTimeout)},
        {{"untick", Fault::storeSilent}, done},

        {{"move", Fault::fullPending}, failedWith(Text::installerDiskFull)},
        {{"move", Fault::fullTemp}, done},
        {{"move", Fault::updaterKilledAtStart}, done},
        {{"move", Fault::updaterKilledInRun}, failedOrDone(Text::loginAgentStopped)},
        {{"move", Fault::agentKilled}, done},
        {{"move", Fault::agentHung}, failedWith(Text::statusTimeout)},
        {{"move", Fault::storeSilent}, done},

        {{"uninstall", Fault::fullPending}, done},
        {{"uninstall", Fault::fullTemp}, done},
        {{"uninstall", Fault::updaterKilledAtStart}, done},
        {{"uninstall", Fault::updaterKilledInRun}, failedOrDone(Text::loginAgentStopped)},
        {{"uninstall", Fault::agentKilled}, done},
        {{"uninstall", Fault::agentHung}, failedWith(Text::statusTimeout)},
        {{"uninstall", Fault::storeSilent}, done},

        // The refresh reads through the agent and writes nothing for the
        // service: under the disk and updater faults it must still read and
        // say "Refreshed" (done is that toast).
        {{"refresh", Fault::fullPending}, done},
        {{"refresh", Fault::fullTemp}, done},
        {{"refresh", Fault::updaterKilledAtStart}, done},
        {{"refresh", Fault::updaterKilledInRun}, done},
        {{"refresh", Fault::agentKilled}, failedWith(Text::loginAgentStopped)},
        {{"refresh", Fault::agentHung}, failedWith(Text::loginRechecking)},
        {{"refresh", Fault::storeSilent}, failedWith(Text::catalogueRetryLater)},

        // The restore asks the service to put the former copy back (an empty
        // request, which a full disk still takes) and reads nothing from the
        // store or Temp unless that fails. An agent that stays silent holds it
        // back as a DAW might: it says the agent does not answer.
        {{"restore", Fault::fullPending}, done},
        {{"restore", Fault::fullTemp}, done},
        {{"restore", Fault::updaterKilledAtStart}, done},
        {{"restore", Fault::updaterKilledInRun}, done},
        {{"restore", Fault::agentKilled}, done},
        {{"restore", Fault::agentHung}, failedWith(Text::statusTimeout)},
        {{"restore", Fault::storeSilent}, done},

    };
    return cells;
}

class RoadsRig : public program_tests::InProgramTest {
protected:
    void installServices() override {
        ASSERT_EQ(administrator({"install-updater", (ts::buildDir() / "TorvaNexoryUpdater").string(),
                                 (ts::sourceDir() / "updater" / "data").string()}),
                  0);
    }

    // ---- outside --------------------------------------------------------
    // The maker-signed plug-ins the roads sell (signing needs the test keys,
    // which only the outside may read), on a second drive of alice's own.
    void prepare() {
        platform::addDrive('D');
        ASSERT_EQ(platform::createFolders(fixture), 0u);
        ASSERT_EQ(platform::createFolders(chosenVst3), 0u);
        for (const auto& [version, build] : {std::pair{"1.0.0", "b1"}, std::pair{"2.0.0", "b2"}})
            for (const char* format : {"VST3", "CLAP"}) {
                const auto image = ts::pluginImage("sonwick", version, build, format);
                ts::writeHostFile(host(signedFile(version, format)), std::string(image.begin(), image.end()));
                ASSERT_TRUE(ts::signWithTestSigner(host(signedFile(version, format)), "maker-signer"));
            }
        const auto alice = platform::lookupAccountName("alice");
        ASSERT_TRUE(alice && alice->uid);
        for (const auto& entry : fs::recursive_directory_iterator(host("D:\\Audio")))
            ASSERT_EQ(::chown(entry.path().c_str(), *alice->uid, *alice->uid), 0);
        ASSERT_EQ(::chown(host("D:\\Audio").c_str(), *alice->uid, *alice->uid), 0);
    }

    int outsideWork(const std::vector<std::string>& work) override {
        if (work.size() != 2) return 2;
        const std::string& what = work[0];
        const bool on = work[1] == "on";
        if (what == "full-pending") {
            full.reset();
            if (on) full.emplace(host(pendingFolder), true);
            return !on || full->mounted() ? 0 : 3;
        }
        if (what == "full-temp") {
            full.reset();
            if (on) full.emplace(host(aliceTemp), true);
            return !on || full->mounted() ? 0 : 3;
        }
        if (what == "kill-updater-at-start" || what == "kill-updater-in-run") {
            updaterKiller.stop();
            if (on && what == "kill-updater-at-start") updaterKiller.atStart(host(updaterProgram));
            if (on && what == "kill-updater-in-run")
                updaterKiller.inRun(host(updaterProgram),
                                    [pending = host(pendingFolder)] { return !program_tests::holdsRequest(pending); });
            return 0;
        }
        if (what == "kill-agent") return program_tests::signalProgram(host(agentProgram), SIGKILL) > 0 ? 0 : 4;
        if (what == "hang-agent")
            return program_tests::signalProgram(host(agentProgram), on ? SIGSTOP : SIGCONT) > 0 ? 0 : 4;
        if (what == "reserve") {
            // The former CLAP edition, set aside by the service four days ago.
            if (on) return keepFormerClap() ? 0 : 6;
            return fs::exists(host(formerClap(reserveStamp()))) ? 0 : 7;
        }
        if (what == "left") {
            // What a road leaves for the service: requests, temporaries and
            // (unless only requests are asked about) grants.
            std::vector<fs::path> folders{host(pendingFolder)};
            if (work[1] != "requests") folders.push_back(host(grantsFolder));
            const std::string left = program_tests::leftIn(folders);
            if (!left.empty()) std::fprintf(stderr, "left for the service: %s\n", left.c_str());
            return left.empty() ? 0 : 5;
        }
        return 2;
    }

    // The stamp of the reserve's entry: four days ago, within the time the
    // reserve keeps a copy. Both sides compute it from the outside's file.
    static std::string reserveStamp() {
        const std::string stamp = ts::readHostFile(host(fixture + "\\reserve-stamp.txt"));
        return stamp;
    }
    static std::string formerClap(const std::string& stamp) {
        return computerReserve + "\\" + stamp + "\\clap\\Sonwick.clap";
    }
    bool keepFormerClap() {
        const juce::Time aside(juce::Time::currentTimeMillis() - 4 * 86400000LL);
        const std::string stamp =
            aside.toISO8601(true).substring(0, 19).removeCharacters("-:").replaceCharacter('T', '-').toStdString();
        const auto former = ts::formerReleaseImage("sonwick", "clap", ts::formerReleaseVersion(0));
        if (platform::createFolders(platform::parentPath(formerClap(stamp))) != 0u) return false;
        ts::writeHostFile(host(formerClap(stamp)), std::string(former.begin(), former.end()));
        ts::writeHostFile(host(computerReserve + "\\index.txt"), stamp + " sonwick clap\n");
        ts::writeHostFile(host(fixture + "\\reserve-stamp.txt"), stamp);
        return true;
    }

    void TearDown() override {
        updaterKiller.stop();
        full.reset();
        if (!inside() && machine) program_tests::signalProgram(host(agentProgram), SIGCONT);
        InProgramTest::TearDown();
    }

    static fs::path host(const std::string& winPath) { return *platform::toHostPath(winPath); }
    static std::string signedFile(const std::string& version, const std::string& format) {
        return fixture + "\\plugin-" + version + "-" + format + ".bin";
    }

    // ---- inside ---------------------------------------------------------
    // Sonwick at a version, in VST3 and CLAP, in the catalogue and its
    // archives at the download server.
    void sell(const std::string& version, const std::string& build) {
        std::string artifacts;
        std::vector<std::pair<std::string, std::string>> served;
        for (const auto& [format, entry] : {std::pair{"vst3", "Sonwick.vst3/Contents/x86_64-win/Sonwick.vst3"},
                                            std::pair{"clap", "Sonwick.clap"}}) {
            const std::string binary = ts::readHostFile(host(signedFile(version, format == std::string("vst3") ? "VST3" : "CLAP")));
            juce::ZipFile::Builder builder;
            builder.addEntry(new juce::MemoryInputStream(binary.data(), binary.size(), true), 0, entry, juce::Time());
            juce::MemoryOutputStream out;
            builder.writeToStream(out, nullptr);
            const std::string archive(static_cast<const char*>(out.getData()), out.getDataSize());
            std::string dashed = version;
            std::replace(dashed.begin(), dashed.end(), '.', '-');
            const std::string path = "/api/nexory/download/sonwick-" + dashed + "-" + format + "-" +
                                     sha256Hex(archive).substr(0, 36);
            if (!artifacts.empty()) artifacts += ", ";
            artifacts += R"({"format": ")" + std::string(format) + R"(", "sha256": ")" + sha256Hex(archive) +
                         R"(", "size": )" + std::to_string(archive.size()) + R"(, "path": ")" + path + "\"}";
            served.emplace_back(path, archive);
        }
        const std::string block = R"({"schemaVersion": 1, "productId": "sonwick", "buildId": ")" + build +
                                  R"(", "version": ")" + version + R"(", "artifacts": [)" + artifacts + "]}";
        juce::String issue;
        const juce::var delivery = parseInstallation(juce::JSON::parse(juce::String(block)), "sonwick",
                                                     "https://download.invalid", issue);
        ASSERT_TRUE(delivery.isObject()) << issue;
        const juce::var document = program_tests::catalogueSellingSonwick(delivery, juce::String(version));
        ASSERT_TRUE(document.isObject());
        catalogue = document;
        storeControl("POST", "/catalogue", juce::JSON::toString(document, true).toStdString());
        archives = served;
    }
    // Silent, every catalogue page is held back longer than the agent waits
    // for the store.
    void serveCatalogue(bool silent) {
        juce::var document = juce::JSON::parse(juce::JSON::toString(catalogue));
        if (silent) document.getDynamicObject()->setProperty("pageDelayMs", 30000);
        storeControl("POST", "/catalogue", juce::JSON::toString(document, true).toStdString());
    }
    // Readings of the catalogue's first page the store saw.
    int catalogueReadings() {
        int count = 0;
        for (const auto& request : ts::parseRecordedRequests(storeControl("GET", "/requests.txt")))
            if (request.path == "/api/nexory/catalog" && request.body.find("offset=0") != std::string::npos &&
                request.body.find("channel=beta") == std::string::npos)
                ++count;
        return count;
    }
    // The archives for one install; silent, the VST3 one sends its first
    // piece and then nothing for a minute.
    void serveArchives(bool silent) {
        for (const auto& [path, archive] : archives) {
            const bool vst3 = path.find("-vst3-") != std::string::npos;
            const std::string answers =
                silent && vst3 ? R"([{"status":200,"repeat":{"text":"x","count":)" + std::to_string(archive.size()) +
                                     R"(},"drip_ms":60000}])"
                               : install_testing::answerWith(archive);
            storeControl("POST", "/queue", "{\"path\":\"" + path + "\",\"answers\":" + answers + "}");
        }
    }
    static std::string textOf(const std::string& winPath) {
        const auto text = platform::readTextFile(winPath, 8 << 20);
        return text ? *text : std::string();
    }
    static std::string vst3Binary(const std::string& folder) {
        return folder + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3";
    }
    static std::string clapBinary(const std::string& folder) { return folder + "\\Sonwick.clap"; }
    static std::string copyAt(const std::string& binary) {
        const auto info = platform::fileInfo(binary);
        if (!info || info->kind != platform::EntryKind::file) return {};
        return sha256Hex(ts::readHostFile(host(binary)));
    }
    // The copies of Sonwick, by where they are: "" when none.
    std::map<std::string, std::string> copies() const {
        return {{"vst3 chosen", copyAt(vst3Binary(chosenVst3))},
                {"vst3 usual", copyAt(vst3Binary(usualVst3))},
                {"clap usual", copyAt(clapBinary(usualClap))}};
    }
    static std::size_t copyCount(const std::map<std::string, std::string>& seen, const std::string& format) {
        std::size_t count = 0;
        for (const auto& [where, digest] : seen) count += where.starts_with(format) && !digest.empty();
        return count;
    }

    // Starts an operation and waits for its end (the moves carry no
    // operation token: an end is a busy installer free again).
    InstallProgress operate(const std::function<void()>& start, int ms = 120000) {
        auto& actions = shell().actions;
        const InstallProgress before = actions.progressNow();
        start();
        const bool begun = pumpUntil(
            [&] {
                const InstallProgress now = actions.progressNow();
                return now.busy || now.operation != before.operation || now.text != before.text;
            },
            10000);
        // A press the program did not take would end on the text before it:
        // the reader of a failed cell is told so.
        if (!begun) {
            const auto* product = ui::findProduct(shell().currentSession(), "sonwick");
            std::printf("nothing started within 10 s of the press: %d queued, reading %d, state %d\n",
                        actions.queueNow().products.size(), static_cast<int>(shell().currentSession().reading),
                        product != nullptr
                            ? ui::installState(shell().currentSession().installed, product->installation()).state
                            : -1);
        }
        InstallProgress now;
        const bool ended = pumpUntil(
            [&] {
                now = actions.progressNow();
                return !now.busy && now.text.isNotEmpty() && actions.queueNow().products.isEmpty();
            },
            ms);
        EXPECT_TRUE(ended) << "the operation did not end: " << now.text;
        pump(300);  // the shell's tick takes the end in
        return actions.progressNow();
    }

    std::vector<std::pair<std::string, std::string>> archives;
    juce::var catalogue;
    int readingsAtPress = 0;
    std::optional<ts::FullFolder> full;
    program_tests::UpdaterKiller updaterKiller;
    bool storeSilent = false;
};

class RoadFaultsProgramTest : public RoadsRig, public ::testing::WithParamInterface<Fault> {
protected:
    void fault(bool on) {
        const std::string word = on ? "on" : "off";
        switch (GetParam()) {
        case Fault::fullPending: ASSERT_EQ(administrator({"fixture", "full-pending", word}), 0); break;
        case Fault::fullTemp: ASSERT_EQ(administrator({"fixture", "full-temp", word}), 0); break;
        case Fault::updaterKilledAtStart: ASSERT_EQ(administrator({"fixture", "kill-updater-at-start", word}), 0); break;
        case Fault::updaterKilledInRun: ASSERT_EQ(administrator({"fixture", "kill-updater-in-run", word}), 0); break;
        case Fault::agentKilled:
            if (on) ASSERT_EQ(administrator({"fixture", "kill-agent", word}), 0);
            break;
        case Fault::agentHung: ASSERT_EQ(administrator({"fixture", "hang-agent", word}), 0); break;
        case Fault::storeSilent: storeSilent = on; break;
        }
    }

    // One cell: the fault on while the road runs; what is said, what is left
    // for the service, and that the copies are still there.
    void cell(const std::string& road, const std::function<InstallProgress()>& run,
              const std::function<void(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after, bool succeeded)>& kept) {
        SCOPED_TRACE(road);
        const auto before = copies();
        ASSERT_NO_FATAL_FAILURE(fault(true));
        const InstallProgress ended = run();
        ASSERT_NO_FATAL_FAILURE(fault(false));
        const auto after = copies();
        std::printf("cell %s x %s: %s, \"%s\"\n", road.c_str(), nameOf(GetParam()),
                    ended.succeeded ? "done" : "failed", ended.text.toRawUTF8());
        const auto expected = matrix().find({road, GetParam()});
        ASSERT_NE(expected, matrix().end());
        const bool judged = !(expected->second.maySucceed && ended.succeeded);
        if (judged) EXPECT_EQ(ended.succeeded, expected->second.succeeded) << ended.text;
        if (judged && expected->second.text)
            EXPECT_TRUE(ended.text.contains(ui::text(*expected->second.text)))
                << "said: " << ended.text << "\nexpected: " << ui::text(*expected->second.text);
        for (const Text never : {Text::installerServiceMissing, Text::installerNotAllowed, Text::migrationServiceAbsent})
            EXPECT_FALSE(ended.text.contains(ui::text(never))) << ended.text;
        // A run killed after it took a request, before it used the grant,
        // leaves that grant to the end of its window: no one else may
        // remove it.
        const bool grantsMayStay = GetParam() == Fault::updaterKilledInRun;
        EXPECT_EQ(administrator({"fixture", "left", grantsMayStay ? "requests" : "all"}), 0)
            << "a grant or a request of the service stays";
        kept(before, after, ended.succeeded);
    }

    // Runs a road again without the fault when the faulty run did not end
    // well, so the next road starts from its road's end.
    void settle(const std::function<InstallProgress()>& run, const std::function<bool()>& there) {
        if (there()) return;
        // A fault that fails at once ends within a double click of its own
        // press, and the program takes a second press that soon as the same
        // click: wait that out, as a user pressing again would.
        pump(juce::MouseEvent::getDoubleClickTimeout() + 100);
        const InstallProgress again = run();
        ASSERT_TRUE(there()) << "without the fault: " << again.text;
    }

};

TEST_P(RoadFaultsProgramTest, EveryRoadSaysWhatFailedAndLosesNothing) {
    if (!inside()) {
        ASSERT_NO_FATAL_FAILURE(prepare());
        const auto outcome = runInside(std::chrono::seconds(280));
        EXPECT_EQ(outcome.exitCode, 0) << program_tests::endedBy(outcome) << outcome.output;
        EXPECT_NE(outcome.output.find("[  PASSED  ] 1 test"), std::string::npos) << outcome.output;
        // What each cell said, for the reader of the test's output.
        std::istringstream lines(outcome.output);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("cell ")) std::printf("%s\n", line.c_str());
        return;
    }
    // VST3 in a chosen folder of her own, CLAP in the computer's (through the
    // service); both formats ticked.
    ts::writeHostFile(host(userFile("install-folders.json")),
                      R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\Audio\\VST3"}})");
    ts::writeHostFile(host(userFile("plugin-formats.json")),
                      R"({"version": 1, "choosing": true, "ticked": ["vst3", "clap"], "kept": {}})");
    ASSERT_EQ(platform::createFolders(aliceTemp), 0u);
    sell("1.0.0", "b1");
    startProgram();
    signIn();
    ASSERT_TRUE(pumpUntil([this] { return shell().currentSession().installed.known; }, 20000));
    // Waits the program gives a silent agent and a stalled download.
    updaterSeams().grantWait = 2000ms;
    downloadSeams().stallLimit = 3000ms;
    // Longer than the agent's own wait for a silent store (8 s).
    AccountReader::deadlineSeam() = 15000;
    auto& actions = shell().actions;
    const std::string first = sha256Hex(ts::readHostFile(host(signedFile("1.0.0", "CLAP"))));
    const std::string second = sha256Hex(ts::readHostFile(host(signedFile("2.0.0", "CLAP"))));
    const auto install = [&] {
        return operate([&] {
            serveArchives(storeSilent);
            actions.install("sonwick");
        });
    };

    // A failed install leaves nothing; one that ends well placed both formats.
    cell("install", install, [&](const auto&, const auto& after, bool succeeded) {
        EXPECT_EQ(copyCount(after, "clap"), succeeded ? 1u : 0u);
        if (succeeded) EXPECT_EQ(after.at("clap usual"), first);
    });
    ASSERT_NO_FATAL_FAILURE(settle(install, [&] { return copies().at("clap usual") == first; }));

    // The update: the old copies are set aside, the new ones placed.
    sell("2.0.0", "b2");
    actions.sync();
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto* product = ui::findProduct(shell().currentSession(), "sonwick");
            return product != nullptr && product->installation()["version"].toString() == "2.0.0" &&
                   !shell().currentSession().reading;
        },
        30000));
    cell("update", install, [&](const auto&, const auto& after, bool succeeded) {
        EXPECT_EQ(copyCount(after, "clap"), 1u) << "the CLAP copy, old or new, is there once";
        EXPECT_EQ(copyCount(after, "vst3"), 1u) << "the VST3 copy, old or new, is there once";
        EXPECT_EQ(after.at("clap usual"), succeeded ? second : first);
    });
    ASSERT_NO_FATAL_FAILURE(settle(install, [&] { return copies().at("clap usual") == second; }));

    // Unticking CLAP removes its copy through the service.
    const auto untick = [&] {
        return operate([&] {
            actions.setFormat("clap", false);
            actions.removeUntickedFormats();
        });
    };
    // What failed stays under the button pressed, until a press that ends well.
    const auto leftUnder = [&](const juce::String& key, bool succeeded) {
        const juce::String left = actions.failureOf(key);
        EXPECT_EQ(left.isNotEmpty(), !succeeded) << key << ": " << left;
        if (!succeeded) EXPECT_EQ(left, appearance::translate(actions.progressNow().text)) << key;
    };
    cell("untick", untick, [&](const auto&, const auto& after, bool succeeded) {
        EXPECT_EQ(copyCount(after, "clap"), succeeded ? 0u : 1u);
        EXPECT_EQ(copyCount(after, "vst3"), 1u);
        leftUnder(ui::pressed::formatsRemoval(), succeeded);
    });
    ASSERT_NO_FATAL_FAILURE(settle(untick, [&] { return copies().at("clap usual").empty(); }));
    EXPECT_TRUE(actions.failureOf(ui::pressed::formatsRemoval()).isEmpty());

    // Back to the usual folders: the VST3 copy moves through the service into
    // the computer's folder.
    const auto move = [&] {
        return operate([&] {
            actions.setCustomFolders(false);
            actions.applyFolders("vst3");
        });
    };
    cell("move", move, [&](const auto&, const auto& after, bool succeeded) {
        EXPECT_EQ(copyCount(after, "vst3"), 1u) << "one VST3 copy, in one folder";
        EXPECT_EQ(!after.at("vst3 usual").empty(), succeeded);
        leftUnder(ui::pressed::folderMove("vst3"), succeeded);
    });
    ASSERT_NO_FATAL_FAILURE(settle(move, [&] { return !copies().at("vst3 usual").empty(); }));
    EXPECT_TRUE(actions.failureOf(ui::pressed::folderMove("vst3")).isEmpty());

    // F5 with the plug-in in place: what the refresh toasts until its
    // reading has ended, that the store was read, and that it moves no copy
    // and keeps the shown catalogue.
    const auto refresh = [&] {
        InstallProgress said;
        serveCatalogue(storeSilent);
        // F5 does nothing while a reading is shown running, nor within 5 s of
        // the last refresh (the update's catalogue was asked for just now in a
        // fast run): the press is made in the turn of the loop that sees the
        // program quiet, and pressed again until the spinner shows it taken.
        const bool taken = pumpUntil(
            [&] {
                if (panel().busy() || shell().currentSession().reading || actions.progressNow().busy) return false;
                readingsAtPress = catalogueReadings();
                shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key));
                return shell().refreshSpinning();
            },
            60000);
        EXPECT_TRUE(taken) << "F5 was never taken";
        std::vector<juce::String> seen = toastsUntil(
            [&] { return !shell().refreshSpinning() && !panel().busy() && !shell().currentSession().reading; }, 90000);
        // "Refreshed" comes with the spinner's end; a failure with the reading's.
        for (const auto& later : toastsUntil([&] { return false; }, 1500)) seen.push_back(later);
        said.text = juce::StringArray(seen.data(), static_cast<int>(seen.size())).joinIntoString(" | ");
        said.succeeded = std::find(seen.begin(), seen.end(), ui::text(Text::commonRefreshDone)) != seen.end();
        serveCatalogue(false);
        return said;
    };
    const std::size_t shown = shell().currentSession().products.size();
    cell("refresh", refresh, [&](const auto& before, const auto& after, bool succeeded) {
        EXPECT_EQ(after, before) << "the refresh moves no copy";
        EXPECT_EQ(shell().currentSession().products.size(), shown) << "the shown catalogue stays";
        if (succeeded) EXPECT_GT(catalogueReadings(), readingsAtPress) << "the store was read";
    });
    // A reading the fault held back ends before the next road.
    EXPECT_TRUE(pumpUntil([&] { return !panel().busy() && !shell().currentSession().reading; }, 90000));

    const auto uninstall = [&] { return operate([&] { actions.uninstall("sonwick"); }); };
    cell("uninstall", uninstall, [&](const auto&, const auto& after, bool succeeded) {
        EXPECT_EQ(copyCount(after, "vst3"), succeeded ? 0u : 1u);
    });
    ASSERT_NO_FATAL_FAILURE(settle(uninstall, [&] { return copyCount(copies(), "vst3") == 0; }));

    // The restore: a former CLAP edition the service set aside four days
    // ago comes back through the service into the computer's folder.
    ASSERT_EQ(administrator({"fixture", "reserve", "on"}), 0);
    const std::string stamp = reserveStamp();
    migration::Journal journal;
    migration::Record record;
    record.identity = "sonwick";
    record.format = "clap";
    record.state = "installed";
    record.stamp = juce::String(stamp);
    record.where = "computer";
    record.at = juce::Time::currentTimeMillis() - 4 * 86400000LL;
    record.path = juce::String(usualClap + "\\Sonwick.clap");
    journal.records.push_back(record);
    ASSERT_TRUE(migration::writeJournal(userDataFolder(), journal));
    const auto restorable = [&] {
        for (const auto& entry : shell().currentSession().migration.restorables)
            if (entry.productId == "sonwick" && entry.canRestore) return true;
        return false;
    };
    // The migration looks again on a refresh.
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (!restorable() && !shell().refreshSpinning() && !shell().currentSession().reading)
                shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key));
            return restorable() && !panel().busy() && !shell().refreshSpinning();
        },
        30000))
        << "the former edition may be put back";
    const std::string formerDigest = [] {
        const auto former = ts::formerReleaseImage("sonwick", "clap", ts::formerReleaseVersion(0));
        return sha256Hex(std::string(former.begin(), former.end()));
    }();
    // Pressed on the restore page; what the page says once it has ended, and
    // what a press that started nothing leaves under its button.
    juce::String leftOnRestore;
    const auto restore = [&] {
        InstallProgress said;
        shell().actions.show(ui::Page::restore, "confirm:sonwick:0");
        ui::RestorePage* page = nullptr;
        EXPECT_TRUE(pumpUntil([&] { return (page = dynamic_cast<ui::RestorePage*>(shell().currentScreen())) != nullptr; }, 5000));
        if (page == nullptr) return said;
        const auto toasts = toastsUntil(
            [&] {
                if (page != nullptr && page->primaryButton() != nullptr) {
                    page->primaryButton()->triggerClick();
                    page = nullptr;
                }
                if (auto* shown = dynamic_cast<ui::RestorePage*>(shell().currentScreen());
                    page == nullptr && shown != nullptr && shown->step() == "confirm" && shown->failureShown().isNotEmpty())
                    return true;
                const auto& m = shell().currentSession().migration;
                return m.restoreProduct == "sonwick" && m.restoreFinished && !actions.progressNow().busy;
            },
            150000);
        pump(1000);  // the page takes the end in
        auto* done = dynamic_cast<ui::RestorePage*>(shell().currentScreen());
        if (done != nullptr && done->step() == "confirm") leftOnRestore = done->failureShown();
        juce::StringArray words(toasts.data(), static_cast<int>(toasts.size()));
        const auto& m = shell().currentSession().migration;
        if (done != nullptr && m.restoreProduct == "sonwick" && m.restoreFinished) {
            words.add(done->title().replace("\n", " "));
            for (const auto& [line, problem] : done->doneLines()) words.add(line);
        }
        said.text = words.joinIntoString(" | ");
        const auto& formats = shell().currentSession().migration.restoreFormats;
        // The formats the former edition never had (3) stay as they are.
        said.succeeded = std::any_of(formats.begin(), formats.end(), [](const auto& f) { return f.result == 0; }) &&
                         std::all_of(formats.begin(), formats.end(), [](const auto& f) { return f.result == 0 || f.result == 3; });
        return said;
    };
    cell("restore", restore, [&](const auto&, const auto& after, bool succeeded) {
        // The former copy is back, or still in the reserve: never neither.
        const bool back = after.at("clap usual") == formerDigest;
        EXPECT_EQ(back, succeeded);
        EXPECT_TRUE(back || administrator({"fixture", "reserve", "held"}) == 0) << "the former edition was lost";
        const std::string kept = textOf(userFile("migration.json"));
        EXPECT_EQ(kept.find("\"state\": \"restored\"") != std::string::npos, back) << kept;
        // A restore that could not start stays on its page, the reason under "Restore now".
        if (GetParam() == Fault::agentHung)
            EXPECT_EQ(leftOnRestore, ui::text(Text::statusTimeout));
        else
            EXPECT_TRUE(leftOnRestore.isEmpty()) << leftOnRestore;
    });
}

INSTANTIATE_TEST_SUITE_P(Faults, RoadFaultsProgramTest,
                         ::testing::Values(Fault::fullPending, Fault::fullTemp, Fault::updaterKilledAtStart,
                                           Fault::updaterKilledInRun, Fault::agentKilled, Fault::agentHung,
                                           Fault::storeSilent),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(nameOf(info.param)); });

}  // namespace

namespace {

// An install into her chosen folder over an old copy in the computer's
// folder, killed (kill -9 of the program) the moment the service has set the
// old copy aside: the new copy stands in the chosen folder. The next start
// finishes the move, it does not give the old copy back beside the new one,
// where a DAW would see the plug-in twice.
class InterruptedMoveProgramTest : public RoadsRig {
protected:
    static std::string phase() {
        const char* value = std::getenv("NEXORY_TEST_PHASE");
        return value != nullptr ? value : "";
    }
};

TEST_F(InterruptedMoveProgramTest, AMoveKilledAfterTheServiceSetTheOldCopyAsideIsFinishedAtTheNextStart) {
    if (!inside()) {
        ASSERT_NO_FATAL_FAILURE(prepare());
        // The old build in the computer's VST3 folder, as the service placed it.
        ts::writeHostFile(host(vst3Binary(usualVst3)), ts::readHostFile(host(signedFile("1.0.0", "VST3"))));
        const auto killed = runInside(std::chrono::seconds(150), {{"NEXORY_TEST_PHASE", "killed"}});
        ASSERT_EQ(killed.exitCode, -1) << "the first run was to be killed\n" << program_tests::endedBy(killed) << killed.output;
        ASSERT_FALSE(fs::exists(host(vst3Binary(usualVst3)))) << "the service set the old copy aside";
        const auto next = runInside(std::chrono::seconds(150), {{"NEXORY_TEST_PHASE", "next"}});
        EXPECT_EQ(next.exitCode, 0) << program_tests::endedBy(next) << next.output;
        EXPECT_NE(next.output.find("[  PASSED  ] 1 test"), std::string::npos) << next.output;
        return;
    }
    const std::string fresh = sha256Hex(ts::readHostFile(host(signedFile("2.0.0", "VST3"))));
    if (phase() == "killed") {
        ts::writeHostFile(host(userFile("install-folders.json")),
                          R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\Audio\\VST3"}})");
        ts::writeHostFile(host(userFile("plugin-formats.json")),
                          R"({"version": 1, "choosing": true, "ticked": ["vst3"], "kept": {}})");
        sell("2.0.0", "b2");
        startProgram();
        signIn();
        ASSERT_TRUE(pumpUntil([this] { return shell().currentSession().installed.known; }, 20000));
        std::thread killer([] {
            const fs::path old = host(vst3Binary(usualVst3));
            while (fs::exists(old)) std::this_thread::sleep_for(200us);
            ::kill(::getpid(), SIGKILL);
        });
        killer.detach();
        serveArchives(false);
        shell().actions.install("sonwick");
        pump(60000);
        FAIL() << "the install ended before the service set the old copy aside";
    }
    ASSERT_EQ(phase(), "next");
    ASSERT_EQ(copyAt(vst3Binary(chosenVst3)), fresh) << "the new copy stands in the chosen folder";
    const auto unfinished = [&] {
        const std::string journal = textOf(userFile("migration.json"));
        return journal.find("\"started\"") != std::string::npos || journal.find("\"aside\"") != std::string::npos;
    };
    ASSERT_TRUE(unfinished()) << "the killed run left its record";
    // Still signed in: the shell comes with the start.
    startProgram();
    ASSERT_TRUE(pumpUntil([&] { return panel().shellShown() && shell().currentSession().installed.known; }, 30000));
    EXPECT_TRUE(pumpUntil([&] { return !unfinished(); }, 30000)) << textOf(userFile("migration.json"));
    pump(1000);
    EXPECT_EQ(copyAt(vst3Binary(chosenVst3)), fresh);
    EXPECT_EQ(copyAt(vst3Binary(usualVst3)), "") << "the old copy came back beside the new one";
    EXPECT_NE(textOf(userFile("migration.json")).find("\"installed\""), std::string::npos)
        << "the old copy stays kept in the reserve: " << textOf(userFile("migration.json"));
}

}  // namespace
