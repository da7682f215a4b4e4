// Whole installs without a window: the archive from the store double over
// HTTPS, the grant written by the agent's own request handling, the
// placement by the real updater service of an installed system; and an
// install into a chosen folder of the account without the service.
#include <gtest/gtest.h>

#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agent/grants/grant_files.h"
#include "agent/service/agent_service.h"
#include "agent/service/request_dispatcher.h"
#include "app/core/data_folders.h"
#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/install/delivery_download.h"
#include "app/install/folder_checks.h"
#include "app/install/installed_copies.h"
#include "app/install/outcome_texts.h"
#include "app/install/placement_journal.h"
#include "app/install/plugin_installer.h"
#include "app/install/plugin_move.h"
#include "app/install/plugin_placement.h"
#include "app/install/replace/replace_run.h"
#include "app/install/uninstall.h"
#include "app/install/updater_requests.h"
#include "app/install/updater_service.h"
#include "app/install/windows/daw_busy.h"
#include "app/install/windows/ground.h"
#include "app/install/windows/win_world.h"
#include "app/look/language.h"
#include "common/base/sha256_hex.h"
#include "common/catalogue/installation_block.h"
#include "common/plugin_engine/plugin_engine.h"
#include "platform/base/known_folders.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/security/security_standin.h"
#include "support/account_worker.h"
#include "support/full_folder.h"
#include "support/hostile_watcher.h"
#include "support/pe_image_writer.h"
#include "support/store_double.h"
#include "tests/agent/agent_test_support.h"
#include "tests/updater/installation_fixture.h"
#include "tests/app/install/sonwick_archive.h"
#include "tests/app/install/temporary_folders.h"

namespace {

using namespace torva::nexory;
using namespace install_testing;

const std::string& downloadPath = sonwickDownloadPath;

// Two roads are tested on this fixture. The install method here drives replace::run directly and
// returns its outcome, while the derived fixtures go through a PluginInstaller and read its
// progress. A test that needs the updater service first calls completeInstallation, points
// programFolder at the installation and calls agentKnowsTheDelivery; a test without the service
// points programFolder at a folder that holds no installation.
class InstallEndToEnd : public InstallationTest {
protected:
    // The base fixture comes first, since the folders below are made on its machine. One archive
    // answer is queued at the end, so a test that downloads more than once queues further answers
    // itself.
    void SetUp() override {
        InstallationTest::SetUp();
        for (const char* format : {"vst3", "clap"}) ASSERT_EQ(platform::createFolders(plugins::usualFolders(format)), 0u);
        ASSERT_EQ(platform::createFolders(temporary), 0u);
        Gesture::useFolder(userDataFolder());

        // The order follows the data: the archive is packed from the signed binary and the
        // delivery is made from the archive. A binary changed later would no longer match what the
        // delivery says.
        binary = signedPlugin("2.0.0", "b2");
        archive = vst3ArchiveOf(binary);
        juce::String issue;
        delivery = sonwickDelivery(archive, "https://x.example", issue);
        ASSERT_TRUE(delivery.isObject()) << issue;
        store.queue(downloadPath, answerWith(archive));
    }
    // The grant agent, the DAW rule, the updater seams and the gesture folder are global and
    // outlive the test. The grant agent also captures this fixture, so it has to be cleared before
    // the fixture is destroyed.
    void TearDown() override {
        grantAgent() = nullptr;
        dawRuleSeams() = {};
        updaterSeams() = UpdaterSeams{};
        Gesture::useFolder("");
        InstallationTest::TearDown();
    }

    // Signing works on a host file, so the image is written, signed in place and read back. The
    // bytes are taken at once because the file name holds the version and format but not the
    // build, and a later call may overwrite the file.
    std::string signedPlugin(const std::string& version, const std::string& build, const char* format = "VST3") {
        const auto file = machine.root() / ("plugin-" + version + "-" + format + ".bin");
        const auto image = ts::pluginImage("sonwick", version, build, format);
        ts::writeHostFile(file, std::string(image.begin(), image.end()));
        EXPECT_TRUE(ts::signWithTestSigner(file, "maker-signer"));
        return ts::readHostFile(file);
    }

    // The agent's own handling of grant requests, with the delivery in its catalogue.
    void agentKnowsTheDelivery(const char* listedBuild = "b2") {
        AgentServiceSettings settings;
        settings.grantsFolder = [] { return grantsFolderOf(installFolder + "\\TorvaNexoryAgent.exe"); };
        settings.account = AccountView{};
        // The account view answers that somebody is signed in, so the grant requests of these
        // tests are judged on the catalogue entry.
        settings.account->signedIn = [] { return true; };
        agent_->service = std::make_shared<AgentService>(std::move(settings));
        CatalogueEntry entry{"sonwick", "Sonwick", juce::var(new juce::DynamicObject())};
        // A juce::var shares its object when copied. The round trip through JSON text makes a
        // separate object, so setting the listed build below leaves the fixture's own delivery as
        // it was.
        const juce::var listed = juce::JSON::parse(juce::JSON::toString(delivery));
        listed.getDynamicObject()->setProperty("buildId", listedBuild);
        entry.product.getDynamicObject()->setProperty("installation", listed);
        agent_->service->catalogueState().normalList.push_back(entry);
        // The request skips the pipe and goes straight to the agent's dispatcher, in the role of
        // the application and with the application's own path as its peer. The lambda uses this
        // fixture's agent_ and is dropped in TearDown.
        grantAgent() = [this](std::vector<std::uint8_t> payload) {
            return dispatchRequest(*agent_, MessageType::deliveryGrant, payload, PeerRole::nexory,
                                   agent_testing::peerOf(installFolder + "\\TorvaNexory.exe"));
        };
    }

    // Runs one whole install of the VST3 format in the calling thread. The placement callback set
    // on ground refers to the local context, so ground must not place anything after this returns;
    // the next call sets the callback anew.
    replace::Outcome install(Ground& ground) {
        // The grant facts repeat product, build and version as fixed text and take the hash from
        // the current archive. A test that changes the build in the delivery therefore makes the
        // two disagree.
        PlacementContext context{temporary, GrantFacts{"sonwick", "b2", "2.0.0", {{"vst3", sha256Hex(archive)}}, false},
                                 nullptr};
        ground.placement = [&](const plugins::PluginFormat& format, const std::string& folder, bool viaService,
                               bool intoFolder, const updates::PluginBinary& binary, bool older) {
            return placeBinary(context, format, folder, viaService, intoFolder, binary, older);
        };
        // The DAW question is fixed to no, so no running DAW has a part in the installs made
        // through this method.
        ground.dawTest = [] { return false; };
        const catalogue::Build build = catalogue::readBuild(delivery).value();
        DeliveryFetch::Context fetch;
        fetch.fetchList = {{plugins::formatById("vst3"), build.artifacts.at(0)}};
        // The download and the world report through separate callbacks into the same list. Its
        // order thus shows the whole run, from the download text at 0 to the install text at 95.
        fetch.progress = [this](const juce::String& text, int percent) {
            progress.push_back(text.toStdString() + " " + std::to_string(percent));
        };
        fetch.cancelled = &cancelled;
        fetch.downloadFolder = temporary;
        fetch.build = build;
        fetch.apiOrigin = store.origin();
        WinWorld world(ground, build, {"vst3"}, &cancelled,
                       [this](const juce::String& text, int percent) {
                           progress.push_back(text.toStdString() + " " + std::to_string(percent));
                       },
                       DeliveryFetch(std::move(fetch)));
        replace::Request request;
        request.productId = "sonwick";
        request.version = "2.0.0";
        request.from = "queue";
        request.operation = "0123456789abcdef0123456789abcdef";
        return replace::run(world, request);
    }

    // No service in this installation (nothing of it is asked), a chosen
    // VST3 folder on D:, and an older copy of ours in the account's own
    // folder (`accountCopy`), which an install sets aside into the reserve.
    folders::Settings chosenFolderWithoutTheService() {
        // No installation stands in this folder, so the updater service counts as absent. It has
        // to be set before the Ground is made from this PC.
        updaterSeams().programFolder = "C:\\Elsewhere";
        platform::addDrive('D');
        EXPECT_EQ(platform::createFolders("D:\\Audio\\VST3"), 0u);
        folders::Settings settings;
        settings.enabled = true;
        settings.folders["vst3"] = "D:\\Audio\\VST3";
        // The account's own VST3 folder lies under the local application data, which the account
        // may write to. That is why the older copy can be set aside without the service.
        accountCopy = platform::knownFolderPath(platform::KnownFolderId::localAppData) +
                      "\\Programs\\Common\\VST3\\Sonwick.vst3";
        ts::writeHostFile(machine.host(accountCopy + "\\Contents\\x86_64-win\\Sonwick.vst3"), signedPlugin("1.0.0", "b1"));
        return settings;
    }
    std::string accountCopy;

    // A file that cannot be read gives an empty string. A check that some text is absent would
    // then pass for the wrong reason, so it needs a check for text that must be present beside it,
    // as the first test has for "done" and "failed".
    std::string fileText(const std::string& path) const {
        const auto text = platform::readTextFile(path, 8 << 20);
        return text ? *text : std::string();
    }

    const std::string temporary = "C:\\Temp\\operation";
    testing_support::StoreDouble store;
    std::string binary, archive;
    juce::var delivery;
    std::atomic<bool> cancelled{false};
    std::vector<std::string> progress;
    std::shared_ptr<DispatchContext> agent_ = std::make_shared<DispatchContext>();
};

TEST_F(InstallEndToEnd, AGrantedInstallIntoTheUsualVst3FolderThroughTheService) {
    completeInstallation();
    updaterSeams().programFolder = installFolder;
    agentKnowsTheDelivery();
    // An older copy of ours stands where the new one goes: replaced where it stands.
    const std::string place = plugins::usualFolders("vst3") + "\\Sonwick.vst3";
    // Version 1.0.0 of build b1 differs from the delivered binary in its bytes, so the hash
    // comparison further down can tell a replaced copy from one that was left alone.
    const auto older = signedPlugin("1.0.0", "b1");
    ts::writeHostFile(machine.host(place + "\\Contents\\x86_64-win\\Sonwick.vst3"), older);

    Ground ground = groundOfThisPc({}, userDataFolder(), {});
    const replace::Outcome outcome = install(ground);
    // Code 1 stands for a finished install in these tests, and 3 is what the refused grant gives.
    // The step is printed because the number alone would not tell where the run stopped.
    ASSERT_EQ(outcome.code, 1) << outcome.step.cause << " " << outcome.step.step << " " << outcome.step.detail;
    EXPECT_EQ(outcome.placed, std::vector<std::string>{"vst3"});
    // Hashes are compared in place of the bytes, which keeps a failure readable.
    EXPECT_EQ(sha256Hex(ts::readHostFile(machine.host(place + "\\Contents\\x86_64-win\\Sonwick.vst3"))), sha256Hex(binary));
    // The grant was used up by the service, the request is gone.
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\authorized", "*.grant")->empty());
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\pending", "install-*")->empty());
    EXPECT_EQ(progress.front(), "Téléchargement VST3… 0");
    // A direct run ends its progress at 95. The 100 is seen in the tests that go through
    // PluginInstaller.
    EXPECT_EQ(progress.back(), "Installation… 95");

    const std::string gestures = fileText(platform::joinPath(userDataFolder(), "gestures.jsonl"));
    EXPECT_NE(gestures.find("\"step\":\"place\""), std::string::npos) << gestures;
    EXPECT_NE(gestures.find("\"result\":\"done\""), std::string::npos) << gestures;
    // The log must hold no failed step even though the install succeeded in the end, so a failure
    // that was covered by a later try would show here.
    EXPECT_EQ(gestures.find("\"result\":\"failed\""), std::string::npos) << gestures;
}

// Another user, with his own uid, watches the pending folder and marks each
// name that appears there as shared with nobody (and makes a hand-over set's
// next names first): the request is hers and the updater's alone, and the
// install goes through.
TEST_F(InstallEndToEnd, AnotherUsersMarksOnEveryNameInPendingNeverStopTheInstall) {
    // The marks mean something only when the second user really is another host user. With one
    // shared uid the watcher would act with the same rights as the install itself.
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    completeInstallation();
    updaterSeams().programFolder = installFolder;
    agentKnowsTheDelivery();
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    // The second user must be able to pass through the machine's root folder to reach the pending
    // folder; 0755 lets others enter and list it without writing to it.
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    const std::string pending = machine.host(install_testing::updatesFolder + "\\pending").string();
    // The watch is started by the worker under the second user's account, and setupResult tells
    // whether it stands. It is checked before the install begins, or the names could appear while
    // nobody was watching and the test would pass without its subject.
    ts::AccountWorker bob("bob", [&] {
        return ts::startHostileWatch(pending) ? platform::winerr::success : platform::winerr::accessDenied;
    });
    ASSERT_EQ(bob.setupResult(), platform::winerr::success);

    Ground ground = groundOfThisPc({}, userDataFolder(), {});
    const replace::Outcome outcome = install(ground);
    ASSERT_EQ(outcome.code, 1) << outcome.step.cause << " " << outcome.step.step << " " << outcome.step.detail;
    const std::string place = plugins::usualFolders("vst3") + "\\Sonwick.vst3";
    EXPECT_EQ(sha256Hex(ts::readHostFile(machine.host(place + "\\Contents\\x86_64-win\\Sonwick.vst3"))), sha256Hex(binary));
}

TEST_F(InstallEndToEnd, ARefusedGrantEndsWithItsSentenceAndTouchesNothing) {
    completeInstallation();
    updaterSeams().programFolder = installFolder;
    agentKnowsTheDelivery("b1");  // the agent's catalogue lists another build

    Ground ground = groundOfThisPc({}, userDataFolder(), {});
    const replace::Outcome outcome = install(ground);
    EXPECT_EQ(outcome.code, 3);
    // The refusal comes back as an ordinary outcome with a cause, which installOutcomeText turns
    // into the sentence for the user.
    EXPECT_EQ(outcome.step.cause, "not-authorised");
    EXPECT_EQ(installOutcomeText(outcome.step).toStdString(),
              "Cette opération n’est pas autorisée pour votre compte. Actualisez le catalogue puis réessayez.");
    EXPECT_TRUE(platform::listFolder(plugins::usualFolders("vst3"))->empty());
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\pending", "install-*")->empty());
    // The log line names the step, the format, the cause and the code, so the refusal can be found
    // by its place step and not just by its result.
    EXPECT_NE(fileText(programLogFile()).find("installer: place of vst3 failed (not-authorised, 0)"), std::string::npos)
        << fileText(programLogFile());
    const std::string gestures = fileText(platform::joinPath(userDataFolder(), "gestures.jsonl"));
    EXPECT_NE(gestures.find("\"result\":\"failed\""), std::string::npos) << gestures;

    // An archive whose identity names another build never gets that far.
    delivery = juce::JSON::parse(juce::JSON::toString(delivery));
    delivery.getDynamicObject()->setProperty("buildId", "b9");
    store.queue(downloadPath, answerWith(archive));
    // This mismatch leaves install as an exception and not as an outcome with a code, unlike the
    // refused grant above. A caller that looks at the outcome alone would miss it.
    EXPECT_THROW(install(ground), std::runtime_error);
}

TEST_F(InstallEndToEnd, AnInstallIntoAChosenFolderWithoutTheService) {
    const folders::Settings settings = chosenFolderWithoutTheService();

    Ground ground = groundOfThisPc(settings, userDataFolder(), {});
    // In English every step the user reads is in English.
    appearance::currentLanguage = appearance::Language::english;
    const replace::Outcome outcome = install(ground);
    appearance::currentLanguage = appearance::Language::french;
    ASSERT_EQ(outcome.code, 1) << outcome.step.cause << " " << outcome.step.step << " " << outcome.step.detail;
    EXPECT_EQ(progress.front(), "Downloading VST3\xE2\x80\xA6 0");
    EXPECT_EQ(progress.back(), "Installing\xE2\x80\xA6 95");
    EXPECT_EQ(sha256Hex(ts::readHostFile(machine.host("D:\\Audio\\VST3\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3"))),
              sha256Hex(binary));
    // The new copy goes to D: while the older one stood in the account's folder. Two copies would
    // otherwise be there for a DAW to find, so the older one has to be gone from its place.
    EXPECT_EQ(platform::entryKind(accountCopy), platform::EntryKind::missing);

    const auto journal = migration::readJournal(userDataFolder());
    ASSERT_EQ(journal.records.size(), 1u);
    EXPECT_EQ(journal.records[0].state, "installed");
    // "account" says who set the copy aside. Where the service does it, as for a copy in the
    // protected folder, the record says "computer".
    EXPECT_EQ(journal.records[0].where, "account");
    EXPECT_EQ(journal.records[0].path.toStdString(), accountCopy);
    // The token of the record is a path, and the folder it names exists. The journal thus leads to
    // the copy that was set aside.
    EXPECT_EQ(platform::entryKind(journal.records[0].token.toStdString()), platform::EntryKind::folder);

    const std::string gestures = fileText(platform::joinPath(userDataFolder(), "gestures.jsonl"));
    EXPECT_NE(gestures.find("\"step\":\"set-aside-other-copy\""), std::string::npos) << gestures;
}

// The installer object over the same road: what the shell and the
// migration engine see through its progress.
class InstallerOperation : public InstallEndToEnd {
protected:
    // Polls every 10 ms for at most 3000 rounds, about 30 seconds. When the time runs out the
    // progress is returned while still busy, so the caller's own checks have to fail the test.
    InstallProgress finished(PluginInstaller& installer) {
        for (int i = 0; i < 3000 && installer.progress().busy; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return installer.progress();
    }
    PluginInstaller::Options queue() const {
        PluginInstaller::Options options;
        options.from = "queue";
        return options;
    }
    std::vector<std::string> temporaryFolders() const { return install_testing::temporaryFolders(); }
};

TEST_F(InstallerOperation, AnInstallPublishesItsEndAndOneStartAtATime) {
    completeInstallation();
    updaterSeams().programFolder = installFolder;
    agentKnowsTheDelivery();
    PluginInstaller installer;
    EXPECT_FALSE(installer.progress().busy);
    EXPECT_TRUE(installer.progress().everythingPutBack);

    // Two callers at once: exactly one starts.
    std::atomic<int> started{0};
    // Both threads call start with the same delivery, and the counter is atomic because both add
    // to it. The sum after the join must be 1, whichever thread came first.
    std::thread other([&] { started += installer.start(juce::String(store.origin()), delivery, queue()) ? 1 : 0; });
    started += installer.start(juce::String(store.origin()), delivery, queue()) ? 1 : 0;
    other.join();
    EXPECT_EQ(started.load(), 1);
    // cancel returns whether the flag was already set: false for the first call and true for the
    // second. A false answer thus does not mean that the cancel was refused.
    EXPECT_FALSE(installer.cancel());
    EXPECT_TRUE(installer.cancel()) << "the flag stays set for the operation";
    const InstallProgress cancelled = finished(installer);
    EXPECT_FALSE(cancelled.succeeded);
    // A cancelled run ends like any other, with busy cleared and its own sentence, and the same
    // installer object can be used again.
    EXPECT_EQ(cancelled.text.toStdString(), "Installation annulée. Aucun plugin remplacé.");

    // A new start clears the flag; the archive was not taken by the cancelled run.
    store.queue(downloadPath, answerWith(archive));
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
    const InstallProgress done = finished(installer);
    EXPECT_TRUE(done.succeeded) << done.text << " / " << done.detail << " / " << done.step;
    EXPECT_EQ(done.text.toStdString(), "Installé. Ouvrez votre DAW et actualisez ses plugins.");
    EXPECT_EQ(done.percent, 100);
    // The installer makes its own operation id with the same length of 32 characters as the fixed
    // one used for the direct runs.
    EXPECT_EQ(done.operation.length(), 32);
    EXPECT_EQ(installer.lastOutcome().placed, std::vector<std::string>{"vst3"});
    EXPECT_EQ(platform::entryKind(plugins::usualFolders("vst3") + "\\Sonwick.vst3"), platform::EntryKind::folder);
    // The loop body runs once for each temporary folder left over, so with none it adds no
    // failure. Listing what is inside gives the first entry's name as a clue to who left it.
    for (const auto& name : temporaryFolders()) {
        const auto inside = platform::listFolder(platform::knownFolderPath(platform::KnownFolderId::localAppData) +
                                                 "\\Temp\\" + name);
        ADD_FAILURE() << name << " stayed with " << (inside ? inside->size() : 0) << " entries "
                      << (inside && !inside->empty() ? inside->front().name : "");
    }
    const std::string gestures = fileText(platform::joinPath(userDataFolder(), "gestures.jsonl"));
    EXPECT_NE(gestures.find("\"kind\":\"install\""), std::string::npos) << gestures;
    EXPECT_NE(gestures.find("\"result\":\"started\""), std::string::npos) << gestures;
}

TEST_F(InstallerOperation, ACancelDuringTheDownloadLeavesNothingBehind) {
    completeInstallation();
    updaterSeams().programFolder = installFolder;
    agentKnowsTheDelivery();
    store.reset();
    // The body is sent slowly, with a wait of 20 ms between its pieces. That leaves time for the
    // cancel to arrive while the download is still running; the quick answer queued in SetUp has
    // to be dropped first.
    store.queue(downloadPath, "[{\"status\": 200, \"drip_ms\": 20, \"body_hex\": \"" + hexOf(archive) + "\"}]");
    PluginInstaller installer;
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
    // Waits up to 1000 x 5 ms, 5 seconds, for the download text. Cancelling earlier could end the
    // run before the download and would leave this case untested.
    for (int i = 0; i < 1000 && !installer.progress().text.startsWith(juce::String::fromUTF8("Téléchargement")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    installer.cancel();
    const InstallProgress ended = finished(installer);
    EXPECT_EQ(ended.text.toStdString(), "Installation annulée. Aucun plugin remplacé.");
    EXPECT_EQ(installer.lastOutcome().step.cause, "cancelled");
    EXPECT_TRUE(platform::listFolder(plugins::usualFolders("vst3"))->empty());
    // The download comes before any hand-over to the service, so a run cancelled here must leave
    // no install request in the pending folder.
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\pending", "install-*")->empty());
    EXPECT_TRUE(temporaryFolders().empty());
}

TEST_F(InstallerOperation, RefusedDeliveriesAndFormatsNoneWants) {
    updaterSeams().programFolder = "C:\\Elsewhere";
    PluginInstaller installer;
    // An origin with a path is no API origin: nothing starts.
    EXPECT_FALSE(installer.start(juce::String(store.origin() + "/api"), delivery, queue()));
    // Both calls are turned down by start itself, so busy stays false and no end is published. The
    // gesture log is where such a start can still be seen.
    EXPECT_FALSE(installer.start(juce::String(store.origin()), juce::var(), queue()));
    EXPECT_FALSE(installer.progress().busy);
    const std::string gestures = fileText(platform::joinPath(userDataFolder(), "gestures.jsonl"));
    EXPECT_NE(gestures.find("\"result\":\"not-started\""), std::string::npos) << gestures;
    EXPECT_NE(gestures.find("no delivery or no origin"), std::string::npos) << gestures;

    // The delivery holds a VST3 artifact and nothing else, while the user has ticked CLAP alone.
    // No artifact is left to install.
    formats::Settings clapOnly;
    clapOnly.choosing = true;
    clapOnly.ticked = {"clap"};
    installer.setFormats(clapOnly);
    // start accepts this one, because the formats are compared later in the run. The refusal
    // therefore arrives through progress and lastOutcome and not as a false return.
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
    const InstallProgress none = finished(installer);
    EXPECT_EQ(none.text.toStdString(), "Ce plugin n’existe dans aucun de vos formats. Choisissez-en un sur sa fiche.");
    EXPECT_EQ(none.step, "refused");
    EXPECT_EQ(installer.lastOutcome().step.cause, "not-done");
}

TEST_F(InstallerOperation, ANewBuildDuringTheDownloadStartsAgainAtMostTwice) {
    updaterSeams().programFolder = "C:\\Elsewhere";
    PluginInstaller installer;
    // Into a chosen folder: nothing waits for the service.
    platform::addDrive('D');
    ASSERT_EQ(platform::createFolders("D:\\Audio\\VST3"), 0u);
    folders::Settings chosen;
    chosen.enabled = true;
    chosen.folders["vst3"] = "D:\\Audio\\VST3";
    installer.setFolders(chosen);
    // Counted by the link source and compared after finished has returned, when no further reading
    // is to come.
    int readings = 0;
    installer.setLinkSource([&](const juce::String&, bool, const std::atomic<bool>*) {
        ++readings;
        const juce::var newer = juce::JSON::parse(juce::JSON::toString(delivery));
        // Each reading names a build not seen before: b11, b12, b13. The delivery therefore never
        // settles, and only the limit on restarts can end the operation.
        newer.getDynamicObject()->setProperty("buildId", "b" + juce::String(10 + readings));
        return newer;
    });
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
    const InstallProgress ended = finished(installer);
    EXPECT_EQ(ended.text.toStdString(), "Une nouvelle version est sortie pendant le téléchargement. Réessayez.");
    // Three readings fit one first pass and two restarts. A higher number would mean that the
    // installer kept chasing new builds.
    EXPECT_EQ(readings, 3);
    // Each abandoned pass has to clear its own temporary folder, not just the last one.
    EXPECT_TRUE(temporaryFolders().empty());
}

// What the folder check of the Installation page calls fine, an install
// into that chosen folder places; what it refuses, nothing is placed in.
TEST_F(InstallerOperation, TheFolderCheckAndThePlacementAgreeOnEveryFolderText) {
    updaterSeams().programFolder = "C:\\Elsewhere";
    dawRuleSeams().agentAnswer = [] { return AgentAnswer{0, 0}; };  // no DAW: nothing waits for the agent
    platform::addDrive('D');
    // Each row pairs the text as the user typed it with the folder made on disk, since the two can
    // differ in slashes, case, a trailing separator or dot parts. A null second field means that
    // no folder is made.
    const struct {
        const char* folder;  // as the user chose it
        const char* made;    // the folder on disk
    } rows[] = {
        {"D:\\Audio\\.vst3", "D:\\Audio\\.vst3"},
        {"D:\\Audio\\..plugins", "D:\\Audio\\..plugins"},
        {"D:\\Audio\\.hidden\\VST3", "D:\\Audio\\.hidden\\VST3"},
        {"D:\\Audio\\Plug-ins 2.0", "D:\\Audio\\Plug-ins 2.0"},
        {"D:/Audio/Forward", "D:\\Audio\\Forward"},
        {"D:\\Audio\\Trailing\\", "D:\\Audio\\Trailing"},
        {"d:\\audio\\lower", "D:\\Audio\\lower"},
        {"D:\\Audio\\\xC3\x89tude", "D:\\Audio\\\xC3\x89tude"},
        {"D:\\Audio\\.\\Dot", "D:\\Audio\\Dot"},
        {"D:\\Audio\\..\\Audio\\Up", "D:\\Audio\\Up"},
        {"D:\\Audio\\Missing", nullptr},
    };
    const folders::Computer computer = thisComputer();
    int fine = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        if (row.made != nullptr) {
            ASSERT_EQ(platform::createFolders(row.made), 0u);
        }
        // A verdict of 0 means the folder can be used. It is taken before the install, so the
        // install that follows is compared with what the check said on the same disk.
        const bool usable = computer.verdict(juce::String::fromUTF8(row.folder), true) == 0;
        fine += usable ? 1 : 0;
        folders::Settings chosen;
        chosen.enabled = true;
        chosen.folders["vst3"] = juce::String::fromUTF8(row.folder);
        PluginInstaller installer;
        installer.setFolders(chosen);
        // An answer is queued for each row before its outcome is known. A row that downloads must
        // not fail just because an earlier row used up the archive.
        store.queue(downloadPath, answerWith(archive));
        ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
        const InstallProgress ended = finished(installer);
        EXPECT_EQ(ended.succeeded, usable) << ended.text << " / " << ended.detail;
        if (row.made == nullptr) continue;
        const std::string bundle = platform::joinPath(row.made, "Sonwick.vst3");
        // Both directions are tested: a usable folder must hold the bundle, and a refused one must
        // not, even though the folder itself exists. The row without a folder was left out just
        // above, as there is no path to look under.
        EXPECT_EQ(platform::entryKind(bundle), usable ? platform::EntryKind::folder : platform::EntryKind::missing);
        if (usable) {
            EXPECT_EQ(sha256Hex(ts::readHostFile(machine.host(bundle + "\\Contents\\x86_64-win\\Sonwick.vst3"))),
                      sha256Hex(binary));
        }
        (void)platform::removeTree(bundle);
    }
    // Of the 11 rows 8 are usable and 3 are refused. Without this count the test would also pass
    // if the check and the placement agreed on refusing, or accepting, every row.
    EXPECT_EQ(fine, 8) << "the table holds both kinds of folder text";
}

TEST_F(InstallerOperation, ACancelWhileWaitingForLinksEndsTheInstallAsCancelled) {
    updaterSeams().programFolder = "C:\\Elsewhere";
    platform::addDrive('D');
    ASSERT_EQ(platform::createFolders("D:\\Audio\\VST3"), 0u);
    folders::Settings chosen;
    chosen.enabled = true;
    chosen.folders["vst3"] = "D:\\Audio\\VST3";
    // The shell's wait for a reading that does not come: it ends only on the
    // operation's cancel flag (or, failing the test, after 5 s), answering
    // with the descriptor it had or with none.
    for (const bool withDescriptor : {true, false}) {
        SCOPED_TRACE(withDescriptor ? "the descriptor it had" : "no descriptor");
        PluginInstaller installer;
        installer.setFolders(chosen);
        std::atomic<bool> waiting{false};
        std::atomic<bool> sawFlag{false};
        // Runs on the installer's side and blocks there until the operation's own flag is set. The
        // locals are captured by reference, so each round has to wait for the end before they go
        // out of scope.
        installer.setLinkSource([&](const juce::String&, bool, const std::atomic<bool>* cancelled) {
            waiting = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (cancelled != nullptr && !cancelled->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Read once more after the loop, because the loop also ends at the 5 second limit.
            // Only a set flag shows that the cancel ended the wait.
            sawFlag = cancelled != nullptr && cancelled->load();
            return withDescriptor ? delivery : juce::var();
        });
        ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
        // The cancel must fall inside the wait, so the test first lets the source report that it
        // was entered, for at most 500 x 10 ms.
        for (int i = 0; i < 500 && !waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(waiting);
        const auto began = std::chrono::steady_clock::now();
        installer.cancel();
        const InstallProgress ended = finished(installer);
        // The limit of 1 second lies well below the 5 seconds of the wait. An end within it shows
        // that the cancel was noticed and the wait was not simply sat out.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
        EXPECT_TRUE(sawFlag) << "the wait was given the operation's cancel flag";
        EXPECT_FALSE(ended.busy);
        EXPECT_FALSE(ended.succeeded);
        // A cancel is the user's own wish, so it must not be marked for another try when the DAW
        // closes.
        EXPECT_FALSE(ended.dawRetry);
        EXPECT_EQ(ended.text.toStdString(), "Installation annulée. Aucun plugin remplacé.");
        EXPECT_EQ(installer.lastOutcome().step.cause, "cancelled");
        EXPECT_EQ(platform::entryKind("D:\\Audio\\VST3\\Sonwick.vst3"), platform::EntryKind::missing);
        EXPECT_TRUE(temporaryFolders().empty());
    }
}

// Uninstalls over the same machine: the account's chosen folder by the
// application, the protected usual folder by the updater service.
class UninstallOperation : public InstallerOperation {
protected:
    void SetUp() override {
        InstallerOperation::SetUp();
        completeInstallation();
        updaterSeams().programFolder = installFolder;
        agentKnowsTheDelivery();
        platform::addDrive('D');
        ASSERT_EQ(platform::createFolders("D:\\Audio\\CLAP"), 0u);
        chosen.folders["clap"] = "D:\\Audio\\CLAP";  // stored, switched off: still swept
    }
    // Our VST3 copy in the protected usual folder, a CLAP one in the chosen folder.
    void placeCopies() {
        ts::writeHostFile(machine.host(vst3Binary), binary);
        ts::writeHostFile(machine.host(clapCopy), signedPlugin("2.0.0", "b2", "CLAP"));
    }
    std::string gestures() const { return fileText(platform::joinPath(userDataFolder(), "gestures.jsonl")); }

    folders::Settings chosen;
    // These paths are worked out when the fixture is constructed, before SetUp runs. The order
    // matters as well: the binary's path is built from the bundle's.
    const std::string vst3Bundle = plugins::usualFolders("vst3") + "\\Sonwick.vst3";
    const std::string vst3Binary = vst3Bundle + "\\Contents\\x86_64-win\\Sonwick.vst3";
    const std::string clapCopy = "D:\\Audio\\CLAP\\Sonwick.clap";
};

TEST_F(UninstallOperation, EveryCopyGoesToARemovedStoreThroughItsOwnRoad) {
    placeCopies();
    PluginInstaller installer;
    installer.setFolders(chosen);
    ASSERT_TRUE(installer.remove("sonwick"));
    // The first removal is still running here, so the second call is turned down without waiting.
    EXPECT_FALSE(installer.remove("sonwick")) << "one operation at a time";
    const InstallProgress done = finished(installer);
    EXPECT_TRUE(done.succeeded) << done.text;
    EXPECT_TRUE(done.uninstalling);
    EXPECT_EQ(done.text.toStdString(), "Désinstallé.");
    EXPECT_EQ(done.percent, 100);
    EXPECT_EQ(platform::entryKind(vst3Bundle), platform::EntryKind::missing);
    EXPECT_EQ(platform::entryKind(clapCopy), platform::EntryKind::missing);
    // Moved, not deleted: the account's copy into its own store, one request for the service.
    const auto store = platform::listFolder(accountRemovedFolder());
    ASSERT_TRUE(store && store->size() == 1u);
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\pending", "remove-*")->empty());
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\authorized", "*.grant")->empty());
    const std::string seen = gestures();
    EXPECT_NE(seen.find("\"result\":\"rejected absent\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"result\":\"done\",\"step\":\"end\""), std::string::npos) << seen;

    // Nothing left anywhere.
    ASSERT_TRUE(installer.remove("sonwick"));
    const InstallProgress none = finished(installer);
    EXPECT_FALSE(none.succeeded);
    EXPECT_EQ(none.text.toStdString(), "Aucune copie de ce plugin n’a été trouvée sur cet ordinateur.");
}

TEST_F(UninstallOperation, ACopyHeldByADawIsTriedAgainLater) {
    placeCopies();
    PluginInstaller installer;
    installer.setFolders(chosen);
    // The handle shares reading alone and not deletion, so Windows refuses to move the file while
    // it is open. This stands in for a DAW that has the plug-in loaded.
    auto held = platform::openFile(clapCopy, platform::accessRead, platform::shareRead,
                                   platform::Disposition::openExisting);
    ASSERT_TRUE(held);
    ASSERT_TRUE(installer.remove("sonwick"));
    const InstallProgress heldEnd = finished(installer);
    EXPECT_FALSE(heldEnd.succeeded);
    // succeeded is false although one copy was removed; dawRetry is what separates this unfinished
    // end from a plain failure.
    EXPECT_TRUE(heldEnd.dawRetry);
    EXPECT_EQ(heldEnd.text.toStdString(), "Votre DAW utilise ce plugin : ce sera terminé à sa fermeture.");
    EXPECT_EQ(platform::entryKind(clapCopy), platform::EntryKind::file);
    EXPECT_EQ(platform::entryKind(vst3Bundle), platform::EntryKind::missing) << "the rest is done";
    EXPECT_NE(gestures().find("\"result\":\"rejected busy\""), std::string::npos) << gestures();

    // The DAW closed: the same uninstall goes through.
    held->close();
    ASSERT_TRUE(installer.remove("sonwick"));
    const InstallProgress retried = finished(installer);
    EXPECT_TRUE(retried.succeeded) << retried.text;
    EXPECT_FALSE(retried.dawRetry);
    EXPECT_EQ(platform::entryKind(clapCopy), platform::EntryKind::missing);
}

TEST_F(UninstallOperation, RefusedStartsAndIdsThatNoRemovalMayName) {
    PluginInstaller installer;
    // An empty id, an empty list of formats and a list with just an unknown format are all turned
    // down before anything starts, which leaves busy false.
    EXPECT_FALSE(installer.remove(""));
    EXPECT_FALSE(installer.removeFormat("sonwick", {}));
    EXPECT_FALSE(installer.removeFormat("sonwick", {"au"}));
    EXPECT_FALSE(installer.progress().busy);
    // These ids, one with a leading dash and one of 65 characters, do start an operation. It then
    // ends with the general failure sentence and not with the one for no copy found.
    for (const juce::String id : {juce::String("-sonwick"), juce::String::repeatedString("a", 65)}) {
        ASSERT_TRUE(installer.remove(id));
        const InstallProgress ended = finished(installer);
        EXPECT_FALSE(ended.succeeded);
        EXPECT_EQ(ended.text.toStdString(), "Désinstallation impossible. Réessayez, ou réinstallez Harbelle Nexory.");
    }
}

TEST_F(UninstallOperation, UntickedFormatsLeaveAlongEveryRoadWithTheirTally) {
    placeCopies();
    PluginInstaller installer;
    installer.setFolders(chosen);
    // A format that is not known leaves nothing to remove, so no operation starts for this
    // product.
    EXPECT_FALSE(installer.removeFormats({{"sonwick", {"au"}}}));
    auto held = platform::openFile(clapCopy, platform::accessRead, platform::shareRead,
                                   platform::Disposition::openExisting);
    ASSERT_TRUE(held);
    ASSERT_TRUE(installer.removeFormats({{"sonwick", {"vst3", "clap"}}}));
    const InstallProgress heldEnd = finished(installer);
    EXPECT_EQ(heldEnd.subject, "formats");
    EXPECT_FALSE(heldEnd.succeeded);
    EXPECT_TRUE(heldEnd.dawRetry);
    EXPECT_EQ(heldEnd.text.toStdString(), "Votre DAW utilise ce plugin : ce sera terminé à sa fermeture.");
    EXPECT_EQ(platform::entryKind(vst3Bundle), platform::EntryKind::missing);
    // The tally counts copies: the VST3 one was removed and the held CLAP one was left. The line
    // below it in the log names the copy that stayed and why.
    EXPECT_NE(fileText(programLogFile())
                  .find("formats removal: partly done (1 removed, 1 left, daw open, done again at its closing)"),
              std::string::npos)
        << fileText(programLogFile());
    EXPECT_NE(fileText(programLogFile()).find("formats removal: left clap sonwick (busy)"), std::string::npos);

    held->close();
    // The whole wish is given again and not just the part that was left. The formats already gone
    // are no error, and the tally of 1 removed counts this run alone.
    ASSERT_TRUE(installer.removeFormats({{"sonwick", {"vst3", "clap"}}}));
    const InstallProgress done = finished(installer);
    EXPECT_TRUE(done.succeeded) << done.text;
    EXPECT_EQ(done.text.toStdString(), "Formats désinstallés.");
    EXPECT_EQ(done.percent, 100);
    EXPECT_EQ(platform::entryKind(clapCopy), platform::EntryKind::missing);
    EXPECT_NE(fileText(programLogFile()).find("formats removal: done (1 removed)"), std::string::npos);
    EXPECT_NE(gestures().find("\"kind\":\"formats-removal\""), std::string::npos);

    ASSERT_TRUE(installer.removeFormats({{"sonwick", {"clap"}}}));
    EXPECT_EQ(finished(installer).text.toStdString(), "Aucune copie de ces formats installée par Harbelle Nexory n’a été trouvée.");
}

// Moves over the same machine: out of a chosen folder back into the
// protected usual folder through the updater service, and the other way.
class MoveOperation : public InstallerOperation {
protected:
    void SetUp() override {
        InstallerOperation::SetUp();
        completeInstallation();
        updaterSeams().programFolder = installFolder;
        agentKnowsTheDelivery();
        platform::addDrive('D');
        ASSERT_EQ(platform::createFolders("D:\\Audio\\VST3"), 0u);
        chosen.enabled = true;
        chosen.folders["vst3"] = "D:\\Audio\\VST3";
        // Both settings remember the same folder on D: and differ only in enabled. Handing over
        // off after an install into chosen is the user switching chosen folders off, which makes
        // the usual folder the place to go back to.
        off = chosen;
        off.enabled = false;
    }
    // An install into the chosen folder, as the shell starts it.
    void installIntoTheChosenFolder(PluginInstaller& installer) {
        installer.setFolders(chosen);
        ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
        const InstallProgress done = finished(installer);
        ASSERT_TRUE(done.succeeded) << done.text;
        ASSERT_EQ(platform::entryKind(chosenBundle), platform::EntryKind::folder);
    }
    // The reserve is laid out as stamp, then number, then the copy's own name, and the names of
    // that third level are collected. A level that cannot be listed is passed over, so a reserve
    // that was never made gives an empty list.
    std::vector<std::string> reserveEntries() const {
        std::vector<std::string> found;
        const std::string reserve = platform::joinPath(userDataFolder(), "Anciennes versions\\account");
        if (const auto stamps = platform::listFolder(reserve))
            for (const auto& stamp : *stamps)
                if (const auto numbers = platform::listFolder(platform::joinPath(reserve, stamp.name)))
                    for (const auto& number : *numbers)
                        if (const auto names = platform::listFolder(platform::joinPath(reserve, stamp.name + "\\" + number.name)))
                            for (const auto& name : *names) found.push_back(name.name);
        return found;
    }

    std::string gestures() const { return fileText(platform::joinPath(userDataFolder(), "gestures.jsonl")); }

    folders::Settings chosen, off;
    const std::string chosenBundle = "D:\\Audio\\VST3\\Sonwick.vst3";
    const std::string chosenBinary = chosenBundle + "\\Contents\\x86_64-win\\Sonwick.vst3";
    const std::string usualBinary = plugins::usualFolders("vst3") + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3";
};

TEST_F(MoveOperation, BackToTheProtectedUsualFolderThroughTheService) {
    PluginInstaller installer;
    installIntoTheChosenFolder(installer);

    installer.setFolders(off);
    ASSERT_TRUE(installer.relocate("vst3"));
    const InstallProgress moved = finished(installer);
    EXPECT_TRUE(moved.succeeded) << moved.text;
    EXPECT_EQ(moved.subject, "folders");
    EXPECT_EQ(moved.text.toStdString(), "Plugin déplacé. Ouvrez votre DAW et actualisez ses plugins.");
    EXPECT_EQ(sha256Hex(ts::readHostFile(machine.host(usualBinary))), sha256Hex(binary));
    EXPECT_EQ(platform::entryKind(chosenBundle), platform::EntryKind::missing);
    // The old copy from the chosen folder is kept in the account's reserve, because the account
    // itself set it aside. The service's part was to place the new one.
    EXPECT_EQ(reserveEntries(), std::vector<std::string>{"Sonwick.vst3"});
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\pending", "install-*")->empty());
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\authorized", "*.grant")->empty());
    EXPECT_TRUE(temporaryFolders().empty());
    const std::string seen = gestures();
    EXPECT_NE(seen.find("\"kind\":\"relocate\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("back to the usual folder"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"result\":\"installed sonwick 2.0.0\""), std::string::npos) << seen;

    // Copies in the protected usual folder are the service's: the account moves none of them.
    installer.setFolders(chosen);
    ASSERT_TRUE(installer.relocate("vst3"));
    const InstallProgress none = finished(installer);
    EXPECT_FALSE(none.succeeded);
    EXPECT_EQ(none.text.toStdString(), "Aucun plugin du Harbelle à déplacer.");
    EXPECT_EQ(platform::entryKind(usualBinary), platform::EntryKind::file);
}

TEST_F(MoveOperation, ACopyTheAccountCannotMoveIsInstalledAgainInTheChosenFolder) {
    // A DAW runs throughout: the update tells to reopen it for the new
    // version, the same build installed again elsewhere says it moved.
    dawRuleSeams().agentAnswer = [] { return AgentAnswer{0, 1}; };
    ts::writeHostFile(machine.host(usualBinary), signedPlugin("1.0.0", "b1"));
    PluginInstaller installer;
    installer.setFolders(off);
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
    const InstallProgress updated = finished(installer);
    ASSERT_TRUE(updated.succeeded) << updated.text;
    EXPECT_EQ(updated.text.toStdString(), "Installé. Rouvrez votre DAW pour utiliser la nouvelle version.");
    ASSERT_EQ(sha256Hex(ts::readHostFile(machine.host(usualBinary))), sha256Hex(binary));

    // Chosen folders switched on: the copy stands outside the folder in force,
    // in a folder the account may not move out of, so it is not moved but queued.
    const auto copies = installedCopiesByFormat(nullptr, chosen);
    // The setting in force is chosen, so a copy in the usual folder counts as standing outside.
    // The same copy would not be listed with the setting off.
    const auto outside = installFolderValidation(copies, chosen, "vst3", foldersByFormat("vst3"));
    ASSERT_EQ(outside.size(), 1u);
    // Being outside does not make a copy movable: its parent folder is not one the account may
    // move out of. This is why the test goes on with a new install and not with relocate.
    EXPECT_FALSE(existingTargets(moveParentOf(outside[0].path.toStdString())));
    ui::Installed installed;
    installed.copies = copies;
    installed.known = true;
    // State 2 is the answer for an installed build equal to the one delivered. The install below
    // therefore brings no newer version, which decides the sentence at its end.
    ASSERT_EQ(ui::installState(installed, delivery).state, 2) << "the build is current";

    installer.setFolders(chosen);
    // The update above took the first answer, and the second install downloads the archive again
    // even though the same build is already on the machine.
    store.queue(downloadPath, answerWith(archive));
    PluginInstaller::Options options;
    options.from = "preferences-folder";
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, options));
    const InstallProgress done = finished(installer);
    dawRuleSeams() = {};
    ASSERT_TRUE(done.succeeded) << done.text << " / " << done.detail << " / " << done.step;
    // The same build placed in the folder now chosen: the plug-in moved.
    EXPECT_EQ(done.text.toStdString(), "Plugin déplacé. Ouvrez votre DAW et actualisez ses plugins.");
    // A DAW is running, yet no reopening is asked for, because the build placed is the one that
    // was installed before.
    EXPECT_FALSE(done.reopenDaw);
    EXPECT_EQ(installer.lastOutcome().placed, std::vector<std::string>{"vst3"});
    EXPECT_EQ(sha256Hex(ts::readHostFile(machine.host(chosenBinary))), sha256Hex(binary));

    // The protected copy was set aside by the service, which keeps it: one
    // copy for the DAW to find, none of it in the account's reserve.
    EXPECT_EQ(platform::entryKind(plugins::usualFolders("vst3") + "\\Sonwick.vst3"), platform::EntryKind::missing);
    // Looking at the reserve tells who kept the old copy. An entry here would mean that the
    // account had moved a file out of the protected folder.
    EXPECT_TRUE(reserveEntries().empty());
    const auto journal = migration::readJournal(userDataFolder());
    ASSERT_EQ(journal.records.size(), 1u);
    EXPECT_EQ(journal.records[0].state, "installed");
    EXPECT_EQ(journal.records[0].where, "computer");
    const std::string seen = gestures();
    EXPECT_NE(seen.find("\"step\":\"set-aside-other-copy\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"from\":\"preferences-folder\""), std::string::npos) << seen;
    // Setting the protected copy aside also goes through the pending folder, so both name patterns
    // are checked and not just that of the installs.
    for (const char* requests : {"install-*", "*.req"})
        EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\pending", requests)->empty()) << requests;
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\authorized", "*.grant")->empty());
    EXPECT_TRUE(temporaryFolders().empty());
}

// The user chose the usual folder again after a chosen one: the copies left
// in the folder given up are still the installer's. Every road finds them:
// the move takes them back, an update sets them aside, an uninstall and the
// removal of unticked formats take them out.
TEST_F(MoveOperation, CopiesInAFolderGivenUpAreFoundByEveryRoad) {
    // Chosen folders are enabled but none is set for VST3, so the usual folder is in force. The
    // old folder is known through earlier alone, and a search that used folders only would miss
    // the copy.
    folders::Settings usualAgain;
    usualAgain.enabled = true;
    usualAgain.earlier["vst3"] = {"D:\\Audio\\VST3"};
    // Puts the copy back before each road is tried, since the road before it has taken it out. An
    // ASSERT needs a function without a result and leaves just the lambda when it fails.
    const auto leftInTheFolderGivenUp = [this] {
        ts::writeHostFile(machine.host(chosenBinary), binary);
        ASSERT_EQ(platform::entryKind(chosenBinary), platform::EntryKind::file);
    };

    // Found, and offered to move back.
    leftInTheFolderGivenUp();
    const auto copies = installedCopiesByFormat(nullptr, usualAgain);
    ASSERT_EQ(copies.size(), 1u) << "the folder given up is still looked at";
    EXPECT_EQ(installFolderValidation(copies, usualAgain, "vst3", foldersByFormat("vst3")).size(), 1u);

    // Moved back into the protected usual folder through the service.
    PluginInstaller installer;
    installer.setFolders(usualAgain);
    ASSERT_TRUE(installer.relocate("vst3"));
    const InstallProgress moved = finished(installer);
    EXPECT_TRUE(moved.succeeded) << moved.text;
    EXPECT_EQ(platform::entryKind(chosenBundle), platform::EntryKind::missing);
    EXPECT_EQ(sha256Hex(ts::readHostFile(machine.host(usualBinary))), sha256Hex(binary));

    // An update of the usual folder's older copy sets the copy left there aside: one copy stays.
    ts::writeHostFile(machine.host(usualBinary), signedPlugin("1.0.0", "b1"));
    leftInTheFolderGivenUp();
    store.queue(downloadPath, answerWith(archive));
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
    const InstallProgress updated = finished(installer);
    EXPECT_TRUE(updated.succeeded) << updated.text << " / " << updated.detail;
    EXPECT_EQ(platform::entryKind(chosenBundle), platform::EntryKind::missing) << "no second copy for a DAW to find";
    EXPECT_EQ(sha256Hex(ts::readHostFile(machine.host(usualBinary))), sha256Hex(binary));

    // The removal of an unticked format, then the uninstall, leave nothing there.
    leftInTheFolderGivenUp();
    ASSERT_TRUE(installer.removeFormats({{"sonwick", {"vst3"}}}));
    const InstallProgress unticked = finished(installer);
    EXPECT_TRUE(unticked.succeeded) << unticked.text;
    EXPECT_EQ(platform::entryKind(chosenBundle), platform::EntryKind::missing);
    // The usual folder's copy goes in the same pass as the one given up: unticking a format takes
    // out its copies in both places, through the service and by the account.
    EXPECT_EQ(platform::entryKind(usualBinary), platform::EntryKind::missing);

    leftInTheFolderGivenUp();
    ASSERT_TRUE(installer.remove("sonwick"));
    const InstallProgress removed = finished(installer);
    EXPECT_TRUE(removed.succeeded) << removed.text;
    EXPECT_EQ(removed.text.toStdString(), "Désinstallé.");
    EXPECT_EQ(platform::entryKind(chosenBundle), platform::EntryKind::missing);
}

TEST_F(MoveOperation, AnOldCopyADawHoldsIsMovedAgainOnceTheDawCloses) {
    PluginInstaller installer;
    installIntoTheChosenFolder(installer);
    installer.setFolders(off);
    {
        // The handle is open on the binary inside the bundle and not on the bundle itself. That is
        // enough to keep the folder from being moved.
        auto held = platform::openFile(chosenBinary, platform::accessRead, platform::shareRead,
                                       platform::Disposition::openExisting);
        ASSERT_TRUE(held);
        ASSERT_TRUE(installer.relocate("vst3"));
        const InstallProgress heldEnd = finished(installer);
        EXPECT_FALSE(heldEnd.succeeded);
        EXPECT_TRUE(heldEnd.dawRetry);
        EXPECT_EQ(heldEnd.text.toStdString(), "Votre DAW utilise ce plugin : ce sera terminé à sa fermeture.");
        // The old copy must not leave its folder in part: the binary is still there and nothing of
        // it has reached the reserve.
        EXPECT_EQ(platform::entryKind(chosenBinary), platform::EntryKind::file) << "the old copy stays whole";
        EXPECT_TRUE(reserveEntries().empty());
    }
    // The handle was closed at the end of the block above. The same relocate with the same
    // settings now finishes, without another call to setFolders.
    ASSERT_TRUE(installer.relocate("vst3"));
    const InstallProgress retried = finished(installer);
    EXPECT_TRUE(retried.succeeded) << retried.text;
    EXPECT_FALSE(retried.dawRetry);
    EXPECT_EQ(platform::entryKind(chosenBundle), platform::EntryKind::missing);
    EXPECT_EQ(sha256Hex(ts::readHostFile(machine.host(usualBinary))), sha256Hex(binary));
}

}  // namespace

namespace {

// An install over a journal that cannot be read: the journal is kept aside
// for a person, the install goes on and journals the copy it set aside anew.
TEST_F(InstallEndToEnd, AnInstallOverACorruptJournalKeepsItAsideAndJournalsAnew) {
    const folders::Settings settings = chosenFolderWithoutTheService();
    // The text stops in the middle of a string, as a write that was cut short would leave it, so
    // it cannot be parsed as JSON.
    const std::string corrupt = "{\"v\": 1, \"records\": [{\"identity\": \"son";
    ts::writeHostFile(machine.host(platform::joinPath(userDataFolder(), "migration.json")), corrupt);

    Ground ground = groundOfThisPc(settings, userDataFolder(), {});
    const replace::Outcome outcome = install(ground);
    ASSERT_EQ(outcome.code, 1) << outcome.step.cause << " " << outcome.step.step << " " << outcome.step.detail;
    EXPECT_EQ(platform::entryKind(accountCopy), platform::EntryKind::missing);
    // The kept file carries a suffix after the journal's name, which is why it is searched by
    // pattern. One match also shows that the journal was put aside a single time although the
    // install reads and writes it.
    const auto listed = platform::listFolder(userDataFolder(), "migration.json.unreadable-*");
    ASSERT_TRUE(listed && listed->size() == 1u);
    // The bytes are compared in full: the unreadable text is renamed and not repaired or written
    // again.
    EXPECT_EQ(fileText(platform::joinPath(userDataFolder(), (*listed)[0].name)), corrupt);
    // The new journal has one record, that of the copy set aside now. Nothing from the damaged
    // text is carried over.
    const migration::Journal journal = migration::readJournal(userDataFolder());
    ASSERT_EQ(journal.records.size(), 1u) << "the copy set aside is journalled";
    EXPECT_EQ(journal.records[0].path.toStdString(), accountCopy);
    EXPECT_EQ(journal.records[0].state, "installed");
    EXPECT_EQ(platform::entryKind(journal.records[0].token.toStdString()), platform::EntryKind::folder);
}

// The store fails the download (503, a body cut short, no answer at all):
// the install ends with the fault's sentence, the copy in place stays whole,
// and nothing is left behind (no request, no grant, no temporary folder).
TEST_F(InstallerOperation, ADownloadTheStoreFailsLeavesTheCopyInPlaceAndNothingBehind) {
    completeInstallation();
    updaterSeams().programFolder = installFolder;
    agentKnowsTheDelivery();
    const std::string place = plugins::usualFolders("vst3") + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3";
    const std::string older = signedPlugin("1.0.0", "b1");
    ts::writeHostFile(machine.host(place), older);
    // TearDown does not touch the download seams, so this object puts them back in its destructor.
    // That also holds when a failed ASSERT leaves the test early.
    struct SeamsBack {
        DownloadSeams saved = downloadSeams();
        ~SeamsBack() { downloadSeams() = saved; }
    } back;
    // The stall limit of 800 ms lies below the 4000 ms delay of the last row, so that answer is
    // given up long before it comes. The pauses between tries are emptied to keep the rows short.
    downloadSeams().stallLimit = std::chrono::milliseconds(800);
    downloadSeams().pause = [](std::chrono::milliseconds) {};
    // Half the archive is sent with a body that ends when the connection closes. Such an answer
    // does not say that anything is missing, so the shortfall has to be noticed from what the
    // delivery states about the archive.
    const std::string cut = hexOf(archive.substr(0, archive.size() / 2));
    const struct {
        const char* name;
        std::string answers;
        const char* text;
    } rows[] = {
        {"503", "[{\"status\": 503}, {\"status\": 503}, {\"status\": 503}, {\"status\": 503}]",
         "Ce plugin est momentanément indisponible sur le serveur Harbelle. Réessayez plus tard."},
        {"cut body", "[{\"status\": 200, \"close_delimited\": true, \"body_hex\": \"" + cut + "\"}]",
         "Téléchargement interrompu. Aucun plugin remplacé."},
        {"no answer", "[{\"status\": 200, \"delay_ms\": 4000, \"body_hex\": \"" + hexOf(archive) + "\"}]",
         "Téléchargement indisponible. Vérifiez votre connexion puis réessayez."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the good archive queued in SetUp as well as answers a row did not use, such as a
        // 503 left over from the four. Otherwise the next row could be served the wrong one.
        store.reset();
        store.queue(downloadPath, row.answers);
        PluginInstaller installer;
        ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
        const InstallProgress ended = finished(installer);
        EXPECT_FALSE(ended.succeeded);
        EXPECT_EQ(ended.text.toStdString(), row.text);
        // The bytes of build b1 are compared directly, so the older copy counts as untouched only
        // if nothing was written into it, not merely if a file still stands there.
        EXPECT_EQ(ts::readHostFile(machine.host(place)), older) << "the copy in place is untouched";
        EXPECT_TRUE(platform::listFolder(testing_support::pendingFolder, "install-*")->empty());
        EXPECT_TRUE(platform::listFolder(testing_support::authorizedFolder, "*.grant")->empty());
        EXPECT_TRUE(temporaryFolders().empty());
    }
}

}  // namespace

namespace {

// The service's pending folder on a full disk while the service must set
// the protected old copy aside: the disk is said to be full, and no grant
// is left without its request.
TEST_F(MoveOperation, AFullPendingFolderIsSaidAndLeavesNoGrantBehind) {
    ts::writeHostFile(machine.host(usualBinary), signedPlugin("1.0.0", "b1"));
    // Read back from the disk and not taken from signedPlugin, so the later comparison is with the
    // file as it stood before the install.
    const std::string older = ts::readHostFile(machine.host(usualBinary));
    // Fills the folder for as long as this object lives. The mount needs rights that not every
    // machine gives, hence the skip after it.
    ts::FullFolder full(machine.host(testing_support::pendingFolder));
    if (!full.mounted()) GTEST_SKIP() << "no small file system can be mounted here";

    PluginInstaller installer;
    installer.setFolders(chosen);
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
    const InstallProgress done = finished(installer);
    EXPECT_FALSE(done.succeeded);
    // As a full Temp folder says it.
    EXPECT_EQ(done.text.toStdString(), "Il n’y a plus assez de place sur le disque.");
    // A grant is given before its request is written, so a request that finds no room would leave
    // the grant lying there unless it is taken back.
    EXPECT_TRUE(platform::listFolder(testing_support::authorizedFolder, "*.grant")->empty()) << "no unused grant";
    EXPECT_EQ(ts::readHostFile(machine.host(usualBinary)), older) << "the protected copy stays whole";
    EXPECT_FALSE(platform::fileExists(chosenBinary)) << "nothing placed before the service was reached";
    EXPECT_TRUE(temporaryFolders().empty());
}

}  // namespace

namespace {

// The removal of unticked formats killed (SIGKILL) while it runs, once the
// account's CLAP copy has left its folder: no copy is lost (each is in its
// place or in a removed store), and the next removal ends the work.
TEST_F(UninstallOperation, ARemovalOfUntickedFormatsKilledMidwayLosesNoCopy) {
    placeCopies();
    // The child gets its own copy of the installer's memory but works on the same files on disk.
    // The parent can therefore watch the child's progress through the folder alone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit, which runs no destructors and no test teardown. An ordinary
    // return would let the child clean up the machine that the parent still uses.
    if (child == 0) {
        PluginInstaller installer;
        installer.setFolders(chosen);
        if (installer.removeFormats({{"sonwick", {"vst3", "clap"}}})) finished(installer);
        ::_exit(0);
    }
    // Waits at most 2000 x 2 ms for the CLAP copy to leave its folder, then kills whatever is
    // running. The kill falls after the account's part, while the VST3 part may stand at any
    // point.
    for (int i = 0; i < 2000 && platform::entryKind(clapCopy) != platform::EntryKind::missing; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child makes sure it is gone before the files are looked at, so nothing
    // changes between the checks. A child that had finished by itself would not count as
    // signalled.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed while the service's pass still ran";

    // Counts the entries with this name at any level below the store. A match that is a folder is
    // entered too, so a VST3 bundle holding a binary of the same name counts twice; that is why
    // VST3 is checked for at least one and CLAP for exactly one.
    const auto keptIn = [&](const std::string& store, const std::string& name) {
        std::vector<std::string> found;
        // Declared as std::function so that the lambda can call itself by name. The depth limit of
        // 6 ends the walk in folders nested deeper than a store needs.
        std::function<void(const std::string&, int)> walk = [&](const std::string& folder, int depth) {
            if (depth > 6) return;
            if (const auto entries = platform::listFolder(folder))
                for (const auto& entry : *entries) {
                    const std::string path = platform::joinPath(folder, entry.name);
                    if (entry.name == name) found.push_back(path);
                    if (entry.kind == platform::EntryKind::folder) walk(path, depth + 1);
                }
        };
        walk(store, 0);
        return found.size();
    };
    const std::string accountStore = accountRemovedFolder();
    EXPECT_EQ(keptIn(accountStore, "Sonwick.clap"), 1u) << "the CLAP copy is in the account's removed store";
    EXPECT_TRUE(platform::entryKind(vst3Bundle) == platform::EntryKind::folder ||
                keptIn(install_testing::updatesFolder, "Sonwick.vst3") >= 1u)
        << "the VST3 copy is in its place or in the computer's removed store";

    PluginInstaller installer;
    installer.setFolders(chosen);
    ASSERT_TRUE(installer.removeFormats({{"sonwick", {"vst3", "clap"}}}));
    const InstallProgress done = finished(installer);
    // Two endings are right. If the kill came before the VST3 copy was moved, this run removes it;
    // if it came after, nothing is left to find.
    EXPECT_TRUE(done.text.toStdString() == "Formats désinstallés." ||
                done.text.toStdString() == "Aucune copie de ces formats installée par Harbelle Nexory n’a été trouvée.")
        << done.text;
    EXPECT_EQ(platform::entryKind(vst3Bundle), platform::EntryKind::missing);
    // The second run must leave the store's copy alone: still one, neither taken away nor stored
    // twice.
    EXPECT_EQ(keptIn(accountStore, "Sonwick.clap"), 1u);
}


// A plug-in in three formats, each its own archive and download.
class ThreeFormatInstall : public InstallerOperation {
protected:
    void SetUp() override {
        InstallerOperation::SetUp();
        ASSERT_EQ(platform::createFolders(plugins::usualFolders("aax")), 0u);
        std::string artifacts;
        for (const char* id : {"vst3", "aax", "clap"}) {
            const plugins::PluginFormat& format = *plugins::formatById(id);
            // Each binary is built and signed for its own format, so the three archives differ.
            // One shared binary would not carry the identity that each format's placement expects.
            const std::string binary = signedPlugin("2.0.0", "b2", std::string(format.displayName).c_str());
            juce::ZipFile::Builder builder;
            // The stream keeps its own copy of the bytes, as asked by true. The local string is
            // gone after this round of the loop, and the builder owns the stream.
            builder.addEntry(new juce::MemoryInputStream(binary.data(), binary.size(), true), 0,
                             juce::String(binaryPathInArchive("Sonwick" + std::string(format.extension), format)),
                             juce::Time());
            juce::MemoryOutputStream out;
            builder.writeToStream(out, nullptr);
            archives[id] = std::string(static_cast<const char*>(out.getData()), out.getDataSize());
            paths[id] = "/api/nexory/download/sonwick-2-0-0-" + std::string(id) + "-0123456789abcdef0123456789abcdef0123";
            // Hash and size are taken from the archive just built, so the delivery stays true to
            // the bytes the store will send. The separator is left out for the first artifact.
            artifacts += std::string(artifacts.empty() ? "" : ", ") + R"({"format": ")" + id + R"(", "sha256": ")" +
                         sha256Hex(archives[id]) + R"(", "size": )" + std::to_string(archives[id].size()) +
                         R"(, "path": ")" + paths[id] + "\"}";
        }
        const std::string block = R"({"schemaVersion": 1, "productId": "sonwick", "buildId": "b2", "version": "2.0.0",)"
                                  R"( "artifacts": [)" + artifacts + "]}";
        juce::String issue;
        delivery = parseInstallation(juce::JSON::parse(juce::String(block)), "sonwick", "https://x.example", issue);
        ASSERT_TRUE(delivery.isObject()) << issue;
        // Drops the single-format answer from the base SetUp before each of the three paths gets
        // its own.
        store.reset();
        for (const auto& [id, path] : paths) store.queue(path, answerWith(archives[id]));
        completeInstallation();
        updaterSeams().programFolder = installFolder;
    }
    // The delivery the agent's catalogue lists, without the artifact of one format.
    void agentListsAllBut(const std::string& format) {
        agentKnowsTheDelivery();
        // A juce::var shares its array when copied, so removing from listed changes the catalogue
        // entry itself. The fixture's delivery is not touched, because the catalogue was given a
        // separate copy.
        juce::var listed = agent_->service->catalogueState().normalList.back().product["installation"]["artifacts"];
        // Goes from the end to the start, so a removal does not shift entries that are still to be
        // looked at.
        for (int i = listed.size() - 1; i >= 0; --i)
            if (listed[i]["format"].toString().toStdString() == format) listed.remove(i);
    }
    std::string placeOf(const char* id) const {
        return plugins::usualFolders(id) + "\\Sonwick" + std::string(plugins::formatById(id)->extension);
    }
    // The service's runs so far: each ends with one "run exit" line in its log.
    std::size_t serviceRuns() const {
        const std::string log = fileText(install_testing::updatesFolder + "\\service.log");
        std::size_t runs = 0;
        for (std::size_t at = log.find(" run exit "); at != std::string::npos; at = log.find(" run exit ", at + 1)) ++runs;
        return runs;
    }
    std::map<std::string, std::string> archives, paths;
};

TEST_F(ThreeFormatInstall, EveryFormatGoesToOneRunOfTheService) {
    agentKnowsTheDelivery();
    // Taken before the install and subtracted afterwards, so runs that setting up the installation
    // may have caused do not count.
    const std::size_t runsBefore = serviceRuns();
    PluginInstaller installer;
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
    const InstallProgress done = finished(installer);
    ASSERT_TRUE(done.succeeded) << done.text << " / " << done.detail << " / " << done.step;
    // The order is that of the artifacts in the delivery, vst3, aax, clap. The fixture's maps
    // would sort them as aax, clap, vst3.
    EXPECT_EQ(installer.lastOutcome().placed, (std::vector<std::string>{"vst3", "aax", "clap"}));
    for (const char* id : {"vst3", "aax", "clap"}) EXPECT_NE(platform::entryKind(placeOf(id)), platform::EntryKind::missing) << id;
    // The service's last run answered all three requests.
    const auto lines = readLastResult();
    for (const char* id : {"vst3", "aax", "clap"})
        EXPECT_EQ(answerOf(lines, std::string("install-") + id), "installed sonwick 2.0.0") << id;
    // Three requests and a difference of 1: they were handed over together. One run for each
    // format would give 3 here while all the checks above still passed.
    EXPECT_EQ(serviceRuns() - runsBefore, 1u) << fileText(install_testing::updatesFolder + "\\service.log");
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\pending", "install-*")->empty());
}

TEST_F(ThreeFormatInstall, ARefusedGrantIsSaidForItsFormatAndTheOthersGoOut) {
    agentListsAllBut("aax");
    PluginInstaller installer;
    ASSERT_TRUE(installer.start(juce::String(store.origin()), delivery, queue()));
    const InstallProgress ended = finished(installer);
    EXPECT_FALSE(ended.succeeded);
    EXPECT_EQ(installer.lastOutcome().step.cause, "not-authorised");
    // The outcome carries the format that was refused, because with three of them the cause alone
    // would not tell the user which one it was.
    EXPECT_EQ(installer.lastOutcome().step.format, "aax");
    EXPECT_EQ(installer.lastOutcome().step.step, "place");
    // The install counts as a whole: with one format refused, none is reported as placed, even
    // though the service was given the other two.
    EXPECT_TRUE(installer.lastOutcome().placed.empty());
    EXPECT_EQ(ended.text.toStdString(), installOutcomeText(installer.lastOutcome().step).toStdString());
    for (const char* id : {"vst3", "aax", "clap"})
        EXPECT_EQ(platform::entryKind(placeOf(id)), platform::EntryKind::missing) << id << " is not left in place";
    const std::string gestures = fileText(platform::joinPath(userDataFolder(), "gestures.jsonl"));
    // The other formats had been placed by the time the end was decided, and this step shows they
    // were taken out again. Without it, the empty folders could also mean that nothing was ever
    // placed.
    EXPECT_NE(gestures.find("\"step\":\"take-out-again\""), std::string::npos) << gestures;
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\pending", "install-*")->empty());
}

}  // namespace
