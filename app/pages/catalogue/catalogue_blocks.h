#pragma once
// The blocks through which the block pages list products: the "All" / "My
// products" chips, the product grid of the software and plug-ins block
// pages, and the titled card rows of the product and creator pages (and of
// a layout's "selection"); with the grid placement they share.
#include <memory>
#include <vector>

#include "app/look/screen.h"
#include "app/look/spoken.h"
#include "app/pages/catalogue/catalogue_view.h"

namespace torva::nexory::ui {

// Places the components in rows and columns from (x, y), the leftover
// pixels spread so that the last column ends at the right edge; returns the
// bottom edge.
int placeGrid(const std::vector<juce::Component*>& children, int x, int y, int width, int columns, int cellHeight,
              int rowGap, int columnGap);

// The label's width in SemiBold at size / 1.4, plus 34.
int filterChipWidth(const juce::String& label, float size);

// Columns of the block pages' grid: as many cards of the smallest width as
// fit (within the largest column count), then more while cells stay wider
// than both 1.25 × the smallest width and 320.
int gridColumns(int width, int gap, int minWidth, int maxColumns);
// Columns of a card row: at most 420 pixels a card, 1 to 4 of 224.
int cardRowColumns(int width, int gap);
int cardRowGap(int width);
// A card's height for its cell width.
int cardHeight(int cellWidth);

// What an empty grid says, by the first rule that holds: loading, catalogue
// unavailable, no result for the search, none owned, none at all.
juce::String emptyGridText(const Session& session, const CatalogueView& view);

class CatalogueFiltersBlock : public Block {
public:
    CatalogueFiltersBlock(Actions& actions, const Session& session, CatalogueView& view);
    int arrange(int width) override;

private:
    CatalogueView& view;
    Clickable* all = nullptr;
    Clickable* mine = nullptr;
};

class CatalogueGridBlock : public Block {
public:
    CatalogueGridBlock(Actions& actions, const Session& session);

    CatalogueView* view = nullptr;

    int arrange(int width) override;
    void refresh() override;
    void paint(juce::Graphics& g) override;

    const std::vector<std::unique_ptr<Clickable>>& cards() const { return cardList; }
    const std::vector<std::unique_ptr<Clickable>>& buttons() const { return buttonList; }

private:
    std::vector<std::unique_ptr<Clickable>> cardList;
    std::vector<std::unique_ptr<Clickable>> buttonList;  // parallel; may hold null
};

class ProductCardsBlock : public Block {
public:
    ProductCardsBlock(Actions& actions, const Session& session, juce::String title,
                      std::vector<const ProductState*> products, int spaceBefore, bool keepWhenEmpty);

    int arrange(int width) override;
    int before() override { return spaceBefore; }
    void paint(juce::Graphics& g) override;

    const std::vector<std::unique_ptr<Clickable>>& cards() const { return cardList; }
    const std::vector<std::unique_ptr<Clickable>>& buttons() const { return buttonList; }

private:
    juce::String title;
    int spaceBefore;
    bool keepWhenEmpty;
    Spoken label;
    std::vector<std::unique_ptr<Clickable>> cardList;
    std::vector<std::unique_ptr<Clickable>> buttonList;
};

}  // namespace torva::nexory::ui
