/*
 * Builds the ready-made buttons and links of the pages, each a Clickable with its own painter. The
 * factories capture labels and sizes by value and mostly read the palette inside the painter, so a
 * repaint is enough to follow a theme change. Selection, menu state and text to copy are also
 * asked for when needed instead of being stored. Callers own the returned control and have to
 * place it; the painters fit themselves to the bounds they are given.
 */
#include "app/look/controls.h"

#include <algorithm>

#include "app/look/actions_menu.h"
#include "app/look/colour_rules.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {
namespace {

void paintAction(juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool down, const juce::String& label,
                 Style style, const char* icon, float size) {
    const auto& c = appearance::colours();
    const auto& m = appearance::metrics();
    const bool dark = appearance::darkTheme();
    juce::Colour fill, ink;
    juce::Path shape;
    if (style == Style::primary) {
        // The primary button has fixed colours for dark and light themes, so it does not follow
        // the palette's accent as the secondary one follows its tokens.
        const juce::Colour base(dark ? 0xffffc533u : 0xff161615u);
        // Pressed is tested before hovered, because the pointer is usually over the button while
        // it is held down.
        fill = down ? base.darker(0.15f) : hovered ? base.brighter(0.1f) : base;
        shapePath(shape, appearance::options().shapePrimary, b, m.cutPrimary, m.cornerControl);
        ink = juce::Colour(dark ? 0xff191711u : 0xfffffdf6u);
    } else {
        fill = down ? c.button.darker(0.2f) : hovered ? c.buttonHover : c.button;
        shape = cutCornerPath(b, 7.0f, m.cornerControl);
        ink = c.text2;
    }
    g.setColour(fill);
    g.fillPath(shape);

    const juce::Font f = proseFont(2, size / 1.4f);
    const float w = textWidth(f, label);
    const float gap = icon != nullptr ? 9.0f : 0.0f;
    const float box = icon != nullptr ? size + 3.0f : 0.0f;
    // Label, gap and icon are centred as one block. A label 60 wide at size 14 with an icon takes
    // 60 + 9 + 17 = 86, so it starts 43 left of the centre.
    const float x = b.getCentreX() - (w + gap + box) / 2.0f;
    // The two extra pixels leave room for rounding in the measured width; with left justification
    // they do not move the text.
    drawText(g, label, {x, b.getY(), w + 2.0f, b.getHeight()}, f, ink, juce::Justification::centredLeft);
    // The 9 has to match the gap above, or the block is no longer centred.
    if (icon != nullptr)
        drawIcon(g, icon, {x + w + 9.0f, b.getCentreY() - box / 2.0f, box, box}, ink, false, 2.1f);
}

}  // namespace

std::unique_ptr<Clickable> action(const juce::String& label, Style style, std::function<void()> onClick,
                                  const char* icon, float size) {
    // The painter keeps the icon as a bare pointer, so its string must live as long as the button;
    // the icon constants do.
    auto made = std::make_unique<Clickable>(
        label,
        [label, style, icon, size](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool down) {
            paintAction(g, b, hovered, down, label, style, icon, size);
        },
        std::move(onClick));
    // Clickable::paintButton reads this property to pick the colour of the focus ring.
    made->getProperties().set("primaryAction", style == Style::primary);
    return made;
}

std::unique_ptr<Clickable> chip(const juce::String& label, std::function<bool()> selected,
                                std::function<void()> onClick, float size, bool soft) {
    auto made = std::make_unique<Clickable>(
        label,
        [label, selected, size, soft](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            const auto& m = appearance::metrics();
            // The selection is asked for at each paint, so whoever changes it must also have the
            // chip repainted. Without a callback the chip is never on and takes the outlined form
            // below.
            const bool on = selected && selected();
            if (selected) {
                // Selected comes before hovered, so a selected chip looks the same under the
                // pointer.
                g.setColour(on ? (soft ? c.accentSoft : c.accent) : hovered ? c.chipHover : c.chip);
                juce::Path shape;
                shapePath(shape, appearance::options().shapeChip, b, m.cutChip, m.cornerControl);
                g.fillPath(shape);
            } else {
                g.setColour(hovered ? c.chipHover : c.chip);
                g.fillRoundedRectangle(b, m.cornerControl);
                g.setColour(c.ring);
                // The half-pixel inset keeps the one-pixel line inside the bounds: at 80 wide its
                // middle runs from 0.5 to 79.5. Very small bounds give a size of zero, not a
                // negative one.
                g.drawRoundedRectangle(b.getX() + 0.5f, b.getY() + 0.5f, std::max(b.getWidth() - 1.0f, 0.0f),
                                       std::max(b.getHeight() - 1.0f, 0.0f), m.cornerControl, 1.0f);
            }
            // A soft fill lets the surface show through, so its label needs the accent shade
            // checked against such surfaces; accentInk is meant for the solid accent.
            const juce::Colour ink = on ? (soft ? appearance::readableAccent() : c.accentInk) : c.text;
            drawWeightedText(g, label, b, on ? 2 : 1, size, ink, juce::Justification::centred);
        },
        std::move(onClick));
    // The painter took a copy of the callback, so it is still intact here, and the focus ring
    // follows the same selection as the fill.
    made->accentFill = selected;
    return made;
}

std::unique_ptr<Clickable> link(const juce::String& label, std::function<void()> onClick, float size,
                                juce::Colour colour) {
    return std::make_unique<Clickable>(
        label,
        [label, size, colour](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            const juce::Font f = proseFont(1, size / 1.4f);
            // The resting colour is the one given at creation; only the hover colour comes from
            // the present palette.
            const juce::Colour ink = hovered ? c.accentHover : colour;
            drawText(g, label, b, f, ink, juce::Justification::centredLeft);
            if (hovered) {
                g.setColour(c.accentHover);
                // The line sits 0.62 of the size below the middle, 8.68 pixels at size 14, and is
                // as long as the label, not the control.
                g.fillRect(b.getX(), b.getCentreY() + 0.62f * size, textWidth(f, label), 1.0f);
            }
        },
        std::move(onClick));
}

std::unique_ptr<Clickable> backLink(const juce::String& label, std::function<void()> onClick) {
    return std::make_unique<Clickable>(
        label,
        [label](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            const juce::Colour ink = hovered ? c.text : c.muted;
            drawIcon(g, icons::arrowLeft, {b.getX(), b.getY() + (b.getHeight() - 18.0f) / 2.0f, 18.0f, 18.0f}, ink,
                     false, 1.8f);
            // The label starts 24 in: 18 for the arrow and 6 of space. A control narrower than
            // that gets an empty text area.
            drawText(g, label, {b.getX() + 24.0f, b.getY(), std::max(b.getWidth() - 24.0f, 0.0f), b.getHeight()},
                     proseFont(1, 10.0f), ink, juce::Justification::centredLeft);
        },
        std::move(onClick));
}

std::unique_ptr<Clickable> copyArea(std::function<void(const juce::String&)> notice,
                                    std::function<juce::String()> textToCopy) {
    const juce::String name = text(Text::commonCopy);
    // With an empty painter Clickable draws nothing but the focus ring, so the area can lie over
    // content that something else paints.
    auto made = std::make_unique<Clickable>(name, Painter{}, [notice, textToCopy] {
        // The text is fetched at the click, so it is current. Without a callback an empty string
        // goes to the clipboard.
        juce::SystemClipboard::copyTextToClipboard(textToCopy ? textToCopy() : juce::String());
        if (notice)
            notice(text(Text::commonCopied));
    });
    // The tooltip also serves as the screen reader's help text. It keeps the wording from
    // creation, while the spoken title below is looked up at each query.
    made->setTooltip(name);
    made->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // The text to be copied doubles as the spoken value; an empty callback leaves the control
    // without one.
    made->setCallbacks([] { return text(Text::commonCopy); }, textToCopy);
    return made;
}

Painter moreButtonPaint(std::shared_ptr<const OpenMenu> menus, const juce::String& productId,
                        juce::Component::SafePointer<juce::Component> button, std::function<bool()> reveal) {
    // The painter can outlive what it refers to: the shared pointer keeps the menu record alive,
    // and the SafePointer turns null once the button is deleted.
    return [menus, productId, button, reveal](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
        const auto& c = appearance::colours();
        // The record is shared between buttons, so the key must match too; otherwise every button
        // would look open at once.
        const bool open = menus != nullptr && menus->menu != nullptr && menus->key == productId;
        const auto shape = cutCornerPath(b, 7.0f, 4.0f);
        juce::Colour dots;
        if (open) {
            g.setColour(c.accentSoft);
            g.fillPath(shape);
            dots = appearance::readableAccent();
        } else if (hovered) {
            g.setColour(juce::Colours::white.withAlpha(0.09f));
            g.fillPath(shape);
            dots = c.text;
        } else if (!reveal || (button != nullptr && button->hasKeyboardFocus(false)) || reveal()) {
            // Dots at rest show if there is no reveal condition, if the button has keyboard focus,
            // or if reveal() agrees. The focus test keeps the button visible to someone moving by
            // keyboard.
            dots = c.text2;
        } else {
            // Only the drawing stops here; the button still reacts to the pointer, and hovering
            // brings the dots back.
            return;
        }
        g.setColour(dots);
        // Three dots of 4 pixels with centres 7 apart, spanning 9 pixels either side of the
        // middle.
        for (int i = -1; i <= 1; ++i)
            g.fillEllipse(b.getCentreX() + static_cast<float>(i) * 7.0f - 2.0f, b.getCentreY() - 2.0f, 4.0f, 4.0f);
    };
}

void searchFieldPaint(juce::Graphics& g, juce::Rectangle<float> editor) {
    const auto& c = appearance::colours();
    g.setColour(c.text.withAlpha(0.04f));
    g.fillRoundedRectangle(editor, 6.0f);
    // The icon covers 12 to 28 pixels from the left edge, so the editor's text has to start beyond
    // that.
    drawIcon(g, icons::search, {editor.getX() + 12.0f, editor.getCentreY() - 8.0f, 16.0f, 16.0f}, c.muted, false, 1.8f);
}

namespace help {

std::unique_ptr<Clickable> quietLink(const juce::String& label, std::function<void()> onClick, float size) {
    return std::make_unique<Clickable>(
        label,
        [label, size](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            const juce::Font f = proseFont(0, size / 1.15f);
            const juce::Colour ink = hovered ? appearance::readableAccent() : c.muted;
            drawText(g, label, b, f, ink, juce::Justification::centredLeft);
            g.setColour(ink);
            // Unlike link(), the underline is there at rest too, and it stops at the control's
            // width when the label is longer.
            g.fillRect(b.getX(), b.getCentreY() + 0.62f * size, std::min(textWidth(f, label), b.getWidth()), 1.0f);
        },
        std::move(onClick));
}

}  // namespace help
}  // namespace torva::nexory::ui
