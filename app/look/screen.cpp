/*
 * Pages and blocks are laid out from a width alone: resized() hands it to arrange(), and a block
 * page passes it, less the margins, to arrangeChildren, which asks each block for a height and
 * then sets its bounds. BlockScreen::build turns the layout's entries into blocks through make,
 * and gives each a callback to ask for a new layout. Controls given to add are owned by their page
 * or block.
 */
#include "app/look/screen.h"

#include <algorithm>
#include <cmath>

#include "app/look/tokens.h"

namespace torva::nexory::ui {
namespace {

class PageHandler : public juce::AccessibilityHandler {
public:
    explicit PageHandler(juce::Component& page) : juce::AccessibilityHandler(page, juce::AccessibilityRole::group) {}
};

}  // namespace

Screen::Screen(Actions& a, const Session& s) : actions(a), session(s) {
    setFocusContainerType(FocusContainerType::focusContainer);
}

// The control must not be null. The raw pointer is taken before the move empties `control`, and
// stays good while `owned` grows, as only the unique_ptrs move.
Clickable* Screen::add(std::unique_ptr<Clickable> control) {
    Clickable* raw = control.get();
    addAndMakeVisible(*raw);
    owned.push_back(std::move(control));
    return raw;
}

void Screen::resized() { arrange(getWidth()); }

std::unique_ptr<juce::AccessibilityHandler> Screen::createAccessibilityHandler() {
    return std::make_unique<PageHandler>(*this);
}

Block::Block(Actions& a, const Session& s) : actions(a), session(s) {}

Clickable* Block::add(std::unique_ptr<Clickable> control) {
    Clickable* raw = control.get();
    addAndMakeVisible(*raw);
    owned.push_back(std::move(control));
    return raw;
}

std::unique_ptr<juce::AccessibilityHandler> Block::createAccessibilityHandler() {
    return createIgnoredAccessibilityHandler(*this);
}

// The gap is added only once a further shown block turns up, so the last after() is not in the
// result. From y = 10, heights 100 and 50 with after() 24 and before() 0 sit at 10 and 134, and
// 184 is returned.
int arrangeChildren(const std::vector<Block*>& blocks, int x, int y, int width) {
    Block* previous = nullptr;
    for (Block* block : blocks) {
        const int h = block->arrange(width);
        if (h <= 0) {
            block->setVisible(false);
            continue;
        }
        if (previous != nullptr)
            y += std::max(previous->after(), block->before());
        block->setBounds(x, y, width, h + block->overhang());
        block->setVisible(true);
        y += h;
        previous = block;
    }
    return y;
}

// Width 1200 gives 24.6, so 25; 500 gives 10.25, raised to 12; 3000 gives 61.5, held at 48.
int pageMargin(int width) {
    const float margin = static_cast<float>(width) * 0.0205f;
    return std::clamp(static_cast<int>(std::nearbyint(margin)), 12, 48);
}

// Constructed on the first call, so it can be filled whatever the order of start-up code; empty
// until then, which make() tests for.
GenericBlockMaker& genericBlockMaker() {
    static GenericBlockMaker maker;
    return maker;
}

// An unknown page id leaves the page without blocks. Run from a constructor, makeBlock resolves to
// the class being constructed, not to one derived from it.
void BlockScreen::build(const juce::String& pageId) {
    const auto& pages = appearance::layout().pages;
    const auto found = pages.find(pageId);
    if (found == pages.end())
        return;
    for (const auto& layoutBlock : found->second) {
        auto block = make(layoutBlock);
        if (block == nullptr)
            continue;
        // The `relayout` tested inside is the page's own, read at call time, so one set after
        // build() still counts.
        block->relayout = [this] {
            if (relayout)
                relayout();
            else
                resized();
            repaint();
        };
        addAndMakeVisible(*block);
        blocks.push_back(std::move(block));
    }
}

// The page's own factory is asked first, so it can replace even the generic types. Null means
// nobody makes the type, and build() skips it.
std::unique_ptr<Block> BlockScreen::make(const layout::Block& block) {
    if (auto own = makeBlock(block))
        return own;
    if (block.type == "spacer") {
        const juce::var* height = block.fields.getVarPointer("height");
        const int h = height != nullptr ? static_cast<int>(std::lround(static_cast<double>(*height))) : 24;
        return std::make_unique<SpacerBlock>(actions, session, h);
    }
    if (block.type == "banner" || block.type == "text" || block.type == "selection" || block.type == "columns")
        if (auto& maker = genericBlockMaker())
            return maker(*this, block);
    return nullptr;
}

int BlockScreen::arrange(int width) {
    const int margin = pageMargin(width);
    std::vector<Block*> stack;
    stack.reserve(blocks.size());
    for (auto& block : blocks)
        stack.push_back(block.get());
    return arrangeChildren(stack, margin, appearance::metrics().pageTop, width - 2 * margin) + 56;
}

SpacerBlock::SpacerBlock(Actions& a, const Session& s, int h) : Block(a, s), height(h) {
    setInterceptsMouseClicks(false, false);
}

int SpacerBlock::arrange(int) { return height; }

QuietViewport::QuietViewport() : juce::Viewport(juce::String()) {
    setWantsKeyboardFocus(false);
    getVerticalScrollBar().setAccessible(false);
    getHorizontalScrollBar().setAccessible(false);
}

std::unique_ptr<juce::AccessibilityHandler> QuietViewport::createAccessibilityHandler() {
    return createIgnoredAccessibilityHandler(*this);
}

}  // namespace torva::nexory::ui
