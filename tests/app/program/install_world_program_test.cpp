// The installer and its install world in the program as it is composed,
// against the real agent and the store double: the shell with the real
// plug-in installer, inventory and migration engine, signed in for real, a
// catalogue that sells Sonwick, whose archive the store double serves (and,
// for the self-update that waits for an install, a newer build of the
// application at a second double, the download server).
// Each test lays out the account's files inside the machine before the
// program starts, as an earlier run of the program would have left them.
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "app/actions/install_progress.h"
#include "app/core/data_folders.h"
#include "app/core/program_log.h"
#include "app/diagnostic/advice/client_advice.h"
#include "app/install/placement_journal.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/pages/home/home_page.h"
#include "app/panel/nexory_panel.h"
#include "app/migration/restore_page.h"
#include "app/shell/shell.h"
#include "app/support/help_state.h"
#include "app/support/help_tips.h"
#include "app/update/app_updates.h"
#include "common/base/sha256_hex.h"
#include "common/names/names.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/drive_space_standin.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/services/service_manager.h"
#include "support/former_releases.h"
#include "support/pe_image_writer.h"
#include "support/running_daw.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "support/update_server.h"
#include "tests/app/install/sonwick_archive.h"
#include "tests/app/program/in_program_rig.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;
using namespace std::chrono_literals;
using install_testing::answerWith;
using install_testing::sonwickDownloadPath;

const std::string chosenFolder = "D:\\Audio\\VST3";
const std::string fixture = "D:\\Audio\\Fixture";

class InstallWorldProgramTest : public program_tests::InProgramTest {
protected:
    // Restore pressed as a user would press it again while the migration's
    // look after a refresh still runs (which answers busy).
    migration::RestoreResult pressRestore() {
        auto pressed = migration::RestoreResult::busy;
        pumpUntil([&] { return (pressed = shell().actions.restore("sonwick", migration::RestoreReason::sound)) !=
                               migration::RestoreResult::busy; },
                  20000);
        return pressed;
    }
    // Outside: the machine's second fixed drive with a folder of alice's own,
    // and in it the maker-signed plug-ins the tests place (signing needs the
    // test keys, which only the outside may read).
    void prepare() {
        platform::addDrive('D');
        ASSERT_EQ(platform::createFolders(fixture), 0u);
        for (const auto& [version, build, format] :
             {std::tuple{"2.0.0", "b2", "VST3"}, std::tuple{"1.0.0", "b1", "VST3"}, std::tuple{"2.0.0", "b2", "CLAP"}}) {
            const auto image = ts::pluginImage("sonwick", version, build, format);
            write(signedFile(version, format), std::string(image.begin(), image.end()));
            ASSERT_TRUE(ts::signWithTestSigner(host(signedFile(version, format)), "maker-signer"));
        }
        const auto alice = platform::lookupAccountName("alice");
        ASSERT_TRUE(alice && alice->uid);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(host("D:\\Audio")))
            ASSERT_EQ(::chown(entry.path().c_str(), *alice->uid, *alice->uid), 0);
        ASSERT_EQ(::chown(host("D:\\Audio").c_str(), *alice->uid, *alice->uid), 0);
    }
    static std::string signedFile(const std::string& version, const std::string& format) {
        return fixture + "\\plugin-" + version + "-" + format + ".bin";
    }
    static std::string signedPlugin(const std::string& version, const char* format) {
        return ts::readHostFile(host(signedFile(version, format)));
    }

    // ---- inside, before the program starts ------------------------------
    // The build-b2 Sonwick in the catalogue and its archive at the download
    // server, once; the binary the archive holds.
    void sellSonwick(bool served = true) {
        binary = signedPlugin("2.0.0", "VST3");
        archive = install_testing::vst3ArchiveOf(binary);
        juce::String issue;
        const juce::var delivery = install_testing::sonwickDelivery(archive, "https://download.invalid", issue);
        ASSERT_TRUE(delivery.isObject()) << issue;
        const juce::var document = program_tests::catalogueSellingSonwick(delivery, "2.0.0");
        ASSERT_TRUE(document.isObject());
        storeControl("POST", "/catalogue", juce::JSON::toString(document, true).toStdString());
        if (served) serveArchive();
    }
    void serveArchive() {
        storeControl("POST", "/queue",
                     "{\"path\":\"" + sonwickDownloadPath + "\",\"answers\":" + answerWith(archive) + "}");
    }
    static std::filesystem::path host(const std::string& winPath) { return *platform::toHostPath(winPath); }
    static void write(const std::string& winPath, const std::string& bytes) { ts::writeHostFile(host(winPath), bytes); }
    static std::string bundleBinary(const std::string& folder) {
        return folder + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3";
    }
    // The account's choice of folders, as the Installation page saves it.
    void chooseFolders(const std::string& foldersJson) const {
        write(userFile("install-folders.json"), R"({"version": 1, "enabled": true, "folders": )" + foldersJson + "}");
    }
    static std::string textOf(const std::string& winPath) {
        const auto text = platform::readTextFile(winPath, 8 << 20);
        return text ? *text : std::string();
    }

    // ---- inside, once signed in ------------------------------------------
    // Started, signed in, and the first pass over the installed copies done:
    // before it the shell knows no product's state and installs nothing.
    void startSignedIn() {
        startProgram();
        signIn();
        ASSERT_TRUE(pumpUntil([this] { return shell().currentSession().installed.known; }, 20000));
    }

    // Runs the loop until an operation other than `before` has ended on the
    // subject and the shell's tick has taken the end in (its queue is free).
    InstallProgress endOf(const juce::String& subject, const juce::String& before = {}) {
        InstallProgress now;
        const bool ended = pumpUntil(
            [&] {
                now = shell().actions.progressNow();
                return !now.busy && now.subject == subject && now.operation != before && now.text.isNotEmpty() &&
                       shell().actions.queueNow().products.isEmpty();
            },
            60000);
        EXPECT_TRUE(ended) << "no end of " << subject << ": " << now.text;
        return now;
    }

    std::string binary, archive;
};

// A folder another host's settings name (REAPER's VST path here) holds an
// older copy of ours: the install sees it, leaves it for that host and says
// so in its notes, while the new build goes to the chosen folder.
TEST_F(InstallWorldProgramTest, AnInstallSeesTheCopiesInPlacesOtherHostsName) {
    if (!inside()) prepare();
    if (ranInside()) return;
    ASSERT_EQ(platform::createFolders(chosenFolder), 0u);
    write(bundleBinary("D:\\Audio\\Reaper VST"), signedPlugin("1.0.0", "VST3"));
    const std::string roaming = platform::parentPath(userDataFolder());
    write(roaming + "\\REAPER\\reaper.ini", "[REAPER]\r\nvstpath64=D:\\Audio\\Reaper VST\r\n");
    chooseFolders(R"({"vst3": "D:\\Audio\\VST3"})");
    sellSonwick();
    startSignedIn();

    shell().actions.installAll({"sonwick"});
    const InstallProgress ended = endOf("sonwick");
    ASSERT_TRUE(ended.succeeded) << ended.text << " / " << ended.detail << " / " << ended.step;
    EXPECT_EQ(sha256Hex(ts::readHostFile(host(bundleBinary(chosenFolder)))), sha256Hex(binary));
    bool leftForReaper = false;
    for (const auto& note : ended.notes)
        leftForReaper = leftForReaper || (note.cause == "copy-left-for-daw" && note.format == "vst3" &&
                                          note.place == "found" && note.detail == "reaper" &&
                                          note.folder == "D:\\Audio\\Reaper VST");
    EXPECT_TRUE(leftForReaper) << ended.notes.size() << " notes";
    EXPECT_EQ(ended.text, ui::text(ui::Text::installerDoneReopen)) << "a copy left for another host is not told";
    EXPECT_EQ(platform::entryKind(bundleBinary("D:\\Audio\\Reaper VST")), platform::EntryKind::file)
        << "the other host's copy stays";
}

// A restore of the former edition while a program (a DAW) holds the
// current copy: the edition's own removal is held and the copy stays, as
// the restore says. While a DAW runs, the restore is refused with the
// close-your-DAW text. When the DAW closes, the shell does not take the
// migration's operations up again: the CLAP copy the user chose to keep,
// though its format is unticked, is still there.
TEST_F(InstallWorldProgramTest, ARestoreHeldByADawLeavesTheFormatsTheUserKept) {
    if (!inside()) {
        prepare();
        // The DAW's program, placed by the machine's administrator.
        const auto reaper = host("C:\\Program Files\\Hosts\\reaper.exe");
        std::filesystem::create_directories(reaper.parent_path());
        std::filesystem::copy_file(ts::fileHolderProgram(), reaper);
    }
    if (ranInside()) return;
    const std::string clapCopy = "D:\\Audio\\CLAP\\Sonwick.clap";
    write(clapCopy, signedPlugin("2.0.0", "CLAP"));
    chooseFolders(R"({"vst3": "D:\\Audio\\VST3", "clap": "D:\\Audio\\CLAP"})");
    // VST3 alone is ticked; the user declined to uninstall the CLAP copy.
    write(userFile("plugin-formats.json"), R"({"version": 1, "choosing": true, "ticked": ["vst3"], "kept": {}})");
    sellSonwick();  // the reinstall the restore falls back on finds the archive

    // The migration put the former VST3 edition into the account's reserve
    // four days ago, well within the time the reserve keeps it, and the
    // current build in its place.
    write(bundleBinary(chosenFolder), binary);
    const juce::Time aside(juce::Time::currentTimeMillis() - 4 * 86400000LL);
    const std::string stamp =
        aside.toISO8601(true).substring(0, 19).removeCharacters("-:").replaceCharacter('T', '-').toStdString();
    const std::string reserve = userFile("Anciennes versions\\account\\" + stamp);
    const auto former = ts::formerReleaseImage("sonwick", "vst3", ts::formerReleaseVersion(0));
    write(bundleBinary(reserve), std::string(former.begin(), former.end()));
    migration::Journal journal;
    migration::Record record;
    record.identity = "sonwick";
    record.format = "vst3";
    record.state = "installed";
    record.stamp = juce::String(stamp);
    record.where = "account";
    record.at = aside.toMilliseconds();
    record.path = juce::String(chosenFolder + "\\Sonwick.vst3");
    record.token = juce::String(reserve + "\\Sonwick.vst3");
    record.operation = "0123456789abcdef0123456789abcdef";
    journal.records.push_back(record);
    ASSERT_TRUE(migration::writeJournal(userDataFolder(), journal));
    startSignedIn();

    const auto restorable = [this] {
        for (const auto& entry : shell().currentSession().migration.restorables)
            if (entry.productId == "sonwick" && entry.canRestore) return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil(restorable, 10000)) << "the former edition may be put back";

    // While a DAW runs the restore is refused, and the user is told to close
    // it, not that a migration runs.
    {
        ts::RunningDaw reaper("reaper.exe", bundleBinary(chosenFolder), platform::accessRead, platform::shareAll);
        ASSERT_TRUE(reaper.held()) << reaper.status();
        shell().actions.show(ui::Page::restore, "confirm:sonwick:0");
        ui::RestorePage* page = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (page = dynamic_cast<ui::RestorePage*>(shell().currentScreen())) != nullptr; }, 5000));
        const juce::String closeDaw = ui::text(ui::Text::installerCloseDawRetry);
        page->primaryButton()->triggerClick();
        const auto toasts = toastsUntil([] { return false; }, 1500);
        EXPECT_EQ(toasts, std::vector<juce::String>{closeDaw});
        EXPECT_NE(textOf(userFile("gestures.jsonl")).find(R"("result":"busy")"), std::string::npos);
        reaper.quit();
    }

    // A program has the current build open.
    auto held = platform::openFile(bundleBinary(chosenFolder), platform::accessRead, platform::shareRead,
                                   platform::Disposition::openExisting);
    ASSERT_TRUE(held);
    ASSERT_EQ(pressRestore(), migration::RestoreResult::started);
    ASSERT_TRUE(pumpUntil(
        [this] {
            const auto& m = shell().currentSession().migration;
            return m.restoreProduct == "sonwick" && m.restoreFinished && !shell().actions.progressNow().busy;
        },
        60000));
    pump(1000);  // the shell's ticks see how the last operation ended
    const auto& restored = shell().currentSession().migration.restoreFormats;
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0].format, "vst3");
    EXPECT_NE(restored[0].result, 0) << "the former edition could not come back";
    // The CLAP copy the user kept is one the former edition never had: it stays, as the result says.
    EXPECT_EQ(restored[1].format, "clap");
    EXPECT_EQ(restored[1].result, 3);
    EXPECT_EQ(sha256Hex(ts::readHostFile(host(bundleBinary(chosenFolder)))), sha256Hex(binary));

    // The edition's own removal, never the removal of unticked formats.
    const std::string log = textOf(programLogFile());
    EXPECT_EQ(log.find("formats removal:"), std::string::npos) << log;
    const std::string gestures = textOf(userFile("gestures.jsonl"));
    EXPECT_NE(gestures.find(R"("kind":"uninstall","from":"restore")"), std::string::npos) << gestures;
    EXPECT_NE(gestures.find(R"("result":"rejected busy")"), std::string::npos) << gestures;
    EXPECT_FALSE(shell().dawRetrySchedule().armed) << "the shell takes up none of the migration's operations";

    // The DAW closes.
    held->close();
    const juce::String lastOperation = shell().actions.progressNow().operation;
    pump(1000);
    EXPECT_EQ(shell().actions.progressNow().operation, lastOperation) << "nothing started after the DAW closed";
    EXPECT_EQ(platform::entryKind(clapCopy), platform::EntryKind::file) << "the CLAP copy the user kept stays";
}

// A migration run again over a former edition the user put back by hand
// sets the same place aside a second time. The restore puts back the copy
// the last migration set aside, once, and says that the CLAP copy, a
// format the former edition never had, stays.
TEST_F(InstallWorldProgramTest, ARestoreAfterASecondMigrationPutsBackItsLatestCopy) {
    if (!inside()) prepare();
    if (ranInside(std::chrono::seconds(240))) return;
    const auto formerImage = ts::formerReleaseImage("sonwick", "vst3", ts::formerReleaseVersion(0));
    const std::string former(formerImage.begin(), formerImage.end());
    write(bundleBinary(chosenFolder), former);
    const std::string clapCopy = "D:\\Audio\\CLAP\\Sonwick.clap";
    write(clapCopy, signedPlugin("2.0.0", "CLAP"));
    chooseFolders(R"({"vst3": "D:\\Audio\\VST3", "clap": "D:\\Audio\\CLAP"})");
    sellSonwick();
    startSignedIn();
    const auto& m = shell().currentSession().migration;
    const auto migrated = [&] {
        ASSERT_TRUE(pumpUntil([&] { return m.state == 2 && m.count == 1; }, 20000)) << "the former edition is found";
        ASSERT_TRUE(shell().actions.startMigration());
        ASSERT_TRUE(pumpUntil([&] { return m.state == 6 && !shell().actions.progressNow().busy; }, 60000))
            << "state " << m.state << ": " << m.detail;
        EXPECT_EQ(sha256Hex(ts::readHostFile(host(bundleBinary(chosenFolder)))), sha256Hex(binary));
    };
    migrated();
    // The former setup run again over the Harbelle copy, then a Refresh.
    write(bundleBinary(chosenFolder), former);
    serveArchive();
    shell().actions.sync();
    migrated();
    int installed = 0;
    for (const auto& record : migration::readJournal(userDataFolder()).records)
        installed += record.format == "vst3" && record.state == "installed" ? 1 : 0;
    ASSERT_EQ(installed, 2) << "the place set aside twice";
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (const auto& copy : shell().currentSession().installed.copies)
                if (copy.format == "clap" && copy.productId == "sonwick" && !copy.excluded) return true;
            return false;
        },
        20000))
        << "the inventory holds the CLAP copy";

    ASSERT_EQ(pressRestore(), migration::RestoreResult::started);
    ASSERT_TRUE(pumpUntil(
        [&] { return m.restoreProduct == "sonwick" && m.restoreFinished && !shell().actions.progressNow().busy; },
        60000));
    pump(1000);
    std::vector<std::pair<juce::String, int>> results;
    for (const auto& format : m.restoreFormats) results.emplace_back(format.format, format.result);
    EXPECT_EQ(results, (std::vector<std::pair<juce::String, int>>{{"vst3", 0}, {"clap", 3}}))
        << textOf(userFile("migration.json")) << textOf(userFile("gestures.jsonl"));
    EXPECT_EQ(sha256Hex(ts::readHostFile(host(bundleBinary(chosenFolder)))), sha256Hex(former))
        << "the former edition is back, and stays";
    EXPECT_EQ(platform::entryKind(clapCopy), platform::EntryKind::file);
    EXPECT_TRUE(m.restorables.empty()) << "nothing more to put back";
    ASSERT_EQ(m.restored.size(), 1u);
    EXPECT_TRUE(m.restored[0].retry);
}

// Two installs in a row fail because the chosen folder is gone: the product
// is stopped and its help is offered. Once the folder is back, the cause no
// longer stands and the next install goes through.
TEST_F(InstallWorldProgramTest, AProductStoppedByItsChosenFolderIsLetGoOnceTheFolderIsBack) {
    if (!inside()) prepare();
    if (ranInside()) return;
    const std::string gone = "D:\\Audio\\Gone";
    chooseFolders(R"({"vst3": "D:\\Audio\\Gone"})");
    sellSonwick();
    startSignedIn();

    juce::String operation;
    for (int attempt = 0; attempt < 2; ++attempt) {
        pump(500);  // each press its own, not a double click
        shell().actions.installAll({"sonwick"});
        const InstallProgress failed = endOf("sonwick", operation);
        operation = failed.operation;
        EXPECT_FALSE(failed.succeeded);
        EXPECT_EQ(failed.detail, "chosen-folder vst3") << failed.text;
    }
    ASSERT_EQ(shell().failureCounts().count("sonwick"), 1u);
    EXPECT_EQ(shell().failureCounts().at("sonwick").count, 2);
    pump(500);
    shell().actions.installAll({"sonwick"});
    pump(500);
    EXPECT_EQ(shell().actions.progressNow().operation, operation) << "stopped while the folder is gone";

    ASSERT_EQ(platform::createFolders(gone), 0u);
    pump(500);
    shell().actions.installAll({"sonwick"});
    const InstallProgress done = endOf("sonwick", operation);
    EXPECT_TRUE(done.succeeded) << done.text << " / " << done.detail;
    EXPECT_EQ(sha256Hex(ts::readHostFile(host(bundleBinary(gone)))), sha256Hex(binary));
}

}  // namespace

namespace {

// An update pressed on the home page that fails keeps its reason on the
// row pressed, not only in the toast that goes after a few seconds.
TEST_F(InstallWorldProgramTest, AFailedUpdatePressedOnHomeKeepsItsReasonOnItsRow) {
    if (!inside()) prepare();
    if (ranInside()) return;
    write(bundleBinary(chosenFolder), signedPlugin("1.0.0", "VST3"));
    chooseFolders(R"({"vst3": "D:\\Audio\\VST3"})");
    sellSonwick(false);
    // The archive on its way is not the one the catalogue names.
    storeControl("POST", "/queue", "{\"path\":\"" + sonwickDownloadPath + "\",\"answers\":" + answerWith("not the archive") + "}");
    startSignedIn();
    shell().show(ui::Page::home, {});
    ui::HomePage* home = nullptr;
    const auto updateRow = [&]() -> const ui::Notice* {
        home = dynamic_cast<ui::HomePage*>(shell().currentScreen());
        if (home == nullptr) return nullptr;
        for (const auto& notice : home->pageNotices())
            if (notice.kind == ui::Notice::update && notice.key == "sonwick") return &notice;
        return nullptr;
    };
    ASSERT_TRUE(pumpUntil([&] { return updateRow() != nullptr; }, 20000)) << "the home page offers the update";
    const juce::String before = home->updateLine(*updateRow());

    ASSERT_TRUE(shell().actions.runNotice);
    shell().actions.runNotice(*updateRow(), true);
    const InstallProgress ended = endOf("sonwick");
    ASSERT_FALSE(ended.succeeded) << ended.text;
    pump(3500);  // the toast has gone
    ASSERT_NE(updateRow(), nullptr) << "page " << static_cast<int>(shell().currentPage()) << ", " << ended.text << " / "
                                    << ended.detail << ", notices " << (home != nullptr ? home->pageNotices().size() : 99);
    const juce::String said = appearance::translate(ended.text);
    EXPECT_EQ(home->updateLine(*updateRow()), said) << "the row says why; before the press it said " << before;
}

}  // namespace

namespace {

// An update whose file is not the build the catalogue names fails twice with
// one cause: the help it opens is about the product, names it as the
// report's plug-in and gives the very reason its row gives. With the agent
// stopped since, the next run says that first and offers its start.
TEST_F(InstallWorldProgramTest, AStoppedUpdatesHelpGivesTheReasonItsRowGives) {
    if (!inside()) {
        prepare();
        // The drive has room whatever the host has left: its tips are this
        // test's alone.
        ASSERT_TRUE(platform::setDriveFreeSpace('C', 200ull << 30));
    }
    if (ranInside(std::chrono::seconds(240))) return;
    write(bundleBinary(chosenFolder), signedPlugin("1.0.0", "VST3"));
    chooseFolders(R"({"vst3": "D:\\Audio\\VST3"})");
    // The catalogue names build b2, the archive holds the 1.0.0 build.
    binary = signedPlugin("1.0.0", "VST3");
    archive = install_testing::vst3ArchiveOf(binary);
    juce::String issue;
    const juce::var delivery = install_testing::sonwickDelivery(archive, "https://download.invalid", issue);
    ASSERT_TRUE(delivery.isObject()) << issue;
    storeControl("POST", "/catalogue",
                 juce::JSON::toString(program_tests::catalogueSellingSonwick(delivery, "2.0.0"), true).toStdString());
    const std::string served = answerWith(archive), once = served.substr(1, served.size() - 2);
    storeControl("POST", "/queue",
                 "{\"path\":\"" + sonwickDownloadPath + "\",\"answers\":[" + once + "," + once + "]}");
    startSignedIn();

    juce::String operation;
    InstallProgress failed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        pump(500);  // each press its own, not a double click
        shell().actions.installAll({"sonwick"});
        failed = endOf("sonwick", operation);
        operation = failed.operation;
        ASSERT_FALSE(failed.succeeded);
        ASSERT_EQ(failed.text, ui::text(ui::Text::installerWrongFile)) << failed.text;
    }
    auto help = shell().actions.help;
    ASSERT_TRUE(help != nullptr);
    ASSERT_TRUE(pumpUntil([&] { return help->phase == ui::HelpState::result; }, 120000)) << "the help's diagnostic ends";
    EXPECT_EQ(shell().currentPage(), ui::Page::help);
    EXPECT_EQ(help->about.kind, 1) << "the report names the product";
    EXPECT_EQ(help->about.productId, "sonwick");
    const diagnostic::ClientAdvice* blocked = nullptr;
    for (const auto& tip : help->advice.clientAdvice)
        if (tip.code == diagnostic::client_code::installBlocked) blocked = &tip;
    ASSERT_NE(blocked, nullptr);
    const juce::String row = shell().actions.failureOf("sonwick");
    EXPECT_EQ(row, appearance::translate(failed.text));
    EXPECT_EQ(ui::tipCard(*blocked, false).text, row + " " + ui::text(ui::Text::tipBlockedWrite));

    ASSERT_EQ(administrator({"stop-agent"}), 0);
    ASSERT_TRUE(pumpUntil(
        [] { return program_tests::serviceStatus(names::agentService).status.currentState == platform::svc::stopped; },
        10000));
    help->finish();
    help->start({1, "sonwick", "sonwick"});
    ASSERT_TRUE(pumpUntil([&] { return help->phase == ui::HelpState::result; }, 120000)) << "the second run ends";
    const auto& tips = help->advice.clientAdvice;
    std::string codes;
    for (const auto& tip : tips) codes += std::string(diagnostic::clientAdviceName(tip.code)) + " ";
    ASSERT_EQ(tips.size(), 2u) << codes;
    EXPECT_EQ(tips[0].code, diagnostic::client_code::agentStopped);
    EXPECT_EQ(ui::tipCard(tips[0], false).action, ui::TipAction::restartAgent);
    EXPECT_EQ(tips[1].code, diagnostic::client_code::installBlocked);
}

}  // namespace

namespace {

// Signing out while an install runs cancels it, as signing out takes the
// installer with it; the console the sign-out leads to says what was
// cancelled.
TEST_F(InstallWorldProgramTest, ASignOutDuringAnInstallSaysTheInstallWasCancelled) {
    if (!inside()) prepare();
    if (ranInside()) return;
    chooseFolders(R"({"vst3": "D:\\Audio\\VST3"})");
    sellSonwick(false);
    // The archive comes so slowly that the install is still downloading.
    storeControl("POST", "/queue",
                 "{\"path\":\"" + sonwickDownloadPath +
                     R"(","answers":[{"status":200,"repeat":{"text":"x","count":100000},"drip_ms":60000}]})");
    startSignedIn();
    shell().actions.install("sonwick");
    ASSERT_TRUE(pumpUntil([&] { return shell().actions.progressNow().busy; }, 20000)) << "the install runs";
    shell().actions.signOut();
    ASSERT_TRUE(pumpUntil([&] { return !panel().isAccountKnown() && !panel().busy(); }, 20000)) << "signed out";
    pump(500);
    EXPECT_EQ(panel().statusLabel.getText(), ui::textWith(ui::Text::installSignOutCancelled, {{"name", "Sonwick"}}));
}

}  // namespace

namespace {

// A newer build of the application on the download server, its package
// tampered with on its way: a pass that goes past the installation's wait
// downloads it and refuses it.
class UpdateAfterInstallProgramTest : public InstallWorldProgramTest {
protected:
    void startStore() override {
        ts::trustTestRoots();
        InstallWorldProgramTest::startStore();
        download.emplace(ts::downloadHost);
        release = ts::publishRelease(*download, "1.0.65", {{"app", ts::buildDir() / "TorvaNexory"}});
        ASSERT_EQ(release.packages.size(), 1u);
        ts::setUpdateFault(*download, "app", "tamper");
    }
    int updatePhase() { return app().parts().updates->type(); }

    std::optional<ts::StoreDouble> download;
    ts::PublishedRelease release;
};

// A check that finds the newer build while an install runs waits for it;
// when the install ends the update goes on at once, not at the periodic
// check ten minutes later.
TEST_F(UpdateAfterInstallProgramTest, AnUpdateThatWaitedForAnInstallGoesOnWhenTheInstallEnds) {
    if (!inside()) prepare();
    if (ranInside(std::chrono::seconds(240))) {
        // The start's own pass, then the one after the install; the waiting pass downloads nothing.
        EXPECT_EQ(ts::timesServed(*download, release.packages["app"].path), 2);
        return;
    }
    chooseFolders(R"({"vst3": "D:\\Audio\\VST3"})");
    ASSERT_EQ(platform::createFolders(chosenFolder), 0u);
    sellSonwick(false);
    // The archive comes after some seconds: the install is under way meanwhile,
    // long enough for the check below to find it running on a loaded machine.
    storeControl("POST", "/queue",
                 "{\"path\":\"" + sonwickDownloadPath + "\",\"answers\":[{\"status\":200,\"body_hex\":\"" +
                     install_testing::hexOf(archive) + "\",\"delay_ms\":15000}]}");
    startSignedIn();
    const int failed = static_cast<int>(AppUpdatePhase::failed);
    ASSERT_TRUE(pumpUntil([&] { return updatePhase() == failed; }, 90000)) << "the start's pass refuses the package";

    shell().actions.install("sonwick");
    ASSERT_TRUE(pumpUntil([&] { return shell().actions.progressNow().busy; }, 20000)) << "the install runs";
    app().parts().updates->check();
    ASSERT_TRUE(pumpUntil([&] { return updatePhase() == static_cast<int>(AppUpdatePhase::waiting); }, 20000));
    const InstallProgress ended = endOf("sonwick");
    ASSERT_TRUE(ended.succeeded) << ended.text << " / " << ended.detail;
    EXPECT_TRUE(pumpUntil([&] { return updatePhase() == failed; }, 90000))
        << "phase " << updatePhase() << ": the update still waits";
}

}  // namespace
