/*
 * Gives the framework's stock controls the program's typefaces, colours and shapes. The
 * constructor loads the embedded typefaces and applyColours copies the theme into the framework's
 * colour table, while most drawing methods read the theme afresh at each paint. For a popup menu,
 * getParentComponentForMenuOptions picks where it lives, preparePopupMenuWindow adds a shadow when
 * that is inside a window, and the size and drawing methods share the same insets so that labels
 * fit. createGraphicsContext clears stale pixels before a paint into an image with alpha.
 */
#include "app/look/look_and_feel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "app/look/colour_rules.h"
#include "app/look/editor_pointer_watch.h"
#include "app/look/fonts.h"
#include "app/look/menu_look.h"
#include "app/look/resting_caret.h"
#include "app/look/shapes.h"
#include "app/look/focus_rings.h"
#include "app/look/tokens.h"
#include "app/resources/typefaces.h"
#include "framework/back_buffers.h"
#include "platform/processes/working_set.h"

namespace torva::nexory::console {
namespace {

// Room at a row's right end for the tick of the item in use.
constexpr float tickRoom = 24.0f;

// One tally for the whole program; relaxed order is enough because no other data depends on it.
std::atomic<int> wipedAreas{0};

// The shadow of a menu shown inside a window: a sibling just behind it that
// follows its bounds and goes with it.
class MenuShadow : public juce::Component, private juce::ComponentListener {
public:
    // The menu must already have a parent, which preparePopupMenuWindow checks before making a
    // shadow.
    explicit MenuShadow(juce::Component& menu) : menu_(&menu) {
        setInterceptsMouseClicks(false, false);
        // The framework keeps always-on-top children above ordinary ones. Set before the shadow is
        // added, the flag lets it join above the window's other content.
        setAlwaysOnTop(true);
        menu.getParentComponent()->addChildComponent(this);
        toBehind(&menu);
        menu.addComponentListener(this);
        follow();
    }
    ~MenuShadow() override {
        // After componentBeingDeleted the pointer is null and the listener is already removed.
        if (menu_ != nullptr) menu_->removeComponentListener(this);
    }
    void paint(juce::Graphics& g) override {
        if (menu_ == nullptr) return;
        // The shadow is larger than the menu by this border, so the panel starts at the border's
        // left and top in the shadow's own coordinates: with 20 on the left and 12 on top, at (20,
        // 12).
        const auto reach = ui::menuShadowReach();
        const auto panel = juce::Rectangle<float>(static_cast<float>(reach.getLeft()), static_cast<float>(reach.getTop()),
                                                  static_cast<float>(menu_->getWidth()),
                                                  static_cast<float>(menu_->getHeight()));
        // The same half-pixel inset as in drawPopupMenuBackground, so that shadow and panel share
        // one outline.
        ui::drawMenuShadow(g, ui::menuOutline(panel.reduced(0.5f)));
    }

private:
    void follow() {
        // Both are children of one parent, so the menu's bounds can be used without conversion.
        setBounds(ui::menuShadowReach().addedTo(menu_->getBounds()));
        setVisible(menu_->isVisible());
    }
    void componentMovedOrResized(juce::Component&, bool, bool) override { follow(); }
    void componentVisibilityChanged(juce::Component&) override { follow(); }
    void componentBeingDeleted(juce::Component& menu) override {
        menu.removeComponentListener(this);
        menu_ = nullptr;
        // The shadow owns itself, so this must stay the last statement: no member may be touched
        // after it.
        delete this;
    }

    juce::Component::SafePointer<juce::Component> menu_;
};

}  // namespace


LookAndFeel::LookAndFeel() {
    // Starting from the highest address and zero lets the first typeface set both ends. With none
    // loaded, last stays below first and nothing is released.
    std::uintptr_t first = UINTPTR_MAX, last = 0;
    for (int slot = 0; slot < resources::typefaceCount; ++slot) {
        const auto data = resources::typeface(slot);
        // A skipped slot stays null, and typeface() then returns null for it.
        if (data.data == nullptr || data.size == 0) continue;
        slots[static_cast<std::size_t>(slot)] = juce::Typeface::createSystemTypefaceFor(data.data, data.size);
        const auto at = reinterpret_cast<std::uintptr_t>(data.data);
        // The range runs from the lowest start to the highest end: files at 1000 (200 bytes) and
        // 1500 (300 bytes) give 1000 to 1800, the gap included.
        first = std::min(first, at);
        last = std::max(last, at + data.size);
    }
    // The typefaces keep copies of their files: the program's own, half a
    // megabyte side by side, are not read again.
    if (last > first) platform::releaseReadOnlyPages(reinterpret_cast<const void*>(first), last - first);
    applyColours();
}

// Null when the default look is of another class, so callers must check.
LookAndFeel* LookAndFeel::current() { return dynamic_cast<LookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }

juce::Typeface::Ptr LookAndFeel::typeface(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(slots.size()))
        return nullptr;
    return slots[static_cast<std::size_t>(slot)];
}

// The colour table is a copy. After a theme change this must run again, or whatever asks
// findColour, such as the text editor's fill and the menu rows, keeps the old colours.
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
    // Blended over an opaque fill, the result is opaque as well, even if the accent is
    // see-through.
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

// The weight is used directly as a typeface slot. Anything outside 0 to 4 takes slot 0, so slot 5
// is not reachable here, only through priceFont or titleFont.
juce::Font LookAndFeel::font(int weight, float size) const {
    // The digits of every embedded face are tabular already: the framework
    // cannot switch the "tnum" feature on, so the build gave them one width.
    return ui::font(typeface(weight >= 0 && weight <= 4 ? weight : 0), size);
}

// Titles are drawn 5 % larger than asked: 20 becomes 21.
juce::Font LookAndFeel::titleFont(float size, int slot) const { return ui::font(typeface(slot), size * 1.05f); }

juce::Font LookAndFeel::priceFont(float size) const { return ui::font(typeface(5), size); }

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont(const juce::Font& f) {
    // Only fonts that name no face of their own, and so carry the default sans-serif name, get an
    // embedded one. Named fonts, and slots that hold no typeface, fall through to the framework.
    if (f.getTypefaceName() == juce::Font::getDefaultSansSerifFontName()) {
        if (auto face = typeface(f.isBold() ? 3 : 0))
            return face;
    }
    return LookAndFeel_V4::getTypefaceForFont(f);
}

juce::MouseCursor LookAndFeel::getMouseCursorFor(juce::Component& component) {
    // A component that sets its own cursor keeps it. The hand is for enabled buttons with an
    // onClick or a toggle state; one that acts only through a listener keeps the normal pointer.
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
    // A button without this property reads as false and is drawn as an ordinary one.
    const bool primary = static_cast<bool>(button.getProperties()["consolePrimary"]);
    juce::Colour base;
    if (primary)
        base = down ? c.accent.darker(0.15f) : highlighted ? c.accentHover : c.accent;
    else
        base = down ? c.button.darker(0.2f) : highlighted ? c.buttonHover : c.button;
    // Fades fill and outline alike when the button is disabled.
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
        // A line is centred on its path, so half a pixel of inset keeps a 1-pixel outline inside:
        // on a button 100 wide it runs from 0.5 to 99.5 and covers 0 to 100. The max keeps tiny
        // buttons from giving negative sizes.
        g.drawRoundedRectangle(bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max(bounds.getWidth() - 1.0f, 0.0f),
                               std::max(bounds.getHeight() - 1.0f, 0.0f), m.cornerControl, 1.0f);
    }
    if (ui::showsFocusRing(button)) {
        // The ring lies on the button's own fill, 2 to 4 pixels in from the edge, so on a primary
        // button it cannot use the accent that fills it.
        g.setColour(primary ? c.accentInk : appearance::readableAccent());
        g.drawRoundedRectangle(bounds.getX() + 3.0f, bounds.getY() + 3.0f, std::max(bounds.getWidth() - 6.0f, 0.0f),
                               std::max(bounds.getHeight() - 6.0f, 0.0f), 2.0f, 2.0f);
    }
}

juce::Font LookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight) {
    // Below a height of 50 the size is 15 / 1.4, about 10.7; from 50 on it is 16 / 1.4, about
    // 11.4.
    return ui::font(typeface(1), (buttonHeight < 50 ? 15.0f : 16.0f) / 1.4f);
}

void LookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) {
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                           appearance::metrics().cornerControl);
}

std::unique_ptr<juce::LowLevelGraphicsContext> LookAndFeel::createGraphicsContext(
    const juce::Image& imageToRenderOn, juce::Point<int> origin, const juce::RectangleList<int>& initialClip) {
    // Painting blends with what the image already holds, so on one with alpha old pixels would
    // show through see-through parts. Images without alpha, and those for which framePaintClears
    // answers true, are left as they are.
    if (imageToRenderOn.hasAlphaChannel() && !ui::framePaintClears(imageToRenderOn)) {
        // The clip is in the image's own coordinates; the image is shared, not copied.
        juce::Image image(imageToRenderOn);
        // Clears to transparent, and only inside the clip: the rest of the image is not repainted
        // and must keep its pixels.
        for (const auto& area : initialClip) image.clear(area);
        wipedAreas.fetch_add(initialClip.getNumRectangles(), std::memory_order_relaxed);
    }
    return juce::LookAndFeel_V4::createGraphicsContext(imageToRenderOn, origin, initialClip);
}

int LookAndFeel::areasWiped() { return wipedAreas.load(std::memory_order_relaxed); }

juce::CaretComponent* LookAndFeel::createCaretComponent(juce::Component* keyFocusOwner) {
    // The framework asks for a caret with the editor at hand, which makes this the place to reach
    // each editor; other focus owners get only the caret. The caller owns the returned object.
    if (auto* editor = dynamic_cast<juce::TextEditor*>(keyFocusOwner)) ui::dropGlobalPointerWatch(*editor);
    return new ui::RestingCaret(keyFocusOwner);
}

void LookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) {
    const auto& c = appearance::colours();
    // Read-only and disabled editors never get the focused outline, even while they hold the
    // focus.
    const bool focused = editor.isEnabled() && editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    // The inset is half the line width, so either outline touches the edge without being clipped:
    // 2 wide at 1 covers 0 to 2, 1 wide at 0.5 covers 0 to 1.
    const float inset = focused ? 1.0f : 0.5f;
    const float line = focused ? 2.0f : 1.0f;
    g.setColour(focused ? c.accent : c.ring.withAlpha(editor.isEnabled() ? 0.7f : 0.3f));
    g.drawRoundedRectangle(inset, inset, std::max(static_cast<float>(width) - 2.0f * inset, 0.0f),
                           std::max(static_cast<float>(height) - 2.0f * inset, 0.0f),
                           appearance::metrics().cornerControl, line);
}

void LookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height) {
    const auto area = juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    ui::drawMenuPanel(g, ui::menuOutline(area.reduced(0.5f)));
}

void LookAndFeel::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                     const juce::PopupMenu::Options& options) {
    // A menu in a window of its own that cannot be see-through (the
    // notification area's) fills its corners rather than leave them white.
    if (options.getParentComponent() == nullptr && !juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll(appearance::colours().field.withAlpha(static_cast<juce::uint8>(255)));
    drawPopupMenuBackground(g, width, height);
}

// The unnamed arguments, for the submenu mark, shortcut text and icon, are not drawn.
void LookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                    bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                    const juce::String&, const juce::Drawable*, const juce::Colour* textColour) {
    const auto& c = appearance::colours();
    // The rows sit inside the panel's margin as the actions menu's button does.
    const auto row = area.toFloat().reduced(static_cast<float>(ui::menuInset), 0.0f);
    if (isSeparator) {
        g.setColour(c.divider);
        g.fillRect(row.getX() + 6.0f, row.getCentreY(), std::max(row.getWidth() - 12.0f, 0.0f), 1.0f);
        return;
    }
    if (isHighlighted && isActive) ui::drawMenuRow(g, row, findColour(juce::PopupMenu::highlightedBackgroundColourId));
    // An item's own colour wins over the highlight, and the muted ink of an inactive item wins
    // over both.
    juce::Colour ink = textColour != nullptr ? *textColour
                       : isHighlighted      ? findColour(juce::PopupMenu::highlightedTextColourId)
                                            : findColour(juce::PopupMenu::textColourId);
    if (!isActive) ink = c.muted;
    if (isTicked) {
        // At the row's right end, so that every label starts where the
        // actions menu's does.
        juce::Path check;
        // The tick fits in tickRoom: with the row ending at 200, the room starts at 176 and the
        // tick's points run from 177 to 187.
        const float cx = row.getRight() - 18.0f, cy = row.getCentreY();
        check.startNewSubPath(cx - 5.0f, cy);
        check.lineTo(cx - 1.5f, cy + 3.5f);
        check.lineTo(cx + 5.0f, cy - 4.0f);
        g.setColour(appearance::readableAccent());
        g.strokePath(check, juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    // The room is taken from every row, ticked or not, just as getIdealPopupMenuItemSize adds it.
    ui::drawMenuLabel(g, text, row.withTrimmedRight(tickRoom), ink);
}

juce::Font LookAndFeel::getPopupMenuFont() { return ui::menuLabelFont(); }

void LookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int, int& idealWidth,
                                            int& idealHeight) {
    if (isSeparator) {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    // The width must cover all that drawPopupMenuItem takes away: the row inset and the label
    // inset on both sides, and tickRoom. The text is rounded up, so 80.3 counts as 81.
    idealHeight = ui::menuRowHeight;
    idealWidth = static_cast<int>(std::ceil(getPopupMenuFont().getStringWidthFloat(text))) + 2 * ui::menuInset +
                 2 * static_cast<int>(ui::menuLabelInset) + static_cast<int>(tickRoom);
}

// drawResizableFrame recognises a menu's frame by this value, so it must stay different from the
// widths of window borders.
int LookAndFeel::getPopupMenuBorderSize() { return ui::menuInset; }

void LookAndFeel::preparePopupMenuWindow(juce::Component& window) {
    // Inside a window the menu shows what lies under its cut corner and
    // casts the actions menu's shadow.
    if (window.getParentComponent() == nullptr) return;
    // The framework skips painting what lies behind an opaque component, which would leave the cut
    // corners without content.
    window.setOpaque(false);
    // Not a leak: the shadow deletes itself when the menu window is deleted.
    new MenuShadow(window);
}

void LookAndFeel::drawResizableFrame(juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border) {
    // The framework frames a menu shown inside a window with the menu's
    // margin; the menu has its own outline. Window borders are 1 or 4 wide.
    if (border == juce::BorderSize<int>(getPopupMenuBorderSize())) return;
    LookAndFeel_V4::drawResizableFrame(g, w, h, border);
}

// With a parent the framework shows the menu as its child, and preparePopupMenuWindow then adds
// the shadow. Null gives the menu a desktop window of its own.
juce::Component* LookAndFeel::getParentComponentForMenuOptions(const juce::PopupMenu::Options& options) {
    if (auto* parent = options.getParentComponent()) return parent;
    // Inside the window of the control the menu hangs from, so that it is
    // kept within that window; menus of the notification area have none.
    if (auto* target = options.getTargetComponent()) return target->getTopLevelComponent();
    return nullptr;
}

// Usable before this look is installed as the default; the weight then plays no part.
juce::Font font(int weight, float size) {
    if (const auto* look = LookAndFeel::current())
        return look->font(weight, size);
    return ui::font(nullptr, size);
}

}  // namespace torva::nexory::console
