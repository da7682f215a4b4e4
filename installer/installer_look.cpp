#include "installer/installer_look.h"

#include "installer/control_table.h"

namespace torva::nexory::installer {

InstallerLook::InstallerLook()
    : juce::LookAndFeel_V4(juce::LookAndFeel_V4::ColourScheme(
          0xFF231D10,              // window background
          0xFF1A160C,              // widget background
          0xFF231D10,              // menu background
          0xFF6B5A2A,              // outline
          0xFFF6F0DF,              // default text
          0xFF000000u | amber,     // default fill
          0xFF000000u | busyText,  // highlighted text
          0xFF000000u | amber,     // highlighted fill
          0xFFF6F0DF)) {           // menu text
    setColour(juce::TextButton::textColourOffId, juce::Colour(0xFF000000u | busyText));
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF000000u | amber));
}

}  // namespace torva::nexory::installer
