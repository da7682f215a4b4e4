#pragma once
// A shell built over the doubles, with the framework started for components
// (no display), a wall clock the test moves, and a session of three
// products "a", "b" and "c" that are not installed yet.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/core/gesture.h"
#include "app/core/service_hooks.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/shell/shell.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/shell/shell_fakes.h"
#include "tests/app/store/store_test_support.h"

namespace shell_testing {

using look_tests::pump;

// Every gesture written while it lives.
class Gestures {
public:
    Gestures() {
        torva::nexory::gestureHook() = [this](const Gesture& g) { written.push_back(g); };
    }
    ~Gestures() { torva::nexory::gestureHook() = nullptr; }
    std::vector<Gesture> written;
};

inline juce::var productRecord(const juce::String& id, const juce::String& version = "2.0") {
    auto* record = new juce::DynamicObject();
    record->setProperty("productId", id);
    record->setProperty("name", id.toUpperCase());
    auto* build = new juce::DynamicObject();
    build->setProperty("productId", id);
    build->setProperty("version", version);
    build->setProperty("formats", juce::Array<juce::var>{"vst3"});
    record->setProperty("installation", store_testing::descriptorOf(juce::var(build)));
    return juce::var(record);
}

inline ui::Session threeProducts(std::int64_t readAt) {
    ui::Session session;
    session.account = "ana@example.test";
    session.displayName = "Ana";
    session.origin = "https://store.example.test";
    session.readAt = readAt;
    for (const char* id : {"a", "b", "c"})
        session.products.push_back({juce::String(id).toUpperCase(), id, productRecord(id), true});
    return session;
}

// Placed copies of the products' `buildId` at `version`, in the shared VST3
// folder.
inline ui::Installed placedCopiesOf(std::initializer_list<const char*> ids, const char* buildId, const char* version) {
    ui::Installed installed;
    installed.known = true;
    for (const char* id : ids) {
        ui::InstalledCopy copy;
        copy.productId = id;
        copy.buildId = buildId;
        copy.version = version;
        copy.format = "vst3";
        copy.path = juce::String("C:\\Program Files\\Common Files\\VST3\\") + id + ".vst3";
        copy.placed = true;
        installed.copies.push_back(copy);
    }
    return installed;
}

// Copies of the products' build b-1, version 1.4: each of them has an update
// waiting in threeProducts.
inline ui::Installed olderCopiesOf(std::initializer_list<const char*> ids) { return placedCopiesOf(ids, "b-1", "1.4"); }

// Each rig's counter clock starts far from the last one's, so that the
// process-wide double-press guard never links presses of two tests.
inline double nextCounterStart() {
    static double start = 1.0e7;
    start += 1.0e6;
    return start;
}

struct ShellRig {
    look_tests::ManualClock counter{nextCounterStart()};
    std::shared_ptr<InstallerState> installer = std::make_shared<InstallerState>();
    std::shared_ptr<InventoryState> inventory = std::make_shared<InventoryState>();
    std::shared_ptr<EngineState> engine = std::make_shared<EngineState>();
    std::shared_ptr<ViewState> view = std::make_shared<ViewState>();
    std::shared_ptr<HelpServicesRecord> help = std::make_shared<HelpServicesRecord>();
    HelpServices helpServices{help};
    std::shared_ptr<PagesRecord> pages = std::make_shared<PagesRecord>();
    std::shared_ptr<UsageRecord> usage = std::make_shared<UsageRecord>();
    std::unique_ptr<TestInbox> inbox = std::make_unique<TestInbox>();
    std::shared_ptr<ServicesRecord> services = std::make_shared<ServicesRecord>();
    std::shared_ptr<PicturesRecord> picturesSeen = std::make_shared<PicturesRecord>();
    bool withInbox = false;     // the shell knows a support inbox
    bool withServices = false;  // the application's services are filled
    // The installer's test of a failure cause; empty: every cause holds.
    std::function<bool(const juce::String& cause)> causeHolds;
    // The copies a folder change would move, by format; empty: no move action.
    std::function<std::vector<ui::FolderMove>(const juce::String& format)> moves;
    std::string settingsFolder;
    std::function<std::vector<FoundPlace>()> places;  // the places scan the shell is given
    std::shared_ptr<std::int64_t> clock = std::make_shared<std::int64_t>(1700000000000);
    ui::PictureStore::Clock pictureClock;  // the picture loader's; empty: the real one
    int refreshes = 0, signOuts = 0, readsAsked = 0;
    std::vector<bool> draftCalls;
    std::unique_ptr<ui::Shell> shell;
    juce::Component window;  // the shell's parent, as the main panel is

    // The shell's help state.
    ui::HelpState& helpState() { return *shell->actions.help; }

    explicit ShellRig(bool build = true, bool withEngine = true) {
        look_tests::startGui();
        inventory->installed.known = true;
        if (build)
            make(withEngine);
    }
    ~ShellRig() {
        help->holdRuns = false;
        shell.reset();
        inbox.reset();
        if (withServices) {
            incidentHooks().event = nullptr;
            dawRunningHook() = {};
            migrationLogHook() = nullptr;
        }
        pump(5);
    }

    ui::ShellParts parts(bool withEngine) {
        ui::ShellParts p;
        auto pagesRecord = pages;
        p.pages = [pagesRecord](const ui::PageRequest& request, ui::Actions& actions,
                                const ui::Session& session) -> std::unique_ptr<ui::Screen> {
            pagesRecord->built.emplace_back(request.page, request.argument);
            pagesRecord->requests.push_back(request);
            pagesRecord->hooks = request.hooks;
            if (pagesRecord->make)
                if (auto made = pagesRecord->make(request, actions, session))
                    return made;
            return std::make_unique<TestPage>(actions, session, request.page, request.argument);
        };
        auto installerState = installer;
        p.installer = [installerState] { return std::make_unique<FakeInstaller>(installerState); };
        auto inventoryState = inventory;
        p.inventory = [inventoryState] { return std::make_unique<FakeInventory>(inventoryState); };
        if (withEngine) {
            auto engineState = engine;
            p.migrationEngine = [engineState](migration::Host host) {
                engineState->host = std::move(host);
                return std::make_unique<FakeEngine>(engineState);
            };
        }
        auto viewState = view;
        p.migrationView = [viewState](const ui::Session&, ui::MigrationColumn::Calls calls,
                                      std::function<void()> finished, std::function<void()> cross,
                                      std::shared_ptr<ui::CatalogueImages>) {
            viewState->calls = std::move(calls);
            viewState->finished = std::move(finished);
            viewState->cross = std::move(cross);
            return std::make_unique<FakeMigrationView>(viewState);
        };
        auto usageRecord = usage;
        p.usageQuestion = [usageRecord](bool large, std::vector<ui::UsageQuestionPlugin> plugins,
                                        std::shared_ptr<ui::CatalogueImages> pictures, std::function<void(bool)> answer,
                                        std::function<void()>) {
            ++usageRecord->made;
            usageRecord->large = large;
            usageRecord->pictures = std::move(pictures);
            usageRecord->plugins = std::move(plugins);
            usageRecord->answer = std::move(answer);
            auto screen = std::make_unique<juce::Component>();
            screen->setWantsKeyboardFocus(true);
            return screen;
        };
        if (withServices) {
            auto record = services;
            auto& s = p.services;
            s.usageOutcome = [record](const std::string& action, const std::string& result, long long ms) {
                record->usage.add(juce::String(action) + " " + result + " " + juce::String(ms));
            };
            s.usageInstalled = [record](const InstallProgress&) { ++record->installedHooks; };
            s.outcomeSummary = [record](const InstallProgress& progress, bool redone) {
                record->summaries.emplace_back(progress.subject, redone);
            };
            s.migrationJournal = [record](const std::string&) { return record->journal; };
            s.migratedProducts = [record](const std::string&) { return record->migrated; };
            s.dawBusy = [record](const juce::String& reason) {
                record->dawBusyReasons.add(reason);
                return true;
            };
            // The application's process-wide hooks, for this rig's life.
            incidentHooks().event = [record](std::string_view word) { record->incidents.add(juce::String(std::string(word))); };
            dawRunningHook() = {};
            dawRunningHook().check = [record] {
                ++record->dawAsks;
                return record->dawRunning;
            };
            migrationLogHook() = [record](const juce::String& line) { record->migrationLog.add(line); };
        }
        // The real loader over an exchange that records the addresses asked
        // and answers `pictureBody` (nothing when it is empty).
        auto seen = picturesSeen;
        p.pictures = [seen, pictureTime = pictureClock](std::function<void()> ready, std::function<void()> refused,
                                                         std::size_t budget) {
            auto fetch = [seen](const std::string& url, const std::atomic<bool>&) {
                std::lock_guard<std::mutex> lock(seen->mutex);
                seen->fetched.push_back(url);
                if (seen->body.empty()) return ui::CatalogueImages::Fetched{};
                return ui::CatalogueImages::Fetched{200, true, seen->body};
            };
            auto loader = std::make_shared<ui::CatalogueImages>(std::move(ready), std::move(refused), budget, fetch,
                                                                pictureTime);
            seen->loader = loader;
            return loader;
        };
        p.settingsFolder = settingsFolder;
        p.places = places;
        if (moves)
            p.folders.moves = [this](const juce::String& format, const ui::Installed&, const folders::Settings&) {
                return moves(format);
            };
        if (causeHolds)
            p.failureCauseHolds = [this](const juce::String& cause, const folders::Settings&) { return causeHolds(cause); };
        auto time = clock;
        p.clock = [time] { return *time; };
        p.filesOrigin = "https://files.example.test";
        return p;
    }

    void make(bool withEngine = true) {
        shell = std::make_unique<ui::Shell>([this] { ++refreshes; }, [this] { ++signOuts; },
                                            [this](bool shown) { draftCalls.push_back(shown); }, parts(withEngine));
        shell->requestRead = [this] { ++readsAsked; };
        if (withInbox) {
            inbox->accountKey = "ana@example.test";
            shell->setInbox(inbox.get());
        }
        window.setSize(1280, 800);
        window.addAndMakeVisible(*shell);
        shell->setBounds(window.getLocalBounds());
    }

    // Takes the session as a reading would hand it over, read just now.
    void take(ui::Session session) {
        session.readAt = *clock;
        shell->applySession(std::move(session));
        pump(5);
    }

    void advance(std::int64_t ms) { *clock += ms; }

    // The engine's snapshot in a new state, as the shell's next tick takes it.
    void migrationState(int state) {
        engine->snapshot.state = state;
        ++engine->snapshot.revision;
        shell->migrationTickSoon();
        pump(10);
    }

    // The starts the installer saw, by product id.
    juce::StringArray started() {
        std::lock_guard<std::mutex> lock(installer->mutex);
        juce::StringArray ids;
        for (const auto& s : installer->starts)
            ids.add(s.productId);
        return ids;
    }

    // The operation ends: the installer is free again.
    void finishOperation() {
        std::lock_guard<std::mutex> lock(installer->mutex);
        installer->progress.busy = false;
    }

    InstallQueue queue() { return shell->actions.queue(); }
    juce::String toastText() { return shell->toastBox().isVisible() ? shell->toastBox().message() : juce::String(); }
};

}  // namespace shell_testing
