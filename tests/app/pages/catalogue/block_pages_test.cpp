// The pages made of layout blocks: which products each may list, which
// block each layout entry becomes, and how the product page's layout
// switches its story and release notes on.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/pages/catalogue/block_pages.h"
#include "app/pages/catalogue/catalogue_blocks.h"
#include "app/pages/catalogue/creator_blocks.h"
#include "app/pages/catalogue/hero_block.h"
#include "app/pages/catalogue/library_blocks.h"
#include "app/pages/catalogue/page_layouts.h"
#include "app/pages/product/product_header.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

// The default layouts with some pages' block lists replaced, for one test.
struct WithLayout {
    // Takes pairs of page id and compact block list; pages not named keep their default layout.
    // The layout is installed for the whole process, so it must be in place before the page under
    // test is built.
    WithLayout(std::initializer_list<std::pair<juce::String, juce::String>> pages) {
        auto config = appearance::defaultLayoutConfig();
        for (const auto& [id, compact] : pages) config.pages[id] = appearance::columnsLayout(compact);
        appearance::installLayout(config);
    }
    // Restores the defaults, not the layout that was there before, so two of these should not
    // overlap.
    ~WithLayout() { appearance::installLayout(appearance::defaultLayoutConfig()); }
};

// Counts blocks of type T and of types derived from it.
template <typename T>
int countOf(const ui::BlockScreen& page) {
    int n = 0;
    for (const auto& block : page.pageBlocks()) n += dynamic_cast<T*>(block.get()) != nullptr ? 1 : 0;
    return n;
}

// Keeps the order of the list, so comparing the joined keys checks the order of the products as
// well as which are there.
juce::StringArray keys(const std::vector<const ui::ProductState*>& products) {
    juce::StringArray out;
    for (const auto* p : products) out.add(p->key());
    return out;
}

// Each product departs from a plain public record in what one part of the rule looks at, and the
// pages are then built under several preview settings. The expected keys follow the order in which
// the products are added.
TEST(BlockPages, ListingRuleAndTheSoftwareSplit) {
    Rig rig;
    rig.add(product("plugin", "Plugin", false));
    // A record without a kind is expected among the plug-ins, not dropped.
    auto noKind = record("no-kind");
    noKind->removeProperty("kind");
    rig.add(product("no-kind", "No kind", false, noKind));
    auto app = record("app");
    app->setProperty("kind", "desktop_app");
    rig.add(product("app", "App", false, app));
    // Not public: listed only from the library; a preparation only while
    // previews are allowed and switched on.
    auto owned = record("owned");
    owned->setProperty("isPublic", false);
    rig.add(product("owned", "Owned", true, owned));
    // This one is in the library too, yet two of the three cases leave it out: ownership alone
    // does not list a preparation.
    auto preparation = record("prep");
    preparation->setProperty("isPublic", false);
    preparation->setProperty("isPreparation", true);
    rig.add(product("prep", "Prep", true, preparation));
    // Neither public nor owned, so it is in none of the expected lists.
    auto hidden = record("hidden");
    hidden->setProperty("isPublic", false);
    rig.add(product("hidden", "Hidden", false, hidden));

    struct Case {
        bool mayPreview, showPreparations;
        const char* plugins;
    };
    // The first two cases each switch one flag off, which shows that a preparation needs both; the
    // owned product stays listed in all three.
    for (const Case c : {Case{false, true, "plugin,no-kind,owned"}, Case{true, false, "plugin,no-kind,owned"},
                         Case{true, true, "plugin,no-kind,owned,prep"}}) {
        rig.session.mayPreviewPreparations = c.mayPreview;
        rig.session.showPreparations = c.showPreparations;
        // Pages are built anew in each round, after the flags are set, so no list from the round
        // before is read.
        ui::PluginsPage plugins(rig.actions, rig.session, {}, false);
        EXPECT_EQ(keys(plugins.catalogueView().products).joinIntoString(","), c.plugins);
        ui::SoftwarePage software(rig.actions, rig.session, {});
        EXPECT_EQ(keys(software.catalogueView().products).joinIntoString(","), "app");
    }
    // The search text the session holds narrows the list.
    rig.session.search = "kind";
    // Both preview flags are still on from the last case, so the preparation is a candidate here
    // and it is the search that removes it. Only "No kind" holds the word.
    ui::PluginsPage searched(rig.actions, rig.session, {}, false);
    EXPECT_EQ(keys(searched.catalogueView().products).joinIntoString(","), "no-kind");
}

TEST(BlockPages, LayoutContainsLooksInsideColumnsAtAnyDepth) {
    EXPECT_TRUE(ui::layoutContains(appearance::columnsLayout("header,story"), "story"));
    EXPECT_TRUE(ui::layoutContains(appearance::columnsLayout("header,columns(story|notes)"), "notes"));
    auto nested = appearance::columnsLayout("header,columns(story|related)");
    // Puts a second columns entry in place of "related" in the right-hand column, so "notes" now
    // sits two levels down and is found only by a search that goes into columns within columns.
    nested[1].right[0] = appearance::columnsLayout("columns(related|notes)")[0];
    EXPECT_TRUE(ui::layoutContains(nested, "notes"));
    EXPECT_FALSE(ui::layoutContains(nested, "banner"));
    EXPECT_FALSE(ui::layoutContains({}, "header"));
    EXPECT_TRUE(ui::pageLayout("no-such-page").empty());
    // Comparing addresses shows that unknown ids share one empty layout, so the returned reference
    // is not to a temporary.
    EXPECT_EQ(&ui::pageLayout("no-such-page"), &ui::pageLayout("another"));
}

// The first part installs layouts of its own; once that scope closes, the remaining pages are
// built from the default layouts. Both products carry the creator record() gives them, which the
// creator page relies on.
TEST(BlockPages, EachPageMakesTheBlocksOfItsLayout) {
    Rig rig;
    rig.add(product("a", "A", true));
    rig.add(product("b", "B", false));
    {
        // The list ends with a name that stands for no block; the entries before it must still be
        // made.
        WithLayout layout{{"plugins", "title,hero,filters,grid,banner,unknown"}, {"software", "hero,grid"}};
        ui::PluginsPage plugins(rig.actions, rig.session, {}, false);
        EXPECT_EQ(countOf<ui::TitleBlock>(plugins), 1);
        EXPECT_EQ(countOf<ui::CatalogueFiltersBlock>(plugins), 1);
        ASSERT_EQ(countOf<ui::CatalogueGridBlock>(plugins), 1);
        // The grid is filled as soon as it is made.
        for (const auto& block : plugins.pageBlocks())
            if (auto* grid = dynamic_cast<ui::CatalogueGridBlock*>(block.get())) {
                // Both products have a card although the test never calls refresh().
                EXPECT_EQ(grid->cards().size(), 2u);
            }
        // A hero that is not the page's first block keeps its full form.
        rig.session.search = "a";
        ui::PluginsPage searched(rig.actions, rig.session, {}, false);
        for (const auto& block : searched.pageBlocks())
            if (auto* hero = dynamic_cast<ui::HeroBlock*>(block.get())) {
                // With a search set, this hero, second in its layout, is expected to take no
                // height at all.
                EXPECT_EQ(hero->arrange(1000), 0);
            }
        ui::SoftwarePage software(rig.actions, rig.session, {});
        for (const auto& block : software.pageBlocks())
            if (auto* hero = dynamic_cast<ui::HeroBlock*>(block.get())) {
                // The same search, but here the hero opens the layout and is expected to keep a
                // height of 40.
                EXPECT_EQ(hero->arrange(1000), 40);
            }
        // Cleared because the pages below share this session and are checked against both
        // products.
        rig.session.search = {};
    }
    ui::CreatorsPage creators(rig.actions, rig.session, {});
    EXPECT_EQ(countOf<ui::CreatorsTitleBlock>(creators), 1);
    EXPECT_EQ(countOf<ui::CreatorsGridBlock>(creators), 1);

    ui::CreatorPage creator(rig.actions, rig.session, "studio-lune");
    ASSERT_NE(creator.creator, nullptr);
    EXPECT_EQ(creator.products.size(), 2u);
    EXPECT_EQ(countOf<ui::CreatorHeaderBlock>(creator), 1);
    EXPECT_EQ(countOf<ui::CreatorAboutBlock>(creator), 1);
    EXPECT_EQ(countOf<ui::CreatorLinksBlock>(creator), 1);
    EXPECT_EQ(countOf<ui::ProductCardsBlock>(creator), 1);
    // An id no listed product carries: the header alone, saying so.
    ui::CreatorPage gone(rig.actions, rig.session, "nobody");
    EXPECT_EQ(gone.creator, nullptr);
    // Stops the test here if the page is empty, since the first block is read by index below.
    ASSERT_EQ(gone.pageBlocks().size(), 1u);
    EXPECT_EQ(countOf<ui::CreatorHeaderBlock>(gone), 1);
    EXPECT_EQ(gone.pageBlocks()[0]->arrange(900), 94);

    ui::LibraryPage library(rig.actions, rig.session);
    EXPECT_EQ(countOf<ui::TitleBlock>(library), 1);
    EXPECT_EQ(countOf<ui::LibraryFiltersBlock>(library), 1);
    EXPECT_EQ(countOf<ui::LibraryTableBlock>(library), 1);

    // An unknown product follows the same pattern as an unknown creator: a null pointer and a
    // header block alone.
    ui::ProductPage missing(rig.actions, rig.session, "no-such-product");
    EXPECT_EQ(missing.product, nullptr);
    ASSERT_EQ(missing.pageBlocks().size(), 1u);
    EXPECT_EQ(countOf<ui::ProductHeaderBlock>(missing), 1);
}

// Returns the first header block, or null if the page has none. The page owns the block, so the
// pointer is good only while the page lives.
const ui::ProductHeaderBlock* headerOf(const ui::ProductPage& page) {
    for (const auto& block : page.pageBlocks())
        if (auto* header = dynamic_cast<ui::ProductHeaderBlock*>(block.get())) return header;
    return nullptr;
}

// One product is shown under three layouts, and the header's texts must follow the layout although
// the record holds both a description and release notes throughout. The other three products exist
// to test the related block: one shares the creator, two do not.
TEST(BlockPages, TheProductLayoutSwitchesTheStoryAndTheNotesOn) {
    // The sentence for an unwritten overview is compared in English further down.
    InLanguage english(appearance::Language::english);
    Rig rig;
    auto rec = record("p", "2.1.0");
    rec->setProperty("description", "A warm reverb.");
    rec->setProperty("releaseNotes", "Faster.");
    rec->setProperty("latestVersion", "2.1.0");
    rig.add(product("p", "P", true, rec));
    rig.installed("p", "2.0.0");  // an update: the notes stay
    rig.add(product("sibling", "Sibling", false));
    auto other = record("other");
    // Edits the creator object inside the record in place. record() makes a new creator object
    // each time, so the other products keep theirs.
    other->getProperty("creator").getDynamicObject()->setProperty("creatorId", "atelier");
    rig.add(product("other", "Other", false, other));
    auto alone = record("alone");
    alone->getProperty("creator").getDynamicObject()->setProperty("creatorId", "solo");
    rig.add(product("alone", "Alone", false, alone));

    struct Case {
        const char* layout;
        bool story, notes;
    };
    // The last case has the notes inside a column and no story, so it shows that nested entries
    // count and that the two switches are independent.
    for (const Case c : {Case{"header,story,notes,related", true, true}, Case{"header,related", false, false},
                         Case{"header,columns(related|notes)", false, true}}) {
        // Declared before the page, so in each round the page is destroyed first and the default
        // layout comes back after it.
        WithLayout layout{{"product", c.layout}};
        ui::ProductPage page(rig.actions, rig.session, "p");
        const auto* header = headerOf(page);
        ASSERT_NE(header, nullptr) << c.layout;
        EXPECT_EQ(header->releaseNotes(), c.notes ? "Faster." : "") << c.layout;
        EXPECT_EQ(header->overviewText(), c.story ? "A warm reverb." : "") << c.layout;
        // Related products: the same creator's other listed ones.
        for (const auto& block : page.pageBlocks())
            if (auto* related = dynamic_cast<ui::ProductCardsBlock*>(block.get())) {
                // Of the four products, "p" is the page's own and "other" and "alone" have
                // different creators, which leaves one.
                ASSERT_EQ(related->cards().size(), 1u) << c.layout;
                EXPECT_EQ(related->cards()[0]->getName(), "Sibling");
            }
    }
    // A story asked for but not written yet says so.
    rec->removeProperty("description");
    ui::ProductPage unwritten(rig.actions, rig.session, "p");
    EXPECT_EQ(headerOf(unwritten)->overviewText(), utf8("This product’s overview hasn’t been published yet."));
    // A creator with nothing else listed: the related block takes no room.
    ui::ProductPage lone(rig.actions, rig.session, "alone");
    // The block may be present in the layout; what counts is that it asks for no height.
    for (const auto& block : lone.pageBlocks())
        if (auto* related = dynamic_cast<ui::ProductCardsBlock*>(block.get())) {
            EXPECT_EQ(related->arrange(900), 0);
        }
}

}  // namespace
}  // namespace catalogue_testing
