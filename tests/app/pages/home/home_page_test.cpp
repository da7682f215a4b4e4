// The home page: its release list and the memory that keeps its order, the
// featured product and its controls, the notices and their rows (grouping,
// rows that leave and slide), what it tells screen readers, how its rows fit
// the side column, its motion on an injected clock and its measures.
#include <gtest/gtest.h>

#include <numeric>

#include "app/look/look_and_feel.h"
#include "app/look/reduced_motion.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/ui_clock.h"
#include "app/pages/home/home_page.h"
#include "common/names/names.h"
#include "tests/app/look/render_files.h"
#include "tests/app/pages/catalogue_rig.h"

namespace {

using namespace torva::nexory;
using cards_testing::InLanguage;
using cards_testing::product;
using cards_testing::record;
using cards_testing::utf8;

// Builds home pages over a rig of made-up products and checks their state directly, with few full
// paints. Each test fills the rig's session, constructs a page, sizes it and then reads its
// controls, rows, measures or spoken titles. The page keeps its choice, row positions and
// slow-frame flag in process-wide home states, which lets one page continue from another; HomeRig
// clears them before and after each test. Time comes from the rig's clock, so motion tests advance
// it and call the timer callbacks by hand, while the picture tests pump the real message loop.
template <class Control>
juce::String titleOf(Control* c) {
    // A marker rather than an empty string, because an empty title is what several tests expect of
    // a control with nothing to say.
    if (c == nullptr) return "<none>";
    return c->createAccessibilityHandler()->getTitle();
}

template <class Control>
juce::String valueOf(Control* c) {
    // Kept in a local, since the value interface belongs to the handler and would go with it.
    // Unlike titleOf, this needs a control that exists.
    auto handler = c->createAccessibilityHandler();
    auto* value = handler->getValueInterface();
    return value != nullptr ? value->getCurrentValueAsString() : juce::String();
}

// A catalogue record with its stage set, as the tests need for products still in beta.
juce::DynamicObject::Ptr staged(const juce::String& id, const char* stage) {
    auto r = record(id);
    r->setProperty("stage", stage);
    return r;
}

// The shared setup of these tests. It clears the ordinary home states, not those of the public
// view, and puts the page's clock under the test's control. Pages built on it must be gone before
// it is.
struct HomeRig : catalogue_testing::Rig {
    double clock = 1000;
    HomeRig() {
        ui::homeTextsState(false) = {};
        ui::homeState(false) = {};
        // The lambda reads this object's clock, so the destructor has to take it out again before
        // the member disappears.
        ui::setClock([this] { return clock; });
        reducedMotionHook() = {};
    }
    ~HomeRig() {
        ui::setClock({});
        reducedMotionHook() = {};
        ui::homeTextsState(false) = {};
        ui::homeState(false) = {};
    }
    // Makes p0, p1 and so on, none of them in the library, so the tests can name products by their
    // position.
    void released(int n) {
        for (int i = 0; i < n; ++i) add(product("p" + juce::String(i), "Plug " + juce::String(i), false));
    }
    // A product with 1.0.0 installed while 2.1.0 is out: an update notice.
    void outdated(const juce::String& id) {
        add(product(id, "Old " + id, true));
        installed(id, "1.0.0");
    }
    // A public beta in the library, not installed: a beta access.
    void betaAccess(const juce::String& id) { add(product(id, "Beta " + id, true, staged(id, "beta_public"))); }
};

// Copies the keys out of the pointers, so the orders can be compared as plain strings.
juce::StringArray keysOf(const std::vector<const ui::ProductState*>& list) {
    juce::StringArray keys;
    for (const auto* p : list) keys.add(p->key());
    return keys;
}

TEST(HomeReleaseList, OrderIsKeptForThirtyMinutesOfRefreshesOnly) {
    HomeRig rig;
    rig.released(3);
    ui::HomeListMemory memory;
    // A fixed time in milliseconds, so the edge of the thirty minutes (1,800,000 ms) can be hit
    // exactly.
    const std::int64_t t0 = 1'800'000'000'000;
    EXPECT_EQ(keysOf(ui::releaseList(rig.session, memory, false, t0)), juce::StringArray({"p0", "p1", "p2"}));
    // p1 joins the library: fresh order would put it last.
    rig.session.products[1].inLibrary = true;
    const juce::StringArray fresh{"p0", "p2", "p1"};
    // One millisecond short of the limit: the refresh keeps the old order although p1 would now go
    // last.
    EXPECT_EQ(keysOf(ui::releaseList(rig.session, memory, true, t0 + 1'799'999)), juce::StringArray({"p0", "p1", "p2"}));
    // If each refresh renewed the stamp, a page refreshed often enough would never take the fresh
    // order.
    EXPECT_EQ(memory.orderStamp, t0) << "a kept order keeps its stamp";
    EXPECT_EQ(keysOf(ui::releaseList(rig.session, memory, false, t0 + 1000)), fresh) << "a new visit";

    ui::HomeListMemory old;
    ui::releaseList(rig.session, old, false, t0);
    rig.session.products[1].inLibrary = false;
    // Exactly at the limit, with p1 out of the library again, so the kept and the fresh order are
    // the same here and either would do. The next call comes 1,800,001 ms after this one and
    // 3,600,001 ms after the first, which is past the limit whether or not this call renewed the
    // stamp.
    EXPECT_EQ(keysOf(ui::releaseList(rig.session, old, true, t0 + 1'800'000)), juce::StringArray({"p0", "p1", "p2"}));
    rig.session.products[1].inLibrary = true;
    EXPECT_EQ(keysOf(ui::releaseList(rig.session, old, true, t0 + 1'800'000 + 1'800'001)), fresh) << "past 30 minutes";
}

TEST(HomeReleaseList, PromotionsOrAReorderedCatalogueTakeTheFreshOrder) {
    HomeRig rig;
    rig.released(3);
    ui::HomeListMemory memory;
    const std::int64_t now = juce::Time::currentTimeMillis();
    ui::releaseList(rig.session, memory, false, now);
    rig.session.products[1].inLibrary = true;
    // p2 goes on promotion: it moves first.
    auto* sale = rig.session.products[2].product.getDynamicObject();
    sale->setProperty("promo", cards_testing::promo(20, "2099-01-31T23:00:00Z"));
    sale->setProperty("price", "29 EUR");
    sale->setProperty("buyPath", "/products/p2/buy");
    // A refresh only 10 ms later, well inside the thirty minutes: it is the new promotion that
    // sets the kept order aside. p1, now in the library, goes last in the same pass.
    const auto promoted = keysOf(ui::releaseList(rig.session, memory, true, now + 10));
    EXPECT_EQ(memory.promoted, juce::StringArray({"p2"}));
    EXPECT_EQ(promoted, juce::StringArray({"p2", "p0", "p1"})) << "the fresh order, not the kept one";

    memory.currentKey = "p1";
    // The catalogue goes from p0, p1, p2 to p2, p1, p0 with the same products in it. The
    // remembered choice is dropped even though p1 itself is still there.
    std::swap(rig.session.products[0], rig.session.products[2]);
    ui::releaseList(rig.session, memory, true, now + 20);
    EXPECT_TRUE(memory.currentKey.isEmpty()) << "known products in another order";
}

TEST(HomePage, BuildsNoControlWhenNothingListedIsReleased) {
    HomeRig rig;
    rig.add(product("b1", "Beta One", true, staged("b1", "beta_public")));
    rig.add(product("b2", "Beta Two", true, staged("b2", "beta_closed")));
    ui::HomePage page(rig.actions, rig.session);
    // Betas alone make no list. The same public beta beside one released product does get a place,
    // as the test with r1 below shows.
    EXPECT_TRUE(page.releaseProducts().empty());
    EXPECT_EQ(page.getNumChildComponents(), 0);
    EXPECT_EQ(page.arrange(1440), 0);
    EXPECT_EQ(page.titleInkLeft(), 0);
}

TEST(HomePage, FiveCardsAndThePagerWrapsOverTheWholeList) {
    HomeRig rig;
    rig.released(7);
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    // Seven products but five cards: the featured index runs over the list, not over the cards.
    EXPECT_EQ(page.cards.size(), 5u);
    page.selectProduct(4);
    page.moveFeatured(true);
    EXPECT_EQ(page.currentIndex(), 5) << "the sixth product has no card";
    page.moveFeatured(true);
    // From 5 this goes to 6, the last of the seven, and then round to 0.
    page.moveFeatured(true);
    EXPECT_EQ(page.currentIndex(), 0) << "next from the last goes to the first";
    page.moveFeatured(false);
    EXPECT_EQ(page.currentIndex(), 6);
    // Each switch also writes the key to the shared state, from which a later page takes up the
    // choice.
    EXPECT_EQ(ui::homeTextsState(false).currentKey, "p6");
    page.selectProduct(9);
    EXPECT_EQ(page.currentIndex(), 6) << "out of range does nothing";
}

TEST(HomePage, OneReleasedProductStaysFeaturedAndBetaCardsOpenTheirPage) {
    HomeRig rig;
    rig.add(product("b1", "Beta One", true, staged("b1", "beta_public")));
    rig.add(product("r1", "Released", false));
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    ASSERT_EQ(page.releaseProducts().size(), 2u);
    // Where the beta stands in the list is not assumed: the released product's index is read and
    // the beta is the other of the two.
    const int released = page.currentIndex();
    EXPECT_EQ(page.featured()->key(), "r1");
    page.moveFeatured(true);
    // Next and previous pass over products that are not released, so with a single released one
    // both come back to it.
    EXPECT_EQ(page.currentIndex(), released);
    page.moveFeatured(false);
    EXPECT_EQ(page.currentIndex(), released);
    const int beta = released == 0 ? 1 : 0;
    page.cards[static_cast<std::size_t>(beta)]->triggerClick();
    // triggerClick only posts the click, so the message loop has to run before its effect can be
    // seen here and in the tests below.
    look_tests::pump(3);
    EXPECT_TRUE(rig.showed(ui::Page::product, "b1"));
    EXPECT_EQ(page.currentIndex(), released);
}

TEST(HomePage, TheChosenProductComesBackOnTheNextPage) {
    HomeRig rig;
    rig.released(3);
    {
        ui::HomePage page(rig.actions, rig.session);
        // This page is destroyed before the next one is built, so the choice can only travel
        // through the shared home state.
        page.selectProduct(2);
    }
    ui::HomePage again(rig.actions, rig.session);
    EXPECT_EQ(again.featured()->key(), "p2");
}

TEST(HomePage, TheMainButtonFollowsTheInstallItStarts) {
    HomeRig rig;
    rig.add(product("owned", "Owned", true));
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    // The action is worked out again on each call: the same page, never rebuilt, goes from idle
    // through installing to checking as the rig changes.
    const ui::HeroAction idle = page.heroAction();
    ASSERT_TRUE(idle.installs);
    EXPECT_EQ(idle.style, 0);
    EXPECT_NE(idle.icon, nullptr);
    EXPECT_TRUE(page.heroButton->isVisible());
    page.pressHero();
    EXPECT_EQ(rig.installs, juce::StringArray({"owned"}));

    rig.running("owned", 40);
    EXPECT_EQ(page.heroAction().label, ui::textWith(ui::Text::installProgress, {{"percent", "40"}}));
    EXPECT_EQ(page.heroAction().percent, 40);
    rig.clock += 1000;  // past the double-press guard
    page.pressHero();
    EXPECT_EQ(rig.installs.size(), 1) << "nothing while it installs";

    rig.progress = {};
    // Checking without any progress is still busy, but reports 0 percent.
    rig.checking.insert("owned");
    const ui::HeroAction checking = page.heroAction();
    EXPECT_TRUE(checking.busy);
    EXPECT_EQ(checking.percent, 0);
    EXPECT_EQ(checking.label, utf8("Vérification…"));
    // The spoken title joins the button's current label and the product's name, since the label
    // alone would not tell which product is meant.
    EXPECT_EQ(titleOf(page.heroButton), utf8("Vérification… Owned"));
}

TEST(HomePage, TheShownSlidesPicturesStayOnceNoHomePageHasShownForAWhile) {
    HomeRig rig;
    for (auto& p : catalogue_testing::sampleProducts()) rig.add(p);
    const auto images = catalogue_testing::loadPictures(rig.session);
    ui::HomePage::forgetHeroPictures();
    // A visit: the page built, painted and left.
    const auto visit = [&] {
        ui::HomePage page(rig.actions, rig.session);
        page.setSize(1440, 900);
        page.setSize(1440, page.arrange(1440));
        (void)look_tests::renderOf(page);
        EXPECT_TRUE(ui::HomePage::heroPicturesKept());
    };
    visit();
    // Real time passes here, as the wait is not on the rig's clock.
    look_tests::pump(1500);
    EXPECT_TRUE(ui::HomePage::heroPicturesKept());
    // Back within the wait: it starts again from this visit.
    visit();
    // 3,500 ms after the first visit but only 2,000 after the second.
    look_tests::pump(2000);
    EXPECT_TRUE(ui::HomePage::heroPicturesKept()) << "the first visit's wait still counted";
    // Past the wait, what a switch back paints first stays: the shown
    // slide's renders, and no other slide's.
    look_tests::pump(3300);
    EXPECT_TRUE(ui::HomePage::heroPicturesKept());
    EXPECT_EQ(ui::HomePage::heroSlidesWithCopies(), 1u);
}

// The sample catalogue's home page at 1440 wide, laid out, its pictures
// loaded and no render of the hero kept from an earlier case.
struct SampleHome {
    // Members are built in this order and the order matters: the images' initialiser fills the rig
    // and loads its pictures, and only then is the page constructed over them.
    HomeRig rig;
    std::shared_ptr<ui::CatalogueImages> images = [this] {
        for (auto& p : catalogue_testing::sampleProducts()) rig.add(p);
        auto loaded = catalogue_testing::loadPictures(rig.session);
        ui::HomePage::forgetHeroPictures();
        return loaded;
    }();
    ui::HomePage page{rig.actions, rig.session};
    SampleHome() {
        page.setSize(1440, 900);
        page.setSize(1440, page.arrange(1440));
    }
};

// A round of the rotation paints every slide; only the slide shown and the
// one before it keep their copies, whatever the budget would allow.
TEST(HomePage, ARoundOfSlidesKeepsTheCopiesOfTheSlideShown) {
    SampleHome home;
    auto& page = home.page;
    const int slides = page.releasedCount();
    ASSERT_GE(slides, 4);
    for (int i = 0; i < slides; ++i) {
        page.selectProduct(i);
        (void)look_tests::renderOf(page);
        EXPECT_EQ(ui::HomePage::heroSlidesWithCopies(), 1u) << "after slide " << i;
    }
    // A step back, one on, back again and a jump to the first: the order in which slides are shown
    // must not let copies pile up.
    for (const int i : {slides - 2, slides - 1, slides - 2, 0}) {
        page.selectProduct(i);
        (void)look_tests::renderOf(page);
        EXPECT_EQ(ui::HomePage::heroSlidesWithCopies(), 1u) << "at slide " << i;
    }
    ui::HomePage::forgetHeroPictures();
}

// The slab under the floating cover depends on the cover's shape, not its
// picture: a slide whose cover has the shape of the slide shown takes its
// slab instead of making one.
TEST(HomePage, SlidesWhoseCoversShareAShapeShareTheirSlab) {
    SampleHome home;
    auto& page = home.page;
    const auto& images = home.images;
    const auto shapeOf = [&] {
        const juce::Image cover = images->request(page.featured()->field("coverPath"));
        // Sizes are reduced to their ratio, so 1200 by 800 and 600 by 400 both become 3 by 2. An
        // image with no size has a divisor of 0, which std::max turns into 1 to avoid dividing by
        // zero.
        const int w = cover.getWidth(), h = cover.getHeight(), d = std::gcd(w, h);
        return std::make_pair(w / std::max(d, 1), h / std::max(d, 1));
    };
    (void)look_tests::renderOf(page);
    std::vector<std::pair<int, int>> shapes{shapeOf()};
    // The counter covers the whole run, so only its growth from here is compared.
    const int before = ui::heroSlabsMade();
    int expected = 0;
    for (int i = 0; i < static_cast<int>(page.releaseProducts().size()); ++i) {
        // The slide already on show is passed over, so each selection below moves to another one.
        if (!page.isReleasedAt(i) || i == page.currentIndex()) continue;
        page.selectProduct(i);
        (void)look_tests::renderOf(page);
        const auto shape = shapeOf();
        const std::size_t n = shapes.size();
        // Compared with the slide just before only, because a slab is taken from the slide shown
        // and not from older ones. Shapes A, A, B, A would therefore expect two new slabs, the
        // second A being made again.
        expected += shape != shapes[n - 1];
        shapes.push_back(shape);
    }
    // If every step changed shape, the count would match even without any sharing, so the sample
    // catalogue must hold at least one pair of neighbours alike.
    ASSERT_LT(expected, static_cast<int>(shapes.size()) - 1) << "no slide shares a shape with the one before it";
    EXPECT_EQ(ui::heroSlabsMade() - before, expected);
    ui::HomePage::forgetHeroPictures();
}

TEST(HomeGreeting, OneWordOfTheListForTheWholeRun) {
    HomeRig rig;
    const juce::StringArray french{"Hey", "Salut", "Hello", "Yo", "Bienvenue"};
    const juce::StringArray english{"Hey", "Hi", "Hello", "Yo", "Welcome"};
    const juce::String word = ui::pickGreeting();
    // Which word comes up is not fixed, so the test works from its position: "Salut" in French has
    // to become "Hi" in English.
    const int position = french.indexOf(word);
    EXPECT_GE(position, 0);
    {
        InLanguage en(appearance::Language::english);
        EXPECT_EQ(ui::pickGreeting(), english[position]);
    }
    // French is back once the scope above ends, and the choice has not been drawn again.
    EXPECT_EQ(ui::pickGreeting(), word);
    rig.released(1);
    // A name of spaces alone counts as none and leaves no trailing space after the word; the name
    // further down loses its outer spaces.
    rig.session.displayName = "   ";
    ui::HomePage page(rig.actions, rig.session);
    EXPECT_EQ(page.greetingLine(), word);
    rig.session.displayName = " Ana ";
    EXPECT_EQ(page.greetingLine(), word + " Ana");
}

TEST(HomeNotices, RestoredProductsGetOneRowWhileGoingBackMakesSense) {
    HomeRig rig;
    rig.add(product("gone", "Gone", true));                 // not installed: a row
    rig.add(product("current", "Current", true));           // installed in its version: none
    rig.installed("current", "2.1.0");
    rig.add(product("foreign", "Foreign", false));          // not in the library: none
    // The last entry names a product that is not in the catalogue at all, which must be passed
    // over without a row.
    rig.session.migration.restored = {{"id-gone", "gone", false},
                                      {"id-current", "current", false},
                                      {"id-foreign", "foreign", false},
                                      {"id-missing", "nowhere", false}};
    auto notices = ui::homeNotices(rig.session);
    int restored = 0;
    for (const auto& n : notices)
        if (n.kind == ui::Notice::restored) {
            ++restored;
            // The notice carries the migration's id, not the product's key "gone".
            EXPECT_EQ(n.key, "id-gone");
            EXPECT_EQ(n.title, "Gone");
            EXPECT_EQ(n.action, ui::text(ui::Text::migrationBackButton));
            EXPECT_TRUE(n.flag);
        }
    EXPECT_EQ(restored, 1);
    // The bell already announces it (a retry offered): no second row.
    rig.session.migration.restored[0].retry = true;
    restored = 0;
    for (const auto& n : ui::homeNotices(rig.session)) restored += n.kind == ui::Notice::restored ? 1 : 0;
    EXPECT_EQ(restored, 1);
}

TEST(HomeNotices, UpdatesAreGroupedOnlyWhenSeveralCanBeAskedForTogether) {
    struct Case {
        int updates;
        bool installAll;
        std::size_t rows;
        bool grouped;
    };
    // Two updates make one grouped row when the rig offers an install-all action and two rows when
    // it does not; a single update is not grouped even with the action there.
    for (const Case c : {Case{2, true, 1, true}, Case{2, false, 2, false}, Case{1, true, 1, false}}) {
        HomeRig rig;
        rig.released(1);
        for (int i = 0; i < c.updates; ++i) rig.outdated("u" + juce::String(i));
        if (!c.installAll) rig.actions.installAll = {};
        ui::HomePage page(rig.actions, rig.session);
        SCOPED_TRACE(c.updates);
        EXPECT_EQ(page.noticeRows().size(), c.rows);
        EXPECT_EQ(page.updateAllButton != nullptr, c.grouped);
        // The group still lists its members, so one row here stands for two updates.
        EXPECT_EQ(page.grouped().size(), c.grouped ? static_cast<std::size_t>(c.updates) : 0u);
        if (c.grouped) {
            page.updateAllButton->triggerClick();
            look_tests::pump(3);
            ASSERT_EQ(rig.installAlls.size(), 1u);
            // One request carrying both keys, not one request for each.
            EXPECT_EQ(rig.installAlls[0], juce::StringArray({"u0", "u1"}));
            // grouped() gives indexes into the notices, which lead to each member's own button;
            // this one asks for u1 alone.
            page.noticeButtons[static_cast<std::size_t>(page.grouped()[1])]->triggerClick();
            look_tests::pump(3);
            EXPECT_EQ(rig.installs, juce::StringArray({"u1"}));
            EXPECT_TRUE(rig.shown.empty()) << "the page stays";
        }
    }
}

TEST(HomeNotices, ABusyRowLeavesAndTheRowsBelowSlide) {
    HomeRig rig;
    // Without install-all the two updates stay separate rows, so one can leave while the other
    // slides.
    rig.actions.installAll = {};
    rig.released(1);
    rig.outdated("a");
    rig.outdated("b");
    // Marks a as busy while the first page shows it, which is what makes its row leave visibly
    // later on.
    rig.checking.insert("a");
    float oldTop = 0;
    {
        ui::HomePage page(rig.actions, rig.session);
        page.setSize(1440, 900);
        ASSERT_EQ(page.noticeRows().size(), 2u);
        // The first page is needed for its layout: the second one slides its rows from the
        // positions this one left behind.
        oldTop = page.noticeRows()[1].rowBounds.getY();
    }
    // a's update is installed: its notice goes.
    rig.checking.clear();
    rig.session.installed.copies.clear();
    rig.installed("b", "1.0.0");
    // With 2.1.0 installed a is up to date and has no notice, while b at 1.0.0 keeps its own.
    rig.installed("a", "2.1.0");
    rig.clock = 5000;
    ui::HomePage page(rig.actions, rig.session);
    // Known from construction on, by comparing the remembered rows with the new ones, before any
    // layout.
    ASSERT_EQ(page.rowMemory().leaving.size(), 1u);
    page.setSize(1440, 900);
    ASSERT_EQ(page.noticeRows().size(), 1u);
    const auto& row = page.noticeRows()[0];
    const float dy = oldTop - row.rowBounds.getY();
    EXPECT_GT(dy, 100.0f);
    // The row's bounds are already the final ones; an offset equal to the whole distance draws it
    // where it stood before.
    EXPECT_FLOAT_EQ(row.slideOffset, dy) << "nothing moves during the first 160 ms";
    EXPECT_TRUE(page.animating());

    struct Step {
        double at;
        float offset;
        std::size_t leaving;
    };
    // At 160 ms the leaving row is gone and the slide starts. At 335 ms, 175 of its 350 ms have
    // passed, and half the time leaves 0.5 cubed, or 0.125, of the distance. At 510 ms nothing is
    // left.
    for (const Step s : {Step{100, dy, 1}, Step{160, dy, 0}, Step{335, dy * 0.125f, 0}, Step{510, 0, 0}}) {
        rig.clock = 5000 + s.at;
        page.slideRows();
        SCOPED_TRACE(s.at);
        EXPECT_NEAR(page.noticeRows()[0].slideOffset, s.offset, 0.01);
        EXPECT_EQ(page.rowMemory().leaving.size(), s.leaving);
    }
    EXPECT_FALSE(page.slideRows()) << "settled";
    // The real button has to end up with its painted row, or clicks would land beside it.
    EXPECT_EQ(page.noticeButtons[0]->getY(), page.noticeRows()[0].buttonBounds.getY());
}

TEST(HomeNotices, QuietRowsAndReducedMotionNeitherLeaveNorSlide) {
    // Two separate reasons for stillness: in the first run a was not busy when its notice went,
    // and in the second it was busy but motion is reduced.
    for (const bool reduced : {false, true}) {
        HomeRig rig;
        rig.actions.installAll = {};
        rig.released(1);
        rig.outdated("a");
        rig.outdated("b");
        if (reduced) {
            rig.checking.insert("a");
            reducedMotionHook() = [] { return true; };
        }
        {
            ui::HomePage page(rig.actions, rig.session);
            page.setSize(1440, 900);
        }
        rig.checking.clear();
        rig.session.installed.copies.clear();
        rig.installed("b", "1.0.0");
        ui::HomePage page(rig.actions, rig.session);
        page.setSize(1440, 900);
        SCOPED_TRACE(reduced);
        EXPECT_TRUE(page.rowMemory().leaving.empty());
        EXPECT_EQ(page.noticeRows()[0].slideOffset, 0.0f);
    }
}

TEST(HomeSpoken, WhatThePageTellsScreenReaders) {
    HomeRig rig;
    rig.released(1);
    {
        ui::HomePage page(rig.actions, rig.session);
        page.setSize(1440, 900);
        // With a single released product there is no position to announce, so the title is empty.
        EXPECT_EQ(titleOf(page.positionSpoken), "");
        EXPECT_EQ(titleOf(page.upToDateSpoken), utf8("Tout est à jour"));
        EXPECT_EQ(titleOf(page.versionLine), "Harbelle Nexory " + juce::String(names::version));
        EXPECT_EQ(titleOf(page.accountButton), "Mon compte Membre");
    }
}

TEST(HomeSpoken, GroupedUpdatesAndThePosition) {
    HomeRig rig;
    rig.released(2);
    rig.outdated("u0");
    rig.outdated("u1");
    // u1 is waiting in the queue and u0 is not, so the two grouped rows below speak different
    // values.
    rig.queue.products = {"u1"};
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    ASSERT_GE(page.releasedCount(), 2);
    page.selectProduct(0);
    EXPECT_EQ(titleOf(page.positionSpoken), "1 / " + juce::String(page.releasedCount()));
    EXPECT_EQ(titleOf(page.upToDateSpoken), "");
    EXPECT_EQ(titleOf(page.updatesHeadingSpoken), utf8("2 mises à jour"));
    EXPECT_EQ(titleOf(page.updatesMoreSpoken), "") << "both rows shown";
    ASSERT_EQ(page.groupedSpokens.size(), 2u);
    // A queued row gives its state in place of the version step that the idle row reads out.
    EXPECT_EQ(valueOf(page.groupedSpokens[1]), "En attente");
    EXPECT_EQ(valueOf(page.groupedSpokens[0]), utf8("1.0.0 → 2.1.0"));
    EXPECT_EQ(titleOf(page.noticesSpoken), "Notifications");
    // Counts both updates although they share a single grouped row.
    EXPECT_EQ(valueOf(page.noticesSpoken), "2");
    {
        // The page is not rebuilt for the other language: the text is looked up when the title is
        // asked for.
        InLanguage en(appearance::Language::english);
        EXPECT_EQ(titleOf(page.updatesHeadingSpoken), "2 updates");
    }
}

TEST(HomeSpoken, AccessButtonsFollowTheirInstall) {
    HomeRig rig;
    rig.released(1);
    rig.betaAccess("b1");
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    ASSERT_EQ(page.accessButtons.size(), 1u);
    auto* button = page.accessButtons[0];
    const juce::String version = page.pageAccesses()[0].version;
    EXPECT_EQ(titleOf(button), utf8("Installer la bêta ") + version + " de Beta b1");
    EXPECT_EQ(valueOf(button), "Installer");
    rig.running("b1", 45);
    EXPECT_EQ(titleOf(button), "45 % Beta b1");
    EXPECT_EQ(valueOf(button), "45 %");
    const int width = static_cast<int>(button->getProperties()["width"]);
    // The button is at least wide enough for "100 %" plus 26, so it does not change width as the
    // percentage gains digits.
    EXPECT_GE(width, static_cast<int>(std::ceil(ui::textWidth(console::font(2, 11.5f), "100 %") + 26)));
    button->triggerClick();
    look_tests::pump(3);
    EXPECT_TRUE(rig.installs.isEmpty()) << "nothing while it installs";
    // The same button works again as soon as the progress is cleared, with no rebuild of the page.
    rig.progress = {};
    button->triggerClick();
    look_tests::pump(3);
    EXPECT_EQ(rig.installs, juce::StringArray({"b1"}));
}

// A beta install pressed on its access row that fails keeps its reason on
// that row until the next try, as an update row does.
TEST(HomeRows, AFailedBetaInstallStaysOnTheAccessRowPressed) {
    HomeRig rig;
    rig.released(1);
    rig.betaAccess("b1");
    const juce::String reason = "The beta could not be installed.";
    rig.actions.failure = [&](const juce::String& key) { return key == "b1" ? reason : juce::String(); };
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    ASSERT_EQ(page.pageAccesses().size(), 1u);
    const ui::HomeCard& access = page.pageAccesses()[0];
    EXPECT_EQ(page.accessLine(access), reason);
    // The failure hook still returns its reason here: being queued simply goes before it.
    rig.queue.products.add("b1");
    EXPECT_EQ(page.accessLine(access), ui::text(ui::Text::installQueued)) << "the next try takes it back";
    rig.queue = {};
    rig.actions.failure = {};
    EXPECT_EQ(page.accessLine(access), access.label);
}

TEST(HomeSpoken, ThePublicViewSaysPublicAccount) {
    HomeRig rig;
    // The public view has home states of its own, which HomeRig does not clear; this test empties
    // them here and resets them at its end.
    ui::homeTextsState(true) = {};
    rig.released(1);
    rig.session.publicView = true;
    ui::HomePage page(rig.actions, rig.session);
    EXPECT_EQ(valueOf(page.accountButton), "Compte public");
    ui::resetHomePublicView();
}

TEST(HomeRows, RowsTakeTheirHeightAndHideInOrder) {
    HomeRig rig;
    rig.actions.installAll = {};
    rig.released(1);
    rig.session.updateNotice = ui::text(ui::Text::nexoryUpdateServiceStopped);  // with an extra line
    rig.outdated("u0");
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    const auto& rows = page.noticeRows();
    ASSERT_EQ(rows.size(), 2u);
    // A plain row is 106 high and the extra line adds 16. With the gap of 10 the second row starts
    // 132 below the top of the first.
    EXPECT_FLOAT_EQ(rows[0].rowBounds.getHeight(), 106.0f + 16.0f);
    EXPECT_FLOAT_EQ(rows[1].rowBounds.getHeight(), 106.0f);
    EXPECT_FLOAT_EQ(rows[1].rowBounds.getY(), rows[0].rowBounds.getBottom() + 10);
    // The button sits 78 below its row's top, rounded to a whole pixel because component bounds
    // are integers.
    EXPECT_EQ(rows[0].buttonBounds.getY(), static_cast<int>(std::lround(rows[0].rowBounds.getY() + 78)));
}

TEST(HomeRows, AShortSideColumnShowsPartOfTheGroupAndNoAccess) {
    HomeRig rig;
    rig.released(1);
    for (int i = 0; i < 8; ++i) rig.outdated("u" + juce::String(i));
    rig.betaAccess("b1");
    ui::HomePage page(rig.actions, rig.session);
    // Too short a page for eight grouped updates. With three of them shown, for example, the
    // spoken line has to say that five more are waiting.
    page.setSize(1200, 600);
    EXPECT_GE(page.shownGroupedRows(), 1);
    EXPECT_LT(page.shownGroupedRows(), 8);
    EXPECT_EQ(titleOf(page.updatesMoreSpoken),
              "+ " + juce::String(8 - page.shownGroupedRows()) + " en attente");
    // The group counts as one notice and it is shown, so the updates cut from it are not hidden
    // notices.
    EXPECT_EQ(page.hiddenNoticeCount(), 0);
}

TEST(HomeRows, AccessesStartBelowTheEmptyStateWhenThereIsNoNotice) {
    HomeRig rig;
    rig.released(1);
    rig.betaAccess("b1");
    rig.betaAccess("b2");
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    ASSERT_TRUE(page.pageNotices().empty());
    EXPECT_EQ(page.shownAccessRows(), 2);
    EXPECT_TRUE(page.accessButtons[1]->isVisible());
    const auto m = page.measures();
    // The first row's top is noticesTop + baseSize × 2.3; no rows add 42.
    EXPECT_GT(page.accessRowsTop(), 0.0f);
    // The button ends one inset short of the side column's right edge. With the margin of 30 and
    // side of 284 that this size gives, the inset is 284 × 0.064 = 18.176, within 13 to 22, and
    // the edge is 295.824, rounded to 296.
    EXPECT_EQ(page.accessButtons[0]->getRight(), static_cast<int>(std::lround(m.margin + m.side - std::clamp(m.side * 0.064f, 13.0f, 22.0f))));
}

TEST(HomeRows, ManyNoticesAreCountedAsHidden) {
    HomeRig rig;
    rig.actions.installAll = {};
    rig.released(1);
    for (int i = 0; i < 9; ++i) rig.outdated("u" + juce::String(i));
    rig.betaAccess("b1");
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    // -1 stands for no place at all, which is why the access button below is invisible.
    EXPECT_EQ(page.accessRowsTop(), -1.0f) << "accesses only when every row fitted";
    EXPECT_FALSE(page.accessButtons[0]->isVisible());
    int shown = 0;
    for (const auto& row : page.noticeRows()) shown += row.shown ? 1 : 0;
    EXPECT_GT(shown, 0);
    // Every notice is either shown or counted, so none is lost without a word.
    EXPECT_EQ(shown + page.hiddenNoticeCount(), 9);
    EXPECT_EQ(titleOf(page.noticesMoreSpoken), "+ " + juce::String(page.hiddenNoticeCount()) + " avis de plus");
    for (std::size_t i = 0; i < page.noticeRows().size(); ++i)
        if (!page.noticeRows()[i].shown) {
            // Once one row does not fit, none after it may be shown, or the list would have holes.
            for (std::size_t j = i; j < page.noticeRows().size(); ++j) EXPECT_FALSE(page.noticeRows()[j].shown);
            break;
        }
}

// Makes a plain move event with no buttons, clicks or drag, at a point in c's own coordinates. It
// does not change what senses.mouse returns, so tests that need both set both.
juce::MouseEvent moveAt(juce::Component& c, juce::Point<float> p) {
    static auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent(source, p, {}, 0, 0, 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), p,
                            juce::Time::getCurrentTime(), 0, false);
}

// A page of three released products whose view of the outside world is replaced: active and
// showing, with no card hovered and the pointer wherever the test puts it, or nowhere.
struct Moving : HomeRig {
    std::unique_ptr<ui::HomePage> page;
    std::optional<juce::Point<int>> mouse;
    Moving() {
        released(3);
        page = std::make_unique<ui::HomePage>(actions, session);
        page->setSize(1440, 900);
        page->senses.active = [] { return true; };
        page->senses.showing = [] { return true; };
        page->senses.mouse = [this] { return mouse; };
        page->senses.hoveredCard = [] { return -1; };
    }
    // The page goes first, while the mouse member that its senses read still exists.
    ~Moving() { page.reset(); }
    // The clock moves before the callback, so the page sees a frame that took dt milliseconds.
    void tick(double dt) {
        clock += dt;
        page->timerCallback();
    }
    // One check of the hero's rotation ms later; the featured index after it.
    int rotateAfter(double ms) {
        clock += ms;
        page->rotate();
        return page->currentIndex();
    }
};

TEST(HomeMotion, TheCardTiltsTowardsAMovingMouseAndBackAfter190ms) {
    Moving rig;
    rig.mouse = juce::Point<int>(1400, 100);
    rig.page->mouseMove(moveAt(*rig.page, rig.mouse->toFloat()));
    EXPECT_TRUE(rig.page->isTimerRunning());
    rig.tick(30);
    EXPECT_GT(rig.page->tilt().x, 0.0f);
    // Six ticks of 30 ms make 180 since the move, still inside the 190 during which the card keeps
    // tilting.
    for (int i = 0; i < 5; ++i) rig.tick(30);
    const float peak = rig.page->tilt().x;
    EXPECT_GT(peak, 0.1f);
    rig.tick(30);  // 210 ms after the move: back to rest
    EXPECT_LT(rig.page->tilt().x, peak);
    // Bounded, so a tilt that never settles fails the checks below instead of hanging the run.
    for (int i = 0; i < 100 && rig.page->isTimerRunning(); ++i) rig.tick(30);
    // Exactly zero, not merely close: the timer stops only once the card is fully at rest.
    EXPECT_EQ(rig.page->tilt(), juce::Point<float>());
    EXPECT_FALSE(rig.page->isTimerRunning());
}

// The shell's window made under a pointer that rests on the cover: the
// enter and the move to where the pointer already was tilt nothing.
TEST(HomeMotion, APointerThatDidNotMoveTiltsNothingUntilItMoves) {
    Moving rig;
    rig.mouse = juce::Point<int>(1400, 100);
    // The enter sets the starting position and the move then brings the same point, so there is no
    // distance to react to.
    rig.page->mouseEnter(moveAt(*rig.page, rig.mouse->toFloat()));
    rig.page->mouseMove(moveAt(*rig.page, rig.mouse->toFloat()));
    for (int i = 0; i < 6; ++i) rig.tick(30);
    EXPECT_EQ(rig.page->tilt(), juce::Point<float>());
    // Four pixels each way is enough to count as a real move.
    rig.mouse = juce::Point<int>(1396, 104);
    rig.page->mouseMove(moveAt(*rig.page, rig.mouse->toFloat()));
    rig.tick(30);
    EXPECT_GT(rig.page->tilt().x, 0.0f);
}

TEST(HomeMotion, SixSlowFramesSwitchTheViewsAnimationsOff) {
    Moving rig;
    rig.mouse = juce::Point<int>(1400, 100);
    const auto slowFrame = [&rig] {
        rig.page->mouseMove(moveAt(*rig.page, rig.mouse->toFloat()));  // keeps the tilt moving
        // 50 ms is long enough to count as a slow frame, while the 30 ms ticks of the tilt tests
        // are not.
        rig.tick(50);
    };
    for (int i = 0; i < 5; ++i) slowFrame();
    EXPECT_FALSE(ui::homeState(false).slow);
    slowFrame();
    EXPECT_EQ(rig.page->slowFrameCount(), 6);
    // The flag lives in the shared home state and not in the page, so the page built below starts
    // with its animations already off.
    EXPECT_TRUE(ui::homeState(false).slow);
    rig.page.reset();
    ui::HomePage later(rig.actions, rig.session);
    later.setSize(1440, 900);
    later.senses.showing = [] { return true; };
    later.selectProduct(1);
    EXPECT_EQ(later.switching(), 1.0f) << "no switch animation for the rest of the run";
    later.startAnimation();
    EXPECT_FALSE(later.isTimerRunning());
}

TEST(HomeMotion, TheFirstTickAfterRestTakes33ms) {
    Moving rig;
    rig.clock = 100000;
    // The clock stands at 100,000 with no earlier tick to measure from. Taking the difference from
    // 0 would count an enormous slow frame.
    rig.page->timerCallback();  // as after a layout start: lastTick 0
    EXPECT_EQ(rig.page->slowFrameCount(), 0);
    rig.page->startAnimation();
    rig.tick(60);
    // startAnimation notes the time, so this tick measures a true 60 ms and is counted.
    EXPECT_EQ(rig.page->slowFrameCount(), 1) << "the time since the start";
}

TEST(HomeMotion, ASwitchFadesInOver190msUnlessMotionIsReduced) {
    Moving rig;
    rig.page->selectProduct(1);
    EXPECT_FLOAT_EQ(rig.page->switching(), 0.55f);
    rig.tick(95);
    // Halfway through the 190 ms: 0.55 + 0.45 × 0.5 = 0.775. The next tick brings it to 195 ms,
    // past the end, and the value stops at 1.
    EXPECT_NEAR(rig.page->switching(), 0.775f, 0.001);
    rig.tick(100);
    EXPECT_FLOAT_EQ(rig.page->switching(), 1.0f);
    reducedMotionHook() = [] { return true; };
    rig.page->selectProduct(2);
    EXPECT_FLOAT_EQ(rig.page->switching(), 1.0f);
}

TEST(HomeMotion, AnInactiveWindowPutsEverythingAtRestAtOnce) {
    Moving rig;
    rig.mouse = juce::Point<int>(1400, 100);
    rig.page->mouseMove(moveAt(*rig.page, rig.mouse->toFloat()));
    rig.tick(30);
    rig.tick(30);
    ASSERT_NE(rig.page->tilt().x, 0.0f);
    rig.page->senses.active = [] { return false; };
    // 80 ms would be a slow frame in an active window; here it is not counted, and the tilt drops
    // to zero in one step instead of easing back.
    rig.tick(80);
    EXPECT_EQ(rig.page->tilt(), juce::Point<float>());
    EXPECT_EQ(rig.page->slowFrameCount(), 0);
}

// The featured product moves on by itself after the interval, unless the
// pointer or the keyboard is on the hero, motion is reduced or the window is
// behind another; a switch by hand starts the wait again.
TEST(HomeMotion, TheHeroMovesOnByItselfUnlessSomethingHoldsIt) {
    Moving rig;
    // Laid out first, because the pointer hold below depends on where the hero stands.
    rig.page->arrange(1440);
    const double interval = ui::HomePage::rotationInterval;
    const auto after = [&rig](double ms) { return rig.rotateAfter(ms); };
    // One millisecond short of the interval nothing moves, and the next one turns the slide.
    EXPECT_EQ(after(interval - 1), 0);
    EXPECT_EQ(after(1), 1);
    EXPECT_EQ(after(interval), 2);
    EXPECT_EQ(after(interval), 0) << "round to the first";

    rig.page->selectProduct(2);  // by hand: a whole interval again
    EXPECT_EQ(after(interval - 1), 2);
    // The selection by hand began a new wait, and from the last of three products the turn goes
    // round to 0.
    EXPECT_EQ(after(1), 0);

    struct Hold {
        const char* what;
        std::function<void()> on, off;
    };
    const Hold holds[] = {
        {"pointer over the hero", [&] { rig.mouse = juce::Point<int>(800, 200); }, [&] { rig.mouse.reset(); }},
        {"reduced motion", [] { reducedMotionHook() = [] { return true; }; }, [] { reducedMotionHook() = {}; }},
        {"window behind", [&] { rig.page->senses.active = [] { return false; }; },
         [&] { rig.page->senses.active = [] { return true; }; }},
    };
    for (const auto& hold : holds) {
        const int before = rig.page->currentIndex();
        hold.on();
        // Three intervals pass under the hold, and no turn is saved up for later.
        EXPECT_EQ(after(interval * 3), before) << hold.what;
        hold.off();
        // The last held check is where the wait begins, so a whole interval follows it before the
        // next turn.
        EXPECT_EQ(after(interval - 1), before) << hold.what << ": the wait starts when it lets go";
        EXPECT_NE(after(1), before) << hold.what;
    }
}

// Between turns the rotation's timer sleeps until the next one is due: it
// checks every 250 ms only while something holds the hero, and sleeps again
// once that lets go.
TEST(HomeMotion, TheRotationSleepsUntilTheNextTurnIsDue) {
    Moving rig;
    rig.page->arrange(1440);
    const int interval = static_cast<int>(ui::HomePage::rotationInterval);
    EXPECT_EQ(rig.page->rotationWait(), interval) << "built";
    EXPECT_EQ(rig.rotateAfter(1000), 0);
    // A check that comes early turns nothing and asks only for the time that remains.
    EXPECT_EQ(rig.page->rotationWait(), interval - 1000);
    EXPECT_EQ(rig.rotateAfter(interval - 1000), 1);
    EXPECT_EQ(rig.page->rotationWait(), interval) << "after a turn";

    rig.clock += 2000;
    rig.mouse = juce::Point<int>(800, 200);
    rig.page->mouseMove(moveAt(*rig.page, rig.mouse->toFloat()));
    // The move itself shortens the wait; otherwise the page would go on sleeping toward a turn
    // that the pointer now holds back.
    EXPECT_EQ(rig.page->rotationWait(), 250) << "the pointer on the hero holds it";
    EXPECT_EQ(rig.rotateAfter(250), 1);
    EXPECT_EQ(rig.page->rotationWait(), 250);
    rig.mouse.reset();
    EXPECT_EQ(rig.rotateAfter(250), 1);
    // The last held check was 250 ms before this one, and those 250 ms already count toward the
    // interval.
    EXPECT_EQ(rig.page->rotationWait(), interval - 250) << "a whole interval from the last check that held it";
    EXPECT_EQ(rig.rotateAfter(interval - 250), 2);
}

// With nobody at the page the hero goes round once and then rests, so an
// idle window stops waking; the pointer on the page sets it going again.
TEST(HomeMotion, TheHeroRestsAfterOneRoundAlone) {
    Moving rig;
    rig.page->arrange(1440);
    const double interval = ui::HomePage::rotationInterval;
    const auto after = [&rig](double ms) { return rig.rotateAfter(ms); };
    EXPECT_EQ(after(interval), 1);
    EXPECT_EQ(after(interval), 2);
    // Three turns over three products complete the round and bring back the first slide.
    EXPECT_EQ(after(interval), 0);
    EXPECT_EQ(after(interval * 5), 0) << "a whole round alone: it rests";

    // Only the event is sent and the mouse sense stays empty, so the move wakes the rotation
    // without holding it.
    rig.page->mouseMove(moveAt(*rig.page, juce::Point<float>(20, 880)));
    EXPECT_EQ(after(interval - 1), 0) << "woken: a whole interval first";
    EXPECT_EQ(after(1), 1);
}

// Whichever product is featured, the title starts and the buttons stand at
// the same place and the page keeps its height; a long name goes on two
// lines rather than shrinking far below the others.
TEST(HomeLayout, EverySlideSharesOneFrame) {
    HomeRig rig;
    rig.add(product("short", "Dune", false));
    auto longName = record("long");
    longName->setProperty("tagline", "A transparent limiter for the last step of a mix");
    longName->setProperty("price", "59 EUR");
    longName->setProperty("buyPath", "/products/long/acheter");
    rig.add(product("long", "Harbor Limiter Mastering Edition", false, longName));
    auto sale = record("sale");
    sale->setProperty("price", "29 EUR");
    sale->setProperty("buyPath", "/products/sale/acheter");
    sale->setProperty("promo", cards_testing::promo(25, "2099-01-31T23:59:59Z", "Winter"));
    rig.add(product("sale", "Brisk Comp", false, sale));
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    std::vector<int> buttonTops, heights, titleSizes;
    for (int i = 0; i < 3; ++i) {
        page.selectProduct(i);
        heights.push_back(page.arrange(1440));
        buttonTops.push_back(page.heroViewLink->getY());
        titleSizes.push_back(juce::roundToInt(page.measures().titleSize));
    }
    // Each slide is compared with the first, so a single one out of line fails.
    EXPECT_EQ(buttonTops, std::vector<int>(3, buttonTops[0]));
    EXPECT_EQ(heights, std::vector<int>(3, heights[0]));
    float size = 0;
    // titleLinesOf also writes the size it settled on into its second argument, which the next
    // line reads.
    EXPECT_EQ(page.titleLinesOf("Harbor Limiter Mastering Edition", size).size(), 2);
    // On two lines the long name is set more than 1.4 times as large as it would have to be to fit
    // on one.
    EXPECT_GT(size, page.fitTitleSize("Harbor Limiter Mastering Edition") * 1.4f);
    EXPECT_GE(titleSizes[1], titleSizes[0] * 0.7f) << "30 beside 70 no more";
    EXPECT_EQ(page.titleLinesOf("Dune", size).size(), 1);
}

TEST(HomeLayout, MeasuresOfTwoScreens) {
    HomeRig rig;
    rig.released(3);
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    page.arrange(1440);
    auto m = page.measures();
    EXPECT_EQ(m.margin, 30);
    EXPECT_EQ(m.topMargin, 25);
    EXPECT_EQ(m.side, 284);
    EXPECT_EQ(m.gap, 38);
    // The columns add up: 30 + 284 + 38 = 352 for the left edge, and 1440 - 352 - 30 = 1058 for
    // the width.
    EXPECT_EQ(m.mainLeft, 352);
    EXPECT_EQ(m.mainWidth, 1058);
    EXPECT_NEAR(m.baseSize, 14.392f, 0.0005f);
    EXPECT_EQ(m.coverHeight, 125);
    // The top bar lines its links up with the first letter's ink.
    EXPECT_GE(page.titleInkLeft(), 352);
    EXPECT_LT(page.titleInkLeft(), 352 + 12);
    EXPECT_EQ(page.accountButton->getX(), 30);
    EXPECT_EQ(page.accountButton->getWidth(), 284);
    // Three cards on a wide main column keep five columns.
    EXPECT_EQ(page.cards[1]->getX() - page.cards[0]->getX(), (1058 + m.cardGap) / 5);

    page.setSize(2400, 1400);
    page.arrange(2400);
    m = page.measures();
    // 591 × 0.00333 is 1.968, which gives 16.968; the next check holds the rounded 16.97 against
    // the same value.
    EXPECT_NEAR(m.baseSize, 15 + 591 * 0.00333f, 0.0005f);
    EXPECT_NEAR(m.baseSize, 16.97f, 0.005f);
}

TEST(HomeLayout, InAViewportItsHeightAndTopCount) {
    HomeRig rig;
    rig.released(3);
    juce::Component window;
    window.setSize(1440, 944);
    juce::Viewport viewport;
    window.addAndMakeVisible(viewport);
    // The window is 944 high and the viewport starts 44 down, so 900 are visible and the measures
    // must equal those of a bare page of 1440 by 900.
    viewport.setBounds(0, 44, 1440, 900);
    ui::HomePage page(rig.actions, rig.session);
    // The shell lays a page out as soon as it hands it to the viewport.
    viewport.setViewedComponent(&page, false);
    // The page is never sized here: arrange has to find the height through the viewport that holds
    // it.
    const int height = page.arrange(1440);
    EXPECT_NEAR(page.measures().baseSize, 14.392f, 0.0005f);
    EXPECT_EQ(page.measures().topMargin, 25);
    EXPECT_LE(height, 900) << "a page that fits needs no scroll bar";
    // The viewport does not own the page, so it gives it up before the page, a local declared
    // later, is destroyed.
    viewport.setViewedComponent(nullptr, false);
}

TEST(HomeLayout, OneProductHasNoArrowsAndAShortScreenScrolls) {
    HomeRig rig;
    rig.released(1);
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 600);
    EXPECT_FALSE(page.nextButton->isVisible());
    EXPECT_FALSE(page.previousButton->isVisible());
    // A width of 0 lays nothing out and gives a height of 0 rather than the usual minimum.
    EXPECT_EQ(page.arrange(0), 0);
    page.setSize(1440, 100);  // the visible height counts as 600 at least
    EXPECT_GE(page.arrange(1440), 600);
}

}  // namespace
