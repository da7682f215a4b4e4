#pragma once
// The main window's content: the panel, scaled down as a whole on low
// displays. The panel is laid out at the content's size divided by the zoom.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/window_content.h"

namespace torva::nexory::ui {

class ZoomedContent : public juce::Component {
public:
    explicit ZoomedContent(std::unique_ptr<WindowContent> panel);

    WindowContent& panel() { return *panel_; }
    float zoom() const { return zoom_; }
    // A value of 0 or less or above 1 counts as 1; a change under 0.0005 is none.
    void setZoom(float zoom);
    // The panel's side for a side of the content at that zoom.
    static int panelSide(int side, float zoom);

    std::function<void(float)> onZoomChanged;
    // The keyboard came into the content (true) or left it (false).
    std::function<void(bool)> onKeyboardInside;

    void resized() override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    std::unique_ptr<WindowContent> panel_;
    float zoom_ = 1.0f;
};

}  // namespace torva::nexory::ui
