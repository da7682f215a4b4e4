#include "app/shell/shell.h"

#include "app/pages/cards/card_glow.h"
#include "app/actions/open_link.h"
#include "app/actions/support_ui.h"
#include "app/core/gesture.h"
#include "app/core/settings_hooks.h"
#include "app/look/actions_menu.h"
#include "app/look/language_change.h"
#include "app/look/paint_ahead.h"
#include "app/look/text_lookup.h"
#include "app/look/ui_clock.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/reports/usage/usage_hooks.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/formats/plugin_formats_file.h"
#include "platform/base/win_path.h"

namespace torva::nexory::ui {
namespace {

constexpr std::size_t pictureBudget = 100663296;  // 96 MiB of decoded pictures
constexpr long long installerLinkAge = 480000;

// The shell the open-link service follows: a shell replaced by a newer one
// and destroyed after it leaves the newer one's service alone.
const Shell* linkOwner = nullptr;

std::string besideSettings(const std::string& folder, const char* name) {
    return folder.empty() ? std::string() : platform::joinPath(folder, name);
}

}  // namespace

Shell::Shell(std::function<void()> refreshAccount, std::function<void()> signOut,
             std::function<void(bool)> draftSwitch, ShellParts shellParts)
    : glow([this] {
          // Only what the painters drew glowing since the last frame.
          repaintGlowingAreas();
          if (!anyGlowing())
              glow.stopTimer();
      }),
      spin([this] { spinStep(); }),
      parts(std::move(shellParts)),
      share(std::make_shared<EngineShare>()),
      installer(parts.installer ? parts.installer() : nullptr),
      inventory(parts.inventory ? parts.inventory() : nullptr),
      bell(actions, session),
      previewLabel(juce::AccessibilityRole::staticText, [] { return text(Text::adminReadOnly); }),
      adminLabel(juce::AccessibilityRole::staticText, [] { return text(Text::adminKicker).toUpperCase(); }),
      setDraftAppearance(std::move(draftSwitch)),
      tooltips(*this, [this] { return std::make_unique<QuietTooltipWindow>(this, 600); }) {
    // Its paint fills it whole: the window's fill and the panel's under it
    // are left out of every paint.
    setOpaque(true);
    share->clock = parts.clock ? parts.clock : [] { return juce::Time::currentTimeMillis(); };
    actions.openMenu = std::make_shared<OpenMenu>();
    bindNavigation();
    fillActions(std::move(refreshAccount), std::move(signOut));

    juce::Component::SafePointer<Shell> self(this);
    followLinks();
    readSettingsFiles();
    fillFormatActions();
    if (installer != nullptr) {
        auto shared = share;
        installer->setLinkSource([shared, self](const juce::String& productId, bool fresh,
                                                const std::atomic<bool>* cancelled) {
            return waitForLinks(shared, self, productId, fresh, installerLinkAge, cancelled);
        });
        installer->setFilesOrigin(parts.filesOrigin);
        // An operation's start and end are seen at once, not at the next
        // tick (which may be resting).
        installer->setWake([self] {
            juce::MessageManager::callAsync([self] {
                if (self != nullptr) {
                    self->tickSoon();
                    self->timerCallback();
                }
            });
        });
    }
    fillFolderActions();

    if (inventory != nullptr) {
        // A pass's findings are seen when it ends, not at the next tick.
        inventory->setWake(threadWake());
        inventory->processLeftovers();
    }
    leftoversAt = nowMs();
    startTimer(tickMs);

    {
        auto ready = [self] {
            if (self == nullptr)
                return;
            if (self->pagesAhead != nullptr)
                self->pagesAhead->pictureCame();
            if (self->publicView != nullptr)
                self->publicView->repaint();
            else if (self->screen != nullptr)
                self->screen->repaint();
            else
                self->repaint();
            // The overlays' pictures come from the same loader: the bell's,
            // the usage question's and the migration screen's.
            if (self->bell.isVisible())
                self->bell.repaint();
            if (self->usageQuestion != nullptr)
                self->usageQuestion->repaint();
            if (self->migrationView != nullptr && self->migrationView->isVisible())
                self->migrationView->repaint();
        };
        auto refused = [self] {
            // A picture the server no longer has: one new reading, at most
            // once per catalogue taken and not right after one.
            if (self == nullptr || self->pictureReadAsked || self->session.account.isEmpty())
                return;
            const auto age = self->now() - self->session.readAt;
            if (self->session.readAt != 0 && age < 300000)
                return;
            self->pictureReadAsked = true;
            self->afterFreshRead(true, [] {}, true);
        };
        pictures = parts.pictures ? parts.pictures(std::move(ready), std::move(refused), pictureBudget)
                                  // Painter jobs hold it too, and may be the last to let go.
                                  : ui::sharedWithPainters(std::make_unique<CatalogueImages>(
                                        std::move(ready), std::move(refused), pictureBudget));
    }
    session.images = pictures;
    pagesAhead = std::make_unique<PagesAhead>([this](Page target) { return make(target, {}); },
                                              [this] { return pictures.get(); });
    // The migration screen draws its covers through the loader made above.
    buildMigration();
    copyApplicationHooks();
    buildSurface();
}

Shell::Shell(PublicView, Shell& main)
    : glow([this] {
          // Only what the painters drew glowing since the last frame.
          repaintGlowingAreas();
          if (!anyGlowing())
              glow.stopTimer();
      }),
      spin([this] { spinStep(); }),
      parts(main.parts),
      share(std::make_shared<EngineShare>()),
      // The preview installs nothing: it has no workers of its own.
      session(publicSession(main.session)),
      owner(&main),
      bell(actions, session),
      previewLabel(juce::AccessibilityRole::staticText, [] { return text(Text::adminReadOnly); }),
      adminLabel(juce::AccessibilityRole::staticText, [] { return text(Text::adminKicker).toUpperCase(); }),
      tooltips(*this, [this] { return std::make_unique<QuietTooltipWindow>(this, 600); }) {
    share->clock = main.share->clock;
    actions.openMenu = std::make_shared<OpenMenu>();
    bindNavigation();
    pictures = main.pictures;
    session.images = pictures;
    windowCallbacks = main.windowCallbacks;
    beginWindowDrag = main.beginWindowDrag;
    zoom = main.zoom;

    actions.blocked = [this] { actions.say(text(Text::adminBlocked)); };
    actions.install = [this](const juce::String&) { actions.blocked(); };
    actions.openLink = [this](const juce::String&, const char*) { actions.blocked(); };
    actions.openHelp = [this](const juce::String&, const juce::String&) { actions.blocked(); };
    actions.progress = [] { return InstallProgress{}; };
    actions.sync = [this] {
        if (owner == nullptr || spinning)
            return;
        startSpinner();
        session = publicSession(owner->session);
        session.search = search.getText().trim();
        session.images = pictures;
        refreshPage();
        refreshNotices();
    };
    buildSurface();
}

Shell::~Shell() {
    // A field of the shell that holds the keyboard gives it up first: its
    // focus loss reaches this shell, which must still be whole then, not
    // halfway through taking its members down.
    if (hasKeyboardFocus(true))
        giveAwayKeyboardFocus();
    publicView.reset();

    stopTimer();
    spin.stopTimer();
    glow.stopTimer();
    if (keyTarget != nullptr)
        keyTarget->removeKeyListener(this);
    viewport.setViewedComponent(nullptr, false);

    if (actions.help != nullptr) {
        actions.help->removeListener(this);
        actions.help->stop();
    }
    setInbox(nullptr);
    if (owner == nullptr && linkOwner == this) {
        // Links opened after this go nowhere rather than to a shell that is gone.
        openLinkHook() = nullptr;
        linkOwner = nullptr;
    }

    {
        std::lock_guard<std::mutex> lock(share->mutex);
        share->closed = true;
    }
    share->changed.notify_all();

    migrationEngine.reset();
    migrationView.reset();
    migrationLink.reset();

    keyTarget = nullptr;
    logo.reset();
    setDraftAppearance = nullptr;
    accountButton.reset();
    bellButton.reset();
    searchButton.reset();
    preparationToggle.reset();
    draftToggle.reset();
    publicViewButton.reset();
    refreshButton.reset();
    settingsButton.reset();
    helpNotice.reset();
    navLinks.clear();
    screen.reset();

    question.reset();
    usageQuestion.reset();
    session.images.reset();
    pictures.reset();

    inventory.reset();
    installer.reset();
}

void Shell::followLinks() {
    // The open-link service follows this shell while it exists.
    juce::Component::SafePointer<Shell> self(this);
    linkOwner = this;
    openLinkHook() = [self](const juce::String& url, const char* purpose) {
        if (self == nullptr)
            return;
        const bool opened = self->actions.help != nullptr ? self->actions.help->open(url, purpose)
                                                          : juce::URL(url).launchInDefaultBrowser();
        // One rule with the pages' own links: a page that holds the help
        // notice says the failure there.
        if (!opened && !holdsHelpNotice(self->page))
            self->show(Page::help, {});
    };
}

void Shell::readSettingsFiles() {
    const std::string folder = parts.settingsFolder;
    // The gesture journal lives beside the settings.
    if (!folder.empty()) Gesture::useFolder(folder);
    betaChoices().setPath(besideSettings(folder, "beta-choices.json"));

    const std::string formatsFile = besideSettings(folder, "plugin-formats.json");
    formats = formatsFile.empty() ? formats::Settings{} : formats::load(formatsFile);
    if (inventory != nullptr)
        inventory->setFormats(formats);
    if (installer != nullptr)
        installer->setFormats(formats);
    session.installed.formats = formats;

    const std::string foldersFile = besideSettings(folder, "install-folders.json");
    folders = !foldersFile.empty() && parts.folders.load ? parts.folders.load(foldersFile) : folders::Settings{};
    if (inventory != nullptr)
        inventory->setFolders(folders);
    if (installer != nullptr)
        installer->setFolders(folders);
}

void Shell::copyApplicationHooks() {
    if (const auto& item = loginItemSetting(); item.get && item.set) {
        actions.loginItemOn = item.get;
        actions.setLoginItem = item.set;
    }
    if (const auto& item = notificationsSetting(); item.get && item.set) {
        actions.notificationsOn = [get = item.get] { return get() && notificationPermission().load() == 1; };
        actions.setNotifications = [this, get = item.get, set = item.set](bool on) {
            set(on);
            if (on) {
                const int state = notificationPermission().load();
                if (state == 0 && notifyHook())
                    notifyHook()();
                else if (state == 2 && notificationSettingsHook())
                    notificationSettingsHook()();
            }
            session.notificationsOn = notificationPermission().load() == 0 && get();
            refreshNotices();
        };
    }
    const auto& reports = updateReportsSetting();
    bindPrivacy(*this, {reports.get, reports.set}, Privacy::reports, actions.updateReportsOn, actions.setUpdateReports);
    const auto& consent = usage::hookConsent();
    bindPrivacy(*this, {consent.get, consent.set}, Privacy::fastSupport, actions.supportOn, actions.setUsageConsent);
    const auto& improvement = usage::hookImprovement();
    bindPrivacy(*this, {improvement.get, improvement.set}, Privacy::improve, actions.improvementOn,
                actions.setImprovement);
    if (usage::hookApplies())
        actions.usageApplies = usage::hookApplies();
    if (usageHook())
        actions.usageActive = usageHook();
    if (usage::hookSaidNo() && usage::hookAskAgain()) {
        actions.usageSaidNo = usage::hookSaidNo();
        actions.askUsageAgain = usage::hookAskAgain();
    }
    actions.notify = [] {
        if (notifyHook())
            notifyHook()();
    };
    actions.language = [] { return appearance::currentLanguage.load(); };
    actions.setLanguage = [](appearance::Language language) {
        if (language == appearance::currentLanguage.load())
            return;
        Gesture gesture;
        gesture.kind = "setting";
        gesture.from = "preferences";
        gesture.step = "language";
        gesture.result = "chosen";
        gesture.detail = language == appearance::Language::english ? "english" : "french";
        gesture.write();
        appearance::postLanguageChange(language);
    };
    actions.checkForUpdates = [] {
        if (checkUpdatesNowHook())
            checkUpdatesNowHook()();
    };
}

std::int64_t Shell::now() const {
    return parts.clock ? parts.clock() : juce::Time::currentTimeMillis();
}

}  // namespace torva::nexory::ui
