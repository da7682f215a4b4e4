// The blocks that list products on the block pages: the grid's columns and
// card sizes, the card rows, the grid placement, the empty grid's text and
// the "All" / "My products" chips.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/pages/catalogue/catalogue_blocks.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

TEST(CatalogueGrid, ColumnsAndCardSizesFollowTheWidth) {
    const auto& m = appearance::metrics();
    // The numbers worked out below hold only for these token values, so the test stops here if the
    // defaults change.
    ASSERT_EQ(m.pageGap, 20);
    ASSERT_EQ(m.cardMinWidth, 210);
    ASSERT_EQ(m.gridMaxColumns, 5);
    // 1020 / 230 = 4 columns of 235, not above 320: they stay.
    EXPECT_EQ(ui::gridColumns(1000, 20, 210, 5), 4);
    EXPECT_EQ(ui::cardHeight(235), 271);
    // Capped at 5 (cells of 384), then widened past the cap to cells of 316.
    EXPECT_EQ(ui::gridColumns(2000, 20, 210, 5), 6);
    // 120 / 230 is 0 in whole numbers; the result is raised to one column.
    EXPECT_EQ(ui::gridColumns(100, 20, 210, 5), 1);

    Rig rig;
    // Six cards in four columns fill one row and leave two cards in a second, so the row step can
    // be checked.
    for (int i = 0; i < 6; ++i) rig.add(product("p" + juce::String(i), "Product " + juce::String(i), true));
    ui::CatalogueView view;
    for (const auto& p : rig.session.products) view.products.push_back(&p);
    ui::CatalogueGridBlock grid(rig.actions, rig.session);
    // The grid reads its products through this pointer, so it has to be set before refresh().
    grid.view = &view;
    grid.refresh();
    ASSERT_EQ(grid.cards().size(), 6u);
    const int height = grid.arrange(1000);
    EXPECT_EQ(grid.cards()[0]->getBounds(), juce::Rectangle<int>(0, 0, 235, 271));
    // Three steps of 235 + 20 put the fourth card at 765, and 765 + 235 reaches the right edge
    // exactly.
    EXPECT_EQ(grid.cards()[3]->getRight(), 1000);
    EXPECT_EQ(grid.cards()[4]->getY(), 291);
    // Two rows and the one gap between them, 562 in all; no gap follows the last row.
    EXPECT_EQ(height, 271 * 2 + 20);
    // The action button sits in the card's lower left corner.
    ASSERT_NE(grid.buttons()[0], nullptr);
    EXPECT_EQ(grid.buttons()[0]->getX(), 15);
    // 257, which leaves 14 pixels between the button and the card's lower edge at 271.
    EXPECT_EQ(grid.buttons()[0]->getBottom(), 271 - 46 + 32);
}

TEST(CatalogueGrid, CardRowsKeepCardsAtMost420Wide) {
    EXPECT_EQ(ui::cardRowGap(900), 10);
    // The formula for wide rows gives only 3 here (910 / 430, rounded up), so the four columns
    // stand.
    EXPECT_EQ(ui::cardRowColumns(900, 10), 4);
    EXPECT_EQ(ui::cardRowColumns(200, 9), 1);
    // Wide rows: ceil((W + gap) / (gap + 420)) wins over the four of 224.
    EXPECT_EQ(ui::cardRowColumns(2000, 22), 5);
}

TEST(CatalogueGrid, PlacementSpreadsTheLeftoverPixels) {
    juce::Component a, b, c, d, e;
    // After the components come left, top, width, columns, row height, the gap between rows and
    // the gap between columns.
    const int bottom = ui::placeGrid({&a, &b, &c, &d, &e}, 5, 10, 103, 3, 40, 8, 10);
    // (103 - 20) / 3 = 27 wide, 2 pixels left over shared by the columns.
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(5, 10, 27, 40));
    EXPECT_EQ(b.getX(), 5 + 37 + 1);
    // The last column ends on the right edge, 108, so the two spare pixels are taken up between
    // the columns and none is left at the side.
    EXPECT_EQ(c.getRight(), 5 + 103);
    EXPECT_EQ(d.getBounds(), juce::Rectangle<int>(5, 58, 27, 40));
    EXPECT_EQ(bottom, 10 + 80 + 8);
    EXPECT_EQ(ui::placeGrid({&a}, 0, 7, 100, 1, 30, 8, 10), 37);
    // With nothing to place, the top comes back unchanged; neither a row nor a gap is added.
    EXPECT_EQ(ui::placeGrid({}, 0, 7, 100, 2, 30, 8, 10), 7);
}

TEST(CatalogueGrid, AnEmptyGridSaysWhyByTheFirstRuleThatHolds) {
    InLanguage english(appearance::Language::english);
    struct Case {
        bool reading, available;
        const char* search;
        bool mine;
        const char* says;
    };
    // Each row switches off the reason that decided the row above and leaves the lower ones on, so
    // the texts prove the order: reading, unavailable, search, own products, then the plain empty
    // section.
    const Case cases[] = {
        {true, false, "verb", true, "Loading the catalogue…"},
        {false, false, "verb", true, "Catalogue unavailable. Refresh to try again."},
        {false, true, "verb", true, "No results. Try another product or creator name."},
        {false, true, "", true, "No products linked to your account in this section."},
        {false, true, "", false, "No products available in this section yet."},
    };
    for (const auto& c : cases) {
        ui::Session session;
        session.reading = c.reading;
        session.catalogueAvailable = c.available;
        session.search = c.search;
        ui::CatalogueView view;
        view.mine = c.mine;
        EXPECT_EQ(ui::emptyGridText(session, view), utf8(c.says)) << c.says;
    }
}

TEST(CatalogueGrid, MyProductsShowsOnlyTheLibraryAndEveryPressRefreshes) {
    Rig rig;
    rig.add(product("owned", "Owned", true));
    rig.add(product("other", "Other", false));
    ui::CatalogueView view;
    for (const auto& p : rig.session.products) view.products.push_back(&p);
    ui::CatalogueGridBlock grid(rig.actions, rig.session);
    grid.view = &view;
    int refreshed = 0;
    // This is the route from a chip to the grid: a press changes the view and calls changed, and
    // the grid then fills itself again from the same view.
    view.changed = [&] {
        ++refreshed;
        grid.refresh();
    };
    ui::CatalogueFiltersBlock chips(rig.actions, rig.session, view);
    EXPECT_EQ(chips.arrange(600), 40);
    grid.refresh();
    EXPECT_EQ(grid.cards().size(), 2u);

    // The chips are children in display order, "All" first and "My products" second.
    auto* mine = dynamic_cast<ui::Clickable*>(chips.getChildComponent(1));
    auto* all = dynamic_cast<ui::Clickable*>(chips.getChildComponent(0));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->getX(), all->getRight() + 8);
    EXPECT_TRUE(all->accentFill());
    EXPECT_FALSE(mine->accentFill());
    mine->triggerClick();
    // A triggered click is delivered through the message loop, so nothing has changed until it is
    // pumped.
    look_tests::pump(5);
    EXPECT_TRUE(view.mine);
    ASSERT_EQ(grid.cards().size(), 1u);
    EXPECT_EQ(grid.cards()[0]->getName(), "Owned");
    // The chip already chosen still refreshes the page.
    mine->triggerClick();
    look_tests::pump(5);
    // One for each press; the direct grid.refresh() above does not pass through changed and is not
    // counted.
    EXPECT_EQ(refreshed, 2);

    // Pressing a card opens its product's page.
    grid.arrange(600);
    grid.cards()[0]->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.showed(ui::Page::product, "owned"));
}

TEST(CatalogueGrid, CardRowsTakeNoRoomOrKeepTheirTitleWhenEmpty) {
    Rig rig;
    // The last argument decides what an empty row does: false gives up all its height, true keeps
    // the 56 of the title. The number before it comes back from before(), even when the row takes
    // no room.
    ui::ProductCardsBlock related(rig.actions, rig.session, "From this creator", {}, 52, false);
    EXPECT_EQ(related.arrange(900), 0);
    EXPECT_EQ(related.before(), 52);
    ui::ProductCardsBlock theirs(rig.actions, rig.session, "Their products", {}, 24, true);
    EXPECT_EQ(theirs.arrange(900), 56);

    const auto& p = rig.add(product("one", "One", false));
    ui::ProductCardsBlock row(rig.actions, rig.session, "Row", {&p}, 24, false);
    const int height = row.arrange(900);
    // Four columns of (900 - 30) / 4 = 217 below the 56 of the title.
    EXPECT_EQ(row.cards()[0]->getBounds(), juce::Rectangle<int>(0, 56, 217, ui::cardHeight(217)));
    EXPECT_EQ(height, 56 + ui::cardHeight(217));
}

}  // namespace
}  // namespace catalogue_testing
