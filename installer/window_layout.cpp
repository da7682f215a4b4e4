// The window's size, place, shape and controls for a DPI.
#include <cmath>

#include "installer/background.h"
#include "installer/installer_look.h"
#include "installer/installer_state.h"
#include "installer/installer_texts.h"
#include "installer/welcome_window.h"
#include "platform/windowing/window_region.h"

namespace torva::nexory::installer {
namespace {

// The host reports a display's pixels per inch, not a scaling choice: the
// nearest of Windows' 25 % steps stands for it, never below 100 %. A
// desktop scale factor, where the host has one, is the choice itself.
int effectiveDpi(const juce::Displays::Display& display) {
    if (std::abs(display.scale - 1.0) > 0.01) return static_cast<int>(std::lround(96.0 * display.scale));
    const int steps = static_cast<int>(std::lround(display.dpi / 24.0));
    return std::max(4, steps) * 24;
}

}  // namespace

int windowDpi(const juce::Component& window) {
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getScreenBounds());
    return display == nullptr ? 96 : effectiveDpi(*display);
}

std::optional<PixelRect> workAreaNear(const PixelRect& near) {
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty()) return std::nullopt;
    const auto* display = displays.getDisplayForRect({near.left, near.top, std::max(1, near.width), std::max(1, near.height)});
    if (display == nullptr) return std::nullopt;
    const auto area = (display->userArea.toDouble() * display->scale).toNearestInt();
    return PixelRect{area.getX(), area.getY(), area.getWidth(), area.getHeight()};
}

bool layoutForDpi(WelcomeWindow& window, int dpi, const PixelRect& near, bool centre) {
    const auto work = workAreaNear(near);
    if (!work) return false;
    const auto size = windowSizeFor(dpi, *work, !selfTestMode);
    if (!size) return false;

    // The picture first: when it fails, place, shape and picture stay.
    const int oldWidth = windowWidth, oldHeight = windowHeight;
    windowWidth = size->width;
    windowHeight = size->height;
    juce::Image picture = loadBackground(french);
    if (!picture.isValid()) {
        windowWidth = oldWidth;
        windowHeight = oldHeight;
        return false;
    }
    background = picture;
    window.setDpi(dpi);
    if (auto* look = installerLook()) look->setDpi(dpi);

    const PixelPoint at = selfTestMode ? PixelPoint{0, 0} : windowPositionFor(*size, *work, near, centre);
    window.setBounds(at.x, at.y, size->width, size->height);
    if (auto* peer = window.getPeer())
        platform::setWindowRegion(peer->getNativeHandle(),
                                  platform::roundRectRegion(size->width + 1, size->height + 1,
                                                            mulDiv(cornerEllipse, size->width, designWidth),
                                                            mulDiv(cornerEllipse, size->height, designHeight)));

    for (const auto& row : kControls) {
        // A busy Install button keeps saying so.
        const char* text = busy && row.id == installButton ? texts::busyInstall.in(french) : row.text.in(french);
        window.setControlText(row.id, juce::String::fromUTF8(text));
        const PixelRect r = scaledRect(row.left, row.top, row.width, row.height, size->width, size->height);
        if (auto* c = window.control(row.id)) c->setBounds(r.left, r.top, r.width, r.height);
    }
    window.repaint();
    return true;
}

}  // namespace torva::nexory::installer
