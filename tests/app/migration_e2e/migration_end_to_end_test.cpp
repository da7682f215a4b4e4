// A migration without a window over an installed system: the former copy
// found, set aside by the real updater service under the agent's own
// grants, its former setup's uninstall entry set aside after the install,
// then the copy and the entry put back by a restore; the journal, the
// attempts file and the gestures as they are left.
#include <gtest/gtest.h>

#include <thread>

#include "agent/grants/grant_files.h"
#include "agent/service/agent_service.h"
#include "agent/service/request_dispatcher.h"
#include "app/core/gesture.h"
#include "app/install/placement_journal.h"
#include "app/install/updater_requests.h"
#include "app/install/updater_service.h"
#include "app/migration/migration_attempts.h"
#include "app/migration/win_engine.h"
#include "app/shell/migration_trace.h"
#include "common/legacy/legacy_uninstall_keys.h"
#include "common/plugin_engine/plugin_engine.h"
#include "common/plugin_engine/plugin_places.h"
#include "platform/registry/registry.h"
#include "support/former_releases.h"
#include "tests/agent/agent_test_support.h"
#include "tests/updater/installation_fixture.h"

namespace {

using namespace torva::nexory;
using namespace install_testing;
namespace mig = torva::nexory::migration;

// The installer's part of a migration as far as former copies go: it asks
// the updater to set the former vst3 copy aside and journals the move.
class AsideInstaller : public Installer {
public:
    explicit AsideInstaller(std::string settings) : settings_(std::move(settings)) {}
    // Every call is noted, but only one that comes from a migration reaches the updater. True is
    // returned even when the updater refuses; the refusal is then visible only in `answers` and in
    // the absence of a journal record.
    bool start(const juce::String&, const juce::var&, const Options& options) override {
        std::lock_guard<std::mutex> lock(mutex_);
        starts.add(options.from);
        if (options.from != "migration") return true;
        const std::string answer = askUpdaterOne("legacy-aside-sonwick-vst3");
        answers.push_back(answer);
        // An answer that does not begin with "done" moved nothing, so no record may claim that a
        // copy was set aside.
        if (answer.rfind("done", 0) == 0) {
            // The journal is read, extended and written back as a whole, so the lock has to cover
            // all three steps or a record written in between would be lost. It is taken while
            // `mutex_` is already held.
            std::lock_guard<std::mutex> journalLock(mig::journalLock());
            auto journal = mig::readJournal(settings_);
            mig::Record record;
            record.identity = "sonwick";
            record.format = "vst3";
            record.state = "installed";
            record.where = "computer";
            // The stamp is what follows the first space, so "done 123" would give "123". With no
            // space at all, the search result plus one wraps to 0 and the whole answer is taken.
            record.stamp = juce::String(answer.substr(answer.find(' ') + 1));
            record.at = juce::Time::currentTimeMillis();
            // This is the path of the bundle, not of the binary inside it, because the bundle is
            // moved as a whole.
            record.path = juce::String(plugins::usualFolders("vst3") + "\\Sonwick.vst3");
            journal.records.push_back(record);
            mig::writeJournal(settings_, journal);
        }
        return true;
    }
    bool relocate(const juce::String&) override { return false; }
    bool remove(const juce::String&) override { return false; }
    // The request is only noted and reported as accepted; no file is removed. The test reads
    // `removals` to see that the restore asked for the new edition's format to go.
    bool removeFormat(const juce::String& productId, const juce::StringArray& formats) override {
        std::lock_guard<std::mutex> lock(mutex_);
        removals.add(productId + " " + formats.joinIntoString(","));
        return true;
    }
    bool removeFormats(const formats::PerProduct&) override { return false; }
    // Success is reported from the first question on, since `start` has already done its work by
    // the time it returns and there is no progress to follow.
    InstallProgress progress() override {
        InstallProgress p;
        p.succeeded = true;
        return p;
    }
    bool cancel() override { return false; }
    replace::Outcome look(const juce::var&, const Options&) override { return {0}; }
    replace::Outcome lastOutcome() override {
        replace::Outcome outcome;
        outcome.code = 1;
        outcome.step.format = "vst3";
        return outcome;
    }
    void setFormats(const formats::Settings&) override {}
    void setFolders(const folders::Settings&) override {}
    void setLinkSource(LinkSource) override {}
    formats::PerProduct takeAddedFormats() override { return {}; }
    void setFilesOrigin(const juce::String&) override {}
    void setDataFolder(const juce::String&) override {}
    void setPlaces(std::function<std::vector<FoundPlace>()>) override {}

    std::mutex mutex_;
    std::string settings_;
    juce::StringArray starts, removals;
    std::vector<std::string> answers;
};

// Joins the engine, the updater service and the agent in one process over an installed test
// machine. Grant requests go straight to the agent's dispatcher, so its own decision is exercised
// without a connection between processes.
class MigrationEndToEnd : public InstallationTest {
protected:
    void SetUp() override {
        // The base fixture comes first because the installation and its folders are needed by what
        // follows: the program folder of the updater, the grants folder of the agent and the peer
        // path are all built from `installFolder`.
        InstallationTest::SetUp();
        completeInstallation();
        updaterSeams().programFolder = installFolder;
        ASSERT_EQ(platform::createFolders(settings), 0u);
        Gesture::useFolder(settings);
        // Gestures can be made on the engine's job thread while the test runs on its own, so the
        // list is filled under the mutex. Kind, step and result are joined by spaces, which is the
        // form the last check searches for.
        gestureHook() = [this](const Gesture& g) {
            std::lock_guard<std::mutex> lock(mutex);
            gestures.push_back(g.kind + " " + g.step + " " + g.result);
        };
        AgentServiceSettings agentSettings;
        agentSettings.grantsFolder = [] { return grantsFolderOf(installFolder + "\\TorvaNexoryAgent.exe"); };
        agentSettings.account = AccountView{};
        // The account is reduced to one answer, signed in, so the grants do not depend on a real
        // account.
        agentSettings.account->signedIn = [] { return true; };
        agent->service = std::make_shared<AgentService>(std::move(agentSettings));
        // The payload is handed over as a delivery grant asked by the app, with the installed
        // program's path as the peer. The captured fixture must outlive every call, which is why
        // TearDown clears this hook.
        grantAgent() = [this](std::vector<std::uint8_t> payload) {
            return dispatchRequest(*agent, MessageType::deliveryGrant, payload, PeerRole::nexory,
                                   agent_testing::peerOf(installFolder + "\\TorvaNexory.exe"));
        };
    }
    void TearDown() override {
        // These hooks and seams are global, and two of them hold a pointer to this fixture. They
        // are cleared before the base fixture is taken down, so that nothing calls into an object
        // that is going away.
        grantAgent() = nullptr;
        gestureHook() = {};
        Gesture::useFolder("");
        updaterSeams() = UpdaterSeams{};
        InstallationTest::TearDown();
    }
    static void settle(mig::WinEngine& engine) {
        // The wait is bounded: 60000 turns of 2 ms come to at least two minutes before it gives
        // up. A failed assertion here ends only this helper, and the test that called it
        // continues.
        for (int i = 0; i < 60000 && engine.jobRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(engine.jobRunning());
    }

    const std::string settings = "C:\\Users\\alice\\AppData\\Roaming\\TORVA\\Nexory";
    std::shared_ptr<DispatchContext> agent = std::make_shared<DispatchContext>();
    std::mutex mutex;
    std::vector<std::string> gestures;
};

TEST_F(MigrationEndToEnd, FoundMigratedAndRestoredThroughTheUpdaterService) {
    const std::string vst3 = plugins::usualFolders("vst3");
    const std::string binary = vst3 + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3";
    // The image is kept so that the file put back at the end can be compared with it byte by byte.
    const auto former = ts::formerReleaseImage("sonwick", "vst3", ts::formerReleaseVersion(0));
    ts::writeHostFile(machine.host(binary), std::string(former.begin(), former.end()));
    // The former setup's uninstall entry.
    const legacywin::UninstallRoots roots;
    {
        // The entry is created in the 64-bit view of the machine's registry, under the key path
        // that the later existence checks use. The block limits the key handle to this set-up.
        auto key = platform::reg::createKey(platform::reg::Root::localMachine, legacywin::keyPath(roots, "Torva Sonwick_is1"),
                                            platform::reg::allAccess | platform::reg::wow64Key64);
        ASSERT_TRUE(key);
        ASSERT_EQ(platform::reg::setString(key->key, "DisplayName", "Sonwick"), 0u);
    }

    // The host keeps a plain pointer to the installer, so it is declared before the engine and
    // destroyed after it.
    AsideInstaller installer(settings);
    mig::Host host;
    host.installer = &installer;
    // Only Sonwick has a descriptor. Any other name gets an empty value, so the engine has no new
    // edition to offer for it.
    host.descriptor = [](const juce::String& name) {
        return name == "Sonwick" ? juce::JSON::parse(R"({"version": "2.0.0", "artifacts": [{"format": "vst3"}]})") : juce::var();
    };
    host.dataFolder = juce::String(settings);
    mig::EngineSeams seams;
    // Pauses return at once, so the waits of the engine cost the test no time.
    seams.pause = [](std::chrono::milliseconds) {};
    // The second root is empty, which leaves the per-user folder out and limits this run to the
    // computer's places.
    mig::WinEngine engine(std::move(host), mig::Roots{install_testing::updatesFolder, {}}, std::move(seams));

    engine.refresh();
    // A refresh works in the background, as do the start and the restore below. A snapshot taken
    // before the job has ended could still show the earlier state.
    settle(engine);
    auto s = engine.snapshot();
    ASSERT_EQ(s.state, 2);
    // This has to stop the test on failure, because the next line reads the first item.
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_TRUE(s.items[0].copies[0].computer);

    ASSERT_TRUE(engine.start(false));
    settle(engine);
    s = engine.snapshot();
    ASSERT_EQ(installer.answers.size(), 1u);
    EXPECT_EQ(installer.answers[0].rfind("done", 0), 0u) << installer.answers[0];
    EXPECT_EQ(s.state, 6) << s.detail;
    EXPECT_EQ(s.failureStage, 0);  // the former setup's entry went aside
    // The copy must be gone from its place as well as reported as moved, and the uninstall entry
    // with it. Together with the "done" answer this ties the state of the engine to what is on the
    // machine.
    EXPECT_EQ(platform::entryKind(binary), platform::EntryKind::missing);
    EXPECT_FALSE(legacywin::keyExists(roots, 0, "Torva Sonwick_is1"));
    // The trace is given the snapshot of the finished run and has to come before the attempts are
    // loaded, as the checks below expect that run to be among them.
    ui::migrationTrace(s, false, settings, juce::Time::currentTimeMillis());
    const auto attempts = mig::loadAttempts(settings);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].outcome, "done");
    ASSERT_EQ(attempts[0].steps.size(), 1u);
    EXPECT_EQ(attempts[0].steps[0].state, "done");
    // Whether a product counts as migrated is worked out from the journal and the attempts
    // together, so both must have been written by now.
    EXPECT_EQ(mig::migratedProducts(mig::readJournal(settings), attempts), (std::set<juce::String>{"Sonwick"}));
    // Nothing left to migrate; the former edition may be put back.
    ASSERT_EQ(s.restorables.size(), 1u);
    EXPECT_TRUE(s.restorables[0].canRestore);

    ASSERT_EQ(engine.restore("sonwick", mig::RestoreReason::sound), mig::RestoreResult::started);
    settle(engine);
    s = engine.snapshot();
    // One former copy was set aside, so one result is expected, and 0 says that it is back.
    ASSERT_EQ(s.restoreFormats.size(), 1u);
    EXPECT_EQ(s.restoreFormats[0].result, 0);
    EXPECT_EQ(installer.removals, juce::StringArray({"Sonwick vst3"}));
    // The whole content is compared, so a file that merely exists at the right path would not
    // pass.
    EXPECT_EQ(ts::readHostFile(machine.host(binary)), std::string(former.begin(), former.end()));
    EXPECT_TRUE(legacywin::keyExists(roots, 0, "Torva Sonwick_is1"));
    const auto journal = mig::readJournal(settings);
    // Still one record: the restore changes the state of the existing one from "installed" to
    // "restored" and adds none. The reason is kept apart, in the journal's list of restored
    // products.
    ASSERT_EQ(journal.records.size(), 1u);
    EXPECT_EQ(journal.records[0].state, "restored");
    ASSERT_EQ(journal.restored.size(), 1u);
    EXPECT_EQ(journal.restored[0].reason, "sound");
    // Found again, put back by the user: waiting on its retry card.
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0].status, 2);
    // No request is left in the pending folder.
    EXPECT_TRUE(platform::listFolder(install_testing::updatesFolder + "\\pending", "legacy-*")->empty());
    // The hook writes to this list from other threads, so reading it takes the same mutex even
    // though the last job has settled.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_NE(std::find(gestures.begin(), gestures.end(), "service restore done"), gestures.end());
}

}  // namespace
