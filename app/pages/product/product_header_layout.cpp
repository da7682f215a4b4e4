// The product header's layout: the cover and the text column beside it,
// then the offer panel, the beta panel, the advice, the details panel, the
// release notes and the overview down the column.
#include <algorithm>
#include <cmath>

#include "app/look/look_and_feel.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/cards/price_display.h"
#include "app/pages/product/product_header.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

// Handed to paintPercentBadge when arrange measures how much width the promotion badge takes
// beside the figure.
constexpr TagStyle promoBadgeStyle{25.0f, 12.7f, 9.0f, 6.0f};

// Reads the width a button carries in its component properties. A button without that property
// counts as 100 wide, so the row can still be laid out.
int preferredWidth(const juce::Component& c) {
    const juce::var width = c.getProperties()["width"];
    return width.isVoid() ? 100 : static_cast<int>(width);
}

juce::Rectangle<int> rounded(juce::Rectangle<float> r) { return r.toNearestInt(); }

}  // namespace

// Lays the block out from top to bottom: y runs down the text column, each section starts where
// the last one ended, and the return value is the height used. The boxes are kept in members.
// Calls to paintText, paintFormerPrice and paintPercentBadge with a null graphics context only
// measure. Because it runs again on each layout, optional boxes are cleared before they are set;
// otherwise a section that has gone would keep its old place.
int ProductHeaderBlock::arrange(int width) {
    const float W = static_cast<float>(width);
    backLink->setBounds(0, 4, 160, 24);
    if (goneNode != nullptr)
        goneNode->setBounds(0, 54, std::max(width, 1), 48);
    // Without a product only the back link and the gone message are placed; 102 is the message's
    // top at 54 plus its height of 48.
    if (product == nullptr)
        return 102;
    const auto& c = appearance::colours();
    const auto& m = appearance::metrics();

    // The cover and the column share what the gutter leaves. At a width of 1200 the gutter is 32
    // (32.4 rounded) and the cover and the column get 584 each.
    const float gutter = std::clamp(std::round(W * 0.027f), 20.0f, 64.0f);
    const float coverWidth = std::round((W - gutter) * 0.5f);
    const bool coverRight = appearance::options().productImageSide == "right";
    const juce::Image picture =
        session.images != nullptr ? session.images->request(product->field("coverPath")) : juce::Image();
    // A picture sets the cover's shape only once it is valid, so the box can change height on a
    // later pass. A 1920 by 1080 picture has a ratio of 1.78 and counts as a banner; a square one
    // does not.
    pictureBanner = false;
    if (picture.isValid() && picture.getHeight() > 0) {
        const float ratio = static_cast<float>(picture.getWidth()) / static_cast<float>(picture.getHeight());
        pictureBanner = ratio >= 1.72f && ratio <= 2.05f;
    }
    // A cover 584 wide becomes 316 high for a banner and 442 otherwise. The cap of 540 limits the
    // height alone; the width stays as computed.
    const float coverHeight = std::min(std::round(coverWidth * (pictureBanner ? 0.54102564f : 0.75757575f)), 540.0f);
    cover = {coverRight ? W - coverWidth : 0.0f, 44.0f, coverWidth, coverHeight};
    const float columnWidth = W - coverWidth - gutter;
    // The column's height stays 0 because its content decides it; only its left edge, right edge
    // and width are used below.
    column = {coverRight ? 0.0f : gutter + coverWidth, 44.0f, columnWidth, 0.0f};
    const float x = column.getX();
    textWidth = std::min(columnWidth, 820.0f);

    // The size follows the page width, then shrinks in proportion if the name is wider than the
    // column: 57.6 with a name measuring 700 in a column of 584 gives about 48. At the floor of 21
    // a very long name can still be wider than the column.
    titleSize = std::clamp(W * 0.048f, 32.0f, 70.0f);
    const float nameWidth = ui::textWidth(faceFont(expanded, titleSize).withExtraKerningFactor(-0.048f), product->name);
    if (nameWidth > columnWidth && nameWidth > 0.0f)
        titleSize = std::max(columnWidth * titleSize / nameWidth, 21.0f);
    // The kind line sits above the name, so the title moves down by 22 only when there is a kind
    // to show.
    const float kind = kindText(*product).isNotEmpty() ? 22.0f : 0.0f;
    titleRect = {x, 44.0f + kind, columnWidth, std::ceil(titleSize * 1.14f)};
    float y = titleRect.getBottom() + 5.0f;

    subtitle = {x, y, columnWidth, 24.0f};
    if (creatorLink != nullptr) {
        // The link fits its text but takes at most 60% of the column, which leaves the rest of the
        // row, after a gap of 12, for the subtitle.
        const float linkWidth = std::min(
            std::max(ui::textWidth(console::font(3, 15.0f), creatorLink->getName()) + 3.0f, 24.0f), columnWidth * 0.6f);
        creatorLink->setBounds(rounded({x, y, linkWidth, 24.0f}));
        subtitle = {x + linkWidth + 12.0f, y, std::max(column.getRight() - (x + linkWidth + 12.0f), 0.0f), 24.0f};
    }
    // One row serves creator, category and stage, so its height is added once if at least one of
    // them is present.
    if (creatorLink != nullptr || product->field("category").isNotEmpty() || stageText().isNotEmpty())
        y += 37.0f;
    taglineTop = y;
    const juce::String tagline = product->field("tagline");
    if (tagline.isNotEmpty())
        y += paintText(nullptr, tagline, {x, y, textWidth, 10000.0f}, 0, 16.0f, c.body, 0.0f) + 20.0f;
    else
        y += 6.0f;
    y += 4.0f;
    const float panelTop = y;

    // With a details button the kicker gives up 44, which ends it 16 to the left of that button.
    kickerBox = {x + 24.0f, panelTop + 22.0f, textWidth - 48.0f - (detailsButton != nullptr ? 44.0f : 0.0f), 14.0f};
    figureSize = std::clamp(textWidth * 0.043f, 22.0f, 32.0f);
    // Width the figure may fill before it is shrunk. An active promotion on offer kind 9 also
    // takes off the former price, the percent badge and the gaps around them.
    float room = textWidth - 100.0f - (offer.kind == 7 && offer.install.state != 4 ? 42.0f : 0.0f);
    if (promo.active && offer.kind == 9)
        room -= paintFormerPrice(nullptr, promo.regularPrice, {}, 19.0f, juce::Justification::left) + 14.0f +
                paintPercentBadge(nullptr, promo, 0.0f, 0.0f, promoBadgeStyle) + 12.0f;
    const auto* look = console::LookAndFeel::current();
    if (look != nullptr && figure.isNotEmpty()) {
        const float figureWidth = ui::textWidth(look->priceFont(figureSize).withExtraKerningFactor(-0.01f), figure);
        // Scales the figure to the room left, not below 20. With a text width of 584 the room is
        // 484 and the size 25.1, so a figure measuring 600 comes down to about 20.2.
        if (figureWidth > room && figureWidth > 0.0f)
            figureSize = std::max(room * figureSize / figureWidth, 20.0f);
    }
    figureBox = {x + 24.0f, kickerBox.getBottom() + 8.0f, textWidth - 48.0f, std::ceil(figureSize * 1.2f)};
    y = figureBox.getBottom();
    noteBox = {};
    if (offer.detail.isNotEmpty()) {
        const float h = std::max(paintText(nullptr, offer.detail, {0.0f, 0.0f, textWidth - 48.0f, 10000.0f}, 0, 19.6f,
                                           c.text, 0.0f),
                                 20.0f);
        noteBox = {x + 24.0f, figureBox.getBottom() + 8.0f, textWidth - 48.0f, h};
        y = noteBox.getBottom();
    }
    if (!formatChips.empty()) {
        float cx = x + 24.0f;
        const float top = y + 14.0f;
        for (auto* chip : formatChips) {
            const float w = ui::textWidth(console::font(2, 13.5f / 1.4f), chip->getName()) + 34.0f;
            chip->setBounds(rounded({cx, top, w, 34.0f}));
            cx += w + 8.0f;
        }
        // The gap of 14 plus the chip height of 34, which puts y at the bottom of the chips.
        y += 48.0f;
    }
    if (primaryButton != nullptr || secondaryButton != nullptr) {
        y += 20.0f;
        const float height = static_cast<float>(m.buttonHeight);
        float bx = x + 24.0f;
        bool firstInRow = true;
        for (auto* button : {primaryButton, secondaryButton}) {
            if (button == nullptr)
                continue;
            // Capping each button at the panel's inner width lets it fit on a row of its own.
            const float w = std::min(static_cast<float>(preferredWidth(*button)), textWidth - 48.0f);
            // The second button moves to a new row when it would cross the right padding. With a
            // text width of 584, a first button of 300 and a second of 250, the second would end
            // at 584, past the limit of 560, so it wraps.
            if (!firstInRow && bx + w > x + textWidth - 24.0f) {
                bx = x + 24.0f;
                y += height + 10.0f;
            }
            button->setBounds(rounded({bx, y, w, height}));
            bx += w + 10.0f;
            firstInRow = false;
        }
        y += height;
    }
    rowLineBox = {};
    if (rowLine.isNotEmpty()) {
        const float h = paintText(nullptr, rowLine, {0.0f, 0.0f, textWidth - 48.0f, 10000.0f}, 0, 17.0f, c.text, 0.0f);
        rowLineBox = {x + 24.0f, y + 12.0f, textWidth - 48.0f, h};
        y = rowLineBox.getBottom();
    }
    // The panel is sized only now because its height depends on everything placed inside it; 24 is
    // the bottom padding.
    panel = {x, panelTop, textWidth, y + 24.0f - panelTop};
    if (detailsButton != nullptr)
        detailsButton->setBounds(rounded({x + textWidth - 52.0f, panelTop + 16.0f, 36.0f, 36.0f}));
    y = panel.getBottom();

    betaPanel = {};
    if (betaButton != nullptr) {
        const float top = panel.getBottom() + 18.0f;
        float by = top + 24.0f;
        betaKicker = {x + 24.0f, by, textWidth - 48.0f, 14.0f};
        betaFigure = {x + 24.0f, by + 24.0f, textWidth - 48.0f, 32.0f};
        by = betaFigure.getBottom();
        betaNotesBox = {};
        if (betaNotes.isNotEmpty()) {
            const float h = paintText(nullptr, betaNotes, {0.0f, 0.0f, textWidth - 48.0f, 10000.0f}, 0, 19.6f, c.body, 0.0f);
            betaNotesBox = {x + 24.0f, by + 12.0f, textWidth - 48.0f, h};
            by = betaNotesBox.getBottom();
        }
        const float bw = std::min(static_cast<float>(preferredWidth(*betaButton)), textWidth - 48.0f);
        betaButton->setBounds(rounded({x + 24.0f, by + 20.0f, bw, static_cast<float>(m.buttonHeight)}));
        by = by + 20.0f + static_cast<float>(m.buttonHeight);
        // The progress line takes room only while the beta is busy, making the panel 30 taller.
        betaProgressLine = {};
        if (betaBusy) {
            betaProgressLine = {x + 24.0f, by + 10.0f, textWidth - 48.0f, 20.0f};
            by = betaProgressLine.getBottom();
        }
        betaPanel = {x, top, textWidth, by + 24.0f - top};
        y = betaPanel.getBottom();
    }

    adviceBox = {};
    if (adviceNode != nullptr) {
        const float h = paintText(nullptr, text(Text::bellDawAdvice), {0.0f, 0.0f, textWidth, 10000.0f}, 0, 14.0f,
                                  c.muted, 3.0f);
        adviceBox = {x, y + 12.0f, textWidth, h};
        y = adviceBox.getBottom();
    }

    detailsPanel = {};
    // The open state is read once and drives the links, the panel and the spoken details node, so
    // they agree within one pass. The links are child components and must be hidden explicitly
    // when the panel is closed.
    const bool open = detailsShown();
    if (libraryLink != nullptr)
        libraryLink->setVisible(open);
    if (uninstallLink != nullptr)
        uninstallLink->setVisible(open);
    if (open) {
        const juce::String details = detailsText();
        float h = details.isNotEmpty()
                      ? paintText(nullptr, details, {0.0f, 0.0f, textWidth - 32.0f, 10000.0f}, 0, 13.0f, c.muted, 3.0f)
                      : 0.0f;
        // Here h is the content height so far, and each link adds a gap of 10 only if something is
        // above it. Text of 40 with both links gives 40, 72, then 104, and the panel becomes 132
        // with 14 of padding above and below.
        for (auto* linkButton : {libraryLink, uninstallLink}) {
            if (linkButton == nullptr)
                continue;
            if (h > 0.0f)
                h += 10.0f;
            const float w = ui::textWidth(console::font(1, 13.5f / 1.4f), linkButton->getName()) + 4.0f;
            linkButton->setBounds(rounded({x + 16.0f, y + 10.0f + 14.0f + h, w, 22.0f}));
            h += 22.0f;
        }
        detailsPanel = {x, y + 10.0f, textWidth, h + 28.0f};
        y = detailsPanel.getBottom();
    }

    notesTop = 0.0f;
    if (notes.isNotEmpty()) {
        notesTop = y + 22.0f;
        y += 22.0f + 28.0f + paintText(nullptr, notes, {0.0f, 0.0f, textWidth, 100000.0f}, 0, 15.0f, c.body, 3.0f);
    }
    // A negative value means there is no divider; the spoken notes node tests this further down to
    // find where the notes end.
    dividerY = -1.0f;
    overviewTop = 0.0f;
    if (overview.isNotEmpty()) {
        dividerY = y + 28.0f;
        y += 28.0f + 26.0f;
        overviewTop = y;
        y += 28.0f + paintText(nullptr, overview, {0.0f, 0.0f, textWidth, 100000.0f}, 0, 15.0f, c.body, 3.0f);
    }
    // The cover can reach lower than the text, so the taller of the two counts. This has to come
    // before the spoken nodes, since the notes and overview nodes may stretch to this height.
    const int height = static_cast<int>(std::ceil(std::max(y, cover.getBottom())));

    // Spoken texts over what is painted.
    if (titleNode != nullptr)
        titleNode->setBounds(rounded(titleRect));
    if (taglineNode != nullptr)
        taglineNode->setBounds(rounded({x, taglineTop, textWidth, std::max(panelTop - taglineTop, 1.0f)}));
    if (offerNode != nullptr)
        offerNode->setBounds(rounded(kickerBox.getUnion(figureBox)));
    // With no note the node gets a single pixel under the figure instead of empty bounds.
    if (noteNode != nullptr)
        noteNode->setBounds(noteBox.isEmpty() ? juce::Rectangle<int>(rounded(figureBox).getX(),
                                                                     rounded(figureBox).getBottom(), 1, 1)
                                              : rounded(noteBox));
    // Covers the right half of the figure's box, on top of the area the offer node already spans,
    // and shows only while the promotion is active.
    if (promoNode != nullptr) {
        promoNode->setBounds(
            rounded({figureBox.getCentreX(), figureBox.getY(), figureBox.getWidth() / 2.0f, figureBox.getHeight()}));
        promoNode->setVisible(promo.active);
    }
    if (detailsNode != nullptr) {
        detailsNode->setBounds(rounded(detailsPanel));
        detailsNode->setVisible(open);
    }
    if (overviewNode != nullptr) {
        overviewNode->setBounds(rounded({x, overviewTop, textWidth, std::max(static_cast<float>(height) - overviewTop, 1.0f)}));
        overviewNode->setVisible(overview.isNotEmpty());
    }
    if (notesNode != nullptr) {
        // The notes node stops at the divider when an overview follows, and otherwise runs to the
        // bottom of the block.
        const float bottom = dividerY >= 0.0f ? dividerY : static_cast<float>(height);
        notesNode->setBounds(rounded({x, notesTop, textWidth, std::max(bottom - notesTop, 1.0f)}));
        notesNode->setVisible(notes.isNotEmpty());
    }
    if (adviceNode != nullptr)
        adviceNode->setBounds(rounded(adviceBox));
    if (betaNode != nullptr)
        betaNode->setBounds(rounded(betaPanel));
    return height;
}

}  // namespace torva::nexory::ui
