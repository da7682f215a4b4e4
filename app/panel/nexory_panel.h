#pragma once
// The content of the main window. While no signed-in account is known it
// shows the sign-in console: a card with the product's title, a status
// line, the sign-in methods, a spinner while the agent is reached, a help
// card, and at first start the language and appearance choices. Once the
// agent reports a signed-in account it shows the shell, which fills it.
// It carries the account and agent state both faces need, applies the
// store's appearance answers, switches the console's light and dark
// palettes and ticks every 80 ms while something runs; at rest it sleeps
// until the next reading or inbox read is due, and its window shown,
// hidden, minimised or focused wakes it. Message thread only; workers hand their
// results back through the reader's slot or through posted calls that check
// the panel still exists.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/announcements.h"
#include "app/core/retry_schedule.h"
#include "app/core/window_content.h"
#include "app/look/clickable.h"
#include "app/look/look_and_feel.h"
#include "app/look/fonts.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/look/spinner.h"
#include "app/look/spoken.h"
#include "app/look/toast.h"
#include "app/look/window_buttons.h"
#include "app/look/hover_tooltips.h"
#include "app/panel/console_tooltips.h"
#include "app/panel/panel_parts.h"
#include "app/panel/wide_card_art.h"
#include "app/shell/shell.h"
#include "app/store/catalogue/account_reader.h"
#include "app/store/sign_in/browser_sign_in.h"
#include "app/store/sign_in/email_code.h"
#include "app/store/sign_in/login_action.h"
#include "app/store/catalogue/reading_results.h"
#include "app/store/sign_in/sign_in_options.h"
#include "app/store/settings/theme_choice.h"
#include "app/support/help_card.h"

namespace torva::nexory {

// The balloon texts of the announcements, in the language in force.
AnnouncementTexts announcementTexts();

class NexoryPanel : public ui::WindowContent,
                    public juce::Timer,
                    public ui::HelpState::Listener,
                    private juce::ComponentListener,
                    private juce::FocusChangeListener,
                    private inbox::Inbox::Listener,
                    private AccountReader::Host,
                    private ReadingResults::Panel,
                    private RetryPlanner {
public:
    explicit NexoryPanel(PanelParts parts);
    ~NexoryPanel() override;

    // The owner callbacks are the window content's (onLayout, onClose,
    // onRestyled, onAppearanceApplied, usageCounting, onChoiceMade,
    // onRefreshStarted, hostRequest, onForeground); and:
    // the shell's notices changed: the update reminders, told before the
    // panel's own announcements.
    std::function<void(const std::vector<ui::Notice>&)> onNotices;
    // The shell's plug-in work is over: a self-update that waited for it goes on.
    std::function<void()> onWorkEnded;

    // ---- what the window and the application call --------------------------
    void refreshLayout() override;
    void windowPlaced() override;
    void style();
    void configureTheme(const std::string& folder, bool ask);
    void languageChanged() override;
    void readAgain() override;
    // What is new in the shell's notices goes out as balloons, once per account.
    void announce(const std::vector<ui::Notice>& notices);
    const Announcer& announcements() const { return announcer; }
    void applyAppearance(const juce::var& answer, const juce::var& draft) override;
    void restyle(const juce::var& next);
    void showToast(const juce::String& text);
    void refreshAccountOnce() override;
    void requestProduct(const juce::String& productId) override;
    void openRequestedProduct() override;
    // The application update side's message and download address.
    void updateNoticeInto(const juce::String& message, const juce::String& url);
    // Kept for the help state of every shell: its latest version, download
    // page and last update check.
    void updateInformation(const juce::String& offeredVersion, const juce::String& installerPage,
                           std::int64_t verifiedAt) override;
    // The window is closing to the tray: no browser sign-in or code step stays.
    void leaveForClose() override;
    void submit(MessageType type, std::vector<std::uint8_t> payload);

    // ---- the sign-in methods -------------------------------------------------
    void chooseSignIn(const std::string& method);
    void passwordSignIn();
    void codeSignIn(std::string code, std::string verifier, std::string error);

    // ---- the agent ----------------------------------------------------------
    void startAgent() override;
    void periodicWork(bool showing, bool woke);
    void notePageView(bool showing);
    void checkUsageAfterLayout(std::function<void()> fn);

    // ---- the window's and the tray's questions -------------------------------
    void setWindowCallbacks(ui::WindowCallbacks callbacks) override;
    // The window's display scale and the frame's maximise-button hover go
    // to the shell, which sizes and lights its own window buttons by them.
    void zoomChanged(float zoom) override;
    void maximiseHover(bool hovered) override;
    int frameHit(juce::Point<int> screenPoint) override;
    void noticeAction(const std::string& action) override;
    TrayFacts trayFacts() const override;

    // ---- faces and state, read by the window, the tray and tests ------------
    bool isAccountKnown() const { return results.signedIn(); }
    bool firstReadDone() const { return firstRead; }
    bool busy() const { return startingAgent || reader.running(); }
    bool agentMissing() const { return results.agentMissing(); }
    bool rechecking() const { return results.consoleProblem() && !results.agentMissing(); }
    bool loginPending() const { return signingIn; }
    bool wideLayout() const override { return wide; }
    // The window's full, resizable size: the shell, or the appearance chooser
    // (which fills the window) once the language is chosen.
    bool shellFace() const override {
        return !languageChoice && (isAccountKnown() || themeChoice != nullptr);
    }
    // The shell, and the appearance chooser, draw the title area and the
    // window's buttons themselves: the window never adds the framework's.
    bool drawsTitleArea() const override { return shellShown() || (themeChoice != nullptr && !languageChoice); }
    bool shellShown() const { return isAccountKnown() && !languageChoice; }
    bool passwordMode() const { return passwordForm; }
    bool siteWaiting() const { return siteWait; }
    bool emailCodeMode() const { return emailCode.active; }
    bool helpCardOpen() const { return helpOpen; }
    bool languageChoiceShown() const { return languageChoice; }
    bool themeChoiceShown() const { return themeChoice != nullptr; }
    bool showsHeldMessage() const;
    bool statusIsError() const { return statusError; }
    juce::String accountEmail() const override { return results.currentAccount(); }
    bool working() const override { return shell != nullptr && shell->working(); }
    juce::Rectangle<int> cardArea() const { return cardBounds; }
    int cardHeight() const override;
    int statusHeight() const;
    int languageLeadHeight() const;
    int balancedStatusWidth(int w) const;
    ui::Shell* shellView() const { return shell.get(); }
    ui::ThemeChoice* themeChooser() const { return themeChoice.get(); }
    const RetrySchedule& schedule() const { return retry; }
    const juce::var& publishedAppearance() const { return appearanceValue; }
    nexoryweb::BrowserSignIn& browserSignIn() { return browser; }
    // A seam only tests use: whether the wide card's picture is still held.
    bool holdsCardPicture() const { return wideArt.holdsPicture(); }
    // A seam only tests use: whether the compact card's shadow is still held.
    bool holdsCardShadow() const { return compactShadow.isValid(); }
    // A seam only tests use: the shell built for the reading under way.
    const ui::Shell* shellBuiltAhead() const { return spareShell.get(); }

    // ---- Component, Timer, HelpState::Listener ------------------------------
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void helpChanged(bool force) override;
    // The timer's period while something runs or may start; and while a
    // page view waits to be noted (its conditions have no event of their own).
    static constexpr int tickMs = 80;
    static constexpr int restingTickMs = 1000;
    // The longest rest: a wall clock set forward is noticed within it.
    static constexpr int longRestMs = 60000;
    // The timer's period at rest: until the reading's or the inbox's next
    // due moment, within the longest rest; the resting tick while a page
    // view waits to be noted.
    int restingPeriod(bool showing);

    // ---- children --------------------------------------------------------
    juce::Label titleLabel, versionLabel, statusLabel;
    juce::TextEditor emailEditor, passwordEditor;
    juce::TextButton retryButton, downloadButton;
    ui::LoginAction signInButton{0};
    juce::Label productNameLabel;
    ui::LoginThemeButton themeButton;
    ui::SignInOptions signInOptions;
    ui::EmailCode emailCode;
    ui::LoginAction backButton{0};
    ui::Spoken statusSpoken;
    juce::TextButton frenchButton, englishButton;
    juce::Label languageLead;
    std::unique_ptr<ui::ThemeChoice> themeChoice;
    // The window's buttons over the appearance chooser.
    std::unique_ptr<ui::WindowButtons> chooserButtons;
    std::unique_ptr<ui::Clickable> forgotLink, createLink, helpLink, closeLink;
    ui::Spinner spinner;
    juce::Label spinnerCaption;
    ui::Toast toast;
    std::unique_ptr<ui::HelpCard> helpCard;
    ui::HoverTooltips tooltips{*this, [this] { return std::make_unique<ConsoleTooltips>(this); }};

    void parentHierarchyChanged() override;

private:
    // The window shown, hidden or minimised, a focus change (the application
    // in front or not) and the inbox's news tick the panel at once.
    void componentVisibilityChanged(juce::Component&) override { checkSoon(); }
    void componentBeingDeleted(juce::Component& c) override;
    void globalFocusChanged(juce::Component*) override { checkSoon(); }
    void inboxChanged(int, const juce::String&) override { checkSoon(); }
    void checkSoon();
    // A page shown normally whose view is not noted yet.
    bool pageViewWaits(bool showing) const;
    // AccountReader::Host
    void noteIncident(const char* word) override;
    void readingStarted() override;
    void readingNotStarted(bool quiet) override;
    void readingHanded() override { readResults(); }
    void accountAnswered() override;
    // ReadingResults::Panel
    void agentContact(const Reply& reply) override;
    void tellHelp(bool answered) override;
    void accountKnown() override;
    void showStatus(const juce::String& text, ReadingResults::Tone tone) override;
    juce::String agentStartMessage() override { return agentStartText; }
    void clearAgentStartMessage() override { agentStartText.clear(); }
    juce::String standingNotice() override { return heldMessage; }
    void notice(const juce::String& text) override;
    void submitAccountStatus() override { submit(MessageType::accountStatus, {}); }
    void dropAccountView() override;
    void destroyShell() override;
    void accountChanged(const juce::String& account, const juce::String& agentVersion, bool signedIn,
                        bool needsLogin) override;
    void restyle() override { restyle(appearanceValue); }
    bool holdsAppearanceDraft() override { return draftAppearance.isObject(); }
    bool draftShown() override { return draftPreview; }
    // RetryPlanner
    void plan(std::int64_t now, bool limited, std::int64_t storeWaitMs) override {
        retry.plan(now, limited, storeWaitMs);
    }
    void restart(std::int64_t now) override { retry.restart(now); }

    class ShellBridge;

    std::int64_t now() const;
    // A new shell, at `bounds` when given (then held there until the
    // window is placed), else at the panel's size.
    void makeShell(juce::Rectangle<int> bounds = {});
    // A shell with the panel's callbacks, not shown nor followed yet.
    std::unique_ptr<ui::Shell> buildShell();
    // The shell built ahead goes: what it was built under changed.
    void dropSpareShell();
    // The shell's notices changed: announced, unless the appearance chooser shows.
    void noticesChanged(const std::vector<ui::Notice>& notices);
    // A new reading is wanted now, or after the one under way.
    void askReread();
    // Back to the quick tick: a reading was asked and its answer is awaited.
    void tickSoon();
    // The help card on the current shell's help state.
    void makeHelpCard();
    void readResults();
    std::unique_ptr<ui::Clickable> makeLink(ui::Text text, std::function<void()> action);
    std::unique_ptr<ui::Clickable> makeCloseLink();
    void openConsoleLink(const juce::String& address);
    void consoleButtonStyle(juce::TextButton& button, bool primary);
    void openHelpCard();
    void closeHelpCard();
    void themeChosen(bool dark);
    void saveStudioTheme(bool dark);
    void chooseLanguage(appearance::Language language);
    void emailCodePayload(std::vector<std::uint8_t> payload);
    void siteSignInFailed();
    void layoutWide(int cx, int cy);
    void layoutCompact(juce::Rectangle<int> card);
    bool wideAllowed();
    void leaveEmailCode();
    // The status line is set larger than the card's other small print: an
    // error there ("wrong password") must read at a glance.
    static constexpr float statusTextSize = 13.0f;
    static constexpr float wideStatusTextSize = 15.0f;
    float textHeight(const juce::String& text, float width, float size = statusTextSize) const;

    PanelParts parts;
    RetrySchedule retry;
    AccountReader reader;
    ReadingResults results;
    std::unique_ptr<ShellBridge> bridge;
    std::unique_ptr<ui::Shell> shell;
    std::shared_ptr<ui::HelpState> help;
    ui::Actions helpActions;
    nexoryweb::BrowserSignIn browser;
    Announcer announcer{announcementTexts()};

    std::unique_ptr<juce::Drawable> logo, wideLogo;
    WideCardArt wideArt;
    // The compact card's blurred shadow (its alpha), made once per card
    // place: the card repaints with every turn of its spinner.
    juce::Image compactShadow;
    juce::Rectangle<int> compactShadowCard, compactShadowArea;
    juce::ComponentDragger dragger;
    std::string themeFolder;
    ui::WindowCallbacks windowCallbacks;
    float windowZoom = 1.0f;

    // While a reading is applied: the window is laid out once at its end and
    // the shell's last notices wait for it.
    bool windowHeld = false;
    // The new shell keeps the size the window will give it while the window
    // passes through the sizes of its change of face.
    bool shellSizeHeld = false;
    std::optional<std::vector<ui::Notice>> heldNotices;
    // What a reading asked that the window's first paint does not need: done
    // once the window has been laid out and drawn (the installation link
    // started, the wide card's picture freed).
    std::vector<std::function<void()>> afterLayout;
    bool artReleaseHeld = false;
    // The shells a reading replaced, out of the panel, destroyed with the work above.
    std::vector<std::unique_ptr<ui::Shell>> retiredShells;
    // Built while a reading that signs in reads its catalogue: the shell
    // that reading opens.
    std::unique_ptr<ui::Shell> spareShell;
    bool firstRead = false;
    bool startingAgent = false;
    bool signingIn = false;
    bool agentContactLost = true;
    bool helpOpen = false;
    bool languageChoice = false;
    bool passwordForm = false;
    bool siteWait = false;
    bool siteSignInSent = false;   // an accountLogin with the browser's code is under way
    juce::String signedInThroughSite;  // the account it signed in, to be shown once the shell stands
    bool backgroundFill = false;
    bool wide = false;
    bool statusError = false;
    bool statusNotice = false;
    bool draftPreview = false;
    juce::String heldMessage, heldUrl;
    juce::String offeredVersion, feedInstallerPage;
    std::int64_t feedVerifiedAt = -1;
    // Whether the agent answered the last reading: a shell made after it
    // starts its help state afresh, and is told.
    std::optional<bool> agentAnswered;
    juce::String agentStartText;
    // The install a sign-out cancelled, said on the console it leads to.
    juce::String cancelledBySignOut;
    juce::String pendingProductId;
    juce::var appearanceValue, draftAppearance;
    std::string agentVersionText;
    juce::String knownAccount;
    juce::Rectangle<int> cardBounds, headerBounds, warningBounds;
    bool wasShowing = false, lastForeground = false;
    juce::Component* watchedWindow = nullptr;
    bool checkPosted = false;
    bool refreshRequested = false, wokeLatch = false, accountRefreshAsked = false;
    bool userRefresh = false;
    bool layoutCheckPending = false, pageNoted = false;
    ui::Page notedPage = ui::Page::home;
    std::int64_t lastRefreshStartNotice = 0;
    MessageType readingType = MessageType::accountStatus;
    const char* readingCause = nullptr;
    std::atomic<bool> closing{false};

    JUCE_DECLARE_WEAK_REFERENCEABLE(NexoryPanel)
    JUCE_DECLARE_NON_COPYABLE(NexoryPanel)
};

// What one agent contact notes in the incident trail.
struct AgentContactNote {
    const char* trail = nullptr;  // "agent-ok", "agent-lost", "network-error" or none
    bool outcome = false;         // the outcome hook hears "agentContact"
    bool lost = false;            // the contact counts as lost afterwards
    std::string cause;            // with an incident, its cause
    const char* phase = nullptr;  // "signin", "session" or "startup"
};
AgentContactNote agentContactNote(MessageType type, const Reply& reply, const char* cause, bool contactLost,
                                  bool signInSent, bool accountKnown);

}  // namespace torva::nexory
