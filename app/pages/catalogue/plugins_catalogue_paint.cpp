// The plug-ins catalogue's painting: the screen (sidebar headings, title,
// view switch, list header, empty text), its filter options and view
// buttons, and each product as a list row or a grid card.
#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/pages/cards/card_glow.h"
#include "app/look/controls.h"
#include "app/look/dates.h"
#include "app/look/icons.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/cards/cover_painter.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/catalogue/library_blocks.h"
#include "app/pages/catalogue/plugins_catalogue.h"
#include "app/pages/cards/price_display.h"
#include "app/look/focus_rings.h"
#include "app/store/catalogue/beta_release.h"

namespace torva::nexory::ui {
namespace {

// Draws the catalogue from numbers that arrange() has worked out, so a layout has to come before
// painting and again after a change of size, view or filter. paint() does what belongs to the
// page, while paintRow() works in the coordinates of a single row, where e1, e2 and mx count from
// its left edge. The words and colours come from rowFacts(); columnFacts() lays the library's
// wording over them for the list's status column, and paintStatusLine() draws the result. Several
// helpers take a null graphics context to measure first, so that neighbours can be fitted before
// anything is drawn.
constexpr const char* checkIcon = "M5 12.5l4.5 4.5L19 7.5";
constexpr const char* openIcon = "M5 19L19 5M6 5H19V18";
constexpr const char* listIcon = "M3 5h2M9 5h12M3 12h2M9 12h12M3 19h2M9 19h12";
constexpr const char* gridIcon =
    "M5 4h5a1 1 0 0 1 1 1v5a1 1 0 0 1-1 1h-5a1 1 0 0 1-1-1v-5a1 1 0 0 1 1-1zM14 4h5a1 1 0 0 1 1 1v5a1 1 0 0 1-1 "
    "1h-5a1 1 0 0 1-1-1v-5a1 1 0 0 1 1-1zM5 13h5a1 1 0 0 1 1 1v5a1 1 0 0 1-1 1h-5a1 1 0 0 1-1-1v-5a1 1 0 0 1 1-1zM14 "
    "13h5a1 1 0 0 1 1 1v5a1 1 0 0 1-1 1h-5a1 1 0 0 1-1-1v-5a1 1 0 0 1 1-1z";
constexpr TagStyle listBadge{17.0f, 9.8f, 6.0f, 4.0f};
constexpr TagStyle promoBadge{20.0f, 10.8f, 7.0f, 5.0f};

// The null test lets callers pass a part that the row lacks. The argument true counts the mouse
// over a child component too.
bool over(const juce::Component* c) { return c != nullptr && c->isMouseOver(true); }
bool focused(const juce::Component* c) { return c != nullptr && showsFocusRing(*c); }

}  // namespace

// A pill of the category text in the box; nothing for an empty text or a
// box narrower than 28. Returns its width.
float categoryPill(juce::Graphics* g, const juce::String& label, juce::Rectangle<float> box, float z, bool right) {
    if (label.isEmpty() || box.getWidth() < 28.0f)
        return 0.0f;
    const juce::Font font = faceFont(medium, z);
    // The padding grows with the font size z, and the box caps the width, so a long category is
    // fitted into the pill and does not widen it.
    const float width = std::min(textWidth(font, label) + 1.35f * z, box.getWidth());
    // Without a graphics context the width is still returned, which paintRow() uses to see whether
    // the pill fits beside a tag.
    if (g == nullptr)
        return width;
    const float height = 1.65f * z;
    const juce::Rectangle<float> pill(right ? box.getRight() - width : box.getX(), box.getCentreY() - height / 2.0f, width,
                                      height);
    const auto& c = appearance::colours();
    g->setColour(c.text.withAlpha(appearance::darkTheme() ? 0.095f : 0.055f));
    g->fillRoundedRectangle(pill, height / 2.0f);
    drawFittedText(*g, label, pill.reduced(0.55f * z, 0.0f), font, c.muted, juce::Justification::centred);
    return width;
}

// Starts from the facts shared with other cards and changes two cases: the beta filter puts the
// beta's version in the tag, and a waiting update names the versions it goes between. The index j
// counts in shown, not in rows.
CardFacts PluginsCatalogue::rowFacts(std::size_t j) const {
    const Row& row = *shown[j];
    const ProductState& product = *row.product;
    CardFacts facts = cardFactsWhileRemoving(actions, session, product);
    if (state.status == 5 && product.hasBetaRelease())
        facts.stageText = textWith(Text::betaTag, {{"version", betaVersion(product)}});
    // A product that is being removed keeps the text of its removal, so the update must not
    // overwrite it.
    if (row.update && !actions.isRemoving(product.key())) {
        const offer::Offer o = offerState(session, product, static_cast<bool>(actions.install), false);
        // With older copies installed the update counts from the oldest of them, else from the
        // installed version. If either end of the step is empty, the facts stay as they came.
        const juce::String from =
            row.state.oldestOlderVersion.isNotEmpty() ? row.state.oldestOlderVersion : row.state.installedVersion;
        const juce::String to = row.installation.getProperty("version", {}).toString();
        if (o.kind == 8 && from.isNotEmpty() && to.isNotEmpty()) {
            const juce::String update = "v" + textWith(Text::updatesFromTo, {{"from", from}, {"to", to}});
            facts.statusColour = appearance::colours().text2;
            // paintStatusLine() draws nothing when the status option is off, so the versions go to
            // versionText there, as they do in the list, which has a second line for them. A card
            // with a status line carries them in that line and clears versionText, or they could
            // show twice.
            if (state.list || !appearance::options().cardShowStatus) {
                facts.statusText = facts.shortStatus = text(Text::cardUpdate);
                facts.versionText = update;
            } else {
                facts.statusText = facts.shortStatus = update;
                facts.versionText = {};
            }
        }
    }
    return facts;
}

// Only the status words, their colour and the version are replaced for a library product. The
// price text stays as rowFacts() set it, and paintRow() prefers a price to a version under the
// status.
CardFacts PluginsCatalogue::columnFacts(std::size_t j) const {
    CardFacts column = rowFacts(j);
    const ProductState& product = *shown[j]->product;
    if (product.inLibrary) {
        const LibraryStatus said = libraryStatus(actions, session, product);
        column.statusText = column.shortStatus = said.main;
        column.statusColour = said.colour;
        column.versionText = said.second;
    }
    return column;
}

void PluginsCatalogue::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const float M = static_cast<float>(margin);
    const juce::Font heading = labelFont(10.3f * s, semiBold).withExtraKerningFactor(0.11f);
    if (sidebar) {
        g.setColour(c.text.withAlpha(0.32f));
        g.fillRect(M, static_cast<float>(sidebarTop) - 14.0f * s, static_cast<float>(sidebarWidth), 1.0f);
        auto header = headerArea.toFloat();
        // The title gives up the reset button's width so that the two do not overlap. The button
        // is at most half the sidebar: with 205 and a button of 102, the title keeps 103.
        if (resetButton->isVisible())
            header.setWidth(header.getWidth() - static_cast<float>(resetButton->getWidth()));
        drawText(g, text(Text::pluginsFilters), header, faceFont(expanded, 16.0f * s), c.text,
                 juce::Justification::centredLeft);
        const std::pair<int, Text> sections[] = {
            {statusHeading, Text::pluginsStatus}, {priceHeading, Text::filterPrice}, {creatorHeading, Text::pluginsCreator}};
        for (const auto& [y, label] : sections)
            if (y >= 0)
                drawText(g, textUpper(text(label)), {M, static_cast<float>(y), static_cast<float>(sidebarWidth), 14.0f * s},
                         heading, c.muted, juce::Justification::centredLeft);
    }
    // The title has its own scale: at width 1280 with a margin of 26 it is 1228 * 0.032, about 39.
    // It stays within 34 and 47.
    const float titleSize = std::clamp((static_cast<float>(screenWidth) - 2.0f * M) * 0.032f, 34.0f, 47.0f);
    drawText(g, text(Text::catalogueTitle), titleArea.toFloat(),
             faceFont(expanded, titleSize).withExtraKerningFactor(-0.055f), c.text, juce::Justification::centredLeft);
    searchFieldPaint(g, search.getBounds().toFloat());

    // Both buttons share one frame, drawn around their union. The outline is set in by half a
    // pixel so that its one-pixel stroke stays inside the fill.
    const auto views = listButton->getBounds().getUnion(gridButton->getBounds()).toFloat();
    g.setColour(c.text.withAlpha(0.035f));
    g.fillRoundedRectangle(views, 6.0f);
    g.setColour(c.text.withAlpha(0.2f));
    g.drawRoundedRectangle(views.reduced(0.5f), 6.0f, 1.0f);

    if (state.list) {
        const float left = static_cast<float>(x0);
        g.setColour(c.text.withAlpha(0.18f));
        // arrange() adds 48 scaled units to y0 in the list view, and the rule and the column
        // labels are drawn in that strip. Changing one means changing the other.
        g.fillRect(left, static_cast<float>(y0) - 48.0f * s, views.getRight() - left, 1.0f);
        const float top = static_cast<float>(y0) - 35.0f * s, h = 22.0f * s;
        // The action label gets 74 scaled units up to mx, the right end of the buttons, and the
        // status column ends where it starts. With mx 957 at scale 1 that is 883 from the row's
        // left.
        const float actionLeft = left + static_cast<float>(mx - static_cast<int>(std::lround(74.0f * s)));
        const auto column = [&](const juce::String& label, float from, float to, juce::Justification j) {
            drawText(g, textUpper(label), {from, top, std::max(to - from, 0.0f), h}, heading, c.muted, j);
        };
        column("Plugin", left + static_cast<float>(inner), left + static_cast<float>(e1), juce::Justification::centredLeft);
        column(text(Text::pluginsCreator), left + static_cast<float>(e1), left + static_cast<float>(e2),
               juce::Justification::centredLeft);
        column(text(Text::pluginsStatus), left + static_cast<float>(e2), actionLeft, juce::Justification::centredLeft);
        column("Action", actionLeft, left + static_cast<float>(mx), juce::Justification::centredRight);
    }
    // placed counts the rows that passed the filters in the last layout, so the text also appears
    // when products exist but none pass.
    if (placed == 0)
        drawText(g, text(Text::pluginsEmpty),
                 {static_cast<float>(x0), static_cast<float>(y0) + 28.0f,
                  static_cast<float>(screenWidth - x0 - 20), 22.0f},
                 faceFont(regular, 14.0f), c.muted, juce::Justification::centredLeft);
}

void PluginsCatalogue::paintOption(juce::Graphics& g, juce::Rectangle<float> box, const FilterRow& row, bool selected,
                                   bool highlighted) {
    const auto& c = appearance::colours();
    if (highlighted) {
        g.setColour(c.text.withAlpha(0.055f));
        g.fillRoundedRectangle(box, 5.0f);
    }
    // An option with nothing behind it is drawn fainter, but a ticked one keeps its full ink at a
    // count of 0, as it can still be unticked.
    const bool dimmed = !selected && row.count == 0;
    const float side = 13.0f * s;
    const juce::Rectangle<float> check(box.getX() + 6.0f * s, box.getCentreY() - side / 2.0f, side, side);
    if (selected) {
        g.setColour(juce::Colour(0xffffca29));
        g.fillPath(cutCornerPath(check, 2.0f, 3.0f));
        drawIcon(g, checkIcon, check.reduced(0.5f), juce::Colour(0xff171510), false, 2.7f);
    } else {
        g.setColour(c.text.withAlpha(dimmed ? 0.19f : 0.34f));
        g.strokePath(cutCornerPath(check.reduced(0.65f), 2.0f, 2.6f), juce::PathStrokeType(1.3f));
    }
    const juce::Colour ink = selected ? c.text : dimmed ? c.muted.withMultipliedAlpha(0.78f) : c.text2;
    const float left = check.getRight() + 10.0f * s;
    // The label is the button's own name, so the drawn text and the component's name cannot
    // differ. A row without a button draws no text.
    drawFittedText(g, row.button != nullptr ? row.button->getName() : juce::String(),
                   {left, box.getY(), std::max(box.getRight() - left, 0.0f), box.getHeight()},
                   faceFont(selected ? bold : medium, 13.4f * s), ink, juce::Justification::centredLeft);
}

void PluginsCatalogue::paintViewButton(juce::Graphics& g, juce::Rectangle<float> box, bool list, bool highlighted) {
    // The parameter list tells which view the button stands for, not which one is in use; the
    // button is filled when the two agree.
    const bool chosen = state.list == list;
    if (chosen || highlighted) {
        auto fill = box.reduced(2.0f);
        fill.setSize(std::max(fill.getWidth(), 0.0f), std::max(fill.getHeight(), 0.0f));
        g.setColour(chosen ? juce::Colour(0xffffc326) : appearance::colours().text.withAlpha(0.08f));
        g.fillRoundedRectangle(fill, 5.0f);
    }
    const float side = 0.56f * box.getHeight();
    drawIcon(g, list ? listIcon : gridIcon, juce::Rectangle<float>(side, side).withCentre(box.getCentre()),
             chosen ? juce::Colour(0xff171510) : appearance::colours().muted, false, 1.8f);
}

void PluginsCatalogue::paintStatusLine(juce::Graphics& g, juce::Rectangle<float> box, const ProductState& product,
                                       const CardFacts& facts, juce::Component* in) {
    if (!appearance::options().cardShowStatus || facts.statusText.isEmpty())
        return;
    const auto& c = appearance::colours();
    // The tick takes 13 scaled units and a gap of 5 from the left. The box is a copy, so the
    // caller's rectangle does not change, and the width test below sees only what is left for the
    // text.
    if (facts.installedMark) {
        const float side = 13.0f * s;
        drawIcon(g, checkIcon, {box.getX(), box.getCentreY() - side / 2.0f, side, side}, c.text2, false, 2.6f);
        box.removeFromLeft(18.0f * s);
    }
    // An error is recognised by its colour alone, so facts that carry another colour get the
    // regular weight. The same font measures and draws the label.
    const juce::Font font = faceFont(facts.statusColour == c.errorText ? semiBold : regular, 12.4f * s);
    juce::String label = facts.statusText;
    // The short form steps in only when the full text is too wide and a short one exists;
    // otherwise the full text is fitted into the box.
    if (textWidth(font, label) > box.getWidth() && facts.shortStatus.isNotEmpty())
        label = facts.shortStatus;
    juce::Colour colour = facts.statusColour;
    // The two neutral text colours move about a third of the way to the muted one. Other colours
    // carry a meaning and pass unchanged.
    if (colour == c.text || colour == c.text2)
        colour = colour.interpolatedWith(c.muted, 0.32f);
    // Bright colours are hard to read on a light ground, so a brightness of 0.8 becomes about
    // 0.66.
    if (!appearance::darkTheme() && colour.getBrightness() > 0.56f)
        colour = colour.withBrightness(colour.getBrightness() * 0.82f);
    // The glow comes last and changes only the alpha. With a component at hand the box goes along
    // too, by now without the tick's part; without one, just the level is read.
    colour = colour.withMultipliedAlpha(in != nullptr ? glowLevel(product.key(), *in, box) : glowLevel(product.key()));
    drawFittedText(g, label, box, font, colour, juce::Justification::centredLeft);
}

void PluginsCatalogue::paintRow(juce::Graphics& g, juce::Rectangle<float> b, std::size_t j, bool highlighted) {
    const auto& c = appearance::colours();
    const Row& row = *shown[j];
    const ProductState& product = *row.product;
    const Clickable* act = actionButtons[j].get();
    const Clickable* more = moreButtons[j].get();
    const Clickable* link = creatorLinks[j].get();
    // Hover or focus on the action or more button counts as showing the buttons. The creator link
    // alone makes the row hot but does not bring the buttons out, which is why hot and showButtons
    // are kept apart.
    const bool buttonsHot = over(more) || over(act) || focused(more) || focused(act) || focused(rowButtons[j].get());
    const bool hot = highlighted || buttonsHot || over(link) || focused(link);
    const bool showButtons = highlighted || buttonsHot;
    const CardFacts facts = rowFacts(j);
    const float D = b.getWidth(), H = b.getHeight();
    const float t = static_cast<float>(inner);

    g.setColour(c.text.withAlpha(hot ? 0.48f : 0.17f));
    g.fillRect(0.0f, 0.0f, D, 1.0f);

    const juce::String category = categoryText(product);
    if (state.list) {
        if (hot) {
            g.setColour(c.text.withAlpha(0.04f));
            g.fillRect(b);
        }
        // The cover follows the screen's width, not the row's: at 1280 it is about 65 wide and, at
        // 0.67 of that, 44 high.
        const float cover = std::clamp(0.051f * static_cast<float>(screenWidth), 38.0f, 84.0f);
        paintCover(g, session, product, {t, H / 2.0f - 0.67f * cover / 2.0f, cover, 0.67f * cover}, true, false, false);
        // With nothing for a second line the name stands in the middle of the row; otherwise it
        // moves up by 11 scaled units.
        const bool secondLine = facts.stageText.isNotEmpty() || facts.promo.active || category.isNotEmpty();
        const float nameLeft = t + cover + 11.0f * s;
        const float nameWidth = std::max(static_cast<float>(e1) - 8.0f * s - nameLeft, 0.0f);
        drawFittedText(g, product.name, {nameLeft, (secondLine ? -11.0f * s : 0.0f), nameWidth, H},
                       faceFont(expanded, 15.7f * s), c.text, juce::Justification::centredLeft);
        if (secondLine) {
            const juce::Rectangle<float> line(nameLeft, H / 2.0f + 2.0f * s, nameWidth, 21.0f * s);
            // The second line has an order of rank: the stage tag, then the percent badge, then
            // the category. The category joins the tag when both fit, but not the percent badge.
            if (facts.stageText.isNotEmpty()) {
                const float badge = paintTag(nullptr, facts.stageText, 0.0f, 0.0f, listBadge);
                const float pill = categoryPill(nullptr, category, line, 10.6f * s, false);
                float x = line.getX();
                // The test asks for a gap of 7 while 6 is used, so a tag beside a pill has room to
                // spare. A pill of 50 and a tag of 40 need 97; in a line of 100 the tag ends at
                // 96.
                if (pill > 0.0f && pill + badge + 7.0f <= line.getWidth()) {
                    categoryPill(&g, category, line, 10.6f * s, false);
                    x += pill + 6.0f;
                }
                // paintTag() is given the tag's right edge, hence x + badge. A tag too wide for
                // the line is written as plain text instead.
                if (x + badge <= line.getRight())
                    paintTag(&g, facts.stageText, x + badge, line.getCentreY() - listBadge.height / 2.0f, listBadge);
                else
                    drawText(g, facts.stageText, line.withLeft(x), faceFont(bold, 11.0f * s), c.text,
                             juce::Justification::centredLeft);
            } else if (facts.promo.active) {
                paintPercentBadge(&g, facts.promo, line.getX(), line.getCentreY() - promoBadge.height / 2.0f, promoBadge);
            } else {
                categoryPill(&g, category, line, 10.6f * s, false);
            }
        }
        if (link == nullptr && appearance::options().cardShowCreator)
            drawText(g, row.creator, {static_cast<float>(e1), 0.0f, static_cast<float>(e2 - e1) - 8.0f * s, H},
                     faceFont(regular, 14.0f * s), c.muted, juce::Justification::centredLeft);
        // The status column ends 9 scaled units before the action button, whose right edge is mx:
        // with mx 957 and a button of 100 at scale 1, that is 848. Without a button it runs on
        // almost to mx.
        const float statusRight = static_cast<float>(mx) - (act != nullptr ? static_cast<float>(act->getWidth()) : 0.0f) -
                                  9.0f * s;
        const juce::Rectangle<float> status(static_cast<float>(e2), 0.0f,
                                            std::max(statusRight - static_cast<float>(e2), 0.0f), H);
        const CardFacts column = columnFacts(j);
        const juce::String under = column.priceText.isNotEmpty() ? column.priceText : column.versionText;
        // The price or version sits under the status line, or alone in the
        // middle when the row has no status line to show.
        const bool statusShown = appearance::options().cardShowStatus && column.statusText.isNotEmpty();
        if (under.isNotEmpty()) {
            drawText(g, under, status.withY(statusShown ? 10.0f * s : 0.0f).withHeight(H),
                     faceFont(column.priceText.isNotEmpty() ? medium : regular, 11.3f * s), c.muted,
                     juce::Justification::centredLeft);
            paintStatusLine(g, status.withY(-10.0f * s), product, column, drawnRow(j));
        } else {
            paintStatusLine(g, status, product, column, drawnRow(j));
        }
        // The open icon is centred in the place arrange() gives the more button, so the two must
        // take turns.
        if (more == nullptr || !showButtons) {
            const float side = 16.0f * s;
            const float cx = D - 32.0f - t + 16.0f;
            drawIcon(g, openIcon, {cx - side / 2.0f, H / 2.0f - side / 2.0f, side, side}, c.text, false, 1.8f);
        }
        return;
    }

    const float P = static_cast<float>(picture);
    const juce::Rectangle<float> coverBox(0.0f, 12.0f * s, D, P);
    paintCover(g, session, product, coverBox, false, hot, false);
    float promoWidth = 0.0f;
    if (facts.promo.active)
        promoWidth = paintPercentBadge(&g, facts.promo, 8.0f, 12.0f * s + 8.0f, promoBadge);
    if (facts.stageText.isNotEmpty()) {
        const float v = std::clamp(static_cast<float>(screenWidth) * 0.0077f, 9.0f, 13.0f);
        const TagStyle style{1.92f * v, v, 0.72f * v, 0.43f * v};
        const float inset = std::round(0.67f * v);
        const float badge = paintTag(nullptr, facts.stageText, 0.0f, 0.0f, style);
        float top = coverBox.getY() + inset;
        // The tag at the right drops by 25 when it would come too near the percent badge at the
        // left. With widths of 50 and 60 and an inset of 7 the card needs 50 + 60 + 8 + 14 = 132.
        if (facts.promo.active && D < promoWidth + badge + 8.0f + 2.0f * inset)
            top += 25.0f;
        paintTag(&g, facts.stageText, coverBox.getRight() - inset, top, style);
    }
    if (more == nullptr || !showButtons) {
        const float side = 17.0f * s;
        drawIcon(g, openIcon, {D - 20.0f * s, P + 34.0f * s - 8.5f * s, side, side}, hot ? c.text : c.muted, false, 1.8f);
    }
    // The open icon or the more button stands at the line's right end.
    const juce::Rectangle<float> nameLine(0.0f, P + 22.0f * s, std::max(D - 30.0f * s, 0.0f), 24.0f * s);
    float rightPart = 0.0f;
    if (facts.priceText.isNotEmpty()) {
        const juce::Font font = faceFont(semiBold, 14.0f * s);
        // The price reserves at most 42 percent of the line, so the name keeps more than half of
        // it. The version below follows the same limit.
        rightPart = std::min(textWidth(font, facts.priceText), nameLine.getWidth() * 0.42f);
        drawText(g, facts.priceText, nameLine, font, c.text, juce::Justification::centredRight);
        if (facts.promo.active) {
            const float former = paintFormerPrice(nullptr, facts.promo.regularPrice, {}, 11.4f * s, juce::Justification::right);
            // Only while the whole name still fits beside both prices: the
            // former price never cuts the name.
            const float nameRoom = nameLine.getWidth() - rightPart - former - 6.0f - 7.0f * s;
            const juce::Font nameFont = faceFont(expanded, 17.0f * s).withExtraKerningFactor(-0.015f);
            // The name is measured in the font it is drawn in. In a line of 292 at scale 1, with
            // prices of 50 and 40, nameRoom is 292 - 50 - 40 - 6 - 7 = 189, so a name up to 179
            // wide lets the former price show.
            if (nameRoom >= textWidth(nameFont, product.name) + 10.0f) {
                paintFormerPrice(&g, facts.promo.regularPrice, nameLine.withWidth(nameLine.getWidth() - rightPart - 6.0f),
                                 11.4f * s, juce::Justification::centredRight);
                rightPart += former + 6.0f;
            }
        }
    } else if (facts.versionText.isNotEmpty()) {
        const juce::Font font = faceFont(regular, 11.0f * s);
        rightPart = std::min(textWidth(font, facts.versionText), nameLine.getWidth() * 0.42f);
        drawText(g, facts.versionText, nameLine, font, c.muted, juce::Justification::centredRight);
    }
    // The name is drawn after the prices because rightPart is final only now; it takes the rest of
    // the line less a gap.
    drawFittedText(g, product.name, nameLine.withWidth(std::max(nameLine.getWidth() - rightPart - 7.0f * s, 0.0f)),
                   faceFont(expanded, 17.0f * s).withExtraKerningFactor(-0.015f), c.text,
                   juce::Justification::centredLeft);
    const juce::Rectangle<float> creatorLine(0.0f, P + 48.0f * s, D, 24.0f * s);
    float creatorWidth = 0.0f;
    if (link == nullptr && appearance::options().cardShowCreator && row.creator.isNotEmpty()) {
        const juce::Font font = faceFont(regular, 13.0f * s);
        creatorWidth = std::min(textWidth(font, row.creator), D);
        drawText(g, row.creator, creatorLine, font, c.muted, juce::Justification::centredLeft);
    } else if (link != nullptr) {
        // The link's width comes from the layout, and the pill starts 6 to its right. On a card
        // 322 wide a link at its limit of 196 leaves the pill 120.
        creatorWidth = static_cast<float>(link->getWidth());
    }
    categoryPill(&g, category, creatorLine.withTrimmedLeft(creatorWidth + 6.0f), 10.7f * s, true);

    // Both buttons were placed in the page's coordinates, so the difference of their tops gives
    // the place within the row. A card without a button uses a strip of 31 scaled units at the
    // bottom.
    const float buttonTop = act != nullptr ? static_cast<float>(act->getY() - rowButtons[j]->getY()) : H - 31.0f * s;
    const float statusLeft = act != nullptr ? static_cast<float>(act->getWidth()) + 9.0f * s : 0.0f;
    // A button as wide as a narrow card leaves a width of zero here, never a negative one.
    paintStatusLine(g, {statusLeft, buttonTop, std::max(D - statusLeft, 0.0f), H - buttonTop}, product, facts, drawnRow(j));
}

}  // namespace torva::nexory::ui
