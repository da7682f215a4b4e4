#pragma once
// The base of full pages (Screen) and of page blocks (Block), the block page
// that builds itself from the page's layout and stacks its blocks with side
// margins that follow the width, and the quiet viewport the shell shows
// pages in.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/look/clickable.h"
#include "app/look/page_layout.h"

namespace torva::nexory::ui {

// A page's own search field (a text editor) carries this component
// property set to true: the search shortcut focuses it rather than the top
// bar's field.
inline constexpr const char* pageSearchProperty = "pageSearch";

// The page actions and the account and catalogue snapshot belong to the
// shell and the store; pages and blocks only keep references to them.
struct Actions;
struct Session;

class Screen : public juce::Component {
public:
    Screen(Actions& actions, const Session& session);

    // Set by the shell when it shows the screen: measure the screen again.
    std::function<void()> relayout;

    // Lays the page out for the width; returns the height it needs.
    virtual int arrange(int width) = 0;
    // The left edge of the ink of the page's title, for the top bar's links
    // to line up with; 0 when the page has none.
    virtual int titleInkLeft() const { return 0; }
    // Makes the control a visible child (on top) that lives as long as the screen.
    Clickable* add(std::unique_ptr<Clickable> control);

    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    Actions& actions;
    const Session& session;
    std::vector<std::unique_ptr<juce::Component>> owned;
};

class Block : public juce::Component {
public:
    Block(Actions& actions, const Session& session);

    // A height a containing columns block asks this block to fill; -1: none.
    int fillHeight = -1;
    // Set by the owning block screen: lay the page out again.
    std::function<void()> relayout;

    // Lays the block out for the width and returns its height; 0 or less hides it.
    virtual int arrange(int width) = 0;
    virtual int before() { return 0; }
    virtual int after() { return 24; }
    // Height added below the arranged height without moving the next block.
    virtual int overhang() { return 0; }
    virtual void refresh() {}

    Clickable* add(std::unique_ptr<Clickable> control);
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    Actions& actions;
    const Session& session;
    std::vector<std::unique_ptr<juce::Component>> owned;
};

// Stacks the blocks from (x, y) at the content width: hidden blocks take no
// space; two shown blocks are apart by the larger of the upper one's after()
// and the lower one's before(). Returns the y below the last shown block.
int arrangeChildren(const std::vector<Block*>& blocks, int x, int y, int width);

// The side margin of a block page: 2.05 % of the width, within 12..48.
int pageMargin(int width);

class BlockScreen;

// The makers of the generic block types that the pages provide (banner,
// text, selection, columns); filled by the pages at start-up.
using GenericBlockMaker = std::function<std::unique_ptr<Block>(BlockScreen&, const layout::Block&)>;
GenericBlockMaker& genericBlockMaker();

class BlockScreen : public Screen {
public:
    using Screen::Screen;

    // The page's own factory for its page-specific block types; null for
    // types it does not make.
    virtual std::unique_ptr<Block> makeBlock(const layout::Block&) { return nullptr; }

    // Builds the page's blocks from the layout in force; once, from the
    // page's constructor.
    void build(const juce::String& pageId);
    std::unique_ptr<Block> make(const layout::Block& block);
    int arrange(int width) override;

    const std::vector<std::unique_ptr<Block>>& pageBlocks() const { return blocks; }
    Actions& pageActions() { return actions; }
    const Session& pageSession() const { return session; }

protected:
    std::vector<std::unique_ptr<Block>> blocks;
};

// A fixed gap of fields "height" (24 without it); no gap after it.
class SpacerBlock : public Block {
public:
    SpacerBlock(Actions& actions, const Session& session, int height);
    int arrange(int width) override;
    int after() override { return 0; }

private:
    int height;
};

// The scrolling container of pages: no focus of its own, scroll bars hidden
// from screen readers, and itself passed through to the page inside.
class QuietViewport : public juce::Viewport {
public:
    QuietViewport();
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

}  // namespace torva::nexory::ui
