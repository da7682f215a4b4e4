#include "app/program/main_window.h"

#include "app/look/focus_rings.h"

#include <cmath>

#include "app/core/program_log.h"
#include "app/core/window_placement.h"
#include "framework/back_buffers.h"
#include "framework/resting_peer.h"
#include "app/look/drawing.h"
#include "app/look/focus_rings.h"
#include "app/look/paint_ahead.h"
#include "app/look/tokens.h"

namespace torva::nexory {
namespace {

namespace placement = ui::Window;

// The framework's title bar, drawn while the content has no title area of its own.
constexpr int frameTitleHeight = 30;
// The edge of the framework's resizable frame around the content.
constexpr int shellFrameEdge = 4;

juce::String twoPlaces(float value) { return juce::String(value, 2); }

}  // namespace

NexoryApplication::Window::Window(std::unique_ptr<ui::WindowContent> panel)
    : juce::DocumentWindow("Harbelle Nexory", appearance::colours().app, juce::DocumentWindow::allButtons, true) {
    auto content = std::make_unique<ui::ZoomedContent>(std::move(panel));
    content_ = content.get();
    content_->setVisible(true);
    content_->onZoomChanged = [this](float zoom) { content_->panel().zoomChanged(zoom); };
    // A new native window is told it has the keyboard when the framework
    // next reads its events, which can be after a click gave it to a field;
    // the window would then take it for itself, and the typing would be
    // lost. It takes the keyboard only while nothing inside holds it.
    content_->onKeyboardInside = [this](bool inside) { setWantsKeyboardFocus(!inside); };
    setContentOwned(content.release(), false);

    auto& inside = content_->panel();
    inside.onLayout = [this] { layout(); };
    inside.onShellFaceAhead = [this] { shellFaceAhead(); };
    inside.onShellFaceNotTaken = [] { ui::dropBackBuffer(); };
    inside.shellBoundsAhead = [this] {
        const auto ahead = shellAhead();
        return juce::Rectangle<int>(ahead.width, ahead.height);
    };
    inside.onClose = [this] { closeButtonPressed(); };
    inside.onRestyled = [this] { restyled(); };
    ui::WindowCallbacks callbacks;
    callbacks.minimise = [this] { setMinimised(true); };
    callbacks.toggleMaximise = [this] { setFullScreen(!isFullScreen()); };
    callbacks.close = [this] { closeButtonPressed(); };
    callbacks.isMaximised = [this] { return isFullScreen(); };
    inside.setWindowCallbacks(std::move(callbacks));
    layout();
}

NexoryApplication::Window::~Window() {
    savePlacement();
    frame_.reset();
    clearContentComponent();
}

juce::Rectangle<int> NexoryApplication::Window::usableArea(bool& found) const {
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display =
        placed_ ? displays.getDisplayForPoint(getBounds().getCentre()) : displays.getPrimaryDisplay();
    found = display != nullptr;
    return found ? display->userArea : placement::noDisplayArea;
}

juce::Point<int> NexoryApplication::Window::consoleSizeNow() const {
    auto& inside = content_->panel();
    return placement::consoleSize(appearance::metrics().loginCardWidth, inside.cardHeight(), inside.wideLayout(),
                                  content_->zoom());
}

void NexoryApplication::Window::leaveNativeWindow() {
    removeFromDesktop();
    setConstrainer(nullptr);
    // The framework draws the frame itself here: its own title bar while the
    // content has no title area, none once the content draws one.
    setUsingNativeTitleBar(false);
    setTitleBarHeight(frameTitleHeightNow());
    setTitleBarButtonsRequired(consoleMode_ ? 0 : juce::DocumentWindow::allButtons, false);
    // Ctrl+W closes on its press (keyPressed); the framework's own shortcut on
    // the close button would close again on a release it may never see.
    if (auto* close = getCloseButton()) close->clearShortcuts();
    setResizable(!consoleMode_, false);
    setDropShadowEnabled(!consoleMode_);
    setOpaque(!consoleMode_);
    setBackgroundColour(consoleMode_ ? juce::Colour(0x00000000u) : appearance::colours().app);
}

int NexoryApplication::Window::frameTitleHeightNow() const {
    return !consoleMode_ && !content_->panel().drawsTitleArea() ? frameTitleHeight : 0;
}

void NexoryApplication::Window::layout() {
    auto& inside = content_->panel();
    const bool wantConsole = !inside.shellFace();
    bool found = false;
    const auto area = usableArea(found);
    const auto centre = placed_ ? getBounds().getCentre() : area.getCentre();

    if (placed_ && consoleMode_ == wantConsole) {
        if (consoleMode_) {
            const auto size = consoleSizeNow();
            if (size.x != getWidth() || size.y != getHeight()) setBounds(placement::resizeConsole(getBounds(), size, area));
        } else {
            // The face changed within the shell mode (the appearance chosen
            // while signed in): the frame follows without a reset.
            setTitleBarHeight(frameTitleHeightNow());
        }
        return;
    }

    content_->setZoom(found ? placement::zoomFactor(area.getHeight(), appearance::metrics().fontScale) : 1.0f);
    const bool wasForeground = placed_ && isVisible() && !isMinimised() && juce::Process::isForegroundProcess();
    savePlacement();
    placed_ = true;
    consoleMode_ = wantConsole;
    leaveNativeWindow();

    // Placed before the native window is made: it is made, and painted at
    // once, at its new size (not at the old one and then again).
    if (!consoleMode_) {
        setResizeLimits(placement::minShellWidth, placement::minShellHeight, placement::maxShellWidth,
                        placement::maxShellHeight);
        restorePlace(area, centre);
        inside.windowPlaced();
        // The shell's own size, known now: made ahead unless the sign-in
        // already had it made (the sizes passed on the way ask nothing).
        ui::prepareBackdrop(inside.getWidth(), inside.getHeight(), ui::paintScaleOf(inside));
    } else {
        const auto size = consoleSizeNow();
        setBounds(centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y);
        inside.windowPlaced();
    }
    addToDesktop();
    shownOnce_ = isShowing();
    applyZoom();

    if (!consoleMode_) {
        FrameCallbacks frame;
        frame.hitKind = [this] {
            return content_->panel().frameHit(juce::Desktop::getMousePosition());
        };
        frame.hover = [this](bool hovered) { content_->panel().maximiseHover(hovered); };
        frame.click = [this] { setFullScreen(!isFullScreen()); };
        installFrameHandler(*this, std::move(frame), frame_);
    }
    if (isVisible() && (wasForeground || juce::Process::isForegroundProcess())) toFront(true);
}

NexoryApplication::Window::ShellPlace NexoryApplication::Window::shellPlace(juce::Rectangle<int> area,
                                                                           juce::Point<int> centre, bool tell) const {
    const auto& m = appearance::metrics();
    const auto first = placement::firstOpeningSize(area, m.windowWidth, m.windowHeight);
    ShellPlace place;
    place.bounds = placement::centredInArea(centre, first, area);
    const std::optional<std::string> text = placement::savedPlacementText();
    juce::Rectangle<int> saved;
    if (!text || !placement::parsePlacement(*text, saved)) return place;
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays) areas.push_back(display.userArea);
    const auto check = placement::checkSavedPlace(saved, first, areas);
    if (check != placement::PlaceCheck::accepted) {
        if (tell)
            log("window: saved place " + juce::String(*text) + " not used (" + placement::placeRefusal(check) +
                "), first opening size instead");
        return place;
    }
    place.saved = juce::String(*text);
    place.bounds = saved;
    place.fullScreen = place.saved.trimStart().startsWithIgnoreCase("fs");
    return place;
}

void NexoryApplication::Window::restorePlace(juce::Rectangle<int> area, juce::Point<int> centre) {
    const auto place = shellPlace(area, centre, true);
    if (place.saved.isNotEmpty() && restoreWindowStateFromString(place.saved)) return;
    setBounds(place.bounds);
}

NexoryApplication::Window::ShellAhead NexoryApplication::Window::shellAhead() const {
    if (!consoleMode_) return {};
    bool found = false;
    const auto area = usableArea(found);
    if (!found) return {};
    const auto place = shellPlace(area, placed_ ? getBounds().getCentre() : area.getCentre(), false);
    // A full-screen window's size is the system's to give.
    if (place.fullScreen) return {};
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(place.bounds);
    if (display == nullptr) return {};
    float zoom = placement::zoomFactor(area.getHeight(), appearance::metrics().fontScale);
    if (zoom <= 0.0f || zoom > 1.0f || std::abs(zoom - 1.0f) < placement::zoomTolerance) zoom = 1.0f;
    // The framework's resizable frame keeps this edge around the content.
    const auto content = place.bounds.reduced(shellFrameEdge);
    return {ui::ZoomedContent::panelSide(content.getWidth(), zoom), ui::ZoomedContent::panelSide(content.getHeight(), zoom),
            zoom * static_cast<float>(display->scale), place.bounds, display->scale};
}

void NexoryApplication::Window::shellFaceAhead() {
    const auto ahead = shellAhead();
    if (ahead.width <= 0 || ahead.height <= 0) return;
    ui::prepareBackdrop(ahead.width, ahead.height, ahead.scale);
    // The shell's window is opaque.
    ui::prepareBackBuffer(*this, juce::roundToInt(ahead.window.getWidth() * ahead.displayScale),
                          juce::roundToInt(ahead.window.getHeight() * ahead.displayScale), false);
}

void NexoryApplication::Window::applyZoom() {
    if (!placed_ || zooming_ || !isOnDesktop()) return;
    const juce::ScopedValueSetter<bool> guard(zooming_, true);
    float zoom = 1.0f;
    int usable = 0;
    const float scale = appearance::metrics().fontScale;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getBounds())) {
        usable = display->userArea.getHeight();
        zoom = placement::zoomFactor(usable, scale);
    }
    if (std::abs(zoom - content_->zoom()) < placement::zoomTolerance) return;
    log("window: zoom " + twoPlaces(content_->zoom()) + " -> " + twoPlaces(zoom) + " (usable height " +
        juce::String(usable) + ", texts " + twoPlaces(scale) + ")");
    content_->setZoom(zoom);
    if (consoleMode_) {
        auto& inside = content_->panel();
        const auto size = placement::zoomStep(
            zoom, {0, 0, inside.wideLayout() ? placement::wideConsoleWidth : appearance::metrics().loginCardWidth + 64,
                   inside.wideLayout() ? placement::wideConsoleHeight : inside.cardHeight() + 68});
        if (size.getWidth() != getWidth() || size.getHeight() != getHeight())
            setBounds(getBounds().getCentreX() - size.getWidth() / 2, getY(), size.getWidth(), size.getHeight());
    }
}

void NexoryApplication::Window::savePlacement() {
    if (!placed_ || consoleMode_ || !isOnDesktop() || !shownOnce_) return;
    const std::string text = placement::placementOf(getWindowStateAsString().toStdString());
    if (!placement::writePlacementText(text)) log("window: window.txt not written (" + juce::String(text) + ")");
}

void NexoryApplication::Window::restyled() {
    setBackgroundColour(consoleMode_ ? juce::Colour(0x00000000u) : appearance::colours().app);
    applyZoom();
    repaint();
}

void NexoryApplication::Window::visibilityChanged() {
    juce::DocumentWindow::visibilityChanged();
    if (isShowing()) shownOnce_ = true;
}

void NexoryApplication::Window::activeWindowStatusChanged() {
    // Only the framework's own title bar looks different while the window is
    // active. Without one the frame's edges are not drawn again: a new native
    // window is told its status just after its first paint.
    if (getTitleBarHeight() > 0) {
        juce::DocumentWindow::activeWindowStatusChanged();
        return;
    }
    const bool active = isActiveWindow();
    for (auto* button : {getCloseButton(), getMinimiseButton(), getMaximiseButton()})
        if (button != nullptr) button->setEnabled(active);
}

void NexoryApplication::Window::paint(juce::Graphics& g) {
    if (!consoleMode_) juce::DocumentWindow::paint(g);
}

bool NexoryApplication::Window::keyPressed(const juce::KeyPress& key) {
    const bool w = juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(key.getKeyCode())) == 'W';
    if (w && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys(juce::ModifierKeys::ctrlModifier)) {
        closeButtonPressed();
        return true;
    }
    // The window holds the keys while nothing inside does, and the
    // framework's Tab only moves among siblings, which a window has none of:
    // the keys would stay with it for good. Tab gives them to the first
    // control inside (Shift+Tab to the last), with its ring.
    if (key.getKeyCode() == juce::KeyPress::tabKey && hasKeyboardFocus(false) && content_ != nullptr) {
        if (auto traverser = content_->createKeyboardFocusTraverser()) {
            const auto all = traverser->getAllComponents(content_);
            if (!all.empty()) {
                ui::setKeysMoveFocus(true);
                (key.getModifiers().isShiftDown() ? all.back() : all.front())->grabKeyboardFocus();
                return true;
            }
        }
    }
    return juce::DocumentWindow::keyPressed(key);
}

void NexoryApplication::Window::resized() {
    juce::DocumentWindow::resized();
    applyZoom();
}

void NexoryApplication::Window::moved() {
    juce::DocumentWindow::moved();
    applyZoom();
}

void NexoryApplication::Window::parentSizeChanged() {
    juce::DocumentWindow::parentSizeChanged();
    applyZoom();
}

juce::BorderSize<int> NexoryApplication::Window::getBorderThickness() {
    return consoleMode_ ? juce::BorderSize<int>() : juce::DocumentWindow::getBorderThickness();
}

void NexoryApplication::Window::closeButtonPressed() {
    content_->panel().leaveForClose();
    savePlacement();
    setVisible(false);
}

juce::ComponentPeer* NexoryApplication::Window::createNewPeer(int styleFlags, void* nativeWindowToAttachTo) {
    return ui::makeRestingPeer(*this, styleFlags, nativeWindowToAttachTo);
}

}  // namespace torva::nexory
