#pragma once
// The help page (page 7): the home with the automatic diagnostic, quick
// help and the two latest requests; account and purchase help; and the
// diagnostic's steps (before, running, result with the send form, sent).
// A snapshot: the constructor builds the components of exactly one step
// from the topic and the help state's phase, and the shell builds a new
// page when the help state asks for it. One walk paints (given a graphics
// context) or measures and places the children (given none).
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/look/spoken.h"
#include "app/support/help_state.h"
#include "app/support/help_tips.h"
#include "app/support/inbox.h"
#include "app/support/support_screens.h"

namespace torva::nexory::ui {

namespace support {
// The store site's new-request form: kind 0 technical, 1 machine, 2
// billing, 3 other; the product and the plug-in version only when given.
juce::String formUrl(int kind, const juce::String& productId, const juce::String& pluginVersion);
}  // namespace support

class HelpPage : public HelpScreen, public juce::FocusChangeListener {
public:
    HelpPage(Actions& actions, const Session& session, const juce::String& topic);
    ~HelpPage() override;

    int arrange(int width) override;
    void paint(juce::Graphics& g) override;
    void globalFocusChanged(juce::Component* focused) override;

    juce::String topic() const override { return topicShown; }
    int phase() const override { return phaseShown; }
    std::array<juce::Component*, 2> focusTargets() override { return {primaryAction, defaultFocus}; }
    juce::String sendStatus() const override;
    juce::String resultTitle() const override;

    // Writing to support goes through the application (else the store site).
    bool writesInApp() const;
    // The requests open in the application (else on the store site).
    bool listsInApp() const;

    Clickable* primaryControl() const { return primaryAction; }
    Clickable* secondaryControl() const { return secondaryAction; }
    Clickable* defaultControl() const { return defaultFocus; }
    Clickable* backControl() const { return backLink; }
    const std::vector<Clickable*>& accountRows() const { return accountChoices; }
    const std::vector<Clickable*>& shortcutRows() const { return shortcuts; }
    const std::vector<Clickable*>& recentRows() const { return recent; }
    Clickable* allRequestsRow() const { return allRequests; }
    Clickable* writeControl() const { return writeButton; }
    Clickable* usageControl() const { return usageLink; }
    const std::vector<Clickable*>& tipControls() const { return tipButtons; }
    const std::vector<Clickable*>& dawControls() const { return dawChips; }
    Clickable* chooserControl() const { return chooser; }
    Clickable* detailsControl() const { return detailsToggle; }
    Clickable* namesControl() const { return namesBox; }
    Clickable* privacyControl() const { return privacyLink; }
    Clickable* siteWriteControl() const { return siteWrite; }
    Clickable* sendControl() const { return sendButton; }
    Clickable* dontSendControl() const { return dontSend; }
    float rightColumn() const { return rightColumnX; }
    bool routedToSite() const { return siteRoute; }
    // The plug-in menu, while it is open.
    juce::PopupMenu* openMenu() { return menuOpen ? &menu : nullptr; }
    // Picks item n of the plug-in menu, as the menu's answer does.
    void pluginPicked(int item);

private:
    // Builders of the steps.
    void home();
    void account();
    void before();
    void running();
    void result();
    void sent();
    Clickable* goBack();
    Clickable* shortcut(Text title, const juce::String& hint, const char* icon, std::function<void()> action,
                        bool external);
    void choosePlugin();
    // Shows the write page, or opens the site form with the kind.
    void writeTo(const juce::String& argument, int siteKind);
    void openSite(const juce::String& path, const char* label);
    void sendPressed();
    void writeThroughSite();
    // The chosen plug-in's id and its installed version, when a report goes.
    std::pair<juce::String, juce::String> aboutAndVersion();

    // The walk of each step, from the top padding; returns the bottom.
    float walk(juce::Graphics* g);
    float walkHome(juce::Graphics* g);
    float walkAccount(juce::Graphics* g, float y);
    float walkBefore(juce::Graphics* g, float y);
    float walkRunning(juce::Graphics* g, float y);
    float walkResult(juce::Graphics* g, float y);
    float walkSent(juce::Graphics* g);
    float walkForm(juce::Graphics* g, float x, float y, float w);
    float walkDetails(juce::Graphics* g, float x, float y, float w);

    // Texts and controls placed by the walk.
    float title(juce::Graphics* g, const juce::String& text, float x, float y, float column);
    float paragraph(juce::Graphics* g, const juce::String& text, float x, float y, float column, int digits);
    float words(juce::Graphics* g, const juce::String& text, float x, float y, float width, int weight, float size,
                float lineFactor, juce::Colour colour);
    // Left to right, 44 high, 12 apart, wrapping 54 lower past `right`.
    float buttonRow(const std::vector<Clickable*>& buttons, float x, float y, float right);
    void place(juce::Component* control, float x, float y, float w, float h);
    float titleSize() const;
    float paragraphSize() const;
    float topPadding() const { return small ? 16.0f : 24.0f; }
    void setFocusOrder();

    HelpState* help = nullptr;
    juce::String topicShown;
    int phaseShown = 0;
    Clickable* primaryAction = nullptr;
    Clickable* secondaryAction = nullptr;
    Clickable* defaultFocus = nullptr;
    Clickable* backLink = nullptr;
    std::vector<Clickable*> accountChoices;
    std::vector<bool> accountInApp;

    // Home.
    std::vector<Clickable*> shortcuts;
    std::vector<bool> shortcutExternal;
    struct Recent {
        Clickable* row = nullptr;
        inbox::ThreadSummary summary;
        bool unread = false;
    };
    std::vector<Recent> recentThreads;
    std::vector<Clickable*> recent;
    Clickable* allRequests = nullptr;
    Clickable* writeButton = nullptr;
    Clickable* usageLink = nullptr;

    // Result.
    std::vector<diagnostic::ClientAdvice> tips;
    std::vector<Clickable*> tipButtons;
    std::vector<TipCard> tipCards;
    std::vector<Clickable*> dawChips;
    HelpPlugins chooserProducts;
    bool sendingShown = false;
    bool siteRoute = false;
    bool offlineStop = false;
    HelpSummary summary;
    Clickable* chooser = nullptr;
    Clickable* detailsToggle = nullptr;
    Clickable* namesBox = nullptr;
    Clickable* privacyLink = nullptr;
    Clickable* siteWrite = nullptr;
    Clickable* sendButton = nullptr;
    Clickable* dontSend = nullptr;
    bool editorShown = false;
    juce::PopupMenu menu;
    bool menuOpen = false;

    // Layout values of the last arrange.
    int viewHeight = 622;
    float viewWidth = 0.0f, windowHeight = 0.0f, margin = 0.0f, contentWidth = 0.0f;
    bool wide = false, narrow = false, small = false, tall = false;
    float rightColumnX = -1.0f;
    float sidePanelHeight = 0.0f, sendCardHeight = 0.0f;
    SpokenLayer spoken;
    bool collecting = false;
};

}  // namespace torva::nexory::ui
