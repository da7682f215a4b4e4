/*
 * Builds the borderless window from the rows of kControls and turns mouse, keyboard and focus
 * events into actions. Button clicks and the Return key end in WelcomeWindow::command, which
 * refuses everything but minimising while a setup runs. The picture, language, busy flag, hovered
 * button and keyboard cues are shared state outside the class, so changes to them need a repaint
 * here. After construction, create makes the desktop window at 1 x 1 and a layout gives it its
 * real size; destroy takes effect once and ends the message loop.
 */
#include "installer/welcome_window.h"

#include "installer/background.h"
#include "installer/installer_state.h"
#include "installer/installer_texts.h"
#include "platform/processes/program_resources.h"

namespace torva::nexory::installer {

InstallerButton::InstallerButton(WelcomeWindow& window, int id) : juce::Button({}), window_(window), id_(id) {
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void InstallerButton::paintButton(juce::Graphics& g, bool, bool down) {
    if (!background.isValid()) return;
    drawControl(window_, id_, g, ItemState{hasKeyboardFocus(false), down}, getWidth(), getHeight());
}

void InstallerButton::clicked() { window_.command(id_); }

void InstallerButton::focusGained(FocusChangeType) {
    // Lets the window hand the focus back to this button when it is activated again.
    window_.rememberFocus(this);
    repaint();
}

void InstallerButton::mouseEnter(const juce::MouseEvent& e) {
    if (hovered != this) {
        hovered = this;
        repaint();
    }
    juce::Button::mouseEnter(e);
}

void InstallerButton::mouseExit(const juce::MouseEvent& e) {
    // Clears the hover only if it is still this button's. If the pointer has already entered
    // another button, that one keeps its mark.
    if (hovered == this) {
        hovered = nullptr;
        repaint();
    }
    juce::Button::mouseExit(e);
}

void InstallerButton::mouseDown(const juce::MouseEvent& e) {
    // Using the mouse turns the keyboard cues off; the next key press in the window turns them on
    // again.
    keyboardCues = false;
    juce::Button::mouseDown(e);
}

DescriptionControl::DescriptionControl(WelcomeWindow& window) : window_(window) {
    setWantsKeyboardFocus(false);
    setInterceptsMouseClicks(false, false);  // clicks on the text drag the window
}

void DescriptionControl::paint(juce::Graphics& g) {
    if (background.isValid()) drawControl(window_, description, g, ItemState{}, getWidth(), getHeight());
}

std::unique_ptr<juce::AccessibilityHandler> DescriptionControl::createAccessibilityHandler() {
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::staticText);
}

WelcomeWindow::WelcomeWindow() {
    // WM_CREATE: the five controls at 1 x 1 with the current language's texts.
    for (const auto& row : kControls) {
        std::unique_ptr<juce::Component> made;
        if (row.button)
            made = std::make_unique<InstallerButton>(*this, row.id);
        else
            made = std::make_unique<DescriptionControl>(*this);
        made->setBounds(0, 0, 1, 1);
        addAndMakeVisible(*made);
        // The map owns the controls; the parent component only refers to them.
        controls_[row.id] = std::move(made);
    }
    // Must follow the loop, because setControlText looks controls up by id and silently ignores
    // one that is not in the map yet.
    setControlsForLanguage();
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setTitle(programTitle);
    setName(programTitle);
}

WelcomeWindow::~WelcomeWindow() {
    // The shared pointer would otherwise outlive the button it points to. The controls still exist
    // here, as members are destroyed after this body.
    if (hovered != nullptr && isParentOf(hovered)) hovered = nullptr;
}

bool WelcomeWindow::create(juce::Point<int> at) {
    setBounds(at.x, at.y, 1, 1);
    setVisible(false);
    addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    // The native window exists only after addToDesktop, and both the icon and the result depend on
    // it.
    auto* peer = getPeer();
    if (peer == nullptr) return false;
    // Icon group 2; a program without it keeps the desktop's default icon.
    if (const auto icon = platform::findResource(platform::resourceGroupIcon, windowIconResource)) {
        const auto picture = juce::ImageFileFormat::loadFrom(icon->data(), icon->size());
        if (picture.isValid()) peer->setIcon(picture);
    }
    return true;
}

void WelcomeWindow::destroy() {
    if (destroyed_) return;
    // Set before the teardown, so that a nested call to destroy or a move event during it does
    // nothing.
    destroyed_ = true;
    setVisible(false);
    if (isOnDesktop()) removeFromDesktop();
    // WM_DESTROY: the message loop ends with 0.
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

juce::Component* WelcomeWindow::control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.get();
}

juce::String WelcomeWindow::controlText(int id) const {
    auto* c = control(id);
    if (c == nullptr) return {};
    if (auto* button = dynamic_cast<juce::Button*>(c)) return button->getButtonText();
    return c->getTitle();
}

void WelcomeWindow::setControlText(int id, const juce::String& text) {
    auto* c = control(id);
    if (c == nullptr) return;
    if (auto* button = dynamic_cast<juce::Button*>(c)) button->setButtonText(text);
    // The title is set for buttons as well, so assistive technology reads the text that is shown.
    // For the description, the title is the only place its text is kept.
    c->setTitle(text);
}

void WelcomeWindow::setControlsForLanguage() {
    for (const auto& row : kControls) setControlText(row.id, juce::String::fromUTF8(row.text.in(french)));
}

void WelcomeWindow::command(int id) {
    // Handled before the busy check, so the window can be minimised during an installation.
    if (id == minimiseButton) {
        if (auto* peer = getPeer()) peer->setMinimised(true);
        return;
    }
    // Closing is refused as well, so the window is still there to receive the setup's outcome.
    if (busy) return;
    if (id == closeButton)
        destroy();
    else if (id == languageButton)
        openLanguageMenu(*this);
    else if (id == installButton)
        startInstall(*this);
}

void WelcomeWindow::clickControl(int id) {
    // Disabled buttons and the description are ignored, as a real click on them would be.
    if (auto* c = control(id); c != nullptr && c->isEnabled() && dynamic_cast<InstallerButton*>(c) != nullptr) command(id);
}

void WelcomeWindow::paint(juce::Graphics& g) {
    if (background.isValid()) paintBackground(g, 0, 0, getWidth(), getHeight());
}

void WelcomeWindow::mouseDown(const juce::MouseEvent& e) {
    keyboardCues = false;
    dragger_.startDraggingComponent(this, e);
}

void WelcomeWindow::mouseDrag(const juce::MouseEvent& e) { dragger_.dragComponent(this, e, nullptr); }

void WelcomeWindow::moveFocus(bool backwards) {
    std::vector<juce::Component*> stops;
    for (const auto& row : kControls)
        if (auto* c = control(row.id); row.button && c->isEnabled()) stops.push_back(c);
    if (stops.empty()) return;
    // If no button has the focus, it goes to the first one in table order.
    std::size_t at = 0;
    // Adding the size before subtracting keeps the unsigned index from wrapping. With four stops,
    // going back from 0 gives (0 + 3) % 4 = 3, and going forward from 3 gives 4 % 4 = 0.
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i]->hasKeyboardFocus(false)) at = backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
    stops[at]->grabKeyboardFocus();
    stops[at]->repaint();
}

// Key presses on a button arrive here because InstallerButton::keyPressed declines them and JUCE
// passes them on to the parent.
bool WelcomeWindow::keyPressed(const juce::KeyPress& key) {
    if (busy) return false;
    keyboardCues = true;
    if (key.isKeyCode(juce::KeyPress::escapeKey)) {
        userTriedToCloseWindow();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::tabKey)) {
        moveFocus(key.getModifiers().isShiftDown());
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::returnKey)) {
        for (const auto& row : kControls)
            if (auto* c = control(row.id); row.button && c->hasKeyboardFocus(false)) {
                clickControl(row.id);
                break;
            }
        // Return counts as handled even when no button has the focus.
        return true;
    }
    // Any key shows the focus frame.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf(focused))
        focused->repaint();
    return false;
}

void WelcomeWindow::modifierKeysChanged(const juce::ModifierKeys& modifiers) {
    // The release of the last modifier is reported here too, with none down, and must not turn the
    // cues on.
    if (busy || !modifiers.isAnyModifierKeyDown()) return;
    keyboardCues = true;
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf(focused))
        focused->repaint();
}

void WelcomeWindow::focusGained(FocusChangeType) {
    // lastFocused_ is empty until a button has had the focus, and becomes empty if that button is
    // deleted.
    juce::Component* target = lastFocused_ != nullptr ? lastFocused_.getComponent() : control(installButton);
    if (target != nullptr && target->isEnabled()) target->grabKeyboardFocus();
}

void WelcomeWindow::userTriedToCloseWindow() {
    if (!busy) destroy();
}

void WelcomeWindow::moved() {
    // WM_DPICHANGED: a move onto a display of another DPI lays the window out anew.
    if (selfTestMode || destroyed_ || !isOnDesktop() || dpi_ == 0 || layingOut_) return;
    const int now = windowDpi(*this);
    if (now == dpi_) return;
    // The layout may itself move the window, which calls this method again; the flag stops that
    // from starting a second layout.
    layingOut_ = true;
    layoutForDpi(*this, now, PixelRect{getX(), getY(), getWidth(), getHeight()}, false);
    layingOut_ = false;
}

std::unique_ptr<juce::AccessibilityHandler> WelcomeWindow::createAccessibilityHandler() {
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::window);
}

}  // namespace torva::nexory::installer
