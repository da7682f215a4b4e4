#pragma once
// The look every menu of the window shares: the actions menu and the
// framework's list menus (a folder's "Change", the help page's plug-in
// chooser) draw their panel and their rows with these, in both themes.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// The panel's margin round its rows, a row's height and its label's inset.
constexpr int menuInset = 6;
constexpr int menuRowHeight = 36;
constexpr float menuLabelInset = 12.0f;

// The panel's outline: the lower right corner cut, the others rounded.
juce::Path menuOutline(juce::Rectangle<float> panel);
// The soft shadow under the outline; it reaches past the panel by
// `menuShadowReach` on each side.
void drawMenuShadow(juce::Graphics& g, const juce::Path& outline);
juce::BorderSize<int> menuShadowReach();
// The panel itself: field fill, ring.
void drawMenuPanel(juce::Graphics& g, const juce::Path& outline);
// A row's cut-corner band in `fill` (nothing when it is transparent).
void drawMenuRow(juce::Graphics& g, juce::Rectangle<float> row, juce::Colour fill);
// A row's label, left in the row after the inset, centred vertically.
juce::Font menuLabelFont();
void drawMenuLabel(juce::Graphics& g, const juce::String& label, juce::Rectangle<float> row, juce::Colour ink);

}  // namespace torva::nexory::ui
