#pragma once
// Doubles of the shell's neighbours: an installer whose operations are
// scripted (and which may fetch delivery links on a thread of its own, as
// the real one does), an inventory, a migration engine and screen, a help
// model, a usage question and a page factory that records what it built.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/install/installer.h"
#include "app/install/inventory.h"
#include "app/look/screen.h"
#include "app/migration/engine.h"
#include "app/migration/migration_view.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/shell/shell_parts.h"
#include "app/support/help_services.h"
#include "app/support/help_state.h"
#include "app/support/inbox.h"

namespace shell_testing {

using namespace torva::nexory;

struct InstallerState {
    std::mutex mutex;
    InstallProgress progress;
    struct Start {
        juce::String productId, origin;
        Installer::Options options;
    };
    std::vector<Start> starts;
    juce::StringArray removes, relocates, editionRemovals;
    int formatRemovals = 0;
    juce::String dataFolder;
    std::function<std::vector<FoundPlace>()> places;
    bool refuse = false;        // every operation is refused
    bool fetchLinks = false;    // a start asks for the delivery links on a thread
    bool finishAtOnce = false;  // a start ends at once (not busy afterwards)
    Installer::LinkSource links;
    std::atomic<bool> linksReturned{false};
    std::atomic<bool> destroyed{false};
    formats::Settings formats;
    folders::Settings folders;
    juce::String filesOrigin;
    int cancels = 0;
    std::atomic<bool> cancelled{false};  // the flag a link wait watches
    formats::PerProduct added;  // formats installs put in beyond those ticked
    std::function<void()> wake;  // what the shell gave for an operation's start and end
};

class FakeInstaller : public Installer {
public:
    explicit FakeInstaller(std::shared_ptr<InstallerState> s) : state(std::move(s)) {}
    ~FakeInstaller() override {
        if (thread.joinable())
            thread.join();
        state->destroyed = true;
    }

    bool start(const juce::String& origin, const juce::var& delivery, const Options& options) override {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->refuse || state->progress.busy)
            return false;
        const juce::String id = delivery.getProperty("productId", {}).toString();
        state->starts.push_back({id, origin, options});
        begin(id);
        if (state->fetchLinks) {
            auto links = state->links;
            auto shared = state;
            lock.unlock();
            if (thread.joinable())
                thread.join();
            shared->cancelled = false;
            thread = std::thread([links, shared, id] {
                links(id, true, &shared->cancelled);
                shared->linksReturned = true;
            });
        }
        return true;
    }
    bool relocate(const juce::String& format) override { return simple(state->relocates, format, "folders"); }
    bool remove(const juce::String& productId) override {
        if (!simple(state->removes, productId, productId))
            return false;
        std::lock_guard<std::mutex> lock(state->mutex);
        state->progress.uninstalling = true;
        return true;
    }
    bool removeFormat(const juce::String& productId, const juce::StringArray& formats) override {
        if (!simple(state->editionRemovals, productId + " " + formats.joinIntoString(","), productId))
            return false;
        return true;
    }
    bool removeFormats(const formats::PerProduct&) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->refuse || state->progress.busy)
            return false;
        ++state->formatRemovals;
        begin("formats");
        return true;
    }
    InstallProgress progress() override {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->progress;
    }
    bool cancel() override {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->cancels;
        return state->cancelled.exchange(true);
    }
    void setFormats(const formats::Settings& settings) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->formats = settings;
    }
    void setFolders(const folders::Settings& settings) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->folders = settings;
    }
    void setLinkSource(LinkSource source) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->links = std::move(source);
    }
    formats::PerProduct takeAddedFormats() override {
        std::lock_guard<std::mutex> lock(state->mutex);
        return std::exchange(state->added, {});
    }
    void setFilesOrigin(const juce::String& origin) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->filesOrigin = origin;
    }
    void setDataFolder(const juce::String& folder) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->dataFolder = folder;
    }
    void setPlaces(std::function<std::vector<FoundPlace>()> places) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->places = std::move(places);
    }
    void setWake(std::function<void()> wake) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->wake = std::move(wake);
    }

private:
    void begin(const juce::String& subject) {
        state->progress = InstallProgress{};
        state->progress.subject = subject;
        state->progress.busy = !state->finishAtOnce;
        state->progress.operation = "op-" + subject;
    }
    bool simple(juce::StringArray& calls, const juce::String& argument, const juce::String& subject) {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->refuse || state->progress.busy)
            return false;
        calls.add(argument);
        begin(subject);
        return true;
    }

    std::shared_ptr<InstallerState> state;
    std::thread thread;
};

struct InventoryState {
    ui::Installed installed;
    int passes = 0;
    formats::Settings formats;
    folders::Settings folders;
    std::function<void()> wake;
};

class FakeInventory : public Inventory {
public:
    explicit FakeInventory(std::shared_ptr<InventoryState> s) : state(std::move(s)) {}
    void setFormats(const formats::Settings& settings) override { state->formats = settings; }
    void setFolders(const folders::Settings& settings) override { state->folders = settings; }
    void processLeftovers() override { ++state->passes; }
    ui::Installed snapshot() override { return state->installed; }
    void setWake(std::function<void()> wake) override { state->wake = std::move(wake); }

private:
    std::shared_ptr<InventoryState> state;
};

struct EngineState {
    migration::Snapshot snapshot;
    bool startAnswer = false;
    migration::RestoreResult restoreAnswer = migration::RestoreResult::started;
    juce::StringArray calls;
    migration::Host host;
    std::atomic<bool> destroyed{false};
};

class FakeEngine : public migration::Engine {
public:
    explicit FakeEngine(std::shared_ptr<EngineState> s) : state(std::move(s)) {}
    ~FakeEngine() override { state->destroyed = true; }
    bool start(bool betas) override {
        state->calls.add(betas ? "start betas" : "start");
        return state->startAnswer;
    }
    void refresh() override { state->calls.add("refresh"); }
    void acknowledge() override { state->calls.add("acknowledge"); }
    migration::RestoreResult restore(const juce::String& productId, migration::RestoreReason) override {
        state->calls.add("restore " + productId);
        return state->restoreAnswer;
    }
    void retryCardSeen(const juce::String& item) override { state->calls.add("seen " + item); }
    void declineRetry(const juce::String& item) override { state->calls.add("decline " + item); }
    void retry(bool replace) override { state->calls.add(replace ? "retry yes" : "retry no"); }
    migration::Snapshot snapshot() override { return state->snapshot; }

private:
    std::shared_ptr<EngineState> state;
};

struct ViewState {
    std::vector<int> modes;  // one per show
    int restyles = 0;
    bool crossVisible = true;
    bool questionPanel = false;
    ui::MigrationColumn::Calls calls;
    std::function<void()> finished, cross;
};

// Paints a plain card so that renders show where the screen lies.
class FakeMigrationView : public ui::MigrationView {
public:
    explicit FakeMigrationView(std::shared_ptr<ViewState> s) : state(std::move(s)) {}
    void show(const migration::Snapshot&, int mode, bool, bool) override {
        shownMode = mode;
        state->modes.push_back(mode);
    }
    void restyle() override { ++state->restyles; }
    int mode() const override { return shownMode; }
    bool crossShown() const override { return state->crossVisible; }
    bool questionShown() const override { return state->questionPanel; }
    void paint(juce::Graphics& g) override {
        g.fillAll(juce::Colour(0xff223344u));
        g.setColour(juce::Colours::white);
        g.drawText("migration screen, mode " + juce::String(shownMode), getLocalBounds(), juce::Justification::centred);
    }

private:
    std::shared_ptr<ViewState> state;
    int shownMode = 0;
};

// The help flow's services while a rig lives: the links and lines they
// were given, whether links open, and diagnostics that run until cancelled
// when asked to.
struct HelpServicesRecord {
    juce::StringArray opened;  // targets
    juce::StringArray logged;
    juce::StringArray copied;
    bool opens = true;
    bool copies = true;
    std::atomic<bool> holdRuns{false};
};

class HelpServices {
public:
    explicit HelpServices(std::shared_ptr<HelpServicesRecord> r) : record(std::move(r)) {
        auto& s = help::services();
        s = {};
        auto rec = record;
        s.openLink = [rec](const juce::String& target, const juce::String&) {
            rec->opened.add(target);
            return rec->opens;
        };
        s.log = [rec](const juce::String& line) { rec->logged.add(line); };
        s.copyText = [rec](const juce::String& text) {
            rec->copied.add(text);
            return rec->copies;
        };
        s.runDiagnostic = [rec](const diagnostic::Options&, const std::atomic<bool>* cancel) {
            while (rec->holdRuns.load() && (cancel == nullptr || !cancel->load())) juce::Thread::sleep(2);
            diagnostic::Result result;
            result.incomplete = true;
            return result;
        };
    }
    ~HelpServices() { help::services() = {}; }

private:
    std::shared_ptr<HelpServicesRecord> record;
};

// A page of a fixed height that says which page it is.
class TestPage : public ui::Screen {
public:
    TestPage(ui::Actions& a, const ui::Session& s, ui::Page p, juce::String arg)
        : Screen(a, s), page(p), argument(std::move(arg)) {}
    int arrange(int) override { return height; }
    void paint(juce::Graphics& g) override {
        g.setColour(juce::Colours::grey.withAlpha(0.3f));
        g.drawRect(getLocalBounds().reduced(20), 2);
    }
    ui::Page page;
    juce::String argument;
    int height = 300;
    std::unique_ptr<juce::Component> keep;  // a child a test gives the page
};

struct PagesRecord {
    std::vector<std::pair<ui::Page, juce::String>> built;
    std::vector<ui::PageRequest> requests;
    ui::PageHooks hooks;
    // A test's own page for a request; null: the plain test page.
    ui::PageFactory make;
};

// The support inbox model over a recording engine: what it asks for is
// listed, its clock is fixed, its threads are what a test sets.
class TestInbox : public inbox::Inbox {
public:
    juce::StringArray calls;  // "list", "thread <id>"
    bool accepted = true;     // the agent's version issues support tokens

    std::int64_t now() override { return 1700000000000; }
    bool accountCheck(const juce::String&) override { return accepted; }
    void startList() override { calls.add("list"); }
    void startThread(const juce::String& id) override { calls.add("thread " + id); }
    void startReply(const juce::String&, const inbox::Outgoing&) override {}
    void startWrite(supportsend::Draft) override {}
    void startPicture(const juce::String&, int, const juce::Image&) override {}
    void startPicture(const juce::String&, int, const std::string&) override {}
    void cancelAll() override {}
    inbox::ReadMarks readMarks(const juce::String&) override { return {}; }
    bool writeMarks(const juce::String&) override { return true; }
    void timerCallback() override {}

    // A thread of the list; its last reply above the read mark when fresh.
    void addThread(const juce::String& id, const juce::String& title, const juce::String& product, bool fresh) {
        inbox::ThreadSummary summary;
        summary.id = id;
        summary.title = title;
        summary.productId = product;
        summary.lastReply = 7;
        summaries.push_back(summary);
        marks.seed = false;
        if (!fresh)
            marks.raise(id, 7);
    }
};

// What the shell told the application's services, and what they answer.
struct ServicesRecord {
    juce::StringArray incidents;
    juce::StringArray usage;  // "action result ms"
    int installedHooks = 0;
    bool dawRunning = false;
    int dawAsks = 0;
    std::vector<std::pair<juce::String, bool>> summaries;  // subject, redone after a DAW
    juce::var journal;
    std::set<juce::String> migrated;
    juce::StringArray migrationLog;
    juce::StringArray dawBusyReasons;
};

struct PicturesRecord {
    std::mutex mutex;
    std::vector<std::string> fetched;  // addresses the loader's worker asked for
    std::string body;                  // what every address answers; empty: nothing
    std::weak_ptr<ui::CatalogueImages> loader;
};

struct UsageRecord {
    std::function<void(bool)> answer;
    int made = 0;
    bool large = false;
    std::shared_ptr<ui::CatalogueImages> pictures;  // the loader the screen was given
    std::vector<ui::UsageQuestionPlugin> plugins;
};

}  // namespace shell_testing
