#pragma once
// What the main window, the tray and the application ask of the component
// the main window shows (the main panel). Every question has the answer of a
// window that shows no sign-in console and no Shell; a content overrides
// what it has.
#include <cstdint>
#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/tray_icon.h"

namespace torva::nexory::ui {

// The main window's answers to the Shell's own title-bar buttons.
struct WindowCallbacks {
    std::function<void()> minimise;
    std::function<void()> toggleMaximise;
    std::function<void()> close;
    std::function<bool()> isMaximised;
};

// The balloon request the application hands to the content: title, text,
// action, and the completion told whether the balloon was shown.
using BalloonRequest = std::function<void(const std::string& title, const std::string& text, const std::string& action,
                                          std::function<void(bool)> completion)>;

class WindowContent : public juce::Component {
public:
    // ---- the face, read by the window's layout ------------------------------
    // The resizable window with a title area (the Shell's faces) rather than
    // the fixed console card.
    virtual bool shellFace() const { return true; }
    // The content draws its own title area and window buttons.
    virtual bool drawsTitleArea() const { return false; }
    virtual bool wideLayout() const { return false; }
    virtual int cardHeight() const { return 420; }

    // ---- what the window tells the content --------------------------------
    virtual void zoomChanged(float /*zoom*/) {}
    virtual void setWindowCallbacks(WindowCallbacks /*callbacks*/) {}
    // The window-frame part under a screen point: 0 client, 1 caption, 2 maximise button.
    virtual int frameHit(juce::Point<int> /*screenPoint*/) { return 0; }
    virtual void maximiseHover(bool /*hovered*/) {}
    // Closing hides the window: leave any step that must not stay open.
    virtual void leaveForClose() {}

    // ---- what the application tells and asks -------------------------------
    // One account status reading per content.
    virtual void refreshAccountOnce() {}
    virtual void requestProduct(const juce::String& /*productId*/) {}
    // A balloon's action: "product:<id>", "library", or the home page.
    virtual void noticeAction(const std::string& /*action*/) {}
    virtual TrayFacts trayFacts() const { return {true, false, false, true, false, false}; }
    virtual juce::String accountEmail() const { return {}; }
    // Something runs that a self-update must not interrupt.
    virtual bool working() const { return false; }
    virtual void notificationsRefused(bool /*refused*/) {}
    virtual void languageChanged() {}
    // A full account and catalogue reading is wanted while an account is
    // known (after the reading under way, when one runs).
    virtual void readAgain() {}
    // The window is at its new place and size, and its native window is
    // about to be made (and painted at once).
    virtual void windowPlaced() {}
    // What the self-update knows: the version offered (empty when up to
    // date), the feed's download page, and when the feed was last verified
    // (seconds since 1970; 0 never, -1 not read yet).
    virtual void updateInformation(const juce::String& /*offeredVersion*/, const juce::String& /*installerPage*/,
                                   std::int64_t /*verifiedAt*/) {}

    // ---- callbacks the owner installs; empty ones are skipped --------------
    std::function<void()> onLayout;     // the face changed: the window lays itself out
    // A sign-in was sent from the console: what the Shell's first paint
    // needs can be made while the agent answers.
    std::function<void()> onShellFaceAhead;
    // That sign-in ended without the Shell's face: what was made ahead for
    // it goes.
    std::function<void()> onShellFaceNotTaken;
    // The content's bounds once the window takes the Shell's face (empty:
    // not known, the window will tell by resizing it).
    std::function<juce::Rectangle<int>()> shellBoundsAhead;
    std::function<void()> onClose;      // the content's own close control
    std::function<void()> onRestyled;   // theme or appearance changed
    std::function<void()> onForeground;
    std::function<void()> onRefreshStarted;
    std::function<void()> onChoiceMade;
    std::function<bool()> usageCounting;
    std::function<void()> onAppearanceApplied;
    BalloonRequest hostRequest;
};

}  // namespace torva::nexory::ui
