#pragma once
// Where the main window goes: the saved place of "window.txt" and its
// checks, the first-opening size, the console window's size and moves, and
// the zoom of the whole content on displays lower than 1000 pixels.
#include <optional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui::Window {

inline constexpr int minShellWidth = 840;
inline constexpr int minShellHeight = 560;
inline constexpr int maxShellWidth = 2600;
inline constexpr int maxShellHeight = 1800;
inline constexpr int sideMenuWidth = 1000;   // a saved place narrower than this (or the first opening) hides the side menu
inline constexpr int wideConsoleWidth = 964;
inline constexpr int wideConsoleHeight = 728;
inline constexpr float zoomTolerance = 0.0005f;
// The usable area assumed when no display is known.
inline const juce::Rectangle<int> noDisplayArea{0, 0, 1280, 800};

// "x y w h", optionally after a first token beginning "fs" (full screen):
// four whole decimal numbers between -100000 and 100000 and nothing after
// them, with a positive size.
bool parsePlacement(const std::string& text, juce::Rectangle<int>& out);

enum class PlaceCheck { accepted = 0, narrow = 1, low = 2, offScreen = 3 };

// Whether a saved place may be restored: at least as wide as the first
// opening or the full side menu (the smaller), as high as the first
// opening or 560 (the smaller), and for the most part on the display that
// holds its top-centre point.
PlaceCheck checkSavedPlace(juce::Rectangle<int> saved, juce::Point<int> firstOpening,
                           const std::vector<juce::Rectangle<int>>& areas);
// "narrower than the full side menu", "lower than the minimum", "off every screen".
const char* placeRefusal(PlaceCheck check);

// The first-opening size in Shell mode: the preferred size, at least 0.88 of
// the usable area, within 840 × 560 and the area less 60 pixels.
juce::Point<int> firstOpeningSize(juce::Rectangle<int> area, int preferredWidth, int preferredHeight);

// The console window: the card plus its margin (or the wide card), zoomed.
juce::Point<int> consoleSize(int cardWidth, int cardHeight, bool wide, float zoom);

// A console window taking a new size: with the same width it keeps its top
// and centre x (the card grows downward); otherwise it is centred again and
// kept inside the area. Sides are cut to the area.
juce::Rectangle<int> resizeConsole(juce::Rectangle<int> current, juce::Point<int> size, juce::Rectangle<int> area);

// A size centred on a point and clamped into the area (sides cut to it).
juce::Rectangle<int> centredInArea(juce::Point<int> centre, juce::Point<int> size, juce::Rectangle<int> area);

// 1 for a usable height below 1 or of 1000 or more; otherwise 0.8 divided by
// the text scale, between 0.85 and 1 (0.85 for a scale of 0 or less).
float zoomFactor(int usableHeight, float textScale);

// The rectangle's sides multiplied by the zoom (rounded up); unchanged for a
// zoom within 0.0005 of 1.
juce::Rectangle<int> zoomStep(float zoom, juce::Rectangle<int> r);

// The placement part of the framework's window-state text: "fs " when full
// screen, then x y w h; what the framework adds after them (its frame
// sizes) is left out, so the saved text is the one the checks read.
std::string placementOf(const std::string& windowState);

// The text of "window.txt" to restore from: a plain file of the user's own
// smaller than 400 bytes, trimmed, without a leading "fs " (the program
// never reopens full screen); none when there is nothing to use. What stands
// there of the user's and is no placement (a folder, too large, empty or
// garbled) is kept aside first (keepUnreadableAside).
std::optional<std::string> savedPlacementText();
// Replaces "window.txt" with the window-state text (one line, no line end);
// false when it could not be written.
bool writePlacementText(const std::string& text);

}  // namespace torva::nexory::ui::Window
