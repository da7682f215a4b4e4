/*
 * Builds product cards with their buttons and lays them out, for a filtered catalogue grid and for
 * titled rows. The grid block rebuilds its cards in refresh() from the shared CatalogueView, whose
 * mine flag the two chips set before they run its changed step; the titled rows are filled once,
 * in their constructor. In both, arrange() chooses the columns, has placeGrid position the cards
 * and only then places the buttons, since a button's place is read from its card's bounds.
 */
#include "app/pages/catalogue/catalogue_blocks.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/look/controls.h"
#include "app/look/fonts.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/pages/cards/card_buttons.h"
#include "app/pages/cards/page_fonts.h"
#include "app/pages/cards/product_card.h"

namespace torva::nexory::ui {
namespace {

void placeButtons(const std::vector<std::unique_ptr<Clickable>>& cards,
                  const std::vector<std::unique_ptr<Clickable>>& buttons) {
    for (std::size_t i = 0; i < cards.size() && i < buttons.size(); ++i) {
        if (buttons[i] == nullptr)
            continue;
        const auto card = cards[i]->getBounds();
        // A button may carry its own width in this property; without one it is 100 wide. At 32
        // high, starting 46 above the card's bottom edge, it leaves 14 beneath it.
        const juce::var width = buttons[i]->getProperties()["width"];
        buttons[i]->setBounds(card.getX() + 15, card.getBottom() - 46, width.isVoid() ? 100 : static_cast<int>(width),
                              32);
    }
}

std::vector<juce::Component*> componentsOf(const std::vector<std::unique_ptr<Clickable>>& list) {
    std::vector<juce::Component*> out;
    out.reserve(list.size());
    for (const auto& item : list)
        out.push_back(item.get());
    return out;
}

}  // namespace

int placeGrid(const std::vector<juce::Component*>& children, int x0, int y0, int width, int columns, int cellHeight,
              int rowGap, int columnGap) {
    columns = std::max(columns, 1);
    const int room = width - columnGap * (columns - 1);
    const int w = room / columns;
    const int rest = room % columns;
    const int n = static_cast<int>(children.size());
    for (int i = 0; i < n; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        int x = x0 + (w + columnGap) * column;
        // The pixels lost to integer division are shared out: 1000 wide with 3 columns and a gap
        // of 16 gives w = 322 and rest = 2, so x is 0, 339 and 678, and 678 + 322 ends on 1000. A
        // single column is left out, as it would divide by zero.
        if (columns >= 2)
            x += rest * column / (columns - 1);
        children[static_cast<std::size_t>(i)]->setBounds(x, y0 + (cellHeight + rowGap) * row, w, cellHeight);
    }
    // Rounded up for a part-filled last row; no children make no rows, and the result is then y0
    // itself.
    const int rows = (n + columns - 1) / columns;
    return y0 + cellHeight * rows + (rows >= 2 ? rowGap * (rows - 1) : 0);
}

int filterChipWidth(const juce::String& label, float size) {
    return static_cast<int>(textWidth(proseFont(2, size / 1.4f), label)) + 34;
}

int gridColumns(int width, int gap, int minWidth, int maxColumns) {
    int columns = std::clamp((width + gap) / std::max(gap + minWidth, 1), 1, std::max(maxColumns, 1));
    const int widest = std::max(minWidth + minWidth / 4, 320);
    // This can go past maxColumns: 1000 wide with gap 16, minWidth 220 and at most 3 columns
    // starts at 3 cells of 322, wider than 320, so it ends at 4 cells of 238.
    while ((width - gap * (columns - 1)) / columns > widest)
        ++columns;
    return columns;
}

int cardRowGap(int width) { return std::clamp(static_cast<int>(std::lround(width * 0.011)), 9, 22); }

int cardRowColumns(int width, int gap) {
    // The second term is (width + gap) / (gap + 420) rounded up, which holds a card to 420. At
    // 2000 with gap 22 the first term stops at 4 but the second gives 5, so cells are 382 wide; at
    // 1000 with gap 11 the first wins, 4 to 3.
    return std::max(std::clamp(width / 224, 1, 4), (width + 2 * gap + 419) / (gap + 420));
}

// Only the width less 18 scales, as 210 to 394, and 155 is fixed: a cell of 412 is 210 + 155 = 365
// high.
int cardHeight(int cellWidth) { return static_cast<int>(std::lround((cellWidth - 18) * 210.0 / 394.0)) + 155; }

juce::String emptyGridText(const Session& session, const CatalogueView& view) {
    if (session.reading)
        return text(Text::catalogueLoading);
    if (!session.catalogueAvailable)
        return text(Text::catalogueUnavailable);
    if (session.search.isNotEmpty())
        return text(Text::catalogueNoResult);
    if (view.mine)
        return text(Text::catalogueNoneOwned);
    return text(Text::catalogueEmpty);
}

// The view is held by reference and must outlive the block. The chips read view.mine through their
// lambdas and keep no chosen state of their own.
CatalogueFiltersBlock::CatalogueFiltersBlock(Actions& a, const Session& s, CatalogueView& v) : Block(a, s), view(v) {
    // Pressing the chip already chosen still refreshes the page.
    all = add(chip(
        text(Text::commonAll), [this] { return !view.mine; },
        [this] {
            view.mine = false;
            if (view.changed)
                view.changed();
        },
        14.0f, false));
    mine = add(chip(
        text(Text::catalogueFilterMine), [this] { return view.mine; },
        [this] {
            view.mine = true;
            if (view.changed)
                view.changed();
        },
        14.0f, false));
}

int CatalogueFiltersBlock::arrange(int) {
    const int first = filterChipWidth(text(Text::commonAll), 14.0f);
    all->setBounds(0, 0, first, 40);
    mine->setBounds(first + 8, 0, filterChipWidth(text(Text::catalogueFilterMine), 14.0f), 40);
    return 40;
}

CatalogueGridBlock::CatalogueGridBlock(Actions& a, const Session& s) : Block(a, s) {}

// The constructor makes no cards: view has to be set and this called before any show. Clearing the
// lists destroys the old components, which JUCE then takes out of their parent.
void CatalogueGridBlock::refresh() {
    cardList.clear();
    buttonList.clear();
    if (view == nullptr)
        return;
    for (const ProductState* product : view->products) {
        if (view->mine && !product->inLibrary)
            continue;
        // Copied into the click handler, so that a click does not go back through the product
        // pointer.
        const juce::String key = product->key();
        cardList.push_back(catalogueCard(*product, session, [this, key] { actions.show(Page::product, key); }));
        addAndMakeVisible(*cardList.back());
        // Pushed even when null, so that button i still belongs to card i.
        buttonList.push_back(cardButton(actions, session, *product, 11.5f, 7.0f, false));
        if (buttonList.back() != nullptr)
            addAndMakeVisible(*buttonList.back());
    }
}

int CatalogueGridBlock::arrange(int width) {
    // Room for the message that paint() writes when there are no cards.
    if (cardList.empty())
        return 84;
    const auto& m = appearance::metrics();
    const int gap = m.pageGap;
    const int columns = gridColumns(width, gap, m.cardMinWidth, m.gridMaxColumns);
    // The same sum as in placeGrid, so that the height fits the width the cards really get.
    const int cell = (width - gap * (columns - 1)) / columns;
    const int height = placeGrid(componentsOf(cardList), 0, 0, width, columns, cardHeight(cell), gap, gap);
    placeButtons(cardList, buttonList);
    return height;
}

void CatalogueGridBlock::paint(juce::Graphics& g) {
    if (!cardList.empty() || view == nullptr)
        return;
    paintText(&g, emptyGridText(session, *view), getLocalBounds().toFloat(), 0, 15.0f, appearance::colours().muted,
              0.0f);
}

ProductCardsBlock::ProductCardsBlock(Actions& a, const Session& s, juce::String heading,
                                     std::vector<const ProductState*> products, int before, bool keep)
    : Block(a, s),
      title(std::move(heading)),
      spaceBefore(before),
      keepWhenEmpty(keep),
      label(juce::AccessibilityRole::staticText, [this] { return title; }) {
    addAndMakeVisible(label);
    for (const ProductState* product : products) {
        const juce::String key = product->key();
        cardList.push_back(catalogueCard(*product, session, [this, key] { actions.show(Page::product, key); }));
        addAndMakeVisible(*cardList.back());
        buttonList.push_back(cardButton(actions, session, *product, 11.5f, 7.0f, false));
        if (buttonList.back() != nullptr)
            addAndMakeVisible(*buttonList.back());
    }
}

int ProductCardsBlock::arrange(int width) {
    // Without products the block takes no height, unless keepWhenEmpty is set; then it takes just
    // the 56 of its title, or 0 without one.
    if (cardList.empty() && !keepWhenEmpty)
        return 0;
    label.setBounds(0, 0, std::max(width, 1), 22);
    const int gap = cardRowGap(width);
    const int columns = cardRowColumns(width, gap);
    const int cell = (width - gap * (columns - 1)) / columns;
    const int top = title.isNotEmpty() ? 56 : 0;
    if (cardList.empty())
        return top;
    const int height = placeGrid(componentsOf(cardList), 0, top, width, columns, cardHeight(cell), gap, gap);
    placeButtons(cardList, buttonList);
    return height;
}

void ProductCardsBlock::paint(juce::Graphics& g) {
    if (title.isEmpty())
        return;
    drawFittedText(g, title, {0.0f, 0.0f, static_cast<float>(getWidth()), 36.0f},
                   faceFont(expanded, 25.0f).withExtraKerningFactor(-0.04f), appearance::colours().text,
                   juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui
