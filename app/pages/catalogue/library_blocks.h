#pragma once
// The blocks of the library page ("My products"): the filter chips with
// their counts and the update-all button, and the table of the account's
// products with their status and action.
#include <memory>
#include <vector>

#include "app/look/screen.h"
#include "app/pages/catalogue/catalogue_view.h"

namespace torva::nexory::ui {

// The account's products the library lists, in catalogue order: in the
// library, and no preparation unless the account may preview them.
std::vector<std::size_t> libraryRows(const Session& session);

// Whether the product passes the library filter (a LibraryFilter).
bool passesLibraryFilter(const Actions& actions, const Session& session, const ProductState& product, int filter);

// The filter the main view's library page last chose; the page is built
// again after every read and operation, and the choice outlives it.
int& libraryFilterChoice();

// "Beta {version}" while the installed build is the product's beta.
juce::String betaTagText(const Session& session, const ProductState& product);

// The width the library's font sizes follow: the viewport's when the block
// is at most 180 narrower, else what the block's width suggests.
float libraryScaleWidth(int blockWidth);

// What a library row says: its status line, its second line and the colour.
struct LibraryStatus {
    juce::String main, second;
    juce::Colour colour;
};
LibraryStatus libraryStatus(const Actions& actions, const Session& session, const ProductState& product);

class LibraryFiltersBlock : public Block {
public:
    LibraryFiltersBlock(Actions& actions, const Session& session, LibraryView& view);

    int arrange(int width) override;
    int before() override { return 30; }
    int after() override { return 26; }
    void paint(juce::Graphics& g) override;
    void refresh() override;

    Clickable* updateAllControl() const { return updateAll.get(); }
    const std::vector<Clickable*>& chipList() const { return chips; }

private:
    LibraryView& view;
    std::vector<Clickable*> chips;
    std::unique_ptr<Clickable> updateAll;
    float fontHeight = 13.0f;
    juce::Rectangle<float> freeArea;
};

class LibraryTableBlock : public Block {
public:
    LibraryTableBlock(Actions& actions, const Session& session);

    LibraryView* view = nullptr;

    int arrange(int width) override;
    void paint(juce::Graphics& g) override;
    void refresh() override;

    const std::vector<std::unique_ptr<Clickable>>& cells() const { return productCells; }
    const std::vector<std::unique_ptr<Clickable>>& actionList() const { return actionButtons; }
    const std::vector<std::unique_ptr<Clickable>>& moreList() const { return moreButtons; }
    int rowHeightNow() const { return rowHeight; }
    int headerHeightNow() const { return headerHeight; }

private:
    std::vector<std::size_t> rows;
    std::vector<std::unique_ptr<Clickable>> productCells, actionButtons, moreButtons;
    std::vector<juce::String> labels;
    std::vector<bool> withIcon;
    float base = 14.0f;
    int headerHeight = 41, rowHeight = 64;
    float inset = 0.0f, coverSize = 46.0f, nameX = 0.0f, productEnd = 0.0f, statusX = 0.0f;
    int actionRight = 0;
};

}  // namespace torva::nexory::ui
