/*
 * Gives JUCE's menus and alert boxes a dark and amber scheme and draws the alert box itself. The
 * constructor fixes the colours, while the size and font getters compute from scale_ at each call,
 * so setDpi has to run before a box asks for its measures.
 */
#include "installer/installer_look.h"

#include "installer/control_table.h"

namespace torva::nexory::installer {
namespace {

// The colour constants are plain RGB; the added top byte makes them opaque.
const juce::Colour amberColour(0xFF000000u | amber);
const juce::Colour inkColour(0xFF000000u | busyText);

}  // namespace

InstallerLook::InstallerLook()
    : juce::LookAndFeel_V4(juce::LookAndFeel_V4::ColourScheme(0xFF231D10,   // window background
                                                              0xFF1A160C,   // widget background
                                                              0xFF231D10,   // menu background
                                                              0xFF6B5A2A,   // outline
                                                              0xFFF6F0DF,   // default text
                                                              0xFF000000u | amber,     // default fill
                                                              0xFF000000u | busyText,  // highlighted text
                                                              0xFF000000u | amber,     // highlighted fill
                                                              0xFFF6F0DF)) {           // menu text
    // Set after the base class has applied the scheme, so these replace its button colours: dark
    // text on amber.
    setColour(juce::TextButton::textColourOffId, inkColour);
    setColour(juce::TextButton::buttonColourId, amberColour);
}

// Paints the box, its outline, the badge and then the text. The icon space is a fixed 80 pixels at
// any DPI, while corners and badge follow scale_.
void InstallerLook::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                 juce::TextLayout& textLayout) {
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds, 6.0f * scale_);
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    // Half a pixel inwards keeps the one-pixel stroke inside the window's bounds.
    g.drawRoundedRectangle(bounds.reduced(0.5f), 6.0f * scale_, 1.0f);

    // A small amber badge in the icon space the box keeps (80 pixels):
    // "i" for information, "!" for an error.
    constexpr int iconSpace = 80;
    // The cap keeps the badge within the unscaled icon space: 45 pixels at 144 DPI, but 48 rather
    // than 60 at 192 DPI, which leaves 16 on either side.
    const float badge = std::min(30.0f * scale_, 48.0f);
    const juce::Rectangle<float> badgeArea((iconSpace - badge) / 2.0f, static_cast<float>(textArea.getY()) + 4.0f, badge, badge);
    g.setColour(amberColour);
    g.fillEllipse(badgeArea);
    g.setColour(inkColour);
    g.setFont(juce::Font(badge * 0.7f, juce::Font::bold));
    // Any type other than WarningIcon gets the "i".
    g.drawText(alert.getAlertType() == juce::MessageBoxIconType::WarningIcon ? "!" : "i", badgeArea,
               juce::Justification::centred, false);

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    // The text starts right after the icon space and stops 10 pixels short of the box's right
    // edge.
    textLayout.draw(g, juce::Rectangle<int>(iconSpace, textArea.getY(), alert.getWidth() - iconSpace - 10,
                                            textArea.getHeight())
                           .toFloat());
}

int InstallerLook::getAlertWindowButtonHeight() { return juce::roundToInt(34.0f * scale_); }
juce::Font InstallerLook::getAlertWindowTitleFont() { return juce::Font(17.0f * scale_, juce::Font::bold); }
juce::Font InstallerLook::getAlertWindowMessageFont() { return juce::Font(15.0f * scale_); }
juce::Font InstallerLook::getAlertWindowFont() { return juce::Font(14.0f * scale_); }
// The button's height limits the font too: at 96 DPI a button 20 pixels high gets 12 instead of
// 15.
juce::Font InstallerLook::getTextButtonFont(juce::TextButton&, int buttonHeight) {
    return juce::Font(std::min(15.0f * scale_, buttonHeight * 0.6f), juce::Font::bold);
}
juce::Font InstallerLook::getPopupMenuFont() { return juce::Font(15.0f * scale_); }

}  // namespace torva::nexory::installer
