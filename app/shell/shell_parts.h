#pragma once
// What the shell is built from besides its three owner callbacks: the page
// factory and the makers of its workers and overlays, the install-folder
// services, the installer's question texts and journal, and the clocks. The
// program's composition root fills it; tests fill it with their own doubles.
// An empty maker leaves the matching part out (its actions stay empty).
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/actions/actions.h"
#include "app/install/found_place.h"
#include "app/install/installer.h"
#include "app/install/inventory.h"
#include "app/migration/engine.h"
#include "app/migration/migration_view.h"
#include "app/reports/usage/usage_question.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/catalogue/session.h"
#include "app/support/help_state.h"

namespace torva::nexory::ui {

class Screen;

// The callbacks a page gets from the shell that builds it.
struct PageHooks {
    // A page with a search field of its own hands its query to the shell.
    std::function<void(const juce::String& query)> search;
    // The settings page's theme switch.
    std::function<void(bool dark)> theme;
};

// What the page of a switch is built from, besides the actions and the
// session, once the shell made its own choices.
struct PageRequest {
    Page page = Page::home;
    // As the page gets it: the requests page may have its first thread chosen.
    juce::String argument;
    // The product page's product, found for the argument; null when none.
    const ProductState* product = nullptr;
    // The creators page's copy of the session's search text.
    juce::String search;
    // Page 6: the account page (argument "migration"); else the settings page.
    bool accountPage = false;
    PageHooks hooks;
};

// Builds the page component of a request. Any page value outside the
// enumeration gets the plain plug-ins page; it never fails.
using PageFactory =
    std::function<std::unique_ptr<Screen>(const PageRequest& request, Actions& actions, const Session& session)>;

struct FolderCandidate {
    juce::String path;
    int plugins = 0;  // the maker's plug-ins found there
};

// An installed copy of a format whose folder differs from the folder in use.
struct FolderMove {
    juce::String product;
    juce::String path;
    bool folderExists = true;  // its folder is still on disk: the installer moves it
};

struct ShellParts {
    PageFactory pages;
    std::function<std::unique_ptr<Installer>()> installer;
    std::function<std::unique_ptr<Inventory>()> inventory;
    std::function<std::unique_ptr<migration::Engine>(migration::Host host)> migrationEngine;
    // The migration screen; its covers come from the shell's picture loader.
    std::function<std::unique_ptr<MigrationView>(const Session& session, MigrationColumn::Calls calls,
                                                 std::function<void()> finished, std::function<void()> cross,
                                                 std::shared_ptr<CatalogueImages> pictures)>
        migrationView;
    // The help state's millisecond counter; the system's when empty.
    std::function<std::uint32_t()> helpClock;
    // The catalogue picture loader; empty: the loader over the
    // application's HTTPS client.
    std::function<std::shared_ptr<CatalogueImages>(std::function<void()> arrived, std::function<void()> refused,
                                                   std::size_t budgetBytes)>
        pictures;
    // The usage question screen: the large-picture flag, the plug-ins, the
    // shell's picture loader for their covers, the answer and the privacy link.
    std::function<std::unique_ptr<juce::Component>(bool large, std::vector<UsageQuestionPlugin> plugins,
                                                   std::shared_ptr<CatalogueImages> pictures,
                                                   std::function<void(bool)> answer,
                                                   std::function<void()> privacyLink)>
        usageQuestion;

    struct Folders {
        // "install-folders.json" read leniently; defaults when missing or refused.
        std::function<folders::Settings(const std::string& path)> load;
        std::function<bool(const std::string& path, const folders::Settings& settings)> write;
        std::function<FoldersView(const folders::Settings& settings, const Installed& installed)> view;
        // The format's usual folder on this computer; empty when it has none.
        std::function<juce::String(const juce::String& format)> usual;
        // 0 when the folder may take installs, else the refusal's number.
        std::function<int(const juce::String& path, bool probe)> verdict;
        std::function<std::vector<FolderCandidate>(const juce::String& format, const Installed& installed)>
            candidates;
        std::function<std::vector<FolderMove>(const juce::String& format, const Installed& installed,
                                              const folders::Settings& settings)>
            moves;
    } folders;

    // Services of neighbours that have no process-wide hook; an empty one is skipped.
    struct Services {
        // An operation's outcome for usage statistics: action, "ok" or "failed", duration.
        std::function<void(const std::string& action, const std::string& result, long long ms)> usageOutcome;
        std::function<void(const InstallProgress& progress)> usageInstalled;
        // A DAW holds plug-ins now, for the migration engine's check.
        std::function<bool(const juce::String& reason)> dawBusy;
        // The last busy answer of dawBusy came only from the agent's silence.
        std::function<bool()> dawSilent;
        // The installer's summary of one finished queue entry.
        std::function<void(const InstallProgress& progress, bool redoneAfterDaw)> outcomeSummary;
        // The migration journal ("migration.json") of the settings folder; void when none.
        std::function<juce::var(const std::string& folder)> migrationJournal;
        // The products the migration installed, from its journal and attempts.
        std::function<std::set<juce::String>(const std::string& folder)> migratedProducts;
        // The advice of every finished help diagnostic (the help-loop check).
        std::function<void(const diagnostic::Findings&)> adviceCheck;
    } services;

    // A failure cause ("<verdict name> <detail>") still stands in the way.
    std::function<bool(const juce::String& cause, const folders::Settings& settings)> failureCauseHolds;
    // Where plug-ins lie on this computer (the places scan), asked afresh on
    // the installer's thread at each install and look; empty: nowhere known.
    std::function<std::vector<FoundPlace>()> places;
    // The folder that holds the per-user settings files; empty when unknown.
    std::string settingsFolder;
    // The https origin of the store's download server.
    juce::String filesOrigin;

    // Wall-clock milliseconds since 1970; the system clock when empty.
    std::function<std::int64_t()> clock;
};

}  // namespace torva::nexory::ui
