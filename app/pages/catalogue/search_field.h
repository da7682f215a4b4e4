#pragma once
// The search field of the plug-ins catalogue and of the creators page: a
// one-line editor with room on its left for the magnifier its owner paints,
// the hint as its accessible title, and Escape that empties it (the owner
// hears the change) and lets the focus go. The shell's search shortcut
// finds it by its page-search property.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui::shelves {

class Search : public juce::TextEditor {
public:
    explicit Search(const juce::String& hint);

    // A change of 0.01 or more sets the font again at 13.5 × zoom.
    void setZoom(float zoom);
    float zoom() const { return appliedZoom; }

private:
    float appliedZoom = 1.0f;
};

}  // namespace torva::nexory::ui::shelves
