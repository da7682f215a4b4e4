#pragma once
// The content of the main window once an account is known: the chrome and
// navigation, the page surface, the operation queue, the overlays (migration
// screen, question card, usage question), the notification bell, the toast
// and the creator's read-only preview. It owns the plug-in installer, the
// inventory of installed copies, the state it shares with their threads,
// the catalogue picture loader and the page action table.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/actions/actions.h"
#include "app/core/announcements.h"
#include "app/look/open_file_dialog.h"
#include "app/look/page_layout.h"
#include "app/look/hover_tooltips.h"
#include "app/look/quiet_tooltips.h"
#include "app/look/screen.h"
#include "app/look/toast.h"
#include "app/shell/bell_panel.h"
#include "app/shell/pages_ahead.h"
#include "app/shell/read_notice.h"
#include "app/shell/replace_confirmation.h"
#include "app/shell/shell_parts.h"
#include "app/shell/shortcuts_before_typing.h"
#include "app/shell/tick_rules.h"
#include "app/store/folders/folder_choice.h"
#include "app/support/help_state.h"
#include "app/support/inbox.h"

namespace torva::nexory::ui {

// The accessible title of a page.
juce::String pageTitle(Page page, const juce::String& argument, const Session& session);
// What screen readers hear when a help page of a new phase is shown.
juce::String helpAnnouncement(const juce::String& topic, int phase, const juce::String& resultTitle,
                              const HelpState& help);
juce::String helpSentText(const HelpState& help);
// The first visible search field a page carries itself (a text editor with
// the page-search property), depth-first; null when none.
juce::TextEditor* findSearch(juce::Component& component);
// The picture paths of the registering reading still serve a reading at `readAt`.
bool picturePathsStillGood(std::int64_t registeredAt, std::int64_t readAt);
// Every pending item of the snapshot had its restore card seen after its
// last install, by the migration journal: the screen offers a retry.
bool retryAfterRestore(const migration::Snapshot& snapshot, const juce::var& journal);

class Shell : public juce::Component,
              public juce::KeyListener,
              public juce::Timer,
              public HelpState::Listener,
              public inbox::Inbox::Listener {
public:
    struct PublicView {};

    // Shared with the installer's and the migration engine's threads.
    struct EngineShare {
        std::mutex mutex;
        std::condition_variable changed;
        juce::String origin;  // the store origin of the session
        std::map<juce::String, juce::var> descriptors;
        folders::Settings folders;
        std::int64_t readAt = 0;
        std::int64_t generation = 0;
        bool closed = false;  // the shell is going away: waiters return
        // Wall-clock milliseconds; set once by the shell that makes the share.
        std::function<std::int64_t()> clock;
        // The longest wait of a worker for a new reading.
        std::chrono::milliseconds linkWait{90000};
    };

    // Which privacy switch: problem reports, usage statistics linked to the
    // account, statistics not linked to it.
    enum class Privacy { reports = 0, fastSupport = 1, improve = 2 };

    // Reads and writes one application setting; either may be empty.
    struct LoginItem {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    struct WindowCallbacks {
        std::function<void()> minimise;
        std::function<void()> maximise;
        std::function<void()> close;
        std::function<bool()> isMaximised;
    };

    struct NavLink {
        layout::NavEntry entry;
        std::unique_ptr<Clickable> button;
    };

    struct Failure {
        juce::String cause;
        int count = 0;
        // What the last one said on the row and in the toast (untranslated).
        juce::String said;
        // The product's install state when it was counted.
        int stateAt = 0;
    };

    // The operation to do again once the DAW that held its files is closed.
    struct DawRetry {
        int kind = 0;  // 0 install, 1 uninstall, 2 folder move, 3 removal of unticked formats
        juce::String target;
        bool armed = false;  // another try is allowed
        bool seen = false;
        std::int64_t due = 0;
        std::int64_t delay = 15000;
        int attempts = 0;
        bool retrying = false;
        // The held install came from a folder change: a current build is
        // installed again into the folder in force.
        bool folderChange = false;
    };

    struct RecentInstall {
        std::string product;
        std::int64_t at = 0;
        // What the install said it placed: shown until the inventory confirms.
        std::vector<InstalledCopy> placed;
    };

    // An operation under way, for usage statistics.
    struct RunningOp {
        std::string action;  // "install", "update", "repair", "uninstall", "migrate"
        std::int64_t startedAt = 0;
    };

    Shell(std::function<void()> refreshAccount, std::function<void()> signOut,
          std::function<void(bool)> setDraftAppearance, ShellParts parts);
    ~Shell() override;
    // From now on the program's open-link service opens links through this
    // shell (its help state, else the browser), as it does from its
    // construction; a shell destroyed after another took the service over
    // leaves that one's service alone.
    void followLinks();

    // Owner callbacks, set after construction.
    std::function<void(bool dark)> themeChanged;
    std::function<void(const std::vector<Notice>&)> noticesChanged;
    std::function<void(const juce::String& productId)> onWatchPurchase;
    std::function<void(const juce::String& key, std::vector<std::string> values)> onWorkerRequest;
    std::function<void()> pageShown;
    std::function<void()> beginWindowDrag;
    // Asks the owner for a new account and catalogue reading.
    std::function<void()> requestRead;
    // Told which products have new installed copies, and up to 8 of their paths.
    std::function<void(const juce::String& key, std::vector<std::string> paths)> copiesAppeared;
    // Told when an install of a product ended, with the product's name and
    // the outcome's sentence in the current language.
    std::function<void(const juce::String& productId, const juce::String& name, const juce::String& sentence)>
        installEnded;
    // Told when the plug-in work under way (an operation, the queue, work
    // waiting for a reading, a migration) is over.
    std::function<void()> workEnded;

    Actions actions;

    // Pages.
    void show(Page page, const juce::String& argument);
    void refreshPage();
    Page currentPage() const { return page; }
    const juce::String& currentArgument() const { return pageArgument; }
    Screen* currentScreen() const { return screen.get(); }
    // The page whose navigation link shows as current.
    Page activeNavPage() const;
    // The public view's session follows this shell's new one.
    void refreshPublicView();

    // Session. takeSession merges a reading of the same catalogue in place
    // (false) or hands it to applySession (true).
    bool takeSession(Session next);
    void applySession(Session next);
    const Session& currentSession() const { return session; }
    void readFinished(const juce::String& message);
    // A reading the user waits for runs: the refresh spinner lasts until it
    // ends. readFailed: it ended without a catalogue (the shown one stays,
    // under a strip that says why), so the spinner's end claims no refresh.
    void readingBegan();
    void readFailed(const juce::String& message);
    // The agent answered a reading: what said it had stopped is no longer so.
    void agentAnswered();

    // Reading gate: the function runs now, or once a fresh reading ended.
    void afterFreshRead(bool force, std::function<void()> function, bool quiet);
    void runAfterRead(bool ok);

    // Queue.
    void enqueue(const juce::String& productId);
    void runQueue(std::function<void()> then);
    bool queueDecision(const juce::String& productId);
    // Called on a worker thread: the product's delivery links, asking the
    // shell for a fresh reading unless the share's one is younger than maxAge.
    // The wait gives up soon after `cancelled` (when given) is set.
    static juce::var waitForLinks(std::shared_ptr<EngineShare> share, juce::Component::SafePointer<Shell> shell,
                                  const juce::String& productId, bool force, long long maxAgeMs,
                                  const std::atomic<bool>* cancelled = nullptr);
    std::shared_ptr<EngineShare> engineShare() const { return share; }
    void shareInstallationDescriptors(bool fresh);
    bool working() const;

    // The end of an operation, as the tick sees it.
    void progressChanged(const InstallProgress& progress);
    void trackOperation(const InstallProgress& progress);
    // Help for a product whose installs keep failing.
    void openProductHelp(const juce::String& productId);
    const juce::String& stopped() const { return stoppedProduct; }
    const std::map<juce::String, Failure>& failureCounts() const { return failures; }
    // The page widths laid out before the shell's first paint. A seam of
    // the sign-in paint test.
    const std::vector<int>& widthsLaidOutBeforePaint() const { return widthsBeforePaint; }
    // What the shell was built from. A seam of the program's wiring test.
    const ShellParts& composition() const { return parts; }
    const std::vector<RecentInstall>& recentlyInstalled() const { return recentInstalls; }
    // The refresh button's spinner runs: a refresh under way.
    bool refreshSpinning() const { return spinning; }

    // DAW holds.
    void armDawRetry(const InstallProgress& progress);
    void retryAfterDaw();
    const DawRetry& dawRetrySchedule() const { return dawRetry; }
    void betaInstallFailed(const juce::String& productId, const juce::String& detail);
    // A press that could not start what it asked: said, and left on the
    // product's row, or on the button a pressed:: key names, until the next
    // try (as an operation's failure is).
    void failOnRow(const juce::String& productId, const juce::String& message);

    // Questions.
    void openQuestion(const std::vector<replace::Copy>& copies, std::function<void()> yes, std::function<void()> no);
    void askUnknown(const InstallProgress& progress);
    ReplaceConfirmation* openQuestionCard() const { return question.get(); }
    void chooseFolder(const juce::String& format, juce::Component& anchor);
    void applyFolderChoice(const juce::String& format, const juce::String& path);
    folders::ChoiceCalls folderChoiceCalls();
    // The folder chooser of "Other folder…": the machine's folders, starting
    // in `startFolder`; a picked folder is applied to the format.
    // `focusBack` gives the keyboard focus back to what opened the dialog.
    void openFolderChooser(const juce::String& format, const juce::String& startFolder,
                           std::function<void()> focusBack = {});
    OpenFileDialog* folderDialog() const { return folderChooser.get(); }
    // Builds the help page again after the current event, keeping its scroll.
    void helpAgain();
    // The support inbox the support pages share; the shell listens to it.
    void setInbox(inbox::Inbox* box);
    // Its threads or their freshness changed (events 0 and 6); the panel
    // also calls it after its own inbox work.
    void inboxChanged(int event, const juce::String& key = {}) override;

    // Usage question and privacy.
    // `large`: the screen shows the first plug-in's picture as one large
    // picture instead of the list.
    void askUsage(bool large, std::vector<UsageQuestionPlugin> plugins, std::function<void(bool)> answer,
                  std::function<void()> privacyLink);
    juce::Component* usageQuestionScreen() const { return usageQuestion.get(); }
    // The main window closes while the question is shown: it answers no.
    void answerUsageQuestion(bool yes);
    void dropUsageQuestion();

    // The moved-plug-ins notice: read back from "plugins-moved.txt" when the
    // settings folder is known, else the record kept; stored again when set.
    MovedNotice movedNotice() const;
    void movedNoticeSetting(const MovedNotice& record);
    // Up to 4 installed plug-ins, once the inventory is complete.
    std::vector<UsageQuestionPlugin> usagePlugins() const;
    void privacyToast(Privacy which);
    static void bindPrivacy(Shell& shell, const LoginItem& item, Privacy which, std::function<bool()>& getter,
                            std::function<void(bool)>& setter);

    // Migration overlay.
    void updateMigrationView();
    void migrationTick();
    void migrationTickSoon();
    void startMigrationEngine();
    void skipMigration();
    // After a failed migration with nothing half done, the screen may be left.
    bool canSkipMigration() const;
    // The migration screen's cross and Escape.
    void closeMigrationCard();
    bool migrationWanted() const { return migrationShown; }
    bool migrationSetAside() const { return migrationAside; }
    MigrationView* migrationScreen() const { return migrationView.get(); }

    // Chrome.
    void appearanceChanged();
    void switchTheme(bool dark);
    void refreshNotices();
    void setWindowCallback(WindowCallbacks callbacks);
    // The main window's display scale; a change of 0.0005 or more lays out again.
    void setZoom(float scale);
    // The system's snap-layout hover shows the maximise button hot.
    void setSnapHover(bool hot);
    void closePublicView(bool restore);
    Shell* openPublicView() const { return publicView.get(); }
    int brandWidth();
    juce::Component* bellButtonComponent() const { return bellButton.get(); }
    BellPanel& bellPanel() { return bell; }
    Toast& toastBox() { return toast; }
    const std::vector<NavLink>& navigation() const { return navLinks; }
    Clickable* refreshControl() const { return refreshButton.get(); }
    juce::TextEditor& searchField() { return search; }
    float navigationFontSize() const { return navFontSize; }
    // The width of the navigation links for a link padding (brand words aside).
    int navigationWidth(int padding);
    // The window's own buttons (0 minimise, 1 maximise, 2 close) when it has no
    // system frame; -1 where there is none.
    juce::Rectangle<int> windowButtonBounds(int index) const;
    int chromeHitTest(juce::Point<int> point) const;
    // The top bar's height: its bare background is the window's caption.
    int titleBarHeight() const { return topBarHeight; }
    juce::Component* helpNoticeStrip() const { return helpNotice.get(); }
    const std::vector<juce::Component::SafePointer<juce::Component>>& keyboardHeld() const { return unfocusable; }
    // The search shortcut: the page's own search field, else the top bar's.
    bool openSearch();

    // Component.
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    // The shortcuts of a shell that shows; true when the key was used.
    bool handleKey(const juce::KeyPress& key);
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void timerCallback() override;
    // The tick's period while anything runs, waits or is due soon. Resting,
    // it waits for what is due on the clock (a promotion's end, the minute's
    // leftovers pass, the look at the DAWs that hold installed products),
    // within the longest rest; whatever starts or changes (an install, the
    // migration engine, an inventory pass, a reading, a refresh press, the
    // window shown again) wakes it.
    static constexpr int tickMs = 250;
    static constexpr int restingTickMs = 1000;
    static constexpr int longRestMs = 60000;
    // The panel's news: the window was shown, hidden or minimised.
    void windowShowingChanged();
    // Back to the busy period at once.
    void tickSoon();
    // The period the tick wants now (the timer follows it while it runs).
    int wantedTickMs();
    void helpChanged(bool rebuild) override;
    void helpProgressed() override;

private:
    Shell(PublicView, Shell& main);

    class Spin : public juce::Timer {
    public:
        explicit Spin(std::function<void()> tick) : step(std::move(tick)) {}
        void timerCallback() override { step(); }

    private:
        std::function<void()> step;
    };
    using Glow = Spin;

    struct NavMetrics {
        bool brandWords = true;
        int gap = 20, padding = 12, iconGap = 6, iconSize = 30, accountSize = 30;
    };

    // Construction steps.
    void fillActions(std::function<void()> refreshAccount, std::function<void()> signOut);
    PageRequest requestFor(Page page, const juce::String& argument);
    // The inbox, when it is bound to an account and may be read.
    inbox::Inbox* readableInbox() const;
    void registerPictureNames(const Session& named);
    void fillFormatActions();
    void fillFolderActions();
    void copyApplicationHooks();
    void bindNavigation();
    void buildSurface();
    void buildChrome();
    void buildMigration();
    void readSettingsFiles();

    // Action bodies.
    void install(const juce::String& productId);
    void installBeta(const juce::String& productId);
    void backToPublic(const juce::String& productId);
    bool supportReinstall(const juce::String& productId);
    void installAll(const juce::StringArray& productIds);
    void uninstall(const juce::String& productId);
    void applyFolders(const juce::String& format);
    void sync();
    void spinStep();
    void startSpinner();
    // `byUser`: the user's own change, recorded as her setting; the
    // program's own changes (after a migration, an install beyond the ticked
    // formats) record their own gestures.
    bool changeFormats(const formats::Settings& settings, bool byUser = true);
    // Writes the folder settings and hands them on; false when not written.
    bool saveFolders();
    migration::RestoreResult restore(const juce::String& productId, migration::RestoreReason reason);
    bool migrationBusy() const { return session.migration.busy(); }
    bool installerBusy();
    InstallProgress installerProgress();
    bool blockedByFailures(const juce::String& productId);
    juce::String migrationItemOf(const juce::String& productId) const;
    Installer::Options optionsFor(const juce::String& productId, const juce::String& from);
    bool startInstall(const juce::String& productId, const Installer::Options& options);
    // Passes a start's result on, noting an accepted one as the shell's own
    // operation: only those are done again after a DAW closes.
    bool startedHere(bool started);
    bool ownOperation(const InstallProgress& progress) const;
    void resetDawRetry();
    std::int64_t now() const;

    // Tick.
    bool reviewRecentInstalls(std::set<juce::String>& announce);
    bool dawRunning();
    void keepBeyondTicked();
    void formatsAfterMigration(const Installed& snapshot);

    // Migration overlay.
    bool migrationHasSomethingToShow() const;
    void closeMigrationByCross();
    void showOverMigration(Page page, const juce::String& argument);
    void leaveMigration();
    void askMigrationUnknown();
    void flushRetryAsks();

    // Usage question.
    void usageAnswered(juce::Component::SafePointer<juce::Component> screen, bool yes);

    // Chrome and surface.
    std::unique_ptr<Clickable> makeSwitch(Text name, Text label, std::function<bool()> on,
                                          std::function<void()> click);
    void togglePublicView();
    void updateHover();
    juce::String labelOfLink(const NavLink& link) const;
    void applySearchText();
    void pageSearched(const juce::String& query);
    void applyNavMetrics(const NavMetrics& metrics);
    void layoutPage();
    // Where the pages show now, for the pages drawn ahead of their first visit.
    PagesAhead::Place pagesPlace() const;
    void placeHelpNotice();
    void holdKeyboardInCard();
    void closeMenu();
    bool adminBarShown() const;
    void placeToast();
    void helpAgainStep();
    std::unique_ptr<Screen> make(Page page, const juce::String& argument);

    // Members, in the order they are built.
    // Before the text boxes it follows: it goes after them, so a box that
    // loses the keyboard as it goes still finds it whole.
    ShortcutsBeforeTyping shortcutsBeforeTyping{*this, [this](const juce::KeyPress& key) { keyPressed(key, nullptr); }};
    std::set<juce::String> busyProducts;
    float zoom = 1.0f;
    Glow glow;
    bool refreshLocked = false;
    std::uint32_t refreshPressedAt = 0;
    Spin spin;
    bool spinning = false;
    bool readSeen = false;
    bool spinReadFailed = false;
    std::uint32_t spinStartedAt = 0, spinStoppedAt = 0;
    std::vector<RecentInstall> recentInstalls;
    // The inventory's last snapshot as it came; the session's copy adds what
    // recent installs placed.
    Installed inventorySeen;
    const Installed& inventoryTruth() const { return inventorySeen.known ? inventorySeen : session.installed; }
    std::vector<InstalledCopy> recentlyPlaced() const;
    std::int64_t picturesRegisteredAt = 0;
    std::set<juce::String> promoKeys;
    std::set<juce::String> queueInstalled;
    juce::String lastProgressKey = progressKey(InstallProgress{});
    std::map<juce::String, RunningOp> runningOps;
    // When the last leftovers pass of the minute ran (interface clock).
    double leftoversAt = 0;
    // A pass asked for while another ran, which may have looked before the change: started once it ends.
    bool inventoryAgain = false;
    // An inventory pass now, or as soon as the one under way ends.
    void lookAgain();
    // A move button's failure gone with a success, but for its copies not moved.
    void keepNotMoved(const juce::String& key);
    void forgetSettledFailures();
    // The earliest end of a running promotion (wall clock; 0: none).
    std::int64_t promotionsEndAt = 0;
    // The next look at the DAWs holding installed products (wall clock; 0: none).
    std::int64_t heldByDawDue = 0;
    // A wake for the inventory's and the migration engine's threads: at most
    // one tick posted at a time.
    std::function<void()> threadWake();
    MovedNotice movedRecord;
    bool migrationTicked = false;
    juce::Rectangle<int> paintedArea;  // the size last painted; a new one has its backdrop made ahead
    std::vector<int> widthsBeforePaint;
    juce::String migratedLook;  // the copies' and the migration's revisions at the last fruitless look
    std::unique_ptr<migration::Engine> migrationEngine;
    juce::StringArray deferredMigrationItems;
    std::unique_ptr<MigrationView> migrationView;
    std::unique_ptr<Clickable> migrationLink;
    bool migrationShown = false;
    bool migrationAside = false;
    bool migrationClosed = false;
    bool migrationBetas = false;
    ShellParts parts;
    std::shared_ptr<EngineShare> share;
    std::unique_ptr<Installer> installer;
    std::unique_ptr<Inventory> inventory;
    folders::Settings folders;
    formats::Settings formats;
    InstallQueue queue;
    bool queueRunning = false;
    bool queueResume = false;
    std::map<juce::String, Failure> failures;
    // The last failure of each product's operation, said on its row, and of
    // the buttons named by pressed:: keys.
    std::map<juce::String, juce::String> rowFailures;
    // A move button's copies that went neither with the move nor with a
    // reinstall: their words stay on the button when the others succeed.
    std::map<juce::String, juce::String> notMovedBy;
    juce::String stoppedProduct;
    DawRetry dawRetry;
    juce::String ownStart;  // the operation token and subject of the last operation the shell started
    juce::String lastMove;
    std::unique_ptr<ReplaceConfirmation> question;
    juce::String questionKey;
    bool questionForMigration = false;
    std::map<juce::String, replace::Answer> answers;
    std::map<juce::String, juce::String> origins;
    std::set<juce::String> folderQueued;
    // The format whose move button queued a product's install again, for as
    // long as that install runs: its failure is left under the button too.
    std::map<juce::String, juce::String> movedBy;
    // The line a DAW's hold left under a move's button, by the product tried again.
    std::map<juce::String, juce::String> dawHeldLines;
    std::set<juce::String> settlingPublic;
    std::vector<std::function<void()>> waitingForRead;
    std::int64_t readAskedAt = 0;
    bool quietWait = false;
    bool snapshotHeld = false;
    bool pictureReadAsked = false;
    WindowCallbacks windowCallbacks;
    int hoveredWindowButton = -1, pressedWindowButton = -1;
    bool snapHover = false;
    int topBarHeight = 44;
    int inkMeasuredWidth = 0, homeInkLeft = 0;
    float navFontSize = 14.0f;
    NavMetrics navMetrics;
    std::shared_ptr<CatalogueImages> pictures;
    // The main shell's (the preview's pages show in it, not ahead).
    std::unique_ptr<PagesAhead> pagesAhead;
    std::unique_ptr<juce::Component> usageQuestion;
    int privacyToastId = -1;
    Privacy lastPrivacyToast = Privacy::reports;
    Session session;
    Page page = Page::home;
    juce::String pageArgument;
    bool reshowing = false;
    std::unique_ptr<Screen> screen;
    QuietViewport viewport;
    std::unique_ptr<Shell> publicView;
    juce::Component::SafePointer<Shell> owner;
    bool draftWasOn = false;
    std::vector<NavLink> navLinks;
    std::unique_ptr<Clickable> accountButton, bellButton, searchButton, preparationToggle, draftToggle,
        publicViewButton;
    juce::TextEditor search;
    BellPanel bell;
    Toast toast;
    std::unique_ptr<juce::Component> helpNotice;
    std::unique_ptr<ReadNotice> readNotice;
    Spoken previewLabel, adminLabel;
    std::unique_ptr<Clickable> refreshButton, settingsButton;
    bool searchOpen = false;
    std::function<void(bool)> setDraftAppearance;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<OpenFileDialog> folderChooser;
    juce::String lastChooserFolder;  // where the open dialog was left
    std::vector<juce::Component::SafePointer<juce::Component>> unfocusable;
    std::vector<juce::Component::SafePointer<juce::Component>> silenced;
    HoverTooltips tooltips;
    juce::Component::SafePointer<juce::Component> keyTarget;

    JUCE_DECLARE_NON_COPYABLE(Shell)
};

}  // namespace torva::nexory::ui
