/*
 * Builds the main panel by filling one set of parts with callbacks and then moving that set into
 * the panel. The callbacks lead to page factories, the installer, migration, and the hooks for
 * updates, incidents and usage. Most hold no state, but the outcome summary needs the panel's own
 * shell, which does not exist while the parts are being filled. It therefore reads a shared
 * pointer that is set once the panel is made. Theme setup and the support token source come last
 * because they need the finished panel.
 */
#include "app/program/main_panel.h"

#include "app/core/app_settings.h"
#include "app/core/login_item.h"
#include "app/core/service_hooks.h"
#include "app/core/settings_hooks.h"
#include "app/core/window_placement.h"
#include "app/diagnostic/advice/client_advice.h"
#include "app/install/folder_checks.h"
#include "app/install/inventory_share.h"
#include "app/install/outcome_texts.h"
#include "app/install/plugin_installer.h"
#include "app/install/windows/daw_busy.h"
#include "app/install/windows/places_scan.h"
#include "app/look/appearance_document.h"
#include "app/look/choice_files.h"
#include "app/look/language_change.h"
#include "app/migration/migration_attempts.h"
#include "app/migration/migration_screen.h"
#include "app/migration/restore_page.h"
#include "app/store/settings/settings_file.h"
#include "platform/base/win_path.h"
#include "app/pages/account/account_screens.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/catalogue/catalogue_screens.h"
#include "app/pages/cards/cover_painter.h"
#include "app/pages/home/featured_cover_ahead.h"
#include "app/pages/home/hero_ahead.h"
#include "app/pages/home/home_page.h"
#include "app/pages/catalogue/layout_blocks.h"
#include "app/panel/nexory_panel.h"
#include "app/program/folder_parts.h"
#include "app/program/support_parts.h"
#include "app/reports/incidents/help_loop.h"
#include "app/reports/incidents/incident.h"
#include "app/reports/incidents/incident_checks.h"
#include "app/reports/incidents/incident_sender.h"
#include "app/reports/usage/usage_hooks.h"
#include "app/reports/usage/usage_question_screen.h"
#include "app/support/inbox_engine.h"
#include "platform/shell/shell_open.h"

namespace torva::nexory {

std::unique_ptr<ui::WindowContent> makeMainPanel() {
    PanelParts parts;
    // Read once and handed to the shell, the panel and the theme check, so all three work on the
    // same folder.
    const std::string folder = appearance::settingsFolder();
    // The pages that exist so far: home, the catalogue pages, the account
    // page, the settings page, the help and support pages and the restore page.
    ui::installPageBlocks();
    // The home page's motion rests while another program is in front.
    ui::windowInFrontHook() = [] { return juce::Process::isForegroundProcess(); };
    // The order of the tests matters. Home, restore and account are matched first, then the
    // support pages get their chance, and whatever is left goes to the catalogue factory. A new
    // page kind must be tested above that last return or it will be treated as a catalogue page.
    parts.shell.pages = [](const ui::PageRequest& request, ui::Actions& actions,
                           const ui::Session& session) -> std::unique_ptr<ui::Screen> {
        if (request.page == ui::Page::home) return std::make_unique<ui::HomePage>(actions, session);
        if (request.page == ui::Page::restore)
            return std::make_unique<ui::RestorePage>(actions, session, request.argument,
                                                     ui::framedCovers(session.images));
        if (request.page == ui::Page::account)
            return ui::accountScreen(request.accountPage ? "migration" : request.argument, actions, session,
                                     request.hooks.theme);
        // A null result means the request is not for a support page, and the search goes on.
        if (auto support = supportPage(request, actions, session)) return support;
        return ui::catalogueScreen(request.page, request.argument, actions, session, request.hooks.search);
    };
    // The home page's first paint after a sign-in starts from its featured cover.
    parts.reader.catalogueRead = ui::readFeaturedCoverAhead;
    // A later sign-in's hero is made from what the last home page showed.
    parts.heroAhead = ui::beginRememberedHero;
    parts.heroAheadSettled = ui::rememberedHeroSettled;
    parts.helpCard = true;
    // The pointer is taken once, here. An engine put into the holder later would not reach this
    // panel, so the holder has to be filled before the panel is built.
    parts.inbox = inbox::engineHolder().get();
    parts.shell.installer = [] { return std::make_unique<PluginInstaller>(); };
    parts.shell.inventory = [] { return std::make_unique<InventoryShare>(); };
    fillFolderParts(parts.shell.folders);
    // A product stopped by failures of one cause is let go once that cause
    // no longer stands on this computer.
    parts.shell.failureCauseHolds = [](const juce::String& cause, const folders::Settings& settings) {
        return heroTargetCheck(cause.toStdString(), settings);
    };
    // The summary reads the shell's own facts of the product; the shell is
    // the panel's, made below.
    auto shown = std::make_shared<juce::Component::SafePointer<NexoryPanel>>();
    // Works even without a panel or shell: the facts then keep their default values and the
    // summary is still queued. Each fact is filled on its own, so a product that is not found
    // leaves out the version and the installed flag but not the migration state or the failure
    // count.
    parts.shell.services.outcomeSummary = [shown](const InstallProgress& progress, bool redoneAfterDaw) {
        QueueFacts facts;
        if (auto* shell = *shown != nullptr ? (*shown)->shellView() : nullptr) {
            const auto& session = shell->currentSession();
            if (const auto* product = findProduct(session, progress.subject)) {
                facts.version = product->installation()["version"].toString().toStdString();
                facts.installed = session.installed.hasCopy(product->field("productId"));
            }
            facts.migrating = session.migration.busy();
            const auto& failures = shell->failureCounts();
            // A subject with no entry has no recorded failures, so the default count stands. An
            // entry with a count of 3 sets failuresInARow to 3.
            if (const auto found = failures.find(progress.subject); found != failures.end())
                facts.failuresInARow = found->second.count;
        }
        queueOutcomeSummary(progress, redoneAfterDaw, facts);
    };
    parts.shell.places = [] { return scanPlaces(); };
    parts.shell.settingsFolder = folder;
    parts.shell.migrationEngine = [](migration::Host host) { return migration::makeEngine(std::move(host)); };
    // The engine waits while an audio host may hold a plug-in: a DAW seen by
    // name, else the agent's count of hosts with one open.
    parts.shell.services.dawBusy = [](const juce::String& seenByName) { return dawBusy(seenByName.toStdString()); };
    parts.shell.services.dawSilent = [] { return dawBusySilent(); };
    parts.shell.migrationView = [](const ui::Session& session, ui::MigrationColumn::Calls calls,
                                   std::function<void()> finished, std::function<void()> cross,
                                   std::shared_ptr<ui::CatalogueImages> pictures) -> std::unique_ptr<ui::MigrationView> {
        return std::make_unique<ui::MigrationScreen>(session, std::move(calls), std::move(finished), std::move(cross),
                                                     ui::framedCovers(pictures));
    };
    parts.shell.services.migrationJournal = [](const std::string& settings) {
        // The read is given a size limit, so the journal's size is bounded by journalFileLimit and
        // not by whatever is on disk.
        return settingsfile::read(platform::joinPath(settings, "migration.json"), migration::journalFileLimit);
    };
    parts.shell.services.migratedProducts = [](const std::string& settings) {
        // Combines the journal with the recorded attempts, both read afresh from the given folder
        // at each call, so the answer follows the files and not an earlier reading.
        return migration::migratedProducts(migration::readJournal(settings), migration::loadAttempts(settings));
    };
    parts.shell.filesOrigin = appsettings::downloadOrigin;
    parts.settingsFolder = folder;
    parts.startAgentService = [] { return startAgentService(); };
    parts.openLink = [](const juce::String& address) { return platform::shellOpen(address.toStdString()); };
    // This value and the next are copies taken while the panel is built; later changes to the
    // globals do not reach this panel.
    parts.defaultAppearance = defaultAppearance.load();
    parts.languageToChoose = languageToChoose.load();
    parts.languageChosen = [](appearance::Language language) {
        // Cleared before the hook runs, so code called from the hook already sees the choice as
        // made.
        languageToChoose = false;
        if (auto& hook = appearance::languageHook()) hook(language);
    };
    parts.checkForUpdates = [] {
        // The hook is looked up when the callback runs, not when it is stored, so it may be set
        // after the panel is built. An empty hook makes the call do nothing. The incident,
        // installation link and usage callbacks below follow the same rule.
        if (auto& hook = checkUpdatesNowHook()) hook();
    };
    parts.incidentNote = [](std::string_view word) {
        if (auto& hook = incidentHooks().event) hook(word);
    };
    parts.outcome = [](std::vector<std::string> names, std::string a, std::string b, std::string version) {
        if (auto& hook = incidentHooks().outcome) hook(std::move(names), std::move(a), std::move(b), std::move(version));
    };
    parts.agentContactIncident = [](const std::string& phase, const std::string& reason, const std::string& version) {
        // The incident is only put together when a hook is there to receive it.
        if (auto& hook = incidentHooks().incident) hook(incidents::makeAgentContactIncident(phase, reason, version));
    };
    parts.linkInstallation = [](const juce::String& account, const std::string& version) {
        if (auto& hook = linkInstallationHook()) hook(account, version);
    };
    parts.zoomFactor = [](int usableHeight, float textScale) { return ui::Window::zoomFactor(usableHeight, textScale); };
    parts.usageAccount = [](const juce::String& account, const juce::String& agentVersion) {
        if (auto& hook = usage::signInHook()) hook(account, agentVersion.toStdString());
    };
    parts.usageScreen = [](const std::string& screen) {
        if (auto& hook = usage::hooks().screen) hook(screen);
    };
    parts.shell.services.usageOutcome = [](const std::string& action, const std::string& result, long long ms) {
        if (auto& hook = usage::hooks().action) hook(action, result, ms);
    };
    parts.shell.services.usageInstalled = [](const InstallProgress& progress) {
        if (auto& hook = usage::installHook()) hook(progress.subject);
    };
    // The help loop's memory lives with the shell that holds this check.
    parts.shell.services.adviceCheck = [loop = std::make_shared<incidents::HelpLoopState>()](
                                           const diagnostic::Findings& findings) {
        std::vector<incidents::AdviceShown> advice;
        // The findings are reduced to plain records of advice name, product, format and cause. The
        // incomplete flag goes along separately, so the check can tell a partial set of findings
        // from a full one.
        for (const auto& item : findings.clientAdvice)
            advice.push_back({diagnostic::clientAdviceName(item.code), item.productId, item.format, item.cause});
        incidents::helpLoopCheck(*loop, advice, findings.incomplete, incidents::utcNow());
    };
    // The covers come from the shell's catalogue picture loader.
    parts.shell.usageQuestion = [](bool large, std::vector<ui::UsageQuestionPlugin> plugins,
                                   std::shared_ptr<ui::CatalogueImages> pictures, std::function<void(bool)> answer,
                                   std::function<void()> privacyLink) -> std::unique_ptr<juce::Component> {
        // Without a picture loader the cover callback stays empty. With one, the callback holds a
        // share of the loader and keeps it alive for as long as the screen may ask for covers.
        ui::UsageQuestionScreen::Covers covers;
        if (pictures != nullptr)
            covers = [pictures](const juce::String& coverPath) { return pictures->request(coverPath); };
        return std::make_unique<ui::UsageQuestionScreen>(large, std::move(plugins), std::move(covers), std::move(answer),
                                                         std::move(privacyLink));
    };

    // The parts are moved from here, so every callback must be set above this line. The outcome
    // summary's pointer is filled straight afterwards; a summary asked for before that finds no
    // shell.
    auto panel = std::make_unique<NexoryPanel>(std::move(parts));
    *shown = panel.get();
    // The second argument is true when the settings folder holds no studio theme.
    panel->configureTheme(folder, !appearance::studioTheme(folder).present);
    // Building another panel replaces this source. The safe pointer turns null when the panel is
    // destroyed, and the shell and its help part may be absent as well, so each is tested in turn
    // before the token is read. The caller gets null in all these cases and must expect it.
    supportTokenSource() = [shown = juce::Component::SafePointer<NexoryPanel>(panel.get())]()
        -> std::shared_ptr<supportsend::Token> {
        if (shown == nullptr || shown->shellView() == nullptr || shown->shellView()->actions.help == nullptr)
            return nullptr;
        return shown->shellView()->actions.help->token;
    };
    return panel;
}

}  // namespace torva::nexory
