#pragma once
// Page actions filled with test lambdas that record what they were asked,
// settings a test sets directly, and a session; the framework started for
// components (no display).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/actions/actions.h"
#include "app/actions/support_ui.h"
#include "app/look/language.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/formats/format_texts.h"
#include "app/store/catalogue/format_view.h"
#include "app/store/catalogue/session.h"
#include "app/support/inbox.h"
#include "tests/app/look/gui_environment.h"

namespace pages_testing {

using namespace torva::nexory;

// Lists keep the order of calls and repeated ones, so a test can check that an action ran exactly
// once.
struct Recorded {
    std::vector<std::pair<ui::Page, juce::String>> shown;
    std::vector<std::pair<juce::String, juce::String>> links;  // url, purpose
    std::vector<std::pair<juce::String, bool>> formatsSet;
    std::vector<bool> choosingSet;
    std::vector<bool> foldersSet;
    std::vector<juce::String> chosenFolders, appliedFolders;
    std::vector<appearance::Language> languages;
    std::vector<juce::String> said;
    int signOuts = 0;
    int removals = 0;
};

// The switches the actions read and write.
struct Switches {
    bool loginItem = false, notifications = true, updateReports = true, usage = false, improvement = true;
    bool usageApplies = true, usageActive = true;
    appearance::Language language = appearance::Language::french;
};

// An inbox that does no work: its state is what a test puts in it.
class TestInbox : public inbox::Inbox {
public:
    bool accountAllowed = true;
    bool accountCheck(const juce::String&) override { return accountAllowed; }
    void startList() override {}
    void startThread(const juce::String&) override {}
    void startReply(const juce::String&, const inbox::Outgoing&) override {}
    void startWrite(supportsend::Draft) override {}
    void startPicture(const juce::String&, int, const juce::Image&) override {}
    void startPicture(const juce::String&, int, const std::string&) override {}
    void cancelAll() override {}
    // No marks are read back and a write reports success without storing anything, so marks last
    // only as long as this object.
    inbox::ReadMarks readMarks(const juce::String&) override { return {}; }
    bool writeMarks(const juce::String&) override { return true; }
    void timerCallback() override {}

    // A thread whose last reply is numbered `lastReply`, read up to `read`.
    void addThread(const juce::String& id, std::int64_t lastReply, std::int64_t read) {
        inbox::ThreadSummary summary;
        summary.id = id;
        summary.lastReply = lastReply;
        summaries.push_back(summary);
        // With `read` at 0 no mark is raised. For example, lastReply 5 and read 3 give a summary
        // ending at 5 and a mark at 3.
        if (read > 0) marks.raise(id, read);
    }
};

struct Rig {
    Recorded seen;
    Switches on;
    ui::FormatsView formats;
    ui::FoldersView folders;
    InstallProgress progress;
    ui::Session session;
    ui::Actions actions;

    Rig() {
        look_tests::startGui();
        // Before `::` only a namespace or type name is looked up, so this is not the member
        // `formats`. That state lives outside the rig, hence the reset here and in the destructor,
        // which keeps one test's formats from the next.
        formats::current() = {};
        session.account = "ana@example.test";
        session.agentVersion = "1.4.2";
        formats.choosing = true;
        for (const char* name : {"vst3", "aax", "clap", "vst2"}) formats.rows.push_back({name, true, 0, 0});
        folders.rows = {{"vst3", "C:\\Program Files\\Common Files\\VST3", true, false, false, 0},
                        {"vst2", "C:\\Program Files\\Steinberg\\VstPlugins", true, false, false, 0},
                        {"clap", "C:\\Program Files\\Common Files\\CLAP", true, false, false, 0}};
        fillAll();
    }
    ~Rig() {
        formats::current() = {};
        // The members are still alive in the destructor's body, so callbacks run by this pump can
        // use them.
        look_tests::pump(5);
    }

    void fillAll() {
        auto& a = actions;
        a.show = [this](ui::Page page, const juce::String& argument) { seen.shown.emplace_back(page, argument); };
        a.say = [this](const juce::String& message) { seen.said.push_back(message); };
        a.signOut = [this] { ++seen.signOuts; };
        a.openLink = [this](const juce::String& url, const char* purpose) { seen.links.emplace_back(url, purpose); };
        a.progress = [this] { return progress; };
        a.loginItemOn = [this] { return on.loginItem; };
        a.setLoginItem = [this](bool v) { on.loginItem = v; };
        a.notificationsOn = [this] { return on.notifications; };
        a.setNotifications = [this](bool v) { on.notifications = v; };
        a.updateReportsOn = [this] { return on.updateReports; };
        a.setUpdateReports = [this](bool v) { on.updateReports = v; };
        a.supportOn = [this] { return on.usage; };
        a.setUsageConsent = [this](bool v) { on.usage = v; };
        a.usageApplies = [this] { return on.usageApplies; };
        a.improvementOn = [this] { return on.improvement; };
        a.setImprovement = [this](bool v) { on.improvement = v; };
        a.usageActive = [this] { return on.usageActive; };
        // Returns a copy: a page holding an earlier result sees later edits to the rig's view only
        // when it asks again.
        a.formats = [this] { return formats; };
        a.setChoosingFormats = [this](bool v) { seen.choosingSet.push_back(v); };
        a.setFormat = [this](const juce::String& f, bool v) { seen.formatsSet.emplace_back(f, v); };
        a.removeUntickedFormats = [this] { ++seen.removals; };
        a.folders = [this] { return folders; };
        a.setCustomFolders = [this](bool v) { seen.foldersSet.push_back(v); };
        // No chooser opens; the component is ignored and only the format is noted.
        a.chooseFolder = [this](const juce::String& f, juce::Component&) { seen.chosenFolders.push_back(f); };
        a.applyFolders = [this](const juce::String& f) { seen.appliedFolders.push_back(f); };
        a.language = [this] { return on.language; };
        // `on.language` stays as it was, so the getter above still gives the old language after
        // this call.
        a.setLanguage = [this](appearance::Language l) { seen.languages.push_back(l); };
    }

    // Unticked formats still installed on some plug-ins.
    void withRemovals(juce::StringArray products) {
        // Index 3 is "vst2" by the order of the constructor's list; reordering that list would
        // untick another format than the one named below.
        formats.rows[3].ticked = false;
        // Counted before `products` is moved from: two products give 2 here.
        formats.rows[3].stillInstalled = products.size();
        formats.formatsToRemove = {"vst2"};
        formats.productsToRemove = std::move(products);
    }
};

}  // namespace pages_testing
