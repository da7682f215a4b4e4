/*
 * Builds clickables from a label, a paint function and a click handler, and holds the painters
 * they use. The paint functions outlive the calls that make them, so they capture their values by
 * copy. Colours and metrics are looked up at each paint, so a repaint picks up a changed
 * appearance.
 */
#include "app/look/help_widgets.h"

#include "app/look/colour_rules.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

void strokeIcon(juce::Graphics& g, const char* svgPath, juce::Rectangle<float> box, juce::Colour colour,
                float stroke) {
    juce::Path path = juce::Drawable::parseSVGPath(svgPath);
    // The path is scaled before it is stroked, so the line keeps its width in any box: an 18-pixel
    // box scales points by 0.75 but leaves a 1.9 stroke at 1.9.
    path.applyTransform(juce::AffineTransform::scale(box.getWidth() / 24.0f, box.getHeight() / 24.0f)
                            .translated(box.getX(), box.getY()));
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

namespace help {

std::unique_ptr<Clickable> back(const juce::String& label, std::function<void()> onClick) {
    return std::make_unique<Clickable>(
        label,
        [label](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool) {
            const auto& c = appearance::colours();
            const juce::Colour ink = highlighted ? c.text : c.muted;
            strokeIcon(g, icons::chevronLeft, {b.getX() + 4.0f, b.getCentreY() - 9.0f, 18.0f, 18.0f}, ink, 1.9f);
            // The label starts 29 in: 4 of margin, 18 of chevron and a gap of 7. A narrower
            // control gets a width of zero, not a negative one.
            drawText(g, label, {b.getX() + 29.0f, b.getY(), std::max(0.0f, b.getWidth() - 29.0f), b.getHeight()},
                     proseFont(1, 14.0f / 1.15f), ink, juce::Justification::centredLeft);
        },
        std::move(onClick));
}

std::unique_ptr<Clickable> choice(const juce::String& label, std::function<bool()> chosen,
                                  std::function<void()> onClick) {
    auto made = std::make_unique<Clickable>(
        label,
        [label, chosen](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool) {
            const auto& c = appearance::colours();
            // An empty `chosen` counts as not chosen. Whatever the function refers to must live as
            // long as the clickable, which asks it at paint time.
            const bool on = chosen && chosen();
            const auto shape = cutCornerPath(b, 6.0f, appearance::metrics().cornerControl);
            g.setColour(highlighted ? c.buttonHover : c.button);
            g.fillPath(shape);
            if (on) {
                g.setColour(c.accentSoft);
                g.fillPath(shape);
            }
            drawText(g, label, b, proseFont(on ? 2 : 1, 14.0f / 1.15f), on ? appearance::readableAccent() : c.text2,
                     juce::Justification::centred);
        },
        std::move(onClick));
    // The same function also answers isSelected, so the reported state and the painted one come
    // from one source.
    made->isSelected = chosen;
    return made;
}

void paintButton(juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool pressed,
                 const juce::String& label, bool primary, bool external, float size, bool outlined) {
    const auto& c = appearance::colours();
    const auto& m = appearance::metrics();
    juce::Path shape;
    juce::Colour fill;
    if (primary) {
        shapePath(shape, appearance::options().shapePrimary, b, m.cutPrimary, m.cornerControl);
        // Pressed is tested first, so it wins when the pointer is also over the button.
        fill = pressed ? c.accent.darker(0.15f) : highlighted ? c.accentHover : c.accent;
    } else {
        shape = cutCornerPath(b, 7.0f, m.cornerControl);
        fill = pressed ? c.button.darker(0.2f) : highlighted ? c.buttonHover : c.button;
    }
    g.setColour(fill);
    g.fillPath(shape);
    if (!primary && outlined) {
        // Half a pixel inwards, so that the 1-wide line, centred on its path, stays inside the
        // bounds.
        const auto inner = cutCornerPath(b.reduced(0.5f), 7.0f, m.cornerControl);
        g.setColour(c.ring);
        g.strokePath(inner, juce::PathStrokeType(1.0f));
    }
    const juce::Colour ink = primary ? c.accentInk : c.text2;
    const juce::Font f = proseFont(2, size / 1.15f);
    const float w = std::min(textWidth(f, label), b.getWidth());
    // Label, gap of 9 and mark of 17 are centred as one group: in a button 200 wide, a label of 80
    // makes 106, so text starts at 47 and the mark at 136.
    const float group = w + (external ? 9.0f + 17.0f : 0.0f);
    const float x = b.getCentreX() - group / 2.0f;
    drawText(g, label, {x, b.getY(), w + 1.0f, b.getHeight()}, f, ink, juce::Justification::centredLeft);
    if (external)
        strokeIcon(g, icons::externalLink, {x + w + 9.0f, b.getCentreY() - 8.5f, 17.0f, 17.0f}, ink, 2.1f);
}

std::unique_ptr<Clickable> button(const juce::String& label, bool primary, std::function<void()> onClick,
                                  bool external, float size, bool outlined) {
    auto made = std::make_unique<Clickable>(
        label,
        [label, primary, external, size, outlined](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted,
                                                   bool pressed) {
            paintButton(g, b, highlighted, pressed, label, primary, external, size, outlined);
        },
        std::move(onClick));
    // The flags are also kept as properties, since the values captured by the paint function can't
    // be read from outside.
    made->getProperties().set("primaryAction", primary);
    made->getProperties().set("external", external);
    // Set for primary buttons only; on the others accentFill stays as Clickable made it.
    if (primary) made->accentFill = [] { return true; };
    return made;
}

}  // namespace help
}  // namespace torva::nexory::ui
