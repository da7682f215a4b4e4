/*
 * Draws the library page: a row of filter chips with an update button, and a table with a row for
 * each listed product. The chips write the shared view's filter and report the change; the table
 * reads that filter in refresh, where it collects its rows and builds their buttons. arrange then
 * places the buttons and stores the column positions, and paint draws covers, names and states
 * around them. The order is therefore refresh, arrange, paint, and rows are indices into the
 * session's products, so a changed product list needs a new refresh.
 */
#include "app/pages/catalogue/library_blocks.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/pages/cards/card_glow.h"
#include "app/pages/home/notices.h"
#include "app/actions/page_metrics.h"
#include "app/look/dates.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/cards/card_buttons.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/catalogue/catalogue_rules.h"
#include "app/pages/cards/cover_painter.h"
#include "app/pages/cards/offer_buttons.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/cards/update_buttons.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

using offer::Do;

// Being in the library is enough for an ordinary product. A preparation also needs both the right
// to preview and the switch that shows them.
bool listedInLibrary(const Session& session, const ProductState& product) {
    return product.inLibrary &&
           (!isPreparation(product) || (session.mayPreviewPreparations && session.showPreparations));
}

// The percent of the product's install running now, or -1.
int installingNow(const Actions& actions, Do action, const juce::String& id) {
    // Another product's install, an uninstall and an action that installs nothing all give -1.
    // Zero percent is already a running install, so callers test for zero or more.
    if (!offer::installs(action))
        return -1;
    const InstallProgress p = actions.progressNow();
    return p.busy && !p.uninstalling && p.subject == id ? p.percent : -1;
}

// What the row's button says at this moment: the progress while its install runs, else the idle
// label for an action that installs, else the plain label.
juce::String rowLabel(const Actions& actions, Do action, const juce::String& id, const juce::String& label, bool update) {
    const int percent = installingNow(actions, action, id);
    if (percent >= 0) return actions.runningLabel(id, percent, update);
    return offer::installs(action) ? actions.idleLabel(id, label) : label;
}

}  // namespace

std::vector<std::size_t> libraryRows(const Session& session) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < session.products.size(); ++i)
        if (listedInLibrary(session, session.products[i]))
            rows.push_back(i);
    return rows;
}

bool passesLibraryFilter(const Actions& actions, const Session& session, const ProductState& product, int filter) {
    // Answered before the offer is worked out, as every listed product passes.
    if (filter == libraryAll)
        return true;
    const offer::Offer o = offerState(session, product, static_cast<bool>(actions.install), false);
    switch (filter) {
        // Kind 8, a waiting update, counts as installed too, so such a product can appear under
        // both filters. Under updates it is left out while a beta runs.
        case libraryInstalled: return o.kind == 7 || o.kind == 8;
        // What can be installed here: a product with no download for this
        // computer (a program the store only lists) says so on its row.
        case libraryToInstall: return o.kind == 6 && o.installable;
        case libraryUpdates: return o.kind == 8 && !runsBeta(session, product);
        default: return false;
    }
}

// One choice for the whole program run, handed out by reference so that a chip can write it. It
// starts at "All" with each start.
int& libraryFilterChoice() {
    static int choice = libraryAll;
    return choice;
}

juce::String betaTagText(const Session& session, const ProductState& product) {
    const BetaStage stage = betaStage(session, product);
    if (stage.state != 2)
        return {};
    // The version found installed comes first; the beta's own version stands in when that one is
    // empty.
    return textWith(Text::betaTag,
                    {{"version", stage.installedVersion.isNotEmpty() ? stage.installedVersion : stage.betaVersion}});
}

// The width that type and row sizes scale with. The page's viewport is used when it is at most 180
// wider than the block: 1200 serves for a block of 1100. For a block of 1000 it is too far off,
// and the result is 1000 / 0.959, about 1043.
float libraryScaleWidth(int blockWidth) {
    const int viewport = pageViewportWidth;
    if (viewport >= blockWidth && viewport <= blockWidth + 180)
        return static_cast<float>(viewport);
    return static_cast<float>(blockWidth) / 0.959f;
}

LibraryStatus libraryStatus(const Actions& actions, const Session& session, const ProductState& product) {
    const CardFacts facts = cardFactsWhileRemoving(actions, session, product);
    // Starts from the facts the cards show, so whatever the cases below leave alone, the colour
    // included, matches the card.
    LibraryStatus status{facts.statusText, facts.versionText, facts.statusColour};
    // During a removal the state text from the card facts has to stay, so the offer is not
    // consulted.
    if (!actions.isRemoving(product.key())) {
        const offer::Offer o = offerState(session, product, static_cast<bool>(actions.install), false);
        // Tested before the kinds, because a restored product also has a kind and would otherwise
        // get its plain text.
        if (session.formerRestored(product)) {
            status.main = text(Text::migrationRestoredState);
        } else if (o.kind == 7) {
            status.main = text(Text::cardInstalled);
        } else if (o.kind == 6) {
            status.main = text(o.installable ? Text::filterTodo : Text::productUnavailable);
        } else if (o.kind == 8 && !runsBeta(session, product)) {
            status.main = text(Text::cardUpdate);
            // The oldest outdated version is named when there is one, else the installed version.
            // From 1.2 to 1.4 the line reads "v1.2 → 1.4"; if either end is unknown, the version
            // from the card facts remains.
            const juce::String from =
                o.install.oldestOlderVersion.isNotEmpty() ? o.install.oldestOlderVersion : o.install.installedVersion;
            const juce::String to = product.installation().getProperty("version", {}).toString();
            if (from.isNotEmpty() && to.isNotEmpty())
                status.second = "v" + from + juce::String::fromUTF8(" → ") + to;
        }
    }
    // Comes last so that a running beta replaces any version line set before, during a removal as
    // well.
    if (const juce::String tag = betaTagText(session, product); tag.isNotEmpty())
        status.second = tag;
    return status;
}

// The chips and their counts are made here only; refresh renews the update button but not the
// chips, so new counts need a new block. When the chosen filter has no chip, only the view falls
// back, and libraryFilterChoice keeps what was chosen.
LibraryFiltersBlock::LibraryFiltersBlock(Actions& a, const Session& s, LibraryView& v) : Block(a, s), view(v) {
    const std::vector<std::size_t> listed = libraryRows(session);
    const std::pair<int, Text> filters[] = {{libraryAll, Text::commonAll},
                                            {libraryInstalled, Text::filterInstalled},
                                            {libraryToInstall, Text::filterTodo},
                                            {libraryUpdates, Text::filterUpdate}};
    // "All" always; the others only while some product passes them, so that
    // no chip promises a list it would show empty.
    bool chosenShown = false;
    for (const auto& [index, name] : filters) {
        int count = 0;
        for (const std::size_t row : listed)
            count += passesLibraryFilter(actions, session, session.products[row], index) ? 1 : 0;
        if (index != libraryAll && count == 0)
            continue;
        chosenShown = chosenShown || index == view.filter;
        // The count is part of the chip's name, which arrange measures for the width.
        const juce::String label = text(name) + "  " + juce::String(count);
        // A plain copy, since a structured binding cannot be captured by a lambda before C++20.
        const int chosen = index;
        auto chip = std::make_unique<Clickable>(
            label,
            [this, label, chosen](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
                // The filter is read at each paint, so after a change the chips need only a
                // repaint to show the new choice.
                const auto& c = appearance::colours();
                const bool checked = view.filter == chosen;
                if (down)
                    b = b.translated(0.0f, 1.0f);
                g.setColour(checked ? c.text : c.text.withAlpha(hover ? 0.16f : 0.088f));
                g.fillPath(cutCornerPath(b, 6.0f, 4.0f));
                drawFittedText(g, label, b.reduced(6.0f, 0.0f), faceFont(semiBold, fontHeight),
                               checked ? c.app : c.text, juce::Justification::centred);
            },
            [this, chosen] {
                // Set before the change is reported, because the table reads the filter when it
                // refreshes. A public view changes its own filter but leaves the remembered choice
                // alone.
                view.filter = chosen;
                if (!session.publicView)
                    libraryFilterChoice() = chosen;
                if (view.changed)
                    view.changed();
            });
        chip->isChecked = [this, chosen] { return view.filter == chosen; };
        chip->accentFill = [this, chosen] { return view.filter == chosen && appearance::darkTheme(); };
        chips.push_back(add(std::move(chip)));
    }
    // A choice whose chip is gone (nothing passes it any more) falls back
    // to "All".
    if (!chosenShown)
        view.filter = libraryAll;
    refresh();
}

// Offers the common update button only for products that the table can list, so an update of an
// unlisted preparation does not count. Any earlier button is replaced, and the new one has no
// bounds until arrange runs.
void LibraryFiltersBlock::refresh() {
    std::vector<Notice> updates;
    for (const auto& notice : collectNotices(session)) {
        if (notice.kind != Notice::update)
            continue;
        const ProductState* product = findProduct(session, notice.key);
        if (product != nullptr && listedInLibrary(session, *product))
            updates.push_back(notice);
    }
    // May be null, which arrange takes as no button at all.
    updateAll = updateAllButton(updates, actions);
    if (updateAll != nullptr)
        addAndMakeVisible(*updateAll);
}

int LibraryFiltersBlock::arrange(int width) {
    const float scale = libraryScaleWidth(width);
    // A scale of 1200 gives 12.96, then 12.3 after the factor, and chips 31 high. The outer limit
    // keeps the factor from taking the font below 12.
    const float t = std::clamp(std::clamp(scale * 0.0108f, 12.0f, 16.0f) * 0.95f, 12.0f, 16.0f);
    fontHeight = t;
    const int h = static_cast<int>(std::lround(t * 2.5f));
    // Chips that do not fit the width go on further lines.
    int x = 0, y = 0;
    for (auto* chip : chips) {
        const int w = std::min(
            static_cast<int>(std::lround(t * 2.35f + textWidth(faceFont(semiBold, t), chip->getName()))), width);
        // Only a chip that is not first on its line moves down; its width is already held to the
        // block's, so it then fits. With a width of 400, a chip of 90 at 330 would end at 420 and
        // goes to the next line.
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + 9;
        }
        chip->setBounds(x, y, w, h);
        x += w + 9;
    }
    const int s = x;
    float freeEnd = static_cast<float>(width);
    int height = y + h;
    if (updateAll != nullptr) {
        const int buttonWidth =
            std::min(static_cast<int>(textWidth(faceFont(bold, 13.0f), text(Text::updatesAll))) + 64, width);
        // The button sits at the right end of the last chip line if it clears the chips, else on a
        // line of its own. With a width of 800 and a button of 144 it starts at 656, so chips
        // reaching 700 push it down.
        const int bx = width - buttonWidth;
        if (bx < s) {
            updateAll->setBounds(bx, y + h + 9, buttonWidth, h - 2);
            // Emptied so that paint does not write the checking text over a line that has no room
            // for it.
            freeArea = {};
            return y + h + 8 + h;
        }
        updateAll->setBounds(bx, y + 1, buttonWidth, h - 2);
        freeEnd = static_cast<float>(bx - 10);
    }
    // What is left between the last chip and the button, less 10 before the button; paint writes
    // there only when more than 96 is free.
    freeArea = {static_cast<float>(s), static_cast<float>(y), std::max(0.0f, freeEnd - static_cast<float>(s)),
                static_cast<float>(h)};
    return height;
}

void LibraryFiltersBlock::paint(juce::Graphics& g) {
    if (session.reading && freeArea.getWidth() > 96.0f)
        drawFittedText(g, text(Text::commonChecking), freeArea, faceFont(medium, fontHeight), appearance::colours().muted,
                       juce::Justification::centredRight);
}

LibraryTableBlock::LibraryTableBlock(Actions& a, const Session& s) : Block(a, s) {}

// Rebuilds the rows from nothing. All these lists run in parallel: entry r of each belongs to row
// r, so each has to be cleared here and to gain one entry per row below.
void LibraryTableBlock::refresh() {
    rows.clear();
    productCells.clear();
    actionButtons.clear();
    moreButtons.clear();
    labels.clear();
    withIcon.clear();
    // Without a view there is no filter, and every library product gets a row.
    for (const std::size_t index : libraryRows(session))
        if (view == nullptr || passesLibraryFilter(actions, session, session.products[index], view->filter))
            rows.push_back(index);
    // The covers the first paint draws, decoded side by side meanwhile.
    if (session.images != nullptr)
        for (const std::size_t index : rows) session.images->prefetch(session.products[index].field("coverPath"));
    for (const std::size_t index : rows) {
        const ProductState& product = session.products[index];
        const juce::String id = product.key();

        // The cell is a clickable area over the cover and name, which the table itself paints.
        // Children are painted after their parent, so the cell draws no more than a faint tint on
        // hover.
        auto cell = std::make_unique<Clickable>(
            product.name,
            [](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) {
                if (!hover)
                    return;
                g.setColour(appearance::colours().text.withAlpha(0.04f));
                g.fillRoundedRectangle(b, 4.0f);
            },
            [this, id] { actions.show(Page::product, id); });
        // The callback owns a copy, so it stays valid if the session's list changes; the summary
        // speaks of the product as it was at this refresh.
        const ProductState copy = product;
        cell->setCallbacks({}, [this, copy] { return cardSpokenSummary(session, copy, false); });
        addAndMakeVisible(*cell);
        productCells.push_back(std::move(cell));

        const offer::Offer o = offerState(session, product, static_cast<bool>(actions.install), false);
        // Only an action that installs gets its own button. Any other primary action becomes a
        // plain button to the product's page.
        const Do k = offer::installs(o.primary) ? o.primary : Do::none;
        const juce::String label = k != Do::none ? offerLabel(session, product, o, k) : text(Text::libraryView);
        const char* icon = offer::iconOf(k);
        const bool update = o.install.state == 3;
        // The press belongs to the offer found now, so a changed offer needs a refresh before the
        // button acts on it.
        std::function<void()> press;
        if (k == Do::none) {
            press = [this, id] { actions.show(Page::product, id); };
        } else {
            // The product page shows the operation's progress.
            press = [this, id, guarded = offer::press(actions, o, k, id)] {
                actions.show(Page::product, id);
                if (guarded)
                    guarded();
            };
        }
        auto button = std::make_unique<Clickable>(
            label,
            [this, k, id, label, icon, update](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
                // Progress is asked at each paint, so a repaint is enough to move it. While it
                // runs the icon gives way and hover and press have no effect on the look.
                const int percent = installingNow(actions, k, id);
                paintCardButton(g, b, false, rowLabel(actions, k, id, label, update), percent >= 0 ? nullptr : icon,
                                hover && percent < 0, down && percent < 0, percent);
            },
            std::move(press));
        const juce::String name = product.name;
        // Spoken with the product's name, since many rows carry the same label.
        button->setCallbacks(
            [this, k, id, label, update, name] { return rowLabel(actions, k, id, label, update) + " " + name; }, {});
        button->getProperties().set("hasGlyph", icon != nullptr);
        // Settled at refresh and not at paint: when the reading or the running install ends,
        // another refresh has to enable the buttons. Buttons that only open a page stay usable.
        if (offer::installs(k))
            button->setEnabled(!session.reading && !actions.progressNow().busy);
        addAndMakeVisible(*button);
        actionButtons.push_back(std::move(button));
        // Sized for what it says at rest: a failure left on the row is as
        // wide as on the cards, not squeezed into the room of its label.
        labels.push_back(offer::installs(k) ? actions.idleLabel(id, label) : label);
        withIcon.push_back(icon != nullptr);

        // Null when formats cannot be changed or moreButton gives none. The empty entry is still
        // stored, to keep the lists in step.
        std::unique_ptr<Clickable> more;
        if (actions.changeProductFormats)
            more = moreButton(actions, session, product, false, {});
        if (more != nullptr)
            addAndMakeVisible(*more);
        moreButtons.push_back(std::move(more));
    }
}

// Works out the column edges from the width and places the buttons of all rows. With a block of
// 1000 and a scale of 1043, base is 12 and inset 0, so the product column ends near 289 and the
// state column starts near 513.
int LibraryTableBlock::arrange(int width) {
    const float scale = libraryScaleWidth(width);
    const float w = static_cast<float>(width);
    base = std::clamp(scale * 0.0108f, 12.0f, 16.0f);
    // Grows only above a scale of 1809 and stops at 760; very wide pages spend it on larger side
    // and column gaps instead of larger type.
    const float extra = std::clamp(std::round(scale) - 1809.0f, 0.0f, 760.0f);
    // The theme's row height moves with the font, from 1 less at a base of 12 to 24 more at 16,
    // but it does not go below 64.
    rowHeight = std::max(64, appearance::metrics().libraryRowHeight + static_cast<int>(std::lround(base * 6.25f)) - 76);
    headerHeight = static_cast<int>(std::lround(std::clamp(base * 3.4f, 41.0f, 59.0f)));
    inset = extra * 0.13f;
    const float usable = w - 2.0f * inset - 6.5f * base;
    productEnd = usable * 0.3f + inset + extra * 0.06f + base;
    statusX = usable * 0.23f + productEnd + extra * 0.17f + base;
    // The cover is drawn 0.67 as high as wide, so 1.5 times the row height less 14 leaves about 7
    // free above and below. A row of 64 allows a width of 75.
    coverSize = std::min(std::clamp(scale * 0.058f, 46.0f, 88.0f), (static_cast<float>(rowHeight) - 14.0f) * 1.5f);
    nameX = coverSize + inset + base;
    // Reserved in every row as soon as formats can be changed, even where a row has no such
    // button, so that the action buttons line up.
    const int moreRoom =
        actions.changeProductFormats ? std::max(40, static_cast<int>(std::lround(base * 3.55f))) : 0;
    const int insetPx = static_cast<int>(std::lround(inset));
    actionRight = width - insetPx - moreRoom;
    // Buttons are 27 to 34 high, and their font and padding follow from that height. At 27 the
    // font is about 12 and the padding 14.
    const int g = std::clamp(static_cast<int>(std::lround(scale * 0.024f)), 27, 34);
    const float b = std::min(static_cast<float>(g) / 2.24f, 15.3f);
    const float i = std::round(b * 1.13f);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int y = headerHeight + static_cast<int>(r) * rowHeight;
        const float labelWidth = textWidth(faceFont(semiBold, b), labels[r]);
        // Padding on both sides, and with an icon its square and 8 of space: a label of 80 with
        // padding 14 gives 130. Capped at 30 percent of the table to leave room for the state.
        const int bw = std::min(static_cast<int>(std::ceil(labelWidth + i + (withIcon[r] ? i + 8.0f : 0.0f) + i)),
                                static_cast<int>(std::lround(w * 0.3f)));
        actionButtons[r]->setBounds(actionRight - bw, y + (rowHeight - g) / 2, bw, g);
        if (moreButtons[r] != nullptr)
            moreButtons[r]->setBounds(width - insetPx - 32, y + (rowHeight - 36) / 2, 32, 36);
        productCells[r]->setBounds(insetPx, y + 3, static_cast<int>(std::lround(productEnd - inset - 8.0f)),
                                   rowHeight - 6);
    }
    // An empty table keeps one row for its message; the last pixel is for the closing line.
    return headerHeight + static_cast<int>(std::max<std::size_t>(rows.size(), 1)) * rowHeight + 1;
}

void LibraryTableBlock::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const float w = static_cast<float>(getWidth());
    g.setColour(c.divider);
    g.fillRect(0.0f, 0.0f, w, 1.0f);
    g.fillRect(0.0f, static_cast<float>(headerHeight), w, 1.0f);

    const juce::Font header = labelFont(std::clamp(base * 0.81f, 10.0f, 14.0f), regular).withExtraKerningFactor(0.11f);
    const float hh = static_cast<float>(headerHeight);
    // The headings share the room between the state column and the buttons in halves. The rows do
    // not follow this split: their state text runs up to their own button.
    const float middle = (statusX + static_cast<float>(actionRight)) / 2.0f;
    drawFittedText(g, textUpper(text(Text::libraryColumnProduct)), {inset, 0.0f, productEnd - 8.0f - inset, hh}, header,
                   c.muted, juce::Justification::centredLeft);
    drawFittedText(g, textUpper(text(Text::libraryColumnState)), {statusX, 0.0f, middle - statusX, hh}, header, c.muted,
                   juce::Justification::centredLeft);
    drawFittedText(g, textUpper(text(Text::libraryColumnAction)),
                   {middle, 0.0f, static_cast<float>(actionRight) - middle, hh}, header, c.muted,
                   juce::Justification::centredRight);

    const float rh = static_cast<float>(rowHeight);
    if (rows.empty()) {
        // While the session is still reading, an empty list does not yet mean an empty library.
        drawText(g, text(session.reading ? Text::commonChecking : Text::libraryEmpty),
                 {inset, hh, w - 2.0f * inset, rh}, faceFont(medium, base), c.muted, juce::Justification::centredLeft);
        return;
    }
    const float small = std::max(base * 0.855f, 10.5f);
    const auto clip = g.getClipBounds();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const float top = hh + static_cast<float>(r) * rh;
        // Rows outside the area being redrawn are skipped, which spares their covers, offers and
        // text measuring.
        if (!clip.intersects(juce::Rectangle<float>(0.0f, top, w, rh).getSmallestIntegerContainer()))
            continue;
        const ProductState& product = session.products[rows[r]];
        const float m = top + rh / 2.0f;
        paintCover(g, session, product, {inset, m - coverSize * 0.67f / 2.0f, coverSize, coverSize * 0.67f}, true, false,
                   false);
        const juce::String creator = creatorField(product, "name");
        const float nameWidth = productEnd - nameX - 9.0f;
        // With a creator the name moves up and the creator line sits below the middle, about 9 and
        // 10 away at a base of 12; without one the name is centred.
        drawFittedText(g, product.name,
                       {nameX, m - base - (creator.isNotEmpty() ? 0.76f * base : 0.0f), nameWidth, 2.0f * base},
                       faceFont(expanded, base), c.text, juce::Justification::centredLeft);
        if (creator.isNotEmpty())
            drawFittedText(g, creator, {nameX, m + 0.81f * base - base, nameWidth, 2.0f * base}, faceFont(medium, small),
                           c.muted, juce::Justification::centredLeft);

        // Worked out at each paint, so a removal or a new state shows without rebuilding the rows.
        const LibraryStatus status = libraryStatus(actions, session, product);
        // Ends 9 before this row's own button, whose position is valid only after arrange.
        const float boxWidth = static_cast<float>(actionButtons[r]->getX()) - statusX - 9.0f;
        const bool second = status.second.isNotEmpty();
        const juce::Font mainFont = faceFont(medium, base);
        // A state up to 1.23 times its room stays on one line; a longer one goes on up to two
        // lines in the smaller font, without squeezing. In a room of 200 the change comes above
        // 246. If there is a second line, the box gives up its lower part for it.
        if (textWidth(mainFont, status.main) > 1.23f * boxWidth) {
            const juce::Rectangle<float> box(statusX, m - rh / 2.0f + 3.0f, boxWidth,
                                             rh - 6.0f - (second ? 1.55f * base : 0.0f));
            g.setColour(status.colour);
            g.setFont(faceFont(medium, small));
            g.drawFittedText(status.main, box.toNearestInt(), juce::Justification::centredLeft, 2, 1.0f);
        } else {
            // The glow is asked for the very box the text is drawn in, so the two rectangles have
            // to be changed together.
            drawFittedText(g, status.main, {statusX, m - base - (second ? 0.76f * base : 0.0f), boxWidth, 2.0f * base},
                           mainFont,
                           status.colour.withMultipliedAlpha(glowLevel(
                               product.key(), *this, {statusX, m - base - (second ? 0.76f * base : 0.0f), boxWidth, 2.0f * base})),
                           juce::Justification::centredLeft);
        }
        if (second)
            drawFittedText(g, status.second, {statusX, m + 0.84f * base - base, boxWidth, 2.0f * base},
                           faceFont(medium, small), c.muted, juce::Justification::centredLeft);
        // Drawn on the row's last pixel, after the row's content.
        g.setColour(c.divider);
        g.fillRect(0.0f, top + rh - 1.0f, w, 1.0f);
    }
}

}  // namespace torva::nexory::ui
