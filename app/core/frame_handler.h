#pragma once
// The window frame of Shell mode, done with the framework's own frame: the
// content's title area moves the window as a caption would, and its
// maximise button hovers and clicks as the system's. The content answers,
// for the mouse position, which part of the frame lies under it.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory {

struct FrameCallbacks {
    std::function<int()> hitKind;         // 0 client, 1 caption, 2 maximise button
    std::function<void(bool)> hover;      // the maximise button's hover changed
    std::function<void()> click;          // the maximise button was clicked
};

class FrameHandler : public juce::MouseListener {
public:
    FrameHandler(juce::Component& window, FrameCallbacks callbacks);
    ~FrameHandler() override;

    void setCallbacks(FrameCallbacks callbacks) { callbacks_ = std::move(callbacks); }

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

private:
    int hit() const;
    void setHover(bool on);

    juce::Component& window_;
    FrameCallbacks callbacks_;
    juce::ComponentDragger dragger_;
    bool hovered_ = false;
    bool dragging_ = false;
    bool pressedMaximise_ = false;
};

// Installs the handler on the window, or gives the one installed there its
// new callbacks.
void installFrameHandler(juce::Component& window, FrameCallbacks callbacks, std::unique_ptr<FrameHandler>& holder);

}  // namespace torva::nexory
