#pragma once
// The window's own minimise, maximise and close buttons at the top right of
// a full-window screen that draws its title area itself: painted the same
// on the shell and on the appearance chooser, so the window never needs the
// framework's title bar.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// Button `index` (0 minimise, 1 maximise, 2 close) of a screen `width` wide
// drawn at `zoom`: 46 × 30 at the top right, kept that size on screen.
juce::Rectangle<int> windowButtonArea(int width, float zoom, int index);

// Which button holds the point: 0, 1, 2, or -1 for none.
int windowButtonAt(int width, float zoom, juce::Point<int> point);

// The three buttons; `hot` lights one (-1 none), `maximised` draws the
// restore mark in place of the square.
void paintWindowButtons(juce::Graphics& g, int width, float zoom, int hot, bool maximised);

// A strip of the three buttons for a screen other than the shell: lays
// itself at its parent's top right and answers clicks with the callbacks.
class WindowButtons : public juce::Component {
public:
    std::function<void()> minimise, maximise, close;
    std::function<bool()> isMaximised;
    float zoom = 1.0f;

    // Sets its bounds to the three buttons' area of a parent `width` wide.
    void place(int width);

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    int at(juce::Point<int> point) const;
    int hovered = -1;
    int pressed = -1;
};

}  // namespace torva::nexory::ui
