// The plug-ins catalogue screen: which rows it holds and shows, the counts
// of its filter options and how a search changes them, the reset button,
// the sidebar of wide windows and the columns of its grid.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/look/text_lookup.h"
#include "app/pages/catalogue/plugins_catalogue.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

ui::ProductState& onSale(ui::ProductState& p) {
    auto* r = p.product.getDynamicObject();
    r->setProperty("price", "29 EUR");
    r->setProperty("buyPath", "/products/" + p.key() + "/acheter");
    r->setProperty("promo", cards_testing::promo(25, "2099-01-31T23:59:59Z", "Winter"));
    return p;
}

void creatorOf(ui::ProductState& p, const juce::String& id, const juce::String& name) {
    auto creator = p.product["creator"].getDynamicObject();
    creator->setProperty("creatorId", id);
    creator->setProperty("name", name);
}

// Five plug-ins and a program on its beta, all by two creators:
//   Aurelia  owned, installed and current        (Studio Lune)
//   brisk    owned, one version behind           (Studio Lune)
//   Cedar    owned, not installed, on its beta   (Atelier Ondes)
//   Dune     not owned, for sale and on sale     (Atelier Ondes)
//   Echo     not owned, not installed            (Studio Lune)
//   Fable    a program, owned, on its beta       (Studio Lune)
struct CatalogueRig : Rig {
    CatalogueRig() {
        ui::catalogueViewState(false) = {};
        add(product("aurelia", "Aurelia", true));
        installed("aurelia", "2.1.0");
        add(product("brisk", "brisk", true));
        installed("brisk", "2.0.0");
        auto& cedar = add(product("cedar", "Cedar", true));
        cedar.product.getDynamicObject()->setProperty("stage", "beta_public");
        creatorOf(cedar, "atelier-ondes", "Atelier Ondes");
        auto& dune = onSale(add(product("dune", "Dune", false)));
        creatorOf(dune, "atelier-ondes", "Atelier Ondes");
        add(product("echo", "Echo", false));
        auto& fable = add(product("fable", "Fable", true));
        fable.product.getDynamicObject()->setProperty("kind", "desktop_app");
        fable.product.getDynamicObject()->setProperty("stage", "beta_public");
    }
    ~CatalogueRig() { ui::catalogueViewState(false) = {}; }

    static juce::StringArray names(const ui::PluginsCatalogue& screen) {
        juce::StringArray out;
        for (const auto* row : screen.shownRows()) out.add(row->product->name);
        return out;
    }
    static std::vector<int> counts(const ui::PluginsCatalogue& screen) {
        std::vector<int> out;
        for (int i = 0; i < (screen.betaAvailable() ? 6 : 5); ++i) out.push_back(screen.statusOption(i).count);
        return out;
    }
};

TEST(PluginsCatalogue, StatusOptionsShowAndCountTheirRowsAndTheProgramOnlyUnderBeta) {
    struct Case {
        int status;
        const char* shown;
    };
    // Sorted by name without regard to case: "brisk" among the capitals.
    const Case cases[] = {
        {0, "Aurelia brisk Cedar Dune Echo"},
        {1, "Aurelia brisk Cedar"},
        {2, "Aurelia brisk"},
        {3, "Cedar Dune Echo"},
        {4, "brisk"},
        {5, "Cedar Fable"},
    };
    for (const auto& c : cases) {
        CatalogueRig rig;
        ui::catalogueViewState(false).owner = rig.session.account;
        ui::catalogueViewState(false).status = c.status;
        ui::PluginsCatalogue screen(rig.actions, rig.session, {});
        ASSERT_TRUE(screen.betaAvailable());
        EXPECT_EQ(CatalogueRig::names(screen).joinIntoString(" "), c.shown) << c.status;
        // The program is counted under "Beta" alone, whatever is chosen.
        EXPECT_EQ(CatalogueRig::counts(screen), (std::vector<int>{5, 3, 2, 3, 1, 2})) << c.status;
    }
}

TEST(PluginsCatalogue, WithoutABetaProductTheBetaOptionIsGoneAndAStoredBetaChoiceFallsBack) {
    CatalogueRig rig;
    rig.session.products[2].product.getDynamicObject()->setProperty("stage", "launched");
    rig.session.products.pop_back();  // the program on its beta
    auto& state = ui::catalogueViewState(false);
    state.owner = rig.session.account;
    state.status = 5;
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    EXPECT_FALSE(screen.betaAvailable());
    EXPECT_EQ(screen.statusOption(5).button, nullptr);
    EXPECT_EQ(state.status, 0);
    EXPECT_EQ(screen.shownRows().size(), 5u);
}

TEST(PluginsCatalogue, FiltersBelongToTheAccountThatSetThem) {
    CatalogueRig rig;
    auto& state = ui::catalogueViewState(false);
    state = {2, true, {"Studio Lune"}, "someone-else@example.test", true};
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    EXPECT_EQ(state.status, 0);
    EXPECT_FALSE(state.onSale);
    EXPECT_TRUE(state.creators.empty());
    EXPECT_EQ(state.owner, rig.session.account);
    EXPECT_TRUE(state.list);  // the view choice is no filter
}

TEST(PluginsCatalogue, ASearchWithoutASaleTurnsThePriceFilterOffForGood) {
    CatalogueRig rig;
    auto& state = ui::catalogueViewState(false);
    state.owner = rig.session.account;
    state.onSale = true;
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    ASSERT_NE(screen.priceOption().button, nullptr);
    EXPECT_EQ(screen.priceOption().count, 1);
    screen.arrange(1280);
    EXPECT_EQ(screen.placedCount(), 1);
    EXPECT_TRUE(screen.priceOption().button->isVisible());

    screen.applySearch("aurelia");
    EXPECT_EQ(screen.priceOption().count, 0);
    EXPECT_FALSE(state.onSale);
    screen.arrange(1280);
    EXPECT_FALSE(screen.priceOption().button->isVisible());
    EXPECT_EQ(screen.placedCount(), 1);
    EXPECT_EQ(CatalogueRig::counts(screen), (std::vector<int>{1, 1, 1, 0, 0, 0}));

    screen.applySearch({});
    EXPECT_EQ(screen.priceOption().count, 1);
    EXPECT_FALSE(state.onSale);
    screen.arrange(1280);
    EXPECT_EQ(screen.placedCount(), 5);

    // With nothing on sale there is no price option at all.
    rig.session.products[3].product.getDynamicObject()->removeProperty("promo");
    ui::PluginsCatalogue none(rig.actions, rig.session, {});
    EXPECT_EQ(none.priceOption().button, nullptr);
}

// A choice made in one group stays when another group's choice leaves it
// nothing to show: the page then shows nothing, with the ticked option in
// view to untick. Only typing a search lets go of one.
TEST(PluginsCatalogue, ChoicesInOneGroupSurviveAChoiceInAnother) {
    struct Case {
        int status;
        bool onSale;
        std::set<juce::String> creators;
        const char* placed;
        bool priceShown;
        std::set<juce::String> creatorsKept;
    };
    const Case cases[] = {
        // "On sale", then "Beta": no beta is on sale.
        {5, true, {}, "", true, {}},
        {3, true, {}, "Dune", true, {}},
        {2, true, {}, "", true, {}},
        {5, false, {"Atelier Ondes"}, "Cedar", false, {"Atelier Ondes"}},
        // Atelier Ondes has nothing installed.
        {2, false, {"Atelier Ondes"}, "", false, {"Atelier Ondes"}},
        {3, true, {"Studio Lune"}, "", true, {"Studio Lune"}},
        // A creator the catalogue no longer has goes: there is no option to untick.
        {0, false, {"Nobody"}, "Aurelia brisk Cedar Dune Echo", true, {}},
    };
    for (const auto& c : cases) {
        CatalogueRig rig;
        auto& state = ui::catalogueViewState(false);
        state = {c.status, c.onSale, c.creators, rig.session.account, false};
        ui::PluginsCatalogue screen(rig.actions, rig.session, {});
        screen.arrange(1280);
        juce::StringArray placed;
        for (std::size_t j = 0; j < screen.shownRows().size(); ++j)
            if (screen.rowButton(j)->isVisible()) placed.add(screen.shownRows()[j]->product->name);
        const auto where = juce::String(c.status) + (c.onSale ? " on sale" : "");
        EXPECT_EQ(placed.joinIntoString(" "), c.placed) << where;
        EXPECT_EQ(state.status, c.status) << where;
        EXPECT_EQ(state.onSale, c.onSale) << where;
        EXPECT_EQ(state.creators, c.creatorsKept) << where;
        ASSERT_NE(screen.priceOption().button, nullptr);
        EXPECT_EQ(screen.priceOption().button->isVisible(), c.priceShown) << where;
        for (const auto& name : c.creatorsKept)
            EXPECT_TRUE(screen.creatorOptions().at(name).button->isVisible()) << where << " " << name;
    }
}

TEST(PluginsCatalogue, ACreatorTheSearchLeavesNothingOfIsDropped) {
    CatalogueRig rig;
    auto& state = ui::catalogueViewState(false);
    state.owner = rig.session.account;
    state.creators = {"Atelier Ondes", "Studio Lune"};
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    ASSERT_EQ(screen.creatorOptions().size(), 2u);
    EXPECT_EQ(screen.creatorOptions().at("Atelier Ondes").count, 2);
    EXPECT_EQ(screen.creatorOptions().at("Studio Lune").count, 3);

    screen.applySearch("echo");
    EXPECT_EQ(state.creators, (std::set<juce::String>{"Studio Lune"}));
    screen.arrange(1280);
    EXPECT_FALSE(screen.creatorOptions().at("Atelier Ondes").button->isVisible());
    EXPECT_TRUE(screen.creatorOptions().at("Studio Lune").button->isVisible());
    EXPECT_EQ(screen.placedCount(), 1);
    // Clearing the search does not bring the dropped creator back.
    screen.applySearch({});
    EXPECT_EQ(state.creators.size(), 1u);
}

TEST(PluginsCatalogue, ResetClearsFiltersAndSearchButKeepsTheView) {
    CatalogueRig rig;
    auto& state = ui::catalogueViewState(false);
    state = {3, true, {"Atelier Ondes"}, rig.session.account, true};
    rig.session.search = "dune";
    ui::PluginsCatalogue screen(rig.actions, rig.session, rig.searchHook());
    screen.arrange(1280);
    ASSERT_TRUE(screen.resetControl()->isVisible());
    EXPECT_EQ(screen.searchBox().getText(), "dune");
    screen.resetControl()->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(state.status, 0);
    EXPECT_FALSE(state.onSale);
    EXPECT_TRUE(state.creators.empty());
    EXPECT_TRUE(state.list);
    EXPECT_TRUE(screen.searchBox().getText().isEmpty());
    EXPECT_EQ(rig.searches, juce::StringArray{""});
    EXPECT_TRUE(rig.showed(ui::Page::plugins, {}));

    // Nothing chosen and nothing typed: no reset button.
    rig.session.search = {};
    ui::PluginsCatalogue clear(rig.actions, rig.session, {});
    clear.arrange(1280);
    EXPECT_FALSE(clear.resetControl()->isVisible());
}

TEST(PluginsCatalogue, TypingSearchesWithoutARebuildAndEscapeEmptiesTheField) {
    CatalogueRig rig;
    ui::PluginsCatalogue screen(rig.actions, rig.session, rig.searchHook());
    int layouts = 0;
    screen.relayout = [&] { ++layouts; };
    screen.arrange(1280);
    screen.searchBox().setText("  cedar ", juce::sendNotification);
    look_tests::pump(5);
    screen.arrange(1280);
    EXPECT_EQ(screen.placedCount(), 1);
    EXPECT_EQ(screen.statusOption(0).count, 1);
    // The shell hears the text as typed; it trims what it keeps.
    EXPECT_EQ(rig.searches, juce::StringArray{"  cedar "});
    EXPECT_GE(layouts, 1);
    EXPECT_TRUE(rig.shown.empty());

    screen.searchBox().onEscapeKey();
    screen.arrange(1280);
    EXPECT_TRUE(screen.searchBox().getText().isEmpty());
    EXPECT_EQ(rig.searches, (juce::StringArray{"  cedar ", ""}));
    EXPECT_EQ(screen.placedCount(), 5);
}

TEST(PluginsCatalogue, OptionPressesChangeTheStateAndRebuildThePage) {
    CatalogueRig rig;
    auto& state = ui::catalogueViewState(false);
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    screen.statusOption(4).button->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(state.status, 4);
    EXPECT_TRUE(rig.showed(ui::Page::plugins, {}));
    screen.creatorOptions().at("Studio Lune").button->triggerClick();
    screen.creatorOptions().at("Studio Lune").button->triggerClick();
    screen.creatorOptions().at("Atelier Ondes").button->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(state.creators, (std::set<juce::String>{"Atelier Ondes"}));
    rig.shown.clear();
    // Switching the view lays out again without a rebuild.
    screen.listControl()->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(state.list);
    EXPECT_TRUE(rig.shown.empty());
}

TEST(PluginsCatalogue, UnderSevenHundredTheSidebarGoesButTheFiltersStillApply) {
    CatalogueRig rig;
    auto& state = ui::catalogueViewState(false);
    state.owner = rig.session.account;
    state.creators = {"Atelier Ondes"};
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    screen.arrange(699);
    EXPECT_FALSE(screen.sidebarShown());
    EXPECT_FALSE(screen.resetControl()->isVisible());
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(screen.statusOption(i).button->isVisible()) << i;
    EXPECT_FALSE(screen.priceOption().button->isVisible());
    EXPECT_FALSE(screen.creatorOptions().at("Atelier Ondes").button->isVisible());
    EXPECT_EQ(screen.placedCount(), 2);
    EXPECT_EQ(screen.contentLeft(), 14);  // the margin alone: 699 × 0.0205

    screen.arrange(700);
    EXPECT_TRUE(screen.sidebarShown());
    EXPECT_TRUE(screen.resetControl()->isVisible());
    EXPECT_TRUE(screen.statusOption(0).button->isVisible());
    EXPECT_EQ(screen.placedCount(), 2);
    // A row left out hides its buttons too.
    for (std::size_t j = 0; j < screen.shownRows().size(); ++j)
        if (screen.shownRows()[j]->creator != "Atelier Ondes") {
            EXPECT_FALSE(screen.rowButton(j)->isVisible());
            EXPECT_TRUE(screen.rowButton(j)->getBounds().isEmpty());
            if (auto* button = screen.actionButton(j)) {
                EXPECT_FALSE(button->isVisible());
            }
        }
}

TEST(PluginsCatalogue, ColumnsOfTheGridAndTheList) {
    CatalogueRig rig;
    auto& state = ui::catalogueViewState(false);
    struct Case {
        int width;
        bool list;
        int columns, cell;
    };
    // 1280: margin 26, sidebar 205, content from 26 + 29 + 205 = 260, 994
    // wide, gap 14: three cells of (994 - 28) / 3. 600: no sidebar, 576
    // wide, gap 6 raised to 8: three cells. 2400: five cells at most 420.
    const Case cases[] = {{1280, false, 3, 322}, {1280, true, 1, 994}, {600, false, 3, 187}, {2400, false, 5, 0}};
    for (const auto& c : cases) {
        state.list = c.list;
        ui::PluginsCatalogue screen(rig.actions, rig.session, {});
        screen.arrange(c.width);
        EXPECT_EQ(screen.columnCount(), c.columns) << c.width;
        if (c.cell > 0) {
            EXPECT_EQ(screen.cellWidth(), c.cell) << c.width;
        }
        EXPECT_LE(screen.cellWidth(), c.list ? c.width : 420) << c.width;
    }
}

// The list's status column says each product's state: a product of the
// library what it is on this computer, the others their price.
TEST(PluginsCatalogue, TheStatusColumnSaysEveryStateOfTheList) {
    CatalogueRig rig;
    ui::catalogueViewState(false).list = true;
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    screen.arrange(1280);
    std::map<juce::String, std::pair<juce::String, juce::String>> said;
    for (std::size_t j = 0; j < screen.shownRows().size(); ++j) {
        const ui::CardFacts facts = screen.columnFacts(j);
        said[screen.shownRows()[j]->product->key()] = {
            facts.statusText, facts.priceText.isNotEmpty() ? facts.priceText : facts.versionText};
    }
    const juce::String update = ui::text(ui::Text::cardUpdate);
    EXPECT_EQ(said["aurelia"], std::make_pair(ui::text(ui::Text::cardInstalled), juce::String("v2.1.0")));
    EXPECT_EQ(said["brisk"].first, update);
    EXPECT_TRUE(said["brisk"].second.startsWith("v2.0.0")) << said["brisk"].second;
    EXPECT_EQ(said["cedar"].first, ui::text(ui::Text::filterTodo));  // owned, not installed: no longer empty
    EXPECT_EQ(said["dune"].second, "29 EUR");
}

// Every grid card's footer starts at the card's left edge: the action
// button where a card without one says its status.
TEST(PluginsCatalogue, GridButtonsStandAtTheCardsLeftEdge) {
    CatalogueRig rig;
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    screen.arrange(1280);
    int buttons = 0;
    for (std::size_t j = 0; j < screen.shownRows().size(); ++j)
        if (auto* button = screen.actionButton(j); button != nullptr && button->isVisible()) {
            ++buttons;
            EXPECT_EQ(button->getX(), screen.rowButton(j)->getX());
            EXPECT_EQ(button->getBottom(), screen.rowButton(j)->getBottom());
        }
    EXPECT_GT(buttons, 0);
}

TEST(PluginsCatalogue, RowsOpenTheirProductAndABeingRemovedProductCannotBeActedOn) {
    CatalogueRig rig;
    rig.removing.insert("brisk");
    ui::PluginsCatalogue screen(rig.actions, rig.session, {});
    screen.arrange(1280);
    for (std::size_t j = 0; j < screen.shownRows().size(); ++j) {
        const auto key = screen.shownRows()[j]->product->key();
        if (auto* button = screen.actionButton(j)) {
            EXPECT_EQ(button->isEnabled(), key != "brisk") << key;
        }
        if (key == "cedar") {
            screen.rowButton(j)->triggerClick();
            look_tests::pump(5);
            EXPECT_TRUE(rig.showed(ui::Page::product, "cedar"));
            ASSERT_NE(screen.creatorLink(j), nullptr);
            screen.creatorLink(j)->triggerClick();
            look_tests::pump(5);
            EXPECT_TRUE(rig.showed(ui::Page::creator, "atelier-ondes"));
        }
    }
}

}  // namespace
}  // namespace catalogue_testing
