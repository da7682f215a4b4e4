#pragma once
// A tooltip window that exists only while the pointer is over its owner or
// one of its children. The framework's tooltip window looks for the pointer
// eight times a second, asking the X server each time, for as long as it
// lives; made on the way in and dropped on the way out, it costs nothing
// while the program sits idle with the pointer elsewhere.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

class HoverTooltips : private juce::MouseListener {
public:
    using Make = std::function<std::unique_ptr<juce::TooltipWindow>()>;
    HoverTooltips(juce::Component& owner, Make make);
    ~HoverTooltips() override;

    // The live window, or null while the pointer is elsewhere.
    juce::TooltipWindow* window() const { return live.get(); }

private:
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;

    juce::Component& owner;
    Make make;
    std::unique_ptr<juce::TooltipWindow> live;
    // Moving from one child to the next is an exit then an enter; whether
    // the pointer really left is asked once those have both come.
    std::shared_ptr<HoverTooltips*> self = std::make_shared<HoverTooltips*>(this);

    JUCE_DECLARE_NON_COPYABLE(HoverTooltips)
};

}  // namespace torva::nexory::ui
