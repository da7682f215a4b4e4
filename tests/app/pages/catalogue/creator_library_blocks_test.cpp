// The creators grid and a creator's links, and the library page's table and
// filter row.
#include <gtest/gtest.h>

#include "app/actions/page_metrics.h"
#include "app/look/text_lookup.h"
#include "app/pages/catalogue/block_pages.h"
#include "app/pages/catalogue/creator_blocks.h"
#include "app/pages/catalogue/library_blocks.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

// Fills sessions with hand-made products and drives the creators grid, header and links and the
// library table and filters through them. The tests share one path: a Rig holds the session and
// actions, creatorOf edits a product's creator, a block is built on the rig, arrange(width) lays
// it out and returns its height, and the controls are then inspected or clicked. Clicks are
// delivered through the message loop, so each is followed by a pump before its effect is checked.
// Blocks do not follow session changes by themselves: the grid needs another arrange, the table a
// refresh.
void creatorOf(ui::ProductState& p, const juce::String& id, const juce::String& name, const juce::String& tagline = {}) {
    // The var hands out the object it refers to, not a copy, so these edits land in the product
    // itself. The product must already have a creator object, or this pointer is null.
    auto creator = p.product["creator"].getDynamicObject();
    creator->setProperty("creatorId", id);
    creator->setProperty("name", name);
    creator->setProperty("tagline", tagline);
}

TEST(CreatorBlocks, OneTilePerCreatorCountingItsListedProducts) {
    Rig rig;
    creatorOf(rig.add(product("a", "A", false)), "lune", "Studio Lune", "Tape and space");
    creatorOf(rig.add(product("b", "B", false)), "lune", "Studio Lune", "Tape and space");
    creatorOf(rig.add(product("c", "C", false)), "ondes", "Atelier Ondes", "Filters");
    // A creator without a name gets no tile, so four creator entries with three different ids give
    // only two tiles.
    creatorOf(rig.add(product("d", "D", false)), "nameless", "");
    // The unlisted product belongs to a creator that also has a listed one: the tile stays, but
    // its count is 1 and not 2.
    auto hidden = record("e");
    hidden->setProperty("isPublic", false);
    creatorOf(rig.add(product("e", "E", false, hidden)), "ondes", "Atelier Ondes");

    juce::String search;
    // The grid keeps reading this same string: the assignments further down take effect at the
    // next arrange. The string therefore has to outlive the grid.
    ui::CreatorsGridBlock grid(rig.actions, rig.session, search);
    ASSERT_EQ(grid.tileList().size(), 2u);
    EXPECT_EQ(grid.tileList()[0]->getName(), "Studio Lune");
    EXPECT_EQ(grid.productsOf(0), 2);
    EXPECT_EQ(grid.productsOf(1), 1);
    grid.arrange(1000);
    EXPECT_EQ(grid.shownCount(), 2);
    grid.tileList()[1]->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.showed(ui::Page::creator, "ondes"));

    // The search looks in names and taglines, ignoring case.
    for (const char* text : {"TAPE", "lune"}) {
        // "TAPE" is found only in the first creator's tagline and "lune" in its name, so both
        // leave the same tile standing.
        search = text;
        grid.arrange(1000);
        EXPECT_EQ(grid.shownCount(), 1) << text;
        EXPECT_TRUE(grid.tileList()[0]->isVisible());
        EXPECT_FALSE(grid.tileList()[1]->isVisible());
        // A filtered tile keeps its index in the list but gives up its bounds, so it cannot hold a
        // place in the layout.
        EXPECT_TRUE(grid.tileList()[1]->getBounds().isEmpty());
    }
    search = "nothing like it";
    // With no match the grid still takes 64 of height instead of collapsing to nothing.
    EXPECT_EQ(grid.arrange(1000), 64);
    EXPECT_EQ(grid.shownCount(), 0);

    // The expected texts are English literals, so the language is set before they are made.
    InLanguage english(appearance::Language::english);
    EXPECT_EQ(ui::productCountText(0), "No products");
    EXPECT_EQ(ui::productCountText(1), "1 product");
    EXPECT_EQ(ui::productCountText(2), "2 products");
}

TEST(CreatorBlocks, GridColumnsByTheMinimumAndTheFitRules) {
    struct Case {
        int width, columns;
    };
    for (const Case c : {Case{448, 1}, Case{449, 2}, Case{715, 2}, Case{716, 3}, Case{1500, 4}}) {
        // The gap is about 2% of the width, held between 14 and 24: 448 gives 9.1 and so 14, 716
        // gives 14.6 and so 15, 1500 gives 30.6 and so 24.
        const int gap = std::clamp(static_cast<int>(std::round(c.width * 0.0204)), 14, 24);
        EXPECT_EQ(ui::creatorColumns(c.width, gap), c.columns) << c.width;
    }
    // The last column ends flush with the right edge.
    Rig rig;
    // Each product gets a creator of its own, hence four tiles. At 1000 wide three fit in a row,
    // so the fourth opens the second row at the left edge, and the grid ends at its bottom with no
    // spacing after it.
    for (const char* id : {"a", "b", "c", "d"}) creatorOf(rig.add(product(id, id, false)), id, juce::String("Creator ") + id);
    juce::String search;
    ui::CreatorsGridBlock grid(rig.actions, rig.session, search);
    const int height = grid.arrange(1000);
    const auto& tiles = grid.tileList();
    EXPECT_EQ(tiles[2]->getRight(), 1000);
    EXPECT_EQ(tiles[3]->getX(), 0);
    EXPECT_EQ(height, tiles[3]->getBottom());
}

TEST(CreatorBlocks, TheTitleSearchFiltersTheGridOfItsPage) {
    Rig rig;
    creatorOf(rig.add(product("a", "A", false)), "lune", "Studio Lune");
    creatorOf(rig.add(product("c", "C", false)), "ondes", "Atelier Ondes");
    // Set before the page is built, because the field takes its first text from the session.
    rig.session.search = "ondes";
    ui::CreatorsPage page(rig.actions, rig.session, rig.searchHook());
    ui::CreatorsTitleBlock* title = nullptr;
    ui::CreatorsGridBlock* grid = nullptr;
    // The page only exposes its blocks by their base type, so the two wanted here are picked out
    // by a cast.
    for (const auto& block : page.pageBlocks()) {
        if (auto* t = dynamic_cast<ui::CreatorsTitleBlock*>(block.get())) title = t;
        if (auto* g = dynamic_cast<ui::CreatorsGridBlock*>(block.get())) grid = g;
    }
    ASSERT_NE(title, nullptr);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(title->field().getText(), "ondes");
    page.setSize(1228, 10);
    // The page's height is known only after arranging at its width, so the first setSize is
    // provisional. The floor of 1 keeps the height above zero.
    page.setSize(1228, std::max(page.arrange(1228), 1));
    EXPECT_EQ(grid->shownCount(), 1);
    // 52 high at 1228, the field 256 wide at its right edge; at most a
    // third of a narrow block.
    EXPECT_EQ(title->arrange(1228), 52);
    // The field is 38 high in a block of 52, which leaves 7 above and below.
    EXPECT_EQ(title->field().getBounds(), juce::Rectangle<int>(1228 - 256, 7, 256, 38));
    title->arrange(600);
    // A third of 600 is 200, less than the full 256, so the smaller value wins.
    EXPECT_EQ(title->field().getWidth(), 200);

    // The blanks tell the two receivers apart: the page keeps the trimmed text for filtering,
    // while the rig's search hook gets the text as typed.
    title->field().setText(" LUNE ", juce::sendNotification);
    look_tests::pump(5);
    EXPECT_EQ(page.search, "LUNE");
    EXPECT_EQ(rig.searches, juce::StringArray{" LUNE "});
    // The new search reaches the tiles only when the page is arranged again.
    page.arrange(1228);
    EXPECT_EQ(grid->shownCount(), 1);
    EXPECT_TRUE(grid->tileList()[0]->isVisible());
    EXPECT_FALSE(grid->tileList()[1]->isVisible());
}

TEST(CreatorBlocks, TheHeaderCoverGrowsWithTheWidthUpToItsCaps) {
    Rig rig;
    auto& p = rig.add(product("a", "A", false));
    creatorOf(p, "lune", "Studio Lune", "Spaces and tails");
    ui::CreatorHeaderBlock header(rig.actions, rig.session, &p);
    struct Case {
        int width;
        float cover;
    };
    // The cover is 190 high at both 1000 and 1600, so it rests on a first cap there; it grows
    // again to 202 at 1700 and has reached 220 at 2400.
    for (const Case c : {Case{690, 150.0f}, Case{1000, 190.0f}, Case{1600, 190.0f}, Case{1700, 202.0f}, Case{2400, 220.0f}}) {
        // The lower bound below is the 46 above the cover, plus the cover, less the overlap of 44,
        // plus 88. At 1000 wide that is 46 + 190 - 44 + 88 = 280.
        const int height = header.arrange(c.width);
        EXPECT_EQ(header.coverBox(), juce::Rectangle<float>(0.0f, 46.0f, static_cast<float>(c.width), c.cover)) << c.width;
        // The logo overlaps the cover's bottom by 44; the block ends below it
        // or below the tagline.
        EXPECT_GE(height, static_cast<int>(c.cover) + 2 + 88) << c.width;
    }
}

TEST(CreatorBlocks, OnlySafeAddressesGetAButton) {
    struct Case {
        const char* address;
        bool kept;
    };
    // The prefix has 25 characters, so 476 more make 501. Its form matches the accepted cases,
    // which leaves the length as the reason for refusal. The table keeps only a pointer into this
    // string, so the string must live as long as the table.
    const std::string long501 = "https://harbelle.example/" + std::string(476, 'a');
    const Case cases[] = {
        {"https://studio-lune.example", true},
        {"https://studio-lune.example/about?x=1#top", true},
        {"http://studio-lune.example", false},
        {"HTTPS://studio-lune.example", false},
        {"https://user@studio-lune.example", false},
        {"https://studio%2Dlune.example", false},
        {"https://studio lune.example", false},
        {"https://studio-lune.example\\x", false},
        {"https://studio-lune.example/\x7f", false},
        {"https://", false},
        {"https:///path", false},
        {"", false},
        {long501.c_str(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::creatorLinkAddress(c.address).isNotEmpty(), c.kept) << c.address;
    // The at sign only counts in the host part.
    EXPECT_TRUE(ui::creatorLinkAddress("https://studio-lune.example/@lune").isNotEmpty());

    Rig rig;
    auto& p = rig.add(product("p", "P", false));
    auto* creator = p.product["creator"].getDynamicObject();
    // A plain http address is dropped without leaving a gap, so the first button is the Instagram
    // one.
    creator->setProperty("website", "http://plain.example");
    creator->setProperty("instagram", "https://instagram.example/lune");
    creator->setProperty("youtube", "https://youtube.example/@lune");
    ui::CreatorLinksBlock links(rig.actions, rig.session, p);
    ASSERT_EQ(links.buttons().size(), 2u);
    EXPECT_EQ(links.buttons()[0]->getName(), "Instagram");
    EXPECT_EQ(links.arrange(900), 36);
    EXPECT_EQ(links.buttons()[1]->getX(), links.buttons()[0]->getRight() + 10);
    // Too narrow for both: the second goes 48 lower.
    EXPECT_EQ(links.arrange(links.buttons()[0]->getWidth() + 5), 48 + 36);
    // The wrapped button starts again at the left edge. The step of 48 is the button's 36 plus 12
    // between the lines.
    EXPECT_EQ(links.buttons()[1]->getX(), 0);
    // The website is still plain http, so with these two emptied no address passes and the block
    // takes no height.
    creator->setProperty("instagram", "");
    creator->setProperty("youtube", "");
    ui::CreatorLinksBlock none(rig.actions, rig.session, p);
    EXPECT_EQ(none.arrange(900), 0);

    struct Initials {
        const char* name;
        const char* initials;
    };
    // The initials come from the first two words, split at a blank, hyphen or dot and put in upper
    // case, accents included. One word gives one letter, and a third word is ignored.
    for (const Initials c : {Initials{"Studio Lune", "SL"}, Initials{"atelier-ondes", "AO"}, Initials{"é.lune", "ÉL"},
                             Initials{"Harbor", "H"}, Initials{"a b c", "AB"}})
        EXPECT_EQ(ui::creatorInitials(utf8(c.name)), utf8(c.initials)) << c.name;
}

TEST(LibraryBlocks, TheTableListsTheLibraryAndSaysWhenItIsEmpty) {
    Rig rig;
    // This width is shared by all pages, so it is set here rather than taken over from whichever
    // test ran before.
    ui::pageViewportWidth = 0;
    ui::LibraryTableBlock empty(rig.actions, rig.session);
    empty.refresh();
    const int height = empty.arrange(1000);
    EXPECT_TRUE(empty.cells().empty());
    // The empty table is as high as one with a single row, as the second table below confirms,
    // since the message takes a row's place.
    EXPECT_EQ(height, empty.headerHeightNow() + empty.rowHeightNow() + 1);

    rig.add(product("owned", "Owned", true));
    rig.add(product("other", "Other", false));
    auto preparation = record("prep");
    preparation->setProperty("isPreparation", true);
    preparation->setProperty("isPublic", false);
    rig.add(product("prep", "Prep", true, preparation));
    // The rows are indices into the session's products, not copies: 1 is missing because it is not
    // owned, 2 because it is a preparation.
    EXPECT_EQ(ui::libraryRows(rig.session), (std::vector<std::size_t>{0}));
    rig.session.mayPreviewPreparations = true;
    rig.session.showPreparations = true;
    EXPECT_EQ(ui::libraryRows(rig.session), (std::vector<std::size_t>{0, 2}));
    // The wish to show preparations stays on, but without the permission it has no effect: the
    // table below has one cell.
    rig.session.mayPreviewPreparations = false;

    ui::LibraryTableBlock table(rig.actions, rig.session);
    table.refresh();
    const int rows = table.arrange(1000);
    ASSERT_EQ(table.cells().size(), 1u);
    EXPECT_EQ(rows, table.headerHeightNow() + table.rowHeightNow() + 1);
    // An install button opens the product's page before it installs.
    auto* install = table.actionList()[0].get();
    ASSERT_NE(install, nullptr);
    EXPECT_TRUE(install->isEnabled());
    install->triggerClick();
    look_tests::pump(5);
    ASSERT_FALSE(rig.shown.empty());
    EXPECT_EQ(rig.shown.front(), std::make_pair(ui::Page::product, juce::String("owned")));
    EXPECT_EQ(rig.installs, juce::StringArray{"owned"});

    // While any operation runs the install buttons wait; the running one
    // shows its percentage.
    rig.running("owned", 40);
    table.refresh();
    table.arrange(1000);
    // The button is fetched from the list again, since a refresh may have replaced the one held in
    // install.
    EXPECT_FALSE(table.actionList()[0]->isEnabled());
    // The handler is created directly because JUCE's getAccessibilityHandler needs the component
    // to be in a window.
    auto spoken = table.actionList()[0]->createAccessibilityHandler();
    EXPECT_TRUE(spoken->getTitle().startsWith(ui::textWith(ui::Text::installProgress, {{"percent", "40"}})));
    // Clearing the progress leaves the reading flag as the only cause for the disabled button.
    rig.progress = {};
    rig.session.reading = true;
    table.refresh();
    EXPECT_FALSE(table.actionList()[0]->isEnabled());
}

TEST(LibraryBlocks, UpdateAllMovesBelowTheChipsWhenThereIsNoRoom) {
    Rig rig;
    rig.add(product("a", "A", true));
    rig.installed("a", "2.0.0");
    rig.add(product("b", "B", true));
    // Both products are installed with an update waiting, so nothing is left to install and that
    // chip is absent.
    rig.installed("b", "2.0.0");
    ui::pageViewportWidth = 0;
    ui::LibraryView view;
    ui::LibraryFiltersBlock filters(rig.actions, rig.session, view);
    ASSERT_NE(filters.updateAllControl(), nullptr);
    ASSERT_EQ(filters.chipList().size(), 3u);  // All, Installed, Update available
    const int wide = filters.arrange(1000);
    EXPECT_EQ(filters.updateAllControl()->getRight(), 1000);
    EXPECT_EQ(filters.updateAllControl()->getY(), 1);
    const int narrow = filters.arrange(filters.chipList().back()->getRight() + 40);
    EXPECT_EQ(narrow, 2 * wide + 8);
    EXPECT_EQ(filters.updateAllControl()->getY(), wide + 9);
    // Chips that do not fit go on a second line, the button under them.
    const int chips = filters.chipList()[1]->getRight();
    EXPECT_EQ(filters.arrange(chips + 20), 3 * wide + 17);
    EXPECT_EQ(filters.chipList()[2]->getPosition(), juce::Point<int>(0, wide + 9));
}

// The chips filter the table; only a filter that something passes has a
// chip, and a choice outlives the page (it is built again after every read).
TEST(LibraryBlocks, TheChipsFilterTheTableAndTheChoiceOutlivesThePage) {
    Rig rig;
    rig.add(product("a", "Alpha", true));
    rig.installed("a", "2.0.0");  // an update waits
    rig.add(product("b", "Beta", true));
    rig.add(product("c", "Gamma", true));
    // A program the store only lists: no download for this computer, so
    // nothing to install.
    auto& bridge = rig.add(product("d", "Delta Bridge", true));
    bridge.product.getDynamicObject()->setProperty("kind", "desktop_app");
    bridge.product.getDynamicObject()->removeProperty("installation");
    ui::pageViewportWidth = 0;
    // The choice is global and outlives a test, so it is reset before the view is built and once
    // more at the end.
    ui::libraryFilterChoice() = ui::libraryAll;
    ui::LibraryView view;
    ui::LibraryFiltersBlock filters(rig.actions, rig.session, view);
    ui::LibraryTableBlock table(rig.actions, rig.session);
    table.view = &view;
    table.refresh();
    // A click on a chip changes the view and then calls this, and the table, which reads the same
    // view, lists its rows anew. The view must outlive both blocks.
    view.changed = [&] { table.refresh(); };

    juce::StringArray labels;
    for (auto* chip : filters.chipList())
        labels.add(chip->getName());
    // Each label is the name, two blanks and the count. Alpha counts as installed and as an
    // update; Delta Bridge counts only under "All".
    const juce::String expected[] = {ui::text(ui::Text::commonAll) + "  4", ui::text(ui::Text::filterInstalled) + "  1",
                                     ui::text(ui::Text::filterTodo) + "  2", ui::text(ui::Text::filterUpdate) + "  1"};
    EXPECT_EQ(labels, juce::StringArray(expected, 4));
    const auto names = [&] {
        juce::StringArray shown;
        for (const auto& cell : table.cells())
            shown.add(cell->getName());
        return shown;
    };
    EXPECT_EQ(names(), juce::StringArray({"Alpha", "Beta", "Gamma", "Delta Bridge"}));
    // Alpha passes two filters, so chips 1 and 3 give the same row. The last case returns to "All"
    // and brings back every row.
    const struct {
        std::size_t chip;
        juce::StringArray shown;
    } cases[] = {{1, {"Alpha"}}, {2, {"Beta", "Gamma"}}, {3, {"Alpha"}}, {0, {"Alpha", "Beta", "Gamma", "Delta Bridge"}}};
    for (const auto& c : cases) {
        filters.chipList()[c.chip]->triggerClick();
        look_tests::pump(5);
        EXPECT_EQ(names(), c.shown) << c.chip;
    }

    filters.chipList()[2]->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(ui::libraryFilterChoice(), ui::libraryToInstall);
    // A page built afterwards starts there; once nothing passes it, at "All".
    ui::LibraryView next{ui::libraryFilterChoice(), {}};
    ui::LibraryFiltersBlock again(rig.actions, rig.session, next);
    EXPECT_EQ(next.filter, ui::libraryToInstall);
    // With Beta and Gamma installed nothing passes the stored filter any more. Building the filter
    // block then sets the view it was given back to "All".
    rig.installed("b", "2.0.0");
    rig.installed("c", "2.0.0");
    ui::LibraryView last{ui::libraryFilterChoice(), {}};
    ui::LibraryFiltersBlock emptied(rig.actions, rig.session, last);
    EXPECT_EQ(last.filter, ui::libraryAll);
    EXPECT_EQ(emptied.chipList().size(), 3u);
    ui::libraryFilterChoice() = ui::libraryAll;
}

}  // namespace
}  // namespace catalogue_testing
