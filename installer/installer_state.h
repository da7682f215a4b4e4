#pragma once
// The installer's process-wide state: one window, one user interface
// thread; the setup thread touches none of it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

#include "installer/design_grid.h"

namespace torva::nexory::installer {

inline bool french = false;        // the user interface language
inline bool preview = false;       // Install does not install
inline bool verifyOnly = false;
inline bool selfTestMode = false;
inline bool keyboardCues = false;  // focus frames are drawn
inline bool busy = false;          // a setup run is under way
inline juce::Component* hovered = nullptr;
inline int windowWidth = designWidth;
inline int windowHeight = designHeight;
inline juce::Image background;     // the current picture at the current window size
inline std::thread setupThread;
inline int previewClicks = 0;

// Reads the user's UI language; sets `french` when its primary language is
// French (12). Returns the primary language identifier. Runs before main.
int defaultLanguage();

}  // namespace torva::nexory::installer
