/*
 * Turns mouse events of the window and its children into caption drags and maximise clicks. Each
 * event asks hitKind again for the part under the mouse; the press decides whether a drag or a
 * click is under way, and the release ends both.
 */
#include "app/core/frame_handler.h"

namespace torva::nexory {

FrameHandler::FrameHandler(juce::Component& window, FrameCallbacks callbacks)
    : window_(window), callbacks_(std::move(callbacks)) {
    // True also brings the events of nested children, so positions are converted to the window's
    // before dragging.
    window_.addMouseListener(this, true);
}

FrameHandler::~FrameHandler() { window_.removeMouseListener(this); }

int FrameHandler::hit() const { return callbacks_.hitKind ? callbacks_.hitKind() : 0; }

void FrameHandler::setHover(bool on) {
    // The callback hears changes only, not each mouse move.
    if (on == hovered_) return;
    hovered_ = on;
    if (callbacks_.hover) callbacks_.hover(on);
}

void FrameHandler::mouseMove(const juce::MouseEvent&) { setHover(hit() == 2); }

void FrameHandler::mouseExit(const juce::MouseEvent&) { setHover(false); }

void FrameHandler::mouseDown(const juce::MouseEvent& event) {
    const int kind = hit();
    pressedMaximise_ = kind == 2;
    dragging_ = kind == 1;
    if (dragging_) dragger_.startDraggingComponent(&window_, event.getEventRelativeTo(&window_));
}

void FrameHandler::mouseDrag(const juce::MouseEvent& event) {
    if (dragging_) dragger_.dragComponent(&window_, event.getEventRelativeTo(&window_), nullptr);
}

void FrameHandler::mouseUp(const juce::MouseEvent&) {
    dragging_ = false;
    if (!pressedMaximise_) return;
    pressedMaximise_ = false;
    // A press that began on the button counts only if it also ends there.
    if (hit() != 2) return;
    setHover(false);
    if (callbacks_.click) callbacks_.click();
}

void FrameHandler::mouseDoubleClick(const juce::MouseEvent&) {
    // A double click on the caption maximises or restores, as on the system's caption.
    if (hit() == 1 && callbacks_.click) callbacks_.click();
}

void installFrameHandler(juce::Component& window, FrameCallbacks callbacks, std::unique_ptr<FrameHandler>& holder) {
    // A second handler would listen twice and toggle twice per click.
    if (holder)
        holder->setCallbacks(std::move(callbacks));
    else
        holder = std::make_unique<FrameHandler>(window, std::move(callbacks));
}

}  // namespace torva::nexory
