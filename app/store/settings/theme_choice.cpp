/*
 * Shows a light and a dark card side by side, each with a miniature sign-in picture, and reports a
 * click through a callback that gets true for dark; applying the choice is left to that callback.
 * The constructor makes the cards, labels them and renders both pictures into images, which
 * painting then only scales. Index 0 is light and 1 is dark for cards, pictures and captions
 * alike. Rendering the pictures switches the application's shared palette for a moment, so the
 * theme in use has to be restored afterwards.
 */
#include "app/store/settings/theme_choice.h"

#include <algorithm>
#include <cmath>

#include "app/look/drawing.h"
#include "app/look/fonts.h"
#include "app/look/look_and_feel.h"
#include "app/look/shapes.h"
#include "app/look/spoken.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/resources/product_logo.h"

namespace torva::nexory::ui {

namespace {

// Size of a miniature in pixels. Its ratio, 400 / 640 = 0.625, is the factor themeCardBounds uses
// for the picture's height, and paintPreview places everything by fixed numbers that fit this
// size.
constexpr int previewWidth = 640;
constexpr int previewHeight = 400;

juce::Font typefaceFont(int slot, float size) {
    // Without a current look, a null typeface is passed on and only the size is set.
    const auto* look = console::LookAndFeel::current();
    return ui::font(look != nullptr ? look->typeface(slot) : nullptr, size);
}

// A miniature of the sign-in console in one palette.
juce::Image paintPreview(const appearance::Colours& c, bool dark) {
    juce::Image image(juce::Image::RGB, previewWidth, previewHeight, true);
    juce::Graphics g(image);
    const auto area = image.getBounds().toFloat();
    g.fillAll(c.app);
    if (dark) {
        // A radial glow centred at (320, 80) that fades out at (320, 380), a radius of 300 pixels.
        juce::ColourGradient glow(c.accent.withAlpha(0.16f), area.getWidth() * 0.5f, area.getHeight() * 0.2f,
                                  c.app.withAlpha(0.0f), area.getWidth() * 0.5f, area.getHeight() * 0.95f, true);
        g.setGradientFill(glow);
        g.fillRect(area);
    }
    // Centred in the picture: 170 + 300 + 170 = 640 and 34 + 332 + 34 = 400.
    const juce::Rectangle<float> card(170.0f, 34.0f, 300.0f, 332.0f);
    // The shadow goes first and 6 pixels lower, so the card covers all but its lower rim.
    g.setColour(c.shadow);
    g.fillPath(cutCornerPath(card.translated(0.0f, 6.0f), 18.0f, 8.0f));
    g.setColour(c.block);
    g.fillPath(cutCornerPath(card, 18.0f, 8.0f));
    g.setColour(c.blockLine);
    g.strokePath(cutCornerPath(card.reduced(0.5f), 18.0f, 8.0f), juce::PathStrokeType(1.0f));

    // Content column: x = 170 + 28 = 198 and w = 300 - 56 = 244.
    const float x = card.getX() + 28.0f, w = card.getWidth() - 56.0f;
    // If the logo cannot be parsed, it is left out and the rest is still drawn.
    if (const auto xml = juce::parseXML(juce::String(resources::productLogoSvg(c.accent))))
        if (const auto logo = juce::Drawable::createFromSVG(*xml))
            logo->drawWithin(g, {x, 60.0f, 30.0f, 26.0f}, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid,
                             1.0f);
    g.setColour(c.text);
    g.setFont(typefaceFont(4, 15.0f));
    g.drawText(text(Text::brandName), juce::Rectangle<float>(x + 40.0f, 58.0f, w - 40.0f, 18.0f),
               juce::Justification::centredLeft, true);
    g.setColour(c.muted);
    g.setFont(typefaceFont(2, 8.0f).withExtraKerningFactor(0.16f));
    g.drawText(text(Text::brandDescriptor).toUpperCase(), juce::Rectangle<float>(x + 40.0f, 76.0f, w - 40.0f, 10.0f),
               juce::Justification::centredLeft, true);
    g.setColour(c.text);
    g.setFont(typefaceFont(5, 21.0f).withExtraKerningFactor(-0.03f));
    g.drawText(text(Text::loginTitle), juce::Rectangle<float>(x, 112.0f, w, 28.0f), juce::Justification::centredLeft,
               true);

    const auto button = [&](float y, float h, juce::Colour fill, juce::Colour ink, bool outline, Text label) {
        const juce::Rectangle<float> r(x, y, w, h);
        // A fully transparent fill draws no shape, which leaves a plain text button; it shares the
        // outlined button's typeface slot.
        if (fill.getAlpha() > 0) {
            g.setColour(fill);
            g.fillPath(cutCornerPath(r, 4.0f, 8.0f));
        }
        if (outline) {
            g.setColour(c.divider);
            g.strokePath(cutCornerPath(r.reduced(0.5f), 4.0f, 8.0f), juce::PathStrokeType(1.0f));
        }
        g.setColour(ink);
        g.setFont(typefaceFont(outline || fill.getAlpha() == 0 ? 1 : 3, 11.0f));
        g.drawText(text(label), r, juce::Justification::centred, true);
    };
    // These colours follow the dark flag, not the palette passed in, so the two arguments have to
    // match.
    const juce::Colour primaryFill = dark ? juce::Colour(0xffffc533) : juce::Colour(0xff161615);
    const juce::Colour primaryInk = dark ? juce::Colour(0xff191711) : juce::Colour(0xfffffdf6);
    button(160.0f, 38.0f, primaryFill, primaryInk, false, Text::loginSite);
    button(208.0f, 38.0f, c.button, c.text, true, Text::loginByCode);
    button(254.0f, 34.0f, juce::Colours::transparentBlack, c.text, false, Text::loginWithPassword);
    g.setColour(c.muted);
    g.setFont(typefaceFont(0, 9.0f));
    g.drawText(text(Text::loginCreate), juce::Rectangle<float>(x, 300.0f, w, 18.0f), juce::Justification::centred,
               true);
    return image;
}

}  // namespace

std::array<juce::Rectangle<int>, 2> themeCardBounds(int w, int h) {
    // Too small an area gives two empty rectangles, which resized takes as a sign to leave the
    // cards alone.
    if (w < 200 || h < 200) return {};
    // The tightest of three limits wins. For 1200 x 800 they are 550, 600 and 624, so cw is 550.
    const int cw = std::min({(w - 100) / 2, 600, static_cast<int>(h * 0.78)});
    // The 24 is paintCard's inset of 12 on both sides, and 75 is that inset plus its 51 high
    // caption band. For cw 550, 526 * 0.625 rounds to 329 and ch is 404.
    const int ch = static_cast<int>(std::nearbyint((cw - 24) * 0.625)) + 75;
    // The shift of 38 leaves more room above for the two heading lines. With h 800 and ch 404, top
    // is 198 + 38 = 236.
    const int top = (h - ch) / 2 + 38;
    std::array<juce::Rectangle<int>, 2> out;
    // The cards stand 20 apart around the middle: for w 1200 and cw 550 they start at 40 and 610.
    for (int i = 0; i < 2; ++i) out[static_cast<std::size_t>(i)] = {w / 2 - cw - 10 + i * (cw + 20), top, cw, ch};
    return out;
}

ThemeChoice::ThemeChoice(std::function<void(bool)> onChoose, std::function<juce::String()> hint)
    : choose(std::move(onChoose)), hintText(std::move(hint)) {
    for (int i = 0; i < 2; ++i) {
        auto made = std::make_unique<Clickable>(
            juce::String(),
            [this, i](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                paintCard(g, r, i, highlighted);
            },
            [this, i] {
                if (choose) choose(i == 1);
            });
        // Starts at 1 because JUCE takes an order of 0 as none set.
        made->setExplicitFocusOrder(i + 1);
        made->setWantsKeyboardFocus(true);
        addAndMakeVisible(*made);
        cards[static_cast<std::size_t>(i)] = std::move(made);
    }
    // Runs after the loop because it dereferences both cards, which were made with an empty text.
    relabel();
    loadPreviews();
}

void ThemeChoice::loadPreviews() {
    // The palettes are switched only for the painting and put back at once.
    const bool wasDark = appearance::darkTheme();
    appearance::applyStudioTheme(false);
    // The colours are asked for after each switch, and each picture is finished before the next
    // one.
    previews[0] = paintPreview(appearance::colours(), false);
    appearance::applyStudioTheme(true);
    previews[1] = paintPreview(appearance::colours(), true);
    appearance::applyStudioTheme(wasDark);
    repaint();
}

void ThemeChoice::relabel() {
    const Text names[2] = {Text::prefThemeLight, Text::prefThemeDark};
    for (int i = 0; i < 2; ++i) {
        auto& c = *cards[static_cast<std::size_t>(i)];
        const juce::String label = text(names[i]);
        c.setName(label);
        c.setTitle(label);
        c.setButtonText(label);
    }
    // Drops the current handler, so that JUCE makes a new one when it is next needed.
    invalidateAccessibilityHandler();
    repaint();
}

// A given hint function decides alone, even when it returns an empty text.
juce::String ThemeChoice::hint() const { return hintText ? hintText() : text(Text::prefThemeHint); }

std::unique_ptr<juce::AccessibilityHandler> ThemeChoice::createAccessibilityHandler() {
    return std::make_unique<SpokenHandler>(
        *this, juce::AccessibilityRole::group, [] { return text(Text::prefChooseTheme); }, TextFunction{},
        [this] { return hint(); });
}

void ThemeChoice::resized() {
    const auto bounds = themeCardBounds(getWidth(), getHeight());
    // One test is enough, since both rectangles are empty together or have the same size.
    if (bounds[0].isEmpty()) return;
    for (int i = 0; i < 2; ++i) cards[static_cast<std::size_t>(i)]->setBounds(bounds[static_cast<std::size_t>(i)]);
}

void ThemeChoice::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    g.fillAll(c.app);
    paintBackdrop(g, getLocalBounds().toFloat());
    // All texts are placed from the first card, which shares its top and bottom with the second.
    // With top 236 and bottom 640, the headings start at 111 and 142 and the hint at 660.
    const auto first = cards[0]->getBounds();
    const float w = static_cast<float>(getWidth());
    const float top = static_cast<float>(first.getY()), bottom = static_cast<float>(first.getBottom());
    g.setColour(c.muted);
    g.setFont(typefaceFont(3, 18.0f));
    g.drawText(text(Text::helpPartNexory), juce::Rectangle<float>(0.0f, top - 125.0f, w, 25.0f),
               juce::Justification::centred, true);
    g.setColour(c.text);
    // The title grows with the width, 32.8 at 800, and stops at 42 from about 1025 pixels on.
    g.setFont(typefaceFont(5, std::min(w * 0.041f, 42.0f)).withExtraKerningFactor(-0.045f));
    g.drawText(text(Text::prefChooseTheme), juce::Rectangle<float>(0.0f, top - 94.0f, w, 65.0f),
               juce::Justification::centred, true);
    g.setColour(c.muted);
    g.setFont(typefaceFont(1, 14.0f));
    g.drawText(hint(), juce::Rectangle<float>(0.0f, bottom + 20.0f, w, 35.0f), juce::Justification::centred, true);
}

void ThemeChoice::paintCard(juce::Graphics& g, juce::Rectangle<float> bounds, int index, bool highlighted) const {
    const bool dark = index == 1;
    const auto shape = cutCornerPath(bounds.reduced(1.0f), 8.0f, 16.0f);
    // Fixed colours per card, so each shows its own theme whichever one is active; only the
    // highlight below uses the active palette.
    const juce::Colour fill = dark ? juce::Colour(0xff1d1d1e) : juce::Colour(0xfffffbf4);
    const juce::Colour ink = dark ? juce::Colour(0xfff3efe7) : juce::Colour(0xff121211);
    g.setColour(fill);
    g.fillPath(shape);

    const auto inner = bounds.reduced(12.0f);
    // The caption band takes its height first. On a very low card it uses up all the room, the
    // picture area is empty and the picture is skipped.
    const float bandHeight = std::min(51.0f, inner.getHeight());
    const auto band = inner.withTop(inner.getBottom() - bandHeight);
    const auto pictureArea = inner.withBottom(band.getY());
    const auto& picture = previews[static_cast<std::size_t>(index)];
    if (picture.isValid() && !pictureArea.isEmpty())
        g.drawImage(picture, pictureArea, juce::RectanglePlacement::centred);

    const auto caption = juce::Rectangle<float>(inner.getX() + 8.0f, band.getY() + 6.0f, inner.getWidth() - 16.0f,
                                                bandHeight);
    g.setColour(ink);
    g.setFont(typefaceFont(3, 19.0f));
    g.drawText(text(dark ? Text::prefThemeDark : Text::prefThemeLight), caption, juce::Justification::centredLeft,
               true);

    const float slot = std::min(inner.getWidth(), 32.0f);
    // Centres the 19 wide arrow in a slot at the right edge; a 32 wide slot leaves 6.5 on each
    // side.
    const juce::Rectangle<float> arrowBox(inner.getRight() - slot + (slot - 19.0f) / 2.0f,
                                          caption.getCentreY() - 9.5f, 19.0f, 19.0f);
    juce::Path arrow;
    // The arrow is laid out on a 24 unit grid, then scaled to 19 pixels and moved into its box, in
    // that order.
    arrow.startNewSubPath(5.0f, 19.0f);
    arrow.lineTo(19.0f, 5.0f);
    arrow.startNewSubPath(6.0f, 5.0f);
    arrow.lineTo(19.0f, 5.0f);
    arrow.lineTo(19.0f, 18.0f);
    arrow.applyTransform(juce::AffineTransform::scale(19.0f / 24.0f).translated(arrowBox.getX(), arrowBox.getY()));
    g.strokePath(arrow, juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (highlighted) {
        g.setColour(appearance::colours().accent);
        // The shape is inset by 1, so half of this 2 pixel line still fits inside the card's
        // bounds.
        g.strokePath(shape, juce::PathStrokeType(2.0f));
    } else {
        g.setColour(ink.withAlpha(0.12f));
        g.strokePath(shape, juce::PathStrokeType(1.0f));
    }
}

}  // namespace torva::nexory::ui
