// The settings page's painted parts: the store cards, the theme and
// language buttons, the switch rows, the membership card and the texts the
// page paints itself.
#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/look/colour_rules.h"
#include "app/look/dates.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/account/account_row.h"
#include "app/pages/account/preferences_row.h"
#include "app/pages/account/settings_page.h"
#include "app/pages/account/settings_texts.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {
namespace {

// Holds the base colours of one theme as fixed values, so that a picture of either theme can be
// drawn whichever one is in force.
struct ThemeInk {
    juce::Colour background, text;
};
// Chooses by its argument and does not read the current theme: the light button must stay light
// while the page itself is dark.
ThemeInk themeInk(bool dark) {
    return dark ? ThemeInk{juce::Colour(0xff1d1d1eu), juce::Colour(0xfff3efe7u)}
                : ThemeInk{juce::Colour(0xfffffbf4u), juce::Colour(0xff121211u)};
}

// A small picture of the window in a theme: its bar, navigation and cards.
void paintThemePreview(juce::Graphics& g, juce::Rectangle<float> r, bool dark) {
    // The colours come from the theme being pictured. Taking them from appearance::colours() would
    // make both previews look like the current theme.
    const auto ink = themeInk(dark);
    const auto accent = juce::Colour(dark ? 0xffffc533u : 0xff161615u);
    g.setColour(ink.background.overlaidWith(ink.text.withAlpha(dark ? 0.05f : 0.035f)));
    g.fillRoundedRectangle(r, 6.0f);
    // One unit is a hundredth of the width, used for heights as well, so the marks keep their
    // proportions at any size. At 200 wide u is 2, and the line under the bar sits 18 below the
    // top.
    const float u = r.getWidth() / 100.0f;
    g.setColour(ink.text.withAlpha(0.14f));
    g.fillRect(r.getX(), r.getY() + 9.0f * u, r.getWidth(), 0.6f * u);
    g.setColour(accent);
    g.fillRoundedRectangle(r.getX() + 5.0f * u, r.getY() + 3.0f * u, 4.0f * u, 3.0f * u, 0.8f * u);
    // The four navigation strokes start at 14, 26, 38 and 50 units and are 9 wide. The first is
    // stronger, like the entry of an open page.
    for (int i = 0; i < 4; ++i) {
        g.setColour(ink.text.withAlpha(i == 0 ? 0.55f : 0.22f));
        g.fillRoundedRectangle(r.getX() + (14.0f + 12.0f * static_cast<float>(i)) * u, r.getY() + 4.0f * u, 9.0f * u,
                               1.4f * u, 0.7f * u);
    }
    const float cardsTop = r.getY() + 15.0f * u;
    g.setColour(ink.text.withAlpha(0.7f));
    g.fillRoundedRectangle(r.getX() + 5.0f * u, cardsTop, 34.0f * u, 3.0f * u, 1.0f * u);
    for (int i = 0; i < 3; ++i) {
        // The tiles start at 5, 36 and 67 units and are 28 wide, so the last ends at 95 and leaves
        // the same margin of 5 as on the left. They stop 5 units above the bottom, and the clamp
        // keeps a very flat picture from giving a negative height.
        const juce::Rectangle<float> tile{r.getX() + (5.0f + 31.0f * static_cast<float>(i)) * u, cardsTop + 7.0f * u,
                                          28.0f * u, std::max(r.getBottom() - cardsTop - 12.0f * u, 0.0f)};
        g.setColour(ink.text.withAlpha(dark ? 0.07f : 0.05f));
        g.fillRoundedRectangle(tile, 1.5f * u);
        g.setColour(ink.text.withAlpha(0.18f));
        // This stroke and the small button below it are measured from the tile's bottom edge, so
        // they stay in place there when the tile's height changes.
        g.fillRect(tile.getX() + 3.0f * u, tile.getBottom() - 7.0f * u, 14.0f * u, 1.2f * u);
        g.setColour(accent.withAlpha(0.85f));
        g.fillRoundedRectangle(tile.getX() + 3.0f * u, tile.getBottom() - 4.0f * u, 9.0f * u, 2.0f * u, 0.6f * u);
    }
}

// Only converts. The alpha is the top byte of the value, so a caller must write 0xff there to get
// a solid colour.
juce::Colour opaque(juce::uint32 argb) { return juce::Colour(argb); }

}  // namespace

// Adds a card whose texts come from callbacks that are called again at each paint, so the card
// follows a change after a repaint without being rebuilt. title, subtitle and button are called
// without a test and must be set; emphasis may be empty.
Clickable* SimpleAccount::storeCard(const char* icon, std::function<juce::String()> title,
                                    std::function<juce::String()> subtitle, std::function<bool()> emphasis,
                                    std::function<juce::String()> button, bool toSite, bool enabled,
                                    std::function<void()> onClick) {
    auto* made = add(std::make_unique<Clickable>(
        title(),
        [this, icon, title, subtitle, emphasis, button, toSite](juce::Graphics& g, juce::Rectangle<float> b, bool hovered,
                                                                 bool) {
            const auto& c = appearance::colours();
            if (hovered) {
                g.setColour(c.text.withAlpha(0.04f));
                g.fillRoundedRectangle(b, appearance::metrics().cornerControl);
            }
            const float pad = compact ? 16.0f : 24.0f;
            drawIcon(g, icon, {b.getX() + pad, b.getCentreY() - 11.0f, 22.0f, 22.0f}, c.text2, false, 1.6f);
            const juce::String label = button();
            const juce::Font buttonFont = proseFont(2, 14.0f / 1.15f);
            const float labelWidth = textWidth(buttonFont, label);
            // The row is filled from the right: arrow, button label, then whatever is left for the
            // title. In a card 600 wide that is not compact, the arrow starts at 558 and a label
            // of 100 starts at 450.
            const float arrowX = b.getRight() - pad - 18.0f;
            drawText(g, label, {arrowX - 8.0f - labelWidth, b.getY(), labelWidth + 1.0f, b.getHeight()}, buttonFont,
                     c.text2, juce::Justification::centredLeft);
            drawIcon(g, toSite ? icons::externalLink : icons::arrowRight, {arrowX, b.getCentreY() - 9.0f, 18.0f, 18.0f},
                     c.text2, false, 1.8f);
            // 38 is the icon's width of 22 plus a gap of 16.
            const float x = b.getX() + pad + 38.0f;
            // What remains between the icon and the label, less a gap of 16. With the arrow at
            // 558, a label of 100 and x at 62 this gives 372, and longer texts are fitted to it.
            const float room = arrowX - 8.0f - labelWidth - 16.0f - x;
            auto titleFont = proseFont(2, (compact ? 15.0f : 17.0f) / 1.15f);
            auto subtitleFont = proseFont(0, (compact ? 13.5f : 14.5f) / 1.15f);
            // The title sits on the card's centre line and the subtitle starts just under it, so
            // the pair stays centred at any card height.
            drawText(g, fitText(title(), titleFont, room, true), {x, b.getCentreY() - 26.0f, room, 26.0f}, titleFont, c.text,
                     juce::Justification::bottomLeft);
            // Calling an empty std::function throws, so the test must come before the call. A card
            // without emphasis keeps the muted colour.
            const bool strong = emphasis && emphasis();
            drawText(g, fitText(subtitle(), subtitleFont, room, true), {x, b.getCentreY() + 1.0f, room, 24.0f},
                     subtitleFont, strong ? appearance::readableAccent() : c.muted, juce::Justification::centredLeft);
        },
        std::move(onClick)));
    made->setEnabled(enabled);
    // Joins the title and the button label because both belong to a single control. Both are read
    // at each call, so the result matches what is painted.
    made->setCallbacks([title, button] { return title() + ", " + button(); }, {});
    made->setDescription(subtitle());
    return made;
}

// Adds the button of one theme. Its ground, picture and label use that theme's own colours, while
// the frame and the tick use the palette in force. Without setDark it still shows which theme is
// on, but is disabled.
Clickable* SimpleAccount::themeButton(bool darkOne) {
    auto* made = add(std::make_unique<Clickable>(
        text(darkOne ? Text::prefThemeDark : Text::prefThemeLight),
        [darkOne](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            const auto ink = themeInk(darkOne);
            const bool selected = appearance::darkTheme() == darkOne;
            const float radius = appearance::metrics().cornerPanel;
            g.setColour(ink.background);
            g.fillRoundedRectangle(b, radius);
            // The picture's share of the height follows the width. At 200 wide it is 112: the
            // preview fills 10 to 112 and the label starts at 118, so the button must be clearly
            // taller than that.
            const float pictureHeight = std::round(b.getWidth() * 0.56f);
            paintThemePreview(g, {b.getX() + 10.0f, b.getY() + 10.0f, b.getWidth() - 20.0f, pictureHeight - 10.0f}, darkOne);
            drawText(g, text(darkOne ? Text::prefThemeDark : Text::prefThemeLight),
                     {b.getX() + 14.0f, b.getY() + pictureHeight + 6.0f, b.getWidth() - 28.0f, b.getHeight() - pictureHeight - 6.0f},
                     proseFont(selected ? 2 : 1, 16.0f / 1.15f), ink.text, juce::Justification::centredLeft);
            if (selected) {
                g.setColour(c.accent);
                // A stroke is centred on its outline, so the outline is drawn in by half the
                // stroke: 1 for the frame of 2 here, 0.5 for the thin one below. Otherwise the
                // outer half would be clipped.
                g.drawRoundedRectangle(b.reduced(1.0f), radius, 2.0f);
                const juce::Rectangle<float> mark{b.getRight() - 30.0f, b.getY() + 10.0f, 20.0f, 20.0f};
                g.fillRoundedRectangle(mark, 4.0f);
                drawIcon(g, icons::check, mark.reduced(3.0f), c.accentInk, false, 2.6f);
            } else {
                g.setColour(hovered ? c.text.withAlpha(0.45f) : c.ring);
                g.drawRoundedRectangle(b.reduced(0.5f), radius, 1.0f);
            }
        },
        [this, darkOne] {
            // Pressing the theme already in force does nothing, so setDark runs only for a real
            // change.
            if (setDark && appearance::darkTheme() != darkOne) setDark(darkOne);
        }));
    // Asked live rather than stored, so both buttons give the right answer after a change made
    // elsewhere.
    made->isSelected = [darkOne] { return appearance::darkTheme() == darkOne; };
    made->setEnabled(static_cast<bool>(setDark));
    return made;
}

// Adds the button of one language. Painting, selection and pressing all go through the same
// current function, so they cannot disagree on which language is on.
Clickable* SimpleAccount::languageButton(bool englishOne) {
    const auto language = englishOne ? appearance::Language::english : appearance::Language::french;
    // The callbacks hold this reference and not a copy, so the actions object must outlive the
    // button.
    auto& a = actions;
    // Prefers the language that the actions report and falls back to the shared current language
    // when they offer no such function.
    const auto current = [&a] { return a.language ? a.language() : appearance::currentLanguage.load(); };
    auto* made = add(std::make_unique<Clickable>(
        text(englishOne ? Text::prefEnglish : Text::prefFrench),
        [englishOne, language, current](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            const bool selected = current() == language;
            if (selected || hovered) {
                // The selected ground wins over hover, which shows the same colour at half
                // strength.
                g.setColour(selected ? c.button : c.button.withMultipliedAlpha(0.5f));
                g.fillRoundedRectangle(b, appearance::metrics().cornerControl);
            }
            drawText(g, text(englishOne ? Text::prefEnglish : Text::prefFrench), b, proseFont(selected ? 2 : 1, 15.0f / 1.15f),
                     selected ? c.text : c.text2, juce::Justification::centred);
        },
        [&a, language, current] {
            if (a.setLanguage && current() != language) a.setLanguage(language);
        }));
    made->isSelected = [language, current] { return current() == language; };
    made->setEnabled(static_cast<bool>(a.setLanguage));
    return made;
}

// Adds a switch row, or nothing at all when either get or set is empty. Each row has one entry in
// rows and one in notes under the same index, so the two lists must grow together and keep their
// order while the callbacks exist.
void SimpleAccount::setting(const juce::String& title, std::function<juce::String()> noteOf, std::function<bool()> get,
                            std::function<void(bool)> set, bool enabled) {
    if (!get || !set) return;
    // Taken before the row is added, so it is the place the row is about to get: with two rows
    // present the new one is 2.
    const auto index = static_cast<int>(rows.size());
    juce::Component::SafePointer<SimpleAccount> self(this);
    auto* made = add(std::make_unique<Clickable>(
        title,
        [this, title, index, get](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            // Paints the stored note rather than asking noteOf. A click refreshes the stored text
            // and asks for a new layout in the same step, so the text drawn and the row's height
            // change together.
            const juce::String note = notes[index];
            const auto& c = appearance::colours();
            if (hovered) {
                g.setColour(c.text.withAlpha(0.04f));
                g.fillRoundedRectangle(b, appearance::metrics().cornerControl);
            }
            const float pad = compact ? 16.0f : 24.0f;
            // Leaves out both side pads, the switch of 44 and a gap of 24. A row 600 wide that is
            // not compact leaves 484.
            const float room = b.getWidth() - 2.0f * pad - 44.0f - 24.0f;
            auto titleFont = proseFont(1, (compact ? 16.0f : 18.0f) / 1.15f);
            const float noteSize = (compact ? 14.0f : 15.5f) / 1.15f;
            const float pitch = compact ? 18.5f : 21.0f;
            const float titleHeight = 26.0f;
            juce::TextLayout layout;
            float noteHeight = 0.0f;
            if (note.isNotEmpty()) {
                // Lines break only at spaces: hyphenated words keep together.
                juce::AttributedString styled;
                styled.append(note, proseFont(0, noteSize), c.muted);
                styled.setWordWrap(juce::AttributedString::byWord);
                // Adds what the font's own height lacks to reach the pitch, so the height can be
                // counted as lines times pitch: two lines at 21 make 42.
                styled.setLineSpacing(pitch - proseFont(0, noteSize).getHeight());
                layout.createLayout(styled, room);
                noteHeight = static_cast<float>(layout.getNumLines()) * pitch;
            }
            // Centres title and note as one block. With a note 42 high in a row of 100, the block
            // is 26 + 4 + 42 = 72 and starts 14 below the top.
            const float blockTop = b.getY() + (b.getHeight() - titleHeight - (note.isEmpty() ? 0.0f : 4.0f + noteHeight)) / 2.0f;
            // A disabled row is dimmed by the control itself.
            drawText(g, fitText(title, titleFont, room, true), {b.getX() + pad, blockTop, room, titleHeight}, titleFont,
                     c.text, juce::Justification::centredLeft);
            if (note.isNotEmpty()) layout.draw(g, {b.getX() + pad, blockTop + titleHeight + 4.0f, room, noteHeight});
            drawPill(g, {b.getRight() - pad - 44.0f, b.getCentreY() - 12.0f, 44.0f, 24.0f}, get());
        },
        [self, index, noteOf, get, set] {
            // Works from the live value and not from the one last painted, so a setting changed
            // elsewhere is still flipped the right way.
            const bool next = !get();
            set(next);
            // Applying a setting may have closed the page. The safe pointer is then null, and none
            // of the page's members may be touched.
            if (self == nullptr) return;
            const juce::String note = noteOf ? noteOf() : juce::String();
            // A new note may take another number of lines, so the layout is redone, but only when
            // the text differs. The repaint below is needed in either case, because the switch
            // itself has moved.
            if (note != self->notes[index]) {
                self->notes.set(index, note);
                self->rows[static_cast<std::size_t>(index)]->setDescription(note);
                if (self->relayout) self->relayout();
            }
            self->repaint();
        }));
    const juce::String note = noteOf ? noteOf() : juce::String();
    made->setCallback(get);
    made->setDescription(note);
    made->setEnabled(enabled);
    // Must stay paired with the line below: an early return between them would shift the notes of
    // later rows.
    rows.push_back(made);
    notes.add(note);
}

// Uses the display name, or else the account up to its first @. An account without an @ is
// returned whole.
juce::String SimpleAccount::memberName(const Session& s) {
    return s.displayName.isNotEmpty() ? s.displayName : s.account.upToFirstOccurrenceOf("@", false, false);
}

// Status 2 gets the gold card and status 1 a dark one. Any other status gets a dark gradient in
// the dark theme and a flat outlined panel in the light one.
void SimpleAccount::paintMembershipCard(juce::Graphics& g) const {
    const auto& c = appearance::colours();
    const int status = session.creatorStatus;
    const float radius = appearance::metrics().cornerPanel;
    juce::Path shape;
    shape.addRoundedRectangle(card, radius);
    const bool gradient = status == 2 || status == 1 || appearance::darkTheme();
    if (gradient) {
        juce::ColourGradient fill;
        if (status == 2) {
            fill = juce::ColourGradient(opaque(0xffbb812eu), card.getTopLeft(), opaque(0xffc28f3bu), card.getBottomRight(), false);
            // Positions run from 0 at the top left to 1 at the bottom right. The constructor sets
            // both ends, and these stops lie between them.
            fill.addColour(0.22, opaque(0xffffe7aau));
            fill.addColour(0.48, opaque(0xffce923du));
            fill.addColour(0.77, opaque(0xffffedc2u));
        } else if (status == 1) {
            fill = juce::ColourGradient(opaque(0xff141414u), card.getTopLeft(), opaque(0xff393732u), card.getBottomRight(), false);
            fill.addColour(0.6, opaque(0xff24211du));
        } else {
            fill = juce::ColourGradient(opaque(0xff080808u), card.getTopLeft(), opaque(0xff272726u), card.getBottomRight(), false);
            fill.addColour(0.6, opaque(0xff121212u));
        }
        g.setGradientFill(fill);
        g.fillPath(shape);
        g.saveState();
        // Keeps the lines below inside the rounded corners. The clip has to be lifted again by
        // restoreState before the texts are drawn.
        g.reduceClipRegion(shape);
        const float step = status == 2 ? 0.009f : 0.003f;
        int k = 29;
        for (float y = card.getY(); y < card.getBottom(); y += 2.0f, k += 58) {
            g.setColour(juce::Colours::white.withAlpha(static_cast<float>(k % 7 + 1) * step));
            g.fillRect(card.getX(), y, card.getWidth(), 1.0f);
        }
        g.restoreState();
    } else {
        g.setColour(c.block);
        g.fillPath(shape);
        g.setColour(c.blockLine);
        g.strokePath(shape, juce::PathStrokeType(1.0f));
    }

    const juce::Colour ink = brandInk;
    // The pad scales with the card: 320 wide gives 24.
    const float pad = std::round(card.getWidth() * 0.075f);
    const Text kind = status == 1 ? Text::pluginsCreator : status == 2 ? Text::accountStaffCard : Text::accountMemberCard;
    auto labelFont = proseFont(2, 11.5f / 1.15f);
    labelFont.setExtraKerningFactor(0.18f);
    // The 30 kept free on the right covers the mark's width of 22 and a gap of 8.
    drawText(g, textUpper(text(kind)), {card.getX() + pad, card.getY() + pad, card.getWidth() - 2.0f * pad - 30.0f, 18.0f},
             labelFont, ink.withMultipliedAlpha(0.75f), juce::Justification::centredLeft);
    if (brand != nullptr) {
        const juce::Rectangle<float> mark{card.getRight() - pad - 22.0f, card.getY() + pad, 22.0f, 17.6f};
        brand->drawWithin(g, mark, juce::RectanglePlacement::centred, 1.0f);
    }
    const juce::String name = memberName(session);
    // The name grows with the card, and the lower bound of 16 takes over below a width of about
    // 144.
    auto nameFont = proseFont(2, std::max(16.0f, card.getWidth() * 0.111f) / 1.15f);
    const float room = card.getWidth() - 2.0f * pad;
    const juce::String shown = fitText(name, nameFont, room, true);
    const float nameHeight = nameFont.getHeight() * 1.3f;
    drawText(g, shown, {card.getX() + pad, card.getBottom() - pad - nameHeight, room, nameHeight}, nameFont, ink,
             juce::Justification::bottomLeft);
}

void SimpleAccount::paint(juce::Graphics& g) {
    // The areas used below are filled by the layout, so nothing is painted before it has run.
    if (!laidOut) return;
    const auto& c = appearance::colours();
    paintMembershipCard(g);

    auto headingFont = proseFont(2, headingSize);
    headingFont.setExtraKerningFactor(-0.043f);
    drawText(g, fitText(tabLabel(tab), headingFont, heading.getWidth(), true), heading, headingFont, c.text,
             juce::Justification::centredLeft);

    // Separators between the rows, inset on both sides.
    const float inset = compact ? 16.0f : 24.0f;
    g.setColour(c.divider);
    // Starts at the second row and draws on each row's top edge, so three rows get two lines and a
    // single row gets none.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto b = rows[i]->getBounds().toFloat();
        g.fillRect(b.getX() + inset, b.getY(), b.getWidth() - 2.0f * inset, 1.0f);
    }

    // An empty area means that the open tab has no such text; the same test guards the language
    // heading and the footnote.
    if (!versionArea.isEmpty())
        drawText(g, versionLine(session), versionArea, proseFont(0, 13.0f / 1.15f), c.muted, juce::Justification::centredLeft);
    if (!languageHeading.isEmpty())
        drawText(g, text(Text::prefLanguage), languageHeading, proseFont(2, 17.0f / 1.15f), c.text,
                 juce::Justification::centredLeft);
    if (!noteArea.isEmpty() && footnote.isNotEmpty()) {
        juce::AttributedString styled;
        styled.append(footnote, proseFont(0, 15.0f / 1.15f), c.muted);
        styled.setWordWrap(juce::AttributedString::byWord);
        styled.draw(g, noteArea);
    }
}

}  // namespace torva::nexory::ui
