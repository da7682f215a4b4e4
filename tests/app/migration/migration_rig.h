/*
 * Runs the real WinEngine against scripted surroundings and records what it does to them. The
 * fixture's makeEngine wires the engine to the fixture's own members: the installer double, the
 * deliveries by product name, the folder settings, a clock and a busy flag the test sets. A test
 * fills those members, builds the engine, starts a job, waits with settle, then reads the recorded
 * lists. Two mutexes guard the shared data, one inside the installer and gestureMutex in the
 * fixture, because the engine's job may call in while the test reads.
 */
#pragma once
// A stand-in machine for the migration: former copies placed in the
// plug-in folders, a settings folder, and an installer double whose
// outcomes the test scripts (it changes nothing on disk).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/core/gesture.h"
#include "app/install/installer.h"
#include "app/migration/win_engine.h"
#include "tests/common/legacy/legacy_test_support.h"

namespace migration_testing {

using namespace torva::nexory;
namespace mig = torva::nexory::migration;

inline juce::var json(const char* text) { return juce::JSON::parse(juce::String(text)); }

// The delivery of a current product offering these formats.
inline juce::var deliveryOf(const juce::String& name, const juce::StringArray& formats) {
    // The JSON is joined by hand, so a name or format holding a quote or backslash would break it.
    // For vst3 and aax the text becomes two objects with one comma, as the first pass finds it
    // empty.
    juce::String artifacts;
    for (const auto& format : formats)
        artifacts += (artifacts.isEmpty() ? "" : ",") + juce::String("{\"format\":\"") + format + "\"}";
    return json(("{\"product\":\"" + name + "\",\"version\":\"2.0.0\",\"artifacts\":[" + artifacts + "]}").toRawUTF8());
}

inline replace::Outcome outcomeOf(int code, const char* cause = "", bool allBack = true) {
    replace::Outcome outcome;
    outcome.code = code;
    outcome.step.cause = cause;
    outcome.everythingPutBack = allBack;
    return outcome;
}

class ScriptedInstaller : public Installer {
public:
    bool start(const juce::String&, const juce::var& delivery, const Options& options) override {
        // Held until the return, onStart included: a hook that calls back into progress, look or
        // release on the same thread would deadlock, as std::mutex is not recursive.
        std::unique_lock<std::mutex> lock(mutex);
        if (throwOnStart) throw std::runtime_error("boom");
        started.add(delivery.getProperty("product", {}).toString() + " " + options.from);
        // The outcome is set at the start, not at the end; a product with no script succeeds with
        // code 1. count comes first because operator[] would insert an empty outcome.
        last = outcomes.count(delivery.getProperty("product", {}).toString())
                   ? outcomes[delivery.getProperty("product", {}).toString()]
                   : outcomeOf(1);
        // Without holdBusy the install is already over when start returns. A refused start
        // (acceptStarts false) has still been recorded and has replaced last.
        running = holdBusy;
        if (onStart) onStart(delivery.getProperty("product", {}).toString());
        return acceptStarts;
    }
    bool relocate(const juce::String&) override { return false; }
    bool remove(const juce::String&) override { return false; }
    // The restore removes an edition's formats, never the unticked ones.
    bool removeFormat(const juce::String& productId, const juce::StringArray& formats) override {
        std::lock_guard<std::mutex> lock(mutex);
        removed.add(productId + " " + formats.joinIntoString(","));
        last = outcomeOf(1);
        return true;
    }
    bool removeFormats(const formats::PerProduct& unwanted) override {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [product, list] : unwanted) untickedRemoved.add(product + " " + list.joinIntoString(","));
        last = outcomeOf(1);
        return true;
    }
    InstallProgress progress() override {
        std::lock_guard<std::mutex> lock(mutex);
        InstallProgress p;
        p.busy = running;
        // Read from last whatever busy says, so a held install can report busy and succeeded
        // together.
        p.succeeded = last.code == 1;
        p.percent = 50;
        return p;
    }
    bool cancel() override {
        std::lock_guard<std::mutex> lock(mutex);
        // holdBusy stays as it was, so after a held install the next start is busy again, unlike
        // after release; last keeps its outcome too.
        cancelled = true;
        running = false;
        return false;
    }
    replace::Outcome look(const juce::var& delivery, const Options&) override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto name = delivery.getProperty("product", {}).toString();
        looked.add(name);
        // An unscripted look gives code 0, where an unscripted start gives 1; last is untouched.
        return looks.count(name) ? looks[name] : outcomeOf(0);
    }
    replace::Outcome lastOutcome() override {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        holdBusy = running = false;
    }
    void setFormats(const formats::Settings&) override {}
    void setFolders(const folders::Settings&) override {}
    void setLinkSource(LinkSource) override {}
    formats::PerProduct takeAddedFormats() override { return {}; }
    void setFilesOrigin(const juce::String&) override {}
    void setDataFolder(const juce::String&) override {}
    void setPlaces(std::function<std::vector<FoundPlace>()>) override {}

    std::mutex mutex;
    std::function<void(const juce::String& product)> onStart;  // what the install does on disk
    std::map<juce::String, replace::Outcome> outcomes, looks;
    replace::Outcome last;
    juce::StringArray started, removed, untickedRemoved, looked;
    bool acceptStarts = true, holdBusy = false, running = false, cancelled = false, throwOnStart = false;
};

class MigrationTest : public legacy_testing::LegacyTest {
public:
    void SetUp() override {
        LegacyTest::SetUp();
        ASSERT_EQ(platform::createFolders(settingsFolder), 0u);
        ASSERT_EQ(platform::createFolders(testing_support::pendingFolder), 0u);
        // The hook outlives the fixture it captures, so TearDown has to clear it.
        torva::nexory::gestureHook() = [this](const Gesture& g) {
            std::lock_guard<std::mutex> lock(gestureMutex);
            gestures.push_back(g);
        };
    }
    void TearDown() override {
        torva::nexory::gestureHook() = {};
        LegacyTest::TearDown();
    }

    // How many times the engine told its host the snapshot changed.
    std::atomic<int> published{0};

    // The lambdas capture the fixture and the host points at its installer, so the engine must be
    // destroyed before the fixture.
    std::unique_ptr<mig::WinEngine> makeEngine() {
        mig::Host host;
        host.installer = &installer;
        host.descriptor = [this](const juce::String& name) {
            std::lock_guard<std::mutex> lock(gestureMutex);
            return deliveries.count(name) ? deliveries[name] : juce::var();
        };
        host.folders = [this] {
            std::lock_guard<std::mutex> lock(gestureMutex);
            return folderSettings;
        };
        host.dawBusy = [this] { return daw.load(); };
        host.dataFolder = juce::String(settingsFolder);
        host.changed = [this] { ++published; };
        mig::EngineSeams seams;
        seams.nowMs = [this] { return nowMs.load(); };
        // Ignores the asked length: long waits in the engine shrink to about a millisecond but
        // still give up the processor.
        seams.pause = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        seams.looked = [this](bool afterRefresh) {
            std::lock_guard<std::mutex> lock(gestureMutex);
            looks.push_back(afterRefresh);
        };
        return std::make_unique<mig::WinEngine>(std::move(host), mig::Roots{testing_support::updatesFolder, localAppData},
                                                std::move(seams));
    }
    static void settle(mig::WinEngine& engine) {
        // At least five seconds of one-millisecond naps before giving up. The ASSERT below returns
        // from settle alone, so a caller goes on unless it checks for the failure.
        for (int i = 0; i < 5000 && engine.jobRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(engine.jobRunning());
    }
    std::vector<Gesture> gesturesOf(const std::string& step) {
        std::lock_guard<std::mutex> lock(gestureMutex);
        std::vector<Gesture> found;
        for (const auto& g : gestures)
            if (g.step == step) found.push_back(g);
        return found;
    }
    void placeKnown(const std::string& product, const std::string& fileName, const std::string& format) {
        // These two formats are placed as bundles, the rest as single files.
        if (format == "vst3" || format == "aax")
            placeBundle(usual(format), fileName, known(product, format));
        else
            placeFile(usual(format), fileName, known(product, format));
    }

    const std::string settingsFolder = "C:\\Users\\alice\\AppData\\Roaming\\TORVA\\Nexory";
    const std::string localAppData = "C:\\Users\\alice\\AppData\\Local";
    ScriptedInstaller installer;
    // Also guards looks, deliveries and folderSettings; a test changing them while a job runs has
    // to take it.
    std::mutex gestureMutex;
    std::vector<Gesture> gestures;
    std::vector<bool> looks;
    std::map<juce::String, juce::var> deliveries;
    folders::Settings folderSettings;
    std::atomic<bool> daw{false};
    std::atomic<std::int64_t> nowMs{1741947302000};  // 2025-03-14 10:15:02 UTC
};

}  // namespace migration_testing
