// The general layout blocks: how blocks stack, the columns block's widths
// and stretching, the banner's button rules, the hero's featured product
// and its layouts, and the title and text blocks' heights.
#include <gtest/gtest.h>

#include "app/actions/open_link.h"
#include "app/look/tokens.h"
#include "app/pages/catalogue/catalogue_view.h"
#include "app/pages/catalogue/hero_block.h"
#include "app/pages/catalogue/layout_blocks.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

// A block of a fixed height and spacing that records the heights asked of it.
class FixedBlock : public ui::Block {
public:
    // The default of 24 after a block counts in the column tests below, where most blocks are made
    // from a height alone.
    FixedBlock(Rig& rig, int h, int spaceBefore = 0, int spaceAfter = 24, int below = 0)
        : ui::Block(rig.actions, rig.session), height(h), b(spaceBefore), a(spaceAfter), o(below) {}
    // The width is ignored, so the expected positions depend on the stacking alone. A height of 0
    // makes the block count as hidden.
    int arrange(int) override { return height; }
    int before() override { return b; }
    int after() override { return a; }
    int overhang() override { return o; }
    int height, b, a, o;
};

// Builds by hand what a page layout would supply. Fields that are not listed stay unset, which is
// how the tests reach the blocks' behaviour for missing values.
layout::Block layoutBlock(const juce::String& type, std::initializer_list<std::pair<const char*, juce::var>> fields) {
    layout::Block block;
    block.type = type;
    for (const auto& [key, value] : fields) block.fields.set(key, value);
    return block;
}

TEST(LayoutBlocks, StackingSkipsHiddenBlocksAndTakesTheLargerSpacing) {
    Rig rig;
    // The hidden block asks for 99 on both sides, so any spacing taken from it by mistake would
    // shift the blocks after it visibly.
    FixedBlock first(rig, 100, 30, 10), hidden(rig, 0, 99, 99), second(rig, 50, 16, 24, 7), spacer(rig, 24, 0, 0),
        third(rig, 20, 5, 24);
    // The arguments after the list are left edge, top and width. The result is the bottom edge in
    // the same coordinates, not a height.
    const int bottom = ui::arrangeChildren({&first, &hidden, &second, &spacer, &third}, 12, 8, 500);
    // No spacing before the first block; the hidden one takes none either.
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(12, 8, 500, 100));
    EXPECT_FALSE(hidden.isVisible());
    // max(10, 16) apart; the overhang hangs below without moving the next.
    EXPECT_EQ(second.getBounds(), juce::Rectangle<int>(12, 124, 500, 57));
    // The second block starts at 124 and is 50 high without its overhang of 7, so with its 24
    // after it the spacer lands at 198 and the third block at 198 + 24 + 5 = 227.
    EXPECT_EQ(spacer.getY(), 124 + 50 + 24);
    // A spacer adds nothing of its own: upper's after + 24 + lower's before.
    EXPECT_EQ(third.getY(), spacer.getY() + 24 + 5);
    // The last block's own spacing of 24 is left out, so the stack ends at 247.
    EXPECT_EQ(bottom, third.getY() + 20);

    ui::SpacerBlock plain(rig.actions, rig.session, 24);
    EXPECT_EQ(plain.arrange(10), 24);
    EXPECT_EQ(plain.after(), 0);
}

TEST(LayoutBlocks, ColumnsSplitTheWidthAndLineUpTheirBottoms) {
    Rig rig;
    struct Case {
        const char* ratio;
        int left;
    };
    // A gap of 20 comes off first, leaving 980: half is 490, 60% is 588 and 40% is 392. A missing
    // ratio is treated as wide-left.
    for (const Case c : {Case{"equal", 490}, Case{"wide-left", 588}, Case{"wide-right", 392}, Case{"", 588}}) {
        ui::ColumnsBlock columns(rig.actions, rig.session, c.ratio);
        EXPECT_EQ(columns.leftWidth(1000), c.left) << c.ratio;
    }

    // The shorter column's last block is asked to reach the taller's bottom.
    ui::ColumnsBlock columns(rig.actions, rig.session, "equal");
    auto tall = std::make_unique<FixedBlock>(rig, 300);
    auto topLeft = std::make_unique<FixedBlock>(rig, 100);
    auto lastLeft = std::make_unique<FixedBlock>(rig, 60);
    // The columns take ownership of their blocks, so plain pointers are kept for looking at them
    // afterwards. They are valid while the columns block lives.
    auto* lastLeftRaw = lastLeft.get();
    columns.add(false, std::move(topLeft));
    columns.add(false, std::move(lastLeft));
    columns.add(true, std::move(tall));
    EXPECT_EQ(columns.arrange(1000), 300);
    // The left column ends at 100 + 24 + 60 = 184, which is 116 short of 300. The last block is
    // therefore asked for 176, its own 60 plus the missing 116.
    EXPECT_EQ(lastLeftRaw->fillHeight, 300 - 184 + 60);
    // The right column starts at 510, after the left one's 490 and the gap of 20.
    EXPECT_EQ(columns.column(true)[0]->getBounds(), juce::Rectangle<int>(510, 0, 490, 300));

    // A nested columns block given a target hands it to both its columns.
    ui::ColumnsBlock outer(rig.actions, rig.session, "equal");
    auto inner = std::make_unique<ui::ColumnsBlock>(rig.actions, rig.session, "equal");
    auto* innerRaw = inner.get();
    auto b = std::make_unique<FixedBlock>(rig, 50);
    auto d = std::make_unique<FixedBlock>(rig, 80);
    auto* bRaw = b.get();
    auto* dRaw = d.get();
    inner->add(false, std::move(b));
    inner->add(true, std::move(d));
    outer.add(false, std::make_unique<FixedBlock>(rig, 100));
    outer.add(true, std::move(inner));
    // The left side is 100 high and the nested block only 80, so the nested one gets 100 as its
    // target. Its blocks of 50 and 80 are both asked for the full 100.
    outer.arrange(1000);
    EXPECT_EQ(innerRaw->fillHeight, 100);
    EXPECT_EQ(bRaw->fillHeight, 100);
    EXPECT_EQ(dRaw->fillHeight, 100);

    // A child asking for a new layout reaches the page through the columns.
    int relayouts = 0;
    // Set after the children were added, so the columns have to look the callback up when it is
    // called and not copy it earlier. The call passes through two levels, inner and outer.
    outer.relayout = [&] { ++relayouts; };
    // Calling an empty std::function throws, so a missing callback is skipped here and shows up as
    // a count of 0 below.
    if (bRaw->relayout) bRaw->relayout();
    EXPECT_EQ(relayouts, 1);
}

TEST(LayoutBlocks, ABannerHasAButtonOnlyWithSomewhereToGo) {
    Rig rig;
    {
        ui::BannerBlock onlyLabel(rig.actions, rig.session, layoutBlock("banner", {{"title", "Hello"}, {"buttonLabel", "Go"}}));
        EXPECT_EQ(onlyLabel.buttonControl(), nullptr);
        // A page name that is not known and an empty address both count as nowhere to go, even
        // with a label present.
        ui::BannerBlock unknownPage(rig.actions, rig.session,
                                    layoutBlock("banner", {{"buttonLabel", "Go"}, {"buttonPage", "nowhere"}, {"buttonUrl", ""}}));
        EXPECT_EQ(unknownPage.buttonControl(), nullptr);
        // A banner without any content takes no height, so stacking leaves it out.
        ui::BannerBlock empty(rig.actions, rig.session, layoutBlock("banner", {}));
        EXPECT_EQ(empty.arrange(800), 0);
    }
    ui::BannerBlock page(rig.actions, rig.session,
                         layoutBlock("banner", {{"title", "Creators"}, {"buttonLabel", "See them"}, {"buttonPage", "creators"}}));
    ASSERT_NE(page.buttonControl(), nullptr);
    EXPECT_FALSE(page.opensAddress());
    const int height = page.arrange(800);
    // The 44 is twice the 22 that the button also keeps from the right edge.
    EXPECT_EQ(height, appearance::metrics().buttonHeight + 44);
    EXPECT_EQ(page.buttonControl()->getRight(), 800 - 22);
    page.buttonControl()->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.showed(ui::Page::creators, {}));

    std::vector<std::pair<juce::String, juce::String>> opened;
    // The hook is global and refers to a local list, so it is cleared at the end of the test; a
    // later call would otherwise write to a list that is gone.
    ui::openLinkHook() = [&](const juce::String& url, const char* purpose) { opened.emplace_back(url, purpose); };
    ui::BannerBlock address(rig.actions, rig.session,
                            layoutBlock("banner", {{"text", "News"}, {"buttonLabel", "Read"}, {"buttonUrl", "https://harbelle.example/news"}, {"tone", "accent"}}));
    ASSERT_NE(address.buttonControl(), nullptr);
    address.buttonControl()->triggerClick();
    look_tests::pump(5);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(juce::String("https://harbelle.example/news"), juce::String("banner")));
    // The read-only preview refuses instead of opening the address.
    int refusals = 0;
    // Set after the banner was built, which shows that the actions are asked at the time of the
    // click. The list of opened links stays at one entry.
    rig.actions.blocked = [&] { ++refusals; };
    address.buttonControl()->triggerClick();
    look_tests::pump(5);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(opened.size(), 1u);
    ui::openLinkHook() = nullptr;
}

TEST(LayoutBlocks, TitleAndTextHeightsFollowTheirContent) {
    Rig rig;
    ui::TitleBlock title(rig.actions, rig.session, ui::Text::catalogueTitle);
    // The font size is 3.2% of the width between a floor and a ceiling: 1000 gives 32, raised to
    // 34; 1400 gives 44.8; 3000 gives 96, cut to 47. The products are rounded to whole pixels.
    EXPECT_EQ(title.arrange(1000), 45);   // 34 (the floor) × 1.32
    EXPECT_EQ(title.arrange(1400), 59);   // 44.8 × 1.32
    EXPECT_EQ(title.arrange(3000), 62);   // 47 (the ceiling) × 1.32
    EXPECT_EQ(title.after(), 14);

    ui::TextBlock none(rig.actions, rig.session, {}, {});
    EXPECT_EQ(none.arrange(600), 0);
    ui::TextBlock heading(rig.actions, rig.session, "Heading", {});
    EXPECT_EQ(heading.arrange(600), 22);
    ui::TextBlock both(rig.actions, rig.session, "Heading", "One line.");
    ui::TextBlock body(rig.actions, rig.session, {}, "One line.");
    // The heading adds its 22 and a gap of 16. The body's height is measured rather than written
    // down, since it depends on the font.
    EXPECT_EQ(both.arrange(600), body.arrange(600) + 38);
}

// Adds a catalogue of three products to the rig. The first has no cover, so picking the first
// product and picking the first covered one give different answers.
struct HeroRig : Rig {
    ui::CatalogueView view;
    HeroRig() {
        auto bare = record("bare");
        bare->removeProperty("coverPath");
        add(product("bare", "Bare", false, bare));
        add(product("covered", "Covered", true));
        add(product("named", "Named", false));
        // The view stores addresses of the session's own products, so it is filled after the last
        // one is added. Adding more later could leave these pointers dangling.
        for (const auto& p : session.products) view.products.push_back(&p);
    }
};

TEST(HeroBlock, FeaturesTheFirstCoveredProductUnlessTheLayoutNamesOne) {
    HeroRig rig;
    ui::HeroBlock automatic(rig.actions, rig.session, rig.view, layoutBlock("hero", {}), true);
    ASSERT_NE(automatic.featured(), nullptr);
    EXPECT_EQ(automatic.featured()->key(), "covered");
    EXPECT_EQ(automatic.after(), 24);
    ui::HeroBlock named(rig.actions, rig.session, rig.view, layoutBlock("hero", {{"product", "named"}}), true);
    EXPECT_EQ(named.featured()->key(), "named");
    // A key that no product has falls back to the automatic choice instead of leaving the hero
    // empty.
    ui::HeroBlock unknown(rig.actions, rig.session, rig.view, layoutBlock("hero", {{"product", "gone"}}), true);
    EXPECT_EQ(unknown.featured()->key(), "covered");

    unknown.arrange(1200);
    unknown.viewButton()->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.showed(ui::Page::product, "covered"));
    ASSERT_NE(unknown.creatorButton(), nullptr);
    unknown.creatorButton()->triggerClick();
    look_tests::pump(5);
    EXPECT_TRUE(rig.showed(ui::Page::creator, "studio-lune"));
}

TEST(HeroBlock, WhileASearchIsTypedOnlyTheTitleLineRemainsAtTheTop) {
    HeroRig rig;
    // The search has to be in the session before the hero is built. It then features nothing, and
    // the spacing after it drops from 24 to 12.
    rig.session.search = "verb";
    ui::HeroBlock first(rig.actions, rig.session, rig.view, layoutBlock("hero", {}), true);
    EXPECT_EQ(first.featured(), nullptr);
    EXPECT_EQ(first.arrange(1000), 40);
    EXPECT_EQ(first.after(), 12);
    // The last argument says whether the hero is the page's first block. Further down the page it
    // vanishes during a search.
    ui::HeroBlock later(rig.actions, rig.session, rig.view, layoutBlock("hero", {}), false);
    EXPECT_EQ(later.arrange(1000), 0);
    ui::CatalogueView none;
    // The search is cleared so that the empty view alone explains why nothing is featured.
    rig.session.search = {};
    ui::HeroBlock empty(rig.actions, rig.session, none, layoutBlock("hero", {}), true);
    EXPECT_EQ(empty.featured(), nullptr);
}

TEST(HeroBlock, PicturesSitBesideTheTextOnWideBlocksAndAboveOnNarrowOnes) {
    HeroRig rig;
    ui::HeroBlock hero(rig.actions, rig.session, rig.view, layoutBlock("hero", {}), true);
    const int wide = hero.arrange(1400);
    EXPECT_FALSE(hero.isStacked());
    // The picture's width is a rounded share of the block's, and the card's height follows from
    // that rounded width. Rounding in another order could be off by a pixel.
    const int e = static_cast<int>(std::round(1400 * appearance::metrics().heroImageShare));
    EXPECT_EQ(hero.pictureBox().getX(), 0.0f);
    EXPECT_EQ(static_cast<int>(hero.pictureBox().getWidth()), e);
    EXPECT_EQ(wide, static_cast<int>(std::round(e * appearance::metrics().cardImageRatio)));
    EXPECT_EQ(hero.textBox().getX(), static_cast<float>(e + 28));
    // The view button stands 24 above the card's bottom.
    EXPECT_EQ(hero.viewButton()->getBottom(), wide - 24);

    // The same block is arranged again, so the choice between beside and above is made on each
    // arrange, not once when it is built.
    const int narrow = hero.arrange(420);
    EXPECT_TRUE(hero.isStacked());
    EXPECT_EQ(hero.pictureBox().getWidth(), 420.0f);
    EXPECT_EQ(hero.textBox().getY(), hero.pictureBox().getBottom() + 24.0f);
    // Only a lower bound, because the height of the text under the picture depends on the font.
    EXPECT_GT(narrow, static_cast<int>(hero.pictureBox().getHeight()));
}

}  // namespace
}  // namespace catalogue_testing
