#pragma once
// The plug-ins page of the navigation: every listed plug-in in a grid of
// cards or a list of rows, with a title, a search field, the grid and list
// switch and, on windows 700 wide or more, a sidebar of filters (status,
// price, creator) with a reset button. Filters live in a view state that
// outlives the screen (a filter press rebuilds the page); the search text
// lives in the session; the grid and list switch only lays out again.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/look/screen.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/catalogue/search_field.h"

namespace torva::nexory::ui {

struct CatalogueViewState {
    int status = 0;  // 0 all, 1 owned, 2 installed, 3 not installed, 4 update, 5 beta
    bool onSale = false;
    std::set<juce::String> creators;  // none chosen: every creator
    juce::String owner;               // the account that set the filters
    bool list = false;                // the list view; else the grid
};

// One record for the main view, one for the read-only preview.
CatalogueViewState& catalogueViewState(bool publicView);

// What the read-only preview keeps between its pages goes back to its
// defaults: the shell calls it when it opens the preview.
void resetPublicPageState();

// A product's category text; empty when it has none.
juce::String categoryText(const ProductState& product);

class PluginsCatalogue : public Screen {
public:
    struct Row {
        const ProductState* product = nullptr;
        juce::var installation;
        InstallState state;
        juce::String creator;
        bool matches = true;
        bool installed = false;
        bool update = false;
        bool onSale = false;
        bool software = false;
        bool beta = false;
    };
    struct FilterRow {
        Clickable* button = nullptr;
        int count = 0;
    };

    PluginsCatalogue(Actions& actions, const Session& session, std::function<void(const juce::String&)> onSearch);

    int arrange(int width) override;
    void paint(juce::Graphics& g) override;
    int titleInkLeft() const override { return margin; }

    // Counts the options for a typed search, then lets go of the price and
    // creator choices it leaves without a product.
    void applySearch(const juce::String& query);

    // What the screen holds, for its tests.
    const std::vector<Row>& rowList() const { return rows; }
    const std::vector<Row*>& shownRows() const { return shown; }
    const FilterRow& statusOption(int index) const { return statusRows[static_cast<std::size_t>(index)]; }
    const FilterRow& priceOption() const { return priceRow; }
    const std::map<juce::String, FilterRow>& creatorOptions() const { return creatorRows; }
    bool betaAvailable() const { return betaOption; }
    Clickable* rowButton(std::size_t j) const { return rowButtons[j].get(); }
    Clickable* actionButton(std::size_t j) const { return actionButtons[j].get(); }
    Clickable* moreButton(std::size_t j) const { return moreButtons[j].get(); }
    Clickable* creatorLink(std::size_t j) const { return creatorLinks[j].get(); }
    Clickable* resetControl() const { return resetButton; }
    Clickable* gridControl() const { return gridButton; }
    Clickable* listControl() const { return listButton; }
    shelves::Search& searchBox() { return search; }
    bool sidebarShown() const { return sidebar; }
    int columnCount() const { return columns; }
    int cellWidth() const { return cell; }
    int placedCount() const { return placed; }
    juce::Rectangle<int> titleBox() const { return titleArea; }
    // What the list's status column says of shown row j: a product of the
    // library says its state on this computer (as the library's table does),
    // its version or update under it; another its price or "Free".
    CardFacts columnFacts(std::size_t j) const;
    int contentLeft() const { return x0; }

private:
    Clickable* option(FilterRow& row, const juce::String& label, std::function<bool()> selected,
                      std::function<void()> press);
    Clickable* viewChoice(bool list);
    bool passes(const Row& row, int status) const;
    // Sets each option's count and each row's match for the search.
    void countOptions(const juce::String& query);
    void rebuild();

    void paintRow(juce::Graphics& g, juce::Rectangle<float> bounds, std::size_t j, bool highlighted);
    void paintOption(juce::Graphics& g, juce::Rectangle<float> box, const FilterRow& row, bool selected, bool highlighted);
    void paintViewButton(juce::Graphics& g, juce::Rectangle<float> box, bool list, bool highlighted);
    // `in`: the row drawn (its coordinates), where a glowing status is noted.
    void paintStatusLine(juce::Graphics& g, juce::Rectangle<float> box, const ProductState& product,
                         const CardFacts& facts, juce::Component* in);
    CardFacts rowFacts(std::size_t j) const;
    Clickable* drawnRow(std::size_t j) const { return j < rowButtons.size() ? rowButtons[j].get() : nullptr; }

    CatalogueViewState& state;
    std::function<void(const juce::String&)> onSearch;
    std::vector<Row> rows;
    std::vector<Row*> shown;
    std::array<FilterRow, 6> statusRows;
    FilterRow priceRow;
    std::map<juce::String, FilterRow> creatorRows;
    std::vector<std::unique_ptr<Clickable>> rowButtons, actionButtons, moreButtons, creatorLinks;
    shelves::Search search;
    Clickable* resetButton = nullptr;
    Clickable* gridButton = nullptr;
    Clickable* listButton = nullptr;
    bool betaOption = false;
    bool anyOnSale = false;

    // Layout values for the painters.
    float s = 1.0f;
    int margin = 12, sidebarTop = 0, sidebarWidth = 0;
    bool sidebar = false;
    int statusHeading = -1, priceHeading = -1, creatorHeading = -1;
    juce::Rectangle<int> titleArea, headerArea;
    int x0 = 0, y0 = 0, columns = 1, cell = 0, picture = 0, inner = 0, e1 = 0, e2 = 0, mx = 0, buttonHeight = 26;
    int placed = 0;
    int screenWidth = 0;
};

}  // namespace torva::nexory::ui
