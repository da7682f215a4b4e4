#include "app/look/look_and_feel.h"

#include <algorithm>
#include <cmath>

#include "app/look/colour_rules.h"
#include "app/look/fonts.h"
#include "app/look/shapes.h"
#include "app/look/focus_rings.h"
#include "app/look/tokens.h"
#include "app/resources/typefaces.h"

namespace torva::nexory::console {

LookAndFeel::LookAndFeel() {
    for (int slot = 0; slot < resources::typefaceCount; ++slot) {
        const auto data = resources::typeface(slot);
        if (data.data != nullptr && data.size > 0)
            slots[static_cast<std::size_t>(slot)] = juce::Typeface::createSystemTypefaceFor(data.data, data.size);
    }
    applyColours();
}

LookAndFeel* LookAndFeel::current() { return dynamic_cast<LookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }

juce::Typeface::Ptr LookAndFeel::typeface(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(slots.size()))
        return nullptr;
    return slots[static_cast<std::size_t>(slot)];
}

void LookAndFeel::applyColours() {
    const auto& c = appearance::colours();
    const juce::Colour none = c.transparent;
    setColour(juce::ResizableWindow::backgroundColourId, c.app);
    setColour(juce::DocumentWindow::textColourId, c.text2);
    setColour(juce::Label::textColourId, c.text);
    setColour(juce::TextButton::buttonColourId, none);
    setColour(juce::TextButton::buttonOnColourId, none);
    setColour(juce::TextButton::textColourOffId, c.text2);
    setColour(juce::TextButton::textColourOnId, c.text2);
    setColour(juce::TextEditor::backgroundColourId, c.chip);
    setColour(juce::TextEditor::textColourId, c.text);
    setColour(juce::TextEditor::highlightColourId, c.accent.withAlpha(0.35f));
    setColour(juce::TextEditor::highlightedTextColourId, c.text);
    setColour(juce::TextEditor::outlineColourId, none);
    setColour(juce::TextEditor::focusedOutlineColourId, c.accentLine);
    setColour(juce::CaretComponent::caretColourId, c.accent);
    setColour(juce::ScrollBar::thumbColourId, c.ring);
    // Never opaque: the menu's cut corners show what lies under them.
    setColour(juce::PopupMenu::backgroundColourId, c.field.withAlpha(static_cast<juce::uint8>(254)));
    setColour(juce::PopupMenu::textColourId, c.text2);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, c.chip);
    setColour(juce::PopupMenu::highlightedTextColourId, appearance::readableAccent());

    // The open dialog and its small windows (new folder, messages) in the
    // theme: the framework's own scheme is slate blue with a title that
    // vanishes on it.
    const juce::Colour listFill = c.field.withAlpha(static_cast<juce::uint8>(255));
    const juce::Colour chosen = listFill.overlaidWith(c.accentSoftHover);
    setColour(juce::FileChooserDialogBox::titleTextColourId, c.text);
    setColour(juce::ListBox::backgroundColourId, listFill);
    setColour(juce::ListBox::outlineColourId, c.blockLine);
    setColour(juce::ListBox::textColourId, c.text);
    setColour(juce::DirectoryContentsDisplayComponent::highlightColourId, chosen);
    setColour(juce::DirectoryContentsDisplayComponent::highlightedTextColourId, c.text);
    setColour(juce::DirectoryContentsDisplayComponent::textColourId, c.text);
    setColour(juce::FileBrowserComponent::currentPathBoxBackgroundColourId, c.chip);
    setColour(juce::FileBrowserComponent::currentPathBoxTextColourId, c.text);
    setColour(juce::FileBrowserComponent::currentPathBoxArrowColourId, c.muted);
    setColour(juce::FileBrowserComponent::filenameBoxBackgroundColourId, c.chip);
    setColour(juce::FileBrowserComponent::filenameBoxTextColourId, c.text);
    setColour(juce::ComboBox::backgroundColourId, c.chip);
    setColour(juce::ComboBox::textColourId, c.text);
    setColour(juce::ComboBox::outlineColourId, c.blockLine);
    setColour(juce::ComboBox::arrowColourId, c.muted);
    setColour(juce::ComboBox::buttonColourId, c.chip);
    setColour(juce::Label::textWhenEditingColourId, c.text);
    setColour(juce::AlertWindow::backgroundColourId, c.block);
    setColour(juce::AlertWindow::textColourId, c.text);
    setColour(juce::AlertWindow::outlineColourId, c.blockLine);
    setColour(juce::ScrollBar::backgroundColourId, none);
    setColour(juce::DrawableButton::textColourId, c.text2);
}

juce::Font LookAndFeel::font(int weight, float size) const {
    // The digits of every embedded face are tabular already: the framework
    // cannot switch the "tnum" feature on, so the build gave them one width.
    return ui::font(typeface(weight >= 0 && weight <= 4 ? weight : 0), size);
}

juce::Font LookAndFeel::titleFont(float size, int slot) const { return ui::font(typeface(slot), size * 1.05f); }

juce::Font LookAndFeel::priceFont(float size) const { return ui::font(typeface(5), size); }

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont(const juce::Font& f) {
    if (f.getTypefaceName() == juce::Font::getDefaultSansSerifFontName()) {
        if (auto face = typeface(f.isBold() ? 3 : 0))
            return face;
    }
    return LookAndFeel_V4::getTypefaceForFont(f);
}

juce::MouseCursor LookAndFeel::getMouseCursorFor(juce::Component& component) {
    if (component.getMouseCursor() == juce::MouseCursor::NormalCursor) {
        if (auto* button = dynamic_cast<juce::Button*>(&component);
            button != nullptr && button->isEnabled() && (button->onClick != nullptr || button->getClickingTogglesState()))
            return juce::MouseCursor::PointingHandCursor;
    }
    return LookAndFeel_V4::getMouseCursorFor(component);
}

void LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool highlighted, bool down) {
    const auto& c = appearance::colours();
    const auto& m = appearance::metrics();
    const bool primary = static_cast<bool>(button.getProperties()["consolePrimary"]);
    juce::Colour base;
    if (primary)
        base = down ? c.accent.darker(0.15f) : highlighted ? c.accentHover : c.accent;
    else
        base = down ? c.button.darker(0.2f) : highlighted ? c.buttonHover : c.button;
    const float factor = button.isEnabled() ? 1.0f : 0.45f;
    const auto bounds = button.getLocalBounds().toFloat();

    g.setColour(base.withMultipliedAlpha(factor));
    if (primary) {
        juce::Path shape;
        ui::shapePath(shape, appearance::options().shapePrimary, bounds, m.cutPrimary, m.cornerControl);
        g.fillPath(shape);
    } else {
        g.fillRoundedRectangle(bounds, m.cornerControl);
        g.setColour(c.ring.withMultipliedAlpha(factor));
        g.drawRoundedRectangle(bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max(bounds.getWidth() - 1.0f, 0.0f),
                               std::max(bounds.getHeight() - 1.0f, 0.0f), m.cornerControl, 1.0f);
    }
    if (ui::showsFocusRing(button)) {
        g.setColour(primary ? c.accentInk : appearance::readableAccent());
        g.drawRoundedRectangle(bounds.getX() + 3.0f, bounds.getY() + 3.0f, std::max(bounds.getWidth() - 6.0f, 0.0f),
                               std::max(bounds.getHeight() - 6.0f, 0.0f), 2.0f, 2.0f);
    }
}

juce::Font LookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight) {
    return ui::font(typeface(1), (buttonHeight < 50 ? 15.0f : 16.0f) / 1.4f);
}

void LookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) {
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                           appearance::metrics().cornerControl);
}

void LookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) {
    const auto& c = appearance::colours();
    const bool focused = editor.isEnabled() && editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    const float inset = focused ? 1.0f : 0.5f;
    const float line = focused ? 2.0f : 1.0f;
    g.setColour(focused ? c.accent : c.ring.withAlpha(editor.isEnabled() ? 0.7f : 0.3f));
    g.drawRoundedRectangle(inset, inset, std::max(static_cast<float>(width) - 2.0f * inset, 0.0f),
                           std::max(static_cast<float>(height) - 2.0f * inset, 0.0f),
                           appearance::metrics().cornerControl, line);
}

void LookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height) {
    const auto& c = appearance::colours();
    const auto area = juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    const auto outline = ui::cutCornerPath(area.reduced(0.5f), 8.0f, appearance::metrics().cornerPanel);
    g.setColour(c.field.withAlpha(static_cast<juce::uint8>(255)));
    g.fillPath(outline);
    g.setColour(c.ring);
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}

void LookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                    bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                    const juce::String&, const juce::Drawable*, const juce::Colour* textColour) {
    const auto& c = appearance::colours();
    const auto r = area.toFloat();
    if (isSeparator) {
        g.setColour(c.divider);
        g.fillRect(r.getX() + 12.0f, r.getCentreY(), std::max(r.getWidth() - 24.0f, 0.0f), 1.0f);
        return;
    }
    if (isHighlighted && isActive) {
        g.setColour(c.chip);
        g.fillRoundedRectangle(r.reduced(4.0f, 1.0f), appearance::metrics().cornerControl);
    }
    juce::Colour ink = textColour != nullptr ? *textColour : isHighlighted ? appearance::readableAccent() : c.text2;
    if (!isActive) ink = c.muted;
    const float mark = 30.0f;
    if (isTicked) {
        juce::Path check;
        const float cx = r.getX() + 18.0f, cy = r.getCentreY();
        check.startNewSubPath(cx - 5.0f, cy);
        check.lineTo(cx - 1.5f, cy + 3.5f);
        check.lineTo(cx + 5.0f, cy - 4.0f);
        g.setColour(appearance::readableAccent());
        g.strokePath(check, juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour(ink);
    g.setFont(getPopupMenuFont());
    g.drawFittedText(text, r.withTrimmedLeft(mark).withTrimmedRight(14.0f).toNearestInt(),
                     juce::Justification::centredLeft, 1, 1.0f);
}

juce::Font LookAndFeel::getPopupMenuFont() { return font(1, 13.0f / 1.15f); }

void LookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int, int& idealWidth,
                                            int& idealHeight) {
    if (isSeparator) {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    idealHeight = 32;
    idealWidth = static_cast<int>(std::ceil(getPopupMenuFont().getStringWidthFloat(text))) + 44;
}

int LookAndFeel::getPopupMenuBorderSize() { return 6; }

juce::Component* LookAndFeel::getParentComponentForMenuOptions(const juce::PopupMenu::Options& options) {
    if (auto* parent = options.getParentComponent()) return parent;
    // Inside the window of the control the menu hangs from, so that it is
    // kept within that window; menus of the notification area have none.
    if (auto* target = options.getTargetComponent()) return target->getTopLevelComponent();
    return nullptr;
}

juce::Font font(int weight, float size) {
    if (const auto* look = LookAndFeel::current())
        return look->font(weight, size);
    return ui::font(nullptr, size);
}

}  // namespace torva::nexory::console
