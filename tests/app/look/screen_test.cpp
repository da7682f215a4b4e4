// Block pages: side margins that follow the width, stacking with gaps and
// hidden blocks, spacers, and pages built from the layout in force.
#include <gtest/gtest.h>

#include "app/look/screen.h"
#include "gui_environment.h"

namespace torva::nexory::ui {
struct Actions {};
struct Session {};
}  // namespace torva::nexory::ui

namespace {
using namespace torva::nexory;

// Answers arrangeChildren with preset numbers, whatever width it is given, so that the expected
// positions can be worked out by hand. A height of 0 is what makes a block count as hidden.
struct Fixed : ui::Block {
    Fixed(ui::Actions& a, const ui::Session& s, int h, int gapBefore = 0, int gapAfter = 24, int below = 0)
        : Block(a, s), height(h), beforeGap(gapBefore), afterGap(gapAfter), extra(below) {}
    int arrange(int) override { return height; }
    int before() override { return beforeGap; }
    int after() override { return afterGap; }
    int overhang() override { return extra; }
    int height, beforeGap, afterGap, extra;
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { look_tests::startGui(); }
    // The installed layout outlives a test, so the default is put back or the next test would
    // build its pages from this one's blocks.
    void TearDown() override { appearance::installLayout(appearance::defaultLayoutConfig()); }
    ui::Actions actions;
    ui::Session session;
};

TEST_F(ScreenTest, SideMarginFollowsTheWidth) {
    struct Row {
        int width, margin;
    };
    // The two narrow widths share 12 and the two wide ones share 48, the ends of the range; in
    // between, 24 more pixels of width move the margin from 20 to 21.
    for (const Row row : {Row{1000, 20}, Row{1024, 21}, Row{400, 12}, Row{609, 12}, Row{3000, 48}, Row{2318, 48}})
        EXPECT_EQ(ui::pageMargin(row.width), row.margin) << row.width;
}

TEST_F(ScreenTest, StackingTakesTheLargerGapAndSkipsHiddenBlocks) {
    Fixed a(actions, session, 100);
    // Its gaps of 80 must vanish along with it: were they counted, b would start at 110 + 80 =
    // 190.
    Fixed hidden(actions, session, 0, 80, 80);
    Fixed b(actions, session, 50, 16, 24, 7);
    Fixed spacerLike(actions, session, 30, 0, 0);
    Fixed c(actions, session, 40, 16);
    const int bottom = ui::arrangeChildren({&a, &hidden, &b, &spacerLike, &c}, 20, 10, 500);
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(20, 10, 500, 100));
    EXPECT_FALSE(hidden.isVisible());
    // a ends at 10 + 100 = 110, and the larger of its 24 after and b's 16 before gives 134. The
    // height is 50 plus the overhang of 7.
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(20, 134, 500, 57));  // 24 apart; the overhang does not push
    // The next block is placed from 134 + 50 = 184, not from the drawn bottom at 191.
    EXPECT_EQ(spacerLike.getY(), 184 + 24);
    EXPECT_EQ(c.getY(), 208 + 30 + 16);  // no gap after the spacer, the columns' 16 before
    // The returned bottom leaves out the last block's own gap of 24.
    EXPECT_EQ(bottom, 254 + 40);
}

struct Page : ui::BlockScreen {
    // build runs in this constructor's body because a virtual call made from the base constructor
    // would not reach Page::makeBlock.
    Page(ui::Actions& a, const ui::Session& s, const juce::String& id) : BlockScreen(a, s) { build(id); }
    std::unique_ptr<ui::Block> makeBlock(const layout::Block& block) override {
        if (block.type == "title")
            return std::make_unique<Fixed>(pageActions(), pageSession(), 60);
        // Null means the page has no block of its own for this type; spacers and the generic
        // maker's types still get made after it.
        return nullptr;
    }
};

layout::Block block(const char* type) {
    layout::Block b;
    b.type = type;
    return b;
}

TEST_F(ScreenTest, PagesAreBuiltFromTheLayoutSkippingUnknownTypes) {
    layout::Config config = appearance::defaultLayoutConfig();
    layout::Block tall = block("spacer");
    tall.fields.set("height", 30.4);
    config.pages["creators"] = {block("title"), block("story"), block("spacer"), tall, block("title")};
    // Must come before the Page below, which reads the layout while it is constructed.
    appearance::installLayout(config);

    Page page(actions, session, "creators");
    ASSERT_EQ(page.pageBlocks().size(), 4u);  // "story" is made by nobody
    const int top = appearance::metrics().pageTop;
    const int height = page.arrange(1000);
    const auto& blocks = page.pageBlocks();
    // At 1000 wide the margin is 20 on both sides, which leaves 960.
    EXPECT_EQ(blocks[0]->getBounds(), juce::Rectangle<int>(20, top, 960, 60));
    EXPECT_EQ(blocks[1]->getBounds(), juce::Rectangle<int>(20, top + 60 + 24, 960, 24));  // no "height": 24
    // The height of 30.4 comes out as whole pixels.
    EXPECT_EQ(blocks[2]->getHeight(), 30);
    EXPECT_EQ(blocks[3]->getY(), blocks[2]->getBottom());  // a spacer wants no gap after it
    EXPECT_EQ(height, blocks[3]->getBottom() + 56);

    // A block asking for a new layout re-arranges the page in place.
    page.setSize(1000, 10);
    // The cast holds because block 0 is a "title", which Page::makeBlock creates as a Fixed.
    static_cast<Fixed&>(*blocks[0]).height = 100;
    blocks[0]->relayout();
    EXPECT_EQ(blocks[1]->getY(), top + 100 + 24);
    // Once the shell sets the screen's own relayout, that is what runs.
    int asked = 0;
    page.relayout = [&asked] { ++asked; };
    blocks[0]->relayout();
    EXPECT_EQ(asked, 1);

    Page empty(actions, session, "no-such-page");
    EXPECT_TRUE(empty.pageBlocks().empty());
    EXPECT_EQ(empty.arrange(800), top + 56);
}

TEST_F(ScreenTest, GenericBlocksComeFromThePagesMaker) {
    layout::Config config = appearance::defaultLayoutConfig();
    config.pages["creators"] = {block("banner"), block("text")};
    appearance::installLayout(config);
    EXPECT_TRUE(Page(actions, session, "creators").pageBlocks().empty());  // no maker yet: skipped
    juce::StringArray made;
    // The maker is shared by all screens and this one captures a local by reference, so it has to
    // be cleared before the test ends.
    ui::genericBlockMaker() = [&made](ui::BlockScreen& screen, const layout::Block& b) -> std::unique_ptr<ui::Block> {
        made.add(b.type);
        return std::make_unique<Fixed>(screen.pageActions(), screen.pageSession(), 10);
    };
    EXPECT_EQ(Page(actions, session, "creators").pageBlocks().size(), 2u);
    EXPECT_EQ(made, juce::StringArray({"banner", "text"}));
    ui::genericBlockMaker() = {};
}

TEST_F(ScreenTest, ScreenReadersPassThroughBlocksAndTheViewport) {
    Page page(actions, session, "creators");
    EXPECT_EQ(page.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::group);
    Fixed b(actions, session, 10);
    EXPECT_EQ(b.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::ignored);
    ui::QuietViewport viewport;
    EXPECT_EQ(viewport.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::ignored);
    EXPECT_FALSE(viewport.getWantsKeyboardFocus());
    EXPECT_FALSE(viewport.getVerticalScrollBar().isAccessible());
    EXPECT_TRUE(page.isFocusContainer());
    auto* added = page.add(std::make_unique<ui::Clickable>("x", ui::Painter{}, [] {}));
    EXPECT_EQ(added->getParentComponent(), &page);
    EXPECT_TRUE(added->isVisible());
}

}  // namespace
