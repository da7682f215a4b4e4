// The installer and its install world as the program composes them, in this
// process: the application's start-up and main window, the shell with the
// real plug-in installer, inventory and migration engine, archives from the
// store double. An account's session is handed to the shell as a reading
// hands it over; everything after that is the program's own.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/install/placement_journal.h"
#include "app/look/appearance_document.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/program/nexory_application.h"
#include "common/base/sha256_hex.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "support/former_releases.h"
#include "support/pe_image_writer.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "tests/app/install/sonwick_archive.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/look/x_display.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;
using namespace std::chrono_literals;

using install_testing::answerWith;
const std::string& downloadPath = install_testing::sonwickDownloadPath;
const std::string roaming = "C:\\Users\\alice\\AppData\\Roaming";
const std::string chosenFolder = "D:\\Audio\\VST3";

class InstallWorldProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display = new look_tests::XDisplay(); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        if (!display->ok()) GTEST_SKIP() << "no Xvfb";
        look_tests::startGui();
        ts::trustTestRoots();
        platform::addDrive('D');
        ASSERT_EQ(platform::createFolders(chosenFolder), 0u);

        binary = signedPlugin("2.0.0", "b2");
        archive = install_testing::vst3ArchiveOf(binary);
        juce::String issue;
        delivery = install_testing::sonwickDelivery(archive, store.origin(), issue);
        ASSERT_TRUE(delivery.isObject()) << issue;
    }

    void TearDown() override {
        if (!app) return;
        app->shutdown();
        app.reset();
        look_tests::pump(50);
    }

    std::string signedPlugin(const std::string& version, const std::string& build) {
        const auto file = machine.root() / ("plugin-" + version + ".bin");
        const auto image = ts::pluginImage("sonwick", version, build, "VST3");
        ts::writeHostFile(file, std::string(image.begin(), image.end()));
        EXPECT_TRUE(ts::signWithTestSigner(file, "maker-signer"));
        return ts::readHostFile(file);
    }
    void placeCopy(const std::string& folder, const std::string& bytes) {
        ts::writeHostFile(machine.host(folder + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3"), bytes);
    }
    std::string copyIn(const std::string& folder) {
        return ts::readHostFile(machine.host(folder + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3"));
    }
    // The account's own folder choice, as the Installation page saves it.
    void chooseVst3Folder() {
        ts::writeHostFile(machine.host(settingsFolder() + "\\install-folders.json"),
                          R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\Audio\\VST3"}})");
    }
    static std::string textOf(const std::string& path) {
        const auto text = platform::readTextFile(path, 8 << 20);
        return text ? *text : std::string();
    }
    static std::string settingsFolder() { return roaming + "\\Harbelle Nexory"; }

    // The program started at login, its main window made; the shell it built.
    ui::Shell& startProgram() {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        app = std::make_unique<NexoryApplication>();
        app->initialise("--login");
        app->ready(false);
        auto* panel = dynamic_cast<NexoryPanel*>(&app->mainWindow()->panel());
        EXPECT_NE(panel, nullptr);
        EXPECT_NE(panel->shellView(), nullptr);
        EXPECT_EQ(appearance::settingsFolder(), settingsFolder());
        return *panel->shellView();
    }

    // A reading of the account's catalogue: one product, Sonwick, owned.
    ui::Session signedIn() const {
        ui::Session session;
        session.account = "ada@example.test";
        session.displayName = "Ada";
        session.origin = juce::String(store.origin());
        session.readAt = juce::Time::currentTimeMillis();
        auto* record = new juce::DynamicObject();
        record->setProperty("productId", "sonwick");
        record->setProperty("name", "Sonwick");
        record->setProperty("installation", delivery);
        session.products.push_back({"Sonwick", "sonwick", juce::var(record), true});
        return session;
    }

    // Pumps the message loop until an operation other than `before` rests on the subject.
    InstallProgress endOf(ui::Shell& shell, const juce::String& subject, const juce::String& before = {},
                          std::chrono::seconds within = 60s) {
        const auto until = std::chrono::steady_clock::now() + within;
        InstallProgress now;
        while (std::chrono::steady_clock::now() < until) {
            look_tests::pump(2);
            now = shell.actions.progressNow();
            // Ended, and the shell's tick has taken the end in: its queue is free.
            if (!now.busy && now.subject == subject && now.operation != before && now.text.isNotEmpty() &&
                shell.actions.queueNow().products.isEmpty())
                return now;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "no end of " << subject << ": " << now.text;
        return now;
    }

    static look_tests::XDisplay* display;
    ts::TempMachine machine;
    ts::ScopedAccount alice{"alice"};
    ts::StoreDouble store;
    std::string binary, archive;
    juce::var delivery;
    std::unique_ptr<NexoryApplication> app;
};

look_tests::XDisplay* InstallWorldProgramTest::display = nullptr;

// A folder another host's settings name (REAPER's VST path here) holds an
// older copy of ours: the install sees it, leaves it for that host and says
// so in its notes, while the new build goes to the chosen folder.
TEST_F(InstallWorldProgramTest, AnInstallSeesTheCopiesInPlacesOtherHostsName) {
    ASSERT_EQ(platform::createFolders("D:\\Reaper VST"), 0u);
    placeCopy("D:\\Reaper VST", signedPlugin("1.0.0", "b1"));
    ts::writeHostFile(machine.host(roaming + "\\REAPER\\reaper.ini"), "[REAPER]\r\nvstpath64=D:\\Reaper VST\r\n");
    chooseVst3Folder();
    store.queue(downloadPath, answerWith(archive));

    ui::Shell& shell = startProgram();
    shell.applySession(signedIn());
    shell.actions.installAll({"sonwick"});
    const InstallProgress ended = endOf(shell, "sonwick");
    ASSERT_TRUE(ended.succeeded) << ended.text << " / " << ended.detail << " / " << ended.step;
    EXPECT_EQ(sha256Hex(copyIn(chosenFolder)), sha256Hex(binary));

    bool leftForReaper = false;
    for (const auto& note : ended.notes)
        leftForReaper = leftForReaper || (note.cause == "copy-left-for-daw" && note.format == "vst3" &&
                                          note.place == "found" && note.detail == "reaper" &&
                                          note.folder == "D:\\Reaper VST");
    EXPECT_TRUE(leftForReaper) << ended.notes.size() << " notes";
    EXPECT_EQ(ended.text.toStdString(), "Installé. Ouvrez votre DAW et actualisez ses plugins.")
        << "a copy left for another host is not told in the outcome";
    EXPECT_FALSE(copyIn("D:\\Reaper VST").empty()) << "the other host's copy stays";
}


// A restore of the former edition while a program (a DAW) holds the
// current copy: the edition's own removal is held and the copy stays, as
// the restore says. When the DAW closes, the shell does not take the
// migration's operations up again: the CLAP copy the user chose to keep,
// though its format is unticked, is still there.
TEST_F(InstallWorldProgramTest, ARestoreHeldByADawLeavesTheFormatsTheUserKept) {
    const std::string clapFolder = "D:\\Audio\\CLAP";
    const std::string clapCopy = clapFolder + "\\Sonwick.clap";
    ASSERT_EQ(platform::createFolders(clapFolder), 0u);
    {
        const auto image = ts::pluginImage("sonwick", "2.0.0", "b2", "CLAP");
        const auto file = machine.root() / "plugin-clap.bin";
        ts::writeHostFile(file, std::string(image.begin(), image.end()));
        ASSERT_TRUE(ts::signWithTestSigner(file, "maker-signer"));
        ts::writeHostFile(machine.host(clapCopy), ts::readHostFile(file));
    }
    ts::writeHostFile(machine.host(settingsFolder() + "\\install-folders.json"),
                      R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\Audio\\VST3", "clap": "D:\\Audio\\CLAP"}})");
    // VST3 alone is ticked; the user declined to uninstall the CLAP copy.
    ts::writeHostFile(machine.host(settingsFolder() + "\\plugin-formats.json"),
                      R"({"version": 1, "choosing": true, "ticked": ["vst3"], "kept": {}})");

    // The migration put the former VST3 edition into the account's reserve
    // and the current build in its place.
    placeCopy(chosenFolder, binary);
    // Set aside four days ago, well within the time the reserve keeps it.
    const juce::Time aside(juce::Time::currentTimeMillis() - 4 * 86400000LL);
    const std::string stamp = aside.toISO8601(true).substring(0, 19).removeCharacters("-:").replaceCharacter('T', '-')
                                  .toStdString();
    const std::string reserve = settingsFolder() + "\\Anciennes versions\\account\\" + stamp;
    const auto former = ts::formerReleaseImage("sonwick", "vst3", ts::formerReleaseVersion(0));
    placeCopy(reserve, std::string(former.begin(), former.end()));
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
    ASSERT_TRUE(migration::writeJournal(settingsFolder(), journal));
    // The reinstall the restore falls back on finds the archive.
    store.queue(downloadPath, answerWith(archive));

    ui::Shell& shell = startProgram();
    shell.applySession(signedIn());
    const auto restorable = [&shell] {
        for (const auto& entry : shell.currentSession().migration.restorables)
            if (entry.productId == "sonwick" && entry.canRestore) return true;
        return false;
    };
    for (int i = 0; i < 500 && !restorable(); ++i) {
        look_tests::pump(2);
        std::this_thread::sleep_for(10ms);
    }
    {
        const auto& m = shell.currentSession().migration;
        std::string seen = "state " + std::to_string(m.state) + " stamp " + stamp;
        for (const auto& entry : m.restorables)
            seen += " | " + entry.productId.toStdString() + (entry.canRestore ? " can" : " cannot") + " " +
                    std::to_string(entry.asideSince);
        ASSERT_TRUE(restorable()) << seen;
    }

    // A DAW has the current build open.
    auto held = platform::openFile(chosenFolder + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3",
                                   platform::accessRead, platform::shareRead, platform::Disposition::openExisting);
    ASSERT_TRUE(held);
    ASSERT_EQ(shell.actions.restore("sonwick", migration::RestoreReason::sound), migration::RestoreResult::started);
    const auto finished = [&shell] {
        const auto& m = shell.currentSession().migration;
        return m.restoreProduct == "sonwick" && m.restoreFinished;
    };
    for (int i = 0; i < 6000 && !finished(); ++i) {
        look_tests::pump(2);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(finished());
    look_tests::pump(20);  // the shell's ticks see how the last operation ended
    std::this_thread::sleep_for(600ms);
    look_tests::pump(20);
    const auto& restored = shell.currentSession().migration.restoreFormats;
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_NE(restored[0].result, 0) << "the former edition could not come back";
    EXPECT_EQ(sha256Hex(copyIn(chosenFolder)), sha256Hex(binary));

    // The edition's own removal, never the removal of unticked formats.
    const std::string log = textOf(programLogFile());
    EXPECT_EQ(log.find("formats removal:"), std::string::npos) << log;
    const std::string gestures = textOf(settingsFolder() + "\\gestures.jsonl");
    EXPECT_NE(gestures.find(R"("kind":"uninstall","from":"restore")"), std::string::npos) << gestures;
    EXPECT_NE(gestures.find(R"("result":"rejected busy")"), std::string::npos) << gestures;
    EXPECT_FALSE(shell.dawRetrySchedule().armed) << "the shell takes up none of the migration's operations";

    // The DAW closes.
    held->close();
    const juce::String lastOperation = shell.actions.progressNow().operation;
    for (int i = 0; i < 50; ++i) {
        look_tests::pump(2);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(shell.actions.progressNow().operation, lastOperation) << "nothing started after the DAW closed";
    EXPECT_EQ(platform::entryKind(clapCopy), platform::EntryKind::file) << "the CLAP copy the user kept stays";
}


// Two installs in a row fail because the chosen folder is gone: the product
// is stopped and its help is offered. Once the folder is back, the cause no
// longer stands and the next install goes through.
TEST_F(InstallWorldProgramTest, AProductStoppedByItsChosenFolderIsLetGoOnceTheFolderIsBack) {
    const std::string gone = "D:\\Audio\\Gone";
    ts::writeHostFile(machine.host(settingsFolder() + "\\install-folders.json"),
                      R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\Audio\\Gone"}})");
    ui::Shell& shell = startProgram();
    shell.applySession(signedIn());
    juce::String operation;
    for (int attempt = 0; attempt < 2; ++attempt) {
        shell.actions.installAll({"sonwick"});
        const InstallProgress failed = endOf(shell, "sonwick", operation);
        operation = failed.operation;
        EXPECT_FALSE(failed.succeeded);
        EXPECT_EQ(failed.detail, "chosen-folder vst3") << failed.text;
    }
    ASSERT_EQ(shell.failureCounts().at("sonwick").count, 2);
    shell.actions.installAll({"sonwick"});
    look_tests::pump(20);
    EXPECT_EQ(shell.actions.progressNow().operation, operation) << "stopped while the folder is gone";

    ASSERT_EQ(platform::createFolders(gone), 0u);
    store.queue(downloadPath, answerWith(archive));
    std::this_thread::sleep_for(500ms);  // another press, not a double click
    shell.actions.installAll({"sonwick"});
    const InstallProgress done = endOf(shell, "sonwick", operation);
    EXPECT_TRUE(done.succeeded) << done.text << " / " << done.detail;
    EXPECT_EQ(sha256Hex(copyIn(gone)), sha256Hex(binary));
}

}  // namespace
