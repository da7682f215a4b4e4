#pragma once
// The one look and feel of the desktop application: the six embedded
// typefaces, the framework colours taken from the palette, and the painting
// of the framework's own text buttons and text editors.
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace torva::nexory::console {

class LookAndFeel : public juce::LookAndFeel_V4 {
public:
    // Makes the typefaces from the program's resources (a slot whose data
    // does not load stays empty) and takes the colours from the palette.
    LookAndFeel();

    // The installed default look and feel when it is one of these, else null.
    static LookAndFeel* current();

    // Slot 0..5 (Regular, Medium, SemiBold, Bold, ExtraBold, Expanded
    // ExtraBold); null when empty or out of range.
    juce::Typeface::Ptr typeface(int slot) const;

    // Sets the framework colour ids from the palette tokens; run again after
    // every theme switch and appearance change.
    void applyColours();

    // Weight 0..4 (any other: Regular) at size × text zoom, tabular digits.
    juce::Font font(int weight, float size) const;
    // Slot 0..5 at size × text zoom × 1.05, tabular digits.
    juce::Font titleFont(float size, int slot) const;
    // Prices: Expanded ExtraBold (the default typeface when it is missing) at
    // size × text zoom.
    juce::Font priceFont(float size) const;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
    juce::MouseCursor getMouseCursorFor(juce::Component& component) override;
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    // A caret that blinks only while its editor has the focus (and the
    // editor's global pointer watch taken off).
    juce::CaretComponent* createCaretComponent(juce::Component* keyFocusOwner) override;
    // A window's back buffer is one image for every paint, each drawn at the
    // image's top-left whatever its place in the window. The X11 peer clears
    // the areas it repaints only when the server shares memory with it; a
    // see-through window's unpainted pixels would otherwise go out holding
    // an earlier paint. The areas about to be painted are cleared here,
    // unless the framework has just cleared them itself.
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext(const juce::Image& imageToRenderOn,
                                                                         juce::Point<int> origin,
                                                                         const juce::RectangleList<int>& initialClip) override;
    // Test seam: the areas createGraphicsContext has cleared itself, by any
    // look, since the program started.
    static int areasWiped();

    // Pop-up menus are drawn as the actions menu is (cut corner, field fill,
    // ring, shadow, its rows and labels) and open inside the window of the
    // control they hang from.
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                            const juce::PopupMenu::Options& options) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options& options) override;
    void preparePopupMenuWindow(juce::Component& window) override;
    void drawResizableFrame(juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border) override;

private:
    std::array<juce::Typeface::Ptr, 6> slots;
};

// The weight font of the default look and feel (the framework's default
// font when another look and feel is installed).
juce::Font font(int weight, float size);

}  // namespace torva::nexory::console
