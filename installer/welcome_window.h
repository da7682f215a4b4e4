#pragma once
// The borderless welcome window: a full-window picture with four owner-drawn
// buttons and a see-through description over it. The picture carries the
// look; the controls only add their marks (focus, hover, press, busy).
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

#include "installer/control_table.h"
#include "installer/design_grid.h"

namespace torva::nexory::installer {

class WelcomeWindow;

inline constexpr unsigned windowIconResource = 2;  // icon group 2, a PNG here

// The state a control is drawn in (the DRAWITEMSTRUCT's item state).
struct ItemState {
    bool focused = false;
    bool pressed = false;
};

// Buttons 101 to 104.
class InstallerButton : public juce::Button {
public:
    InstallerButton(WelcomeWindow& window, int id);
    int id() const { return id_; }

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void clicked() override;
    bool keyPressed(const juce::KeyPress&) override { return false; }  // the window's keys
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override { repaint(); }

private:
    WelcomeWindow& window_;
    int id_;
};

// Control 105: the description for assistive technology.
class DescriptionControl : public juce::Component {
public:
    explicit DescriptionControl(WelcomeWindow& window);
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    WelcomeWindow& window_;
};

class WelcomeWindow : public juce::Component {
public:
    WelcomeWindow();
    ~WelcomeWindow() override;

    // Puts the window on the desktop at `at`, 1 x 1 and not shown yet.
    bool create(juce::Point<int> at);
    // The window is gone: off the desktop, its message loop told to end.
    void destroy();
    bool exists() const { return !destroyed_; }
    bool onDesktop() const { return isOnDesktop(); }

    juce::Component* control(int id) const;
    juce::String controlText(int id) const;
    void setControlText(int id, const juce::String& text);
    void setControlsForLanguage();

    // WM_COMMAND from a control.
    void command(int id);
    // BM_CLICK: a click on an enabled button, handled at once.
    void clickControl(int id);

    int dpi() const { return dpi_; }
    void setDpi(int dpi) { dpi_ = dpi; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void userTriedToCloseWindow() override;
    // The window getting the input focus hands it to the control that had
    // it last (the Install button at first), as a dialog does.
    void focusGained(FocusChangeType cause) override;
    void rememberFocus(juce::Component* control) { lastFocused_ = control; }
    void moved() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void moveFocus(bool backwards);

    std::map<int, std::unique_ptr<juce::Component>> controls_;
    juce::ComponentDragger dragger_;
    juce::Component::SafePointer<juce::Component> lastFocused_;
    bool destroyed_ = false;
    bool layingOut_ = false;
    int dpi_ = 0;  // none until the first layout
};

// The window procedure's actions.
bool layoutForDpi(WelcomeWindow& window, int dpi, const PixelRect& near, bool centre);
void drawControl(WelcomeWindow& window, int id, juce::Graphics& g, ItemState state, int width, int height);
void setBusy(WelcomeWindow& window, bool on);
void switchLanguage(WelcomeWindow& window, bool toFrench);
void startInstall(WelcomeWindow& window);
void showResult(WelcomeWindow& window, unsigned kind, unsigned code);
void openLanguageMenu(WelcomeWindow& window);

// The DPI of the display under the window (GetDpiForWindow).
int windowDpi(const juce::Component& window);
// The work area of the display nearest to a rectangle, in pixels.
std::optional<PixelRect> workAreaNear(const PixelRect& near);

// A message box titled "Harbelle Nexory Installer", owned by the window;
// `closed` runs when the user dismisses it.
void showMessageBox(WelcomeWindow* owner, const juce::String& text, bool error, std::function<void()> closed = {});

}  // namespace torva::nexory::installer
