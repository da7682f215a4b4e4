/*
 * Lays the panel out larger than the content, then scales it down by the same zoom so that it
 * fills it. setZoom stores the value and calls resized, which derives both the transform and the
 * bounds from zoom_. Focus changes are passed out through onKeyboardInside.
 */
#include "app/core/zoomed_content.h"

#include <cmath>

#include "app/core/window_placement.h"

namespace torva::nexory::ui {
namespace {

int dividedSide(int side, float zoom) {
    if (side <= 0) return 0;
    if (std::abs(zoom - 1.0f) < Window::zoomTolerance || zoom <= 0.0f) return side;
    // Rounding up keeps the scaled panel from leaving an uncovered strip: 1001 at 0.85 is 1177.6,
    // so 1178.
    return static_cast<int>(std::ceil(static_cast<float>(side) / zoom - 0.000001f));
}

}  // namespace

int ZoomedContent::panelSide(int side, float zoom) { return dividedSide(side, zoom); }

ZoomedContent::ZoomedContent(std::unique_ptr<WindowContent> panel) : panel_(std::move(panel)) {
    addAndMakeVisible(*panel_);
}

void ZoomedContent::setZoom(float zoom) {
    if (zoom <= 0.0f || zoom > 1.0f) zoom = 1.0f;
    if (std::abs(zoom - zoom_) < Window::zoomTolerance) return;
    zoom_ = zoom;
    // Listeners run before the new layout, but zoom() already returns the new value.
    if (onZoomChanged) onZoomChanged(zoom_);
    resized();
    repaint();
}

void ZoomedContent::resized() {
    const bool unit = std::abs(zoom_ - 1.0f) < Window::zoomTolerance;
    panel_->setTransform(unit ? juce::AffineTransform() : juce::AffineTransform::scale(zoom_));
    panel_->setBounds(0, 0, dividedSide(getWidth(), zoom_), dividedSide(getHeight(), zoom_));
}

void ZoomedContent::focusOfChildComponentChanged(FocusChangeType) {
    if (onKeyboardInside) onKeyboardInside(hasKeyboardFocus(true));
}

std::unique_ptr<juce::AccessibilityHandler> ZoomedContent::createAccessibilityHandler() {
    // The panel beneath is what screen readers see.
    return createIgnoredAccessibilityHandler(*this);
}

}  // namespace torva::nexory::ui
