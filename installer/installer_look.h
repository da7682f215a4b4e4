#pragma once
// The colours of the installer's menus and message boxes: the warm dark of
// its pictures, with amber for what is chosen.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::installer {

class InstallerLook : public juce::LookAndFeel_V4 {
public:
    InstallerLook();
};

}  // namespace torva::nexory::installer
