/*
 * Builds and draws the general blocks of a page layout: banner, title, paragraph and two columns.
 * makeCommon turns a layout entry into a block and hands the children of a columns entry back to
 * the screen's maker, so columns can hold other blocks, further columns included. Each arrange
 * returns the height its block needs and stores the positions paint uses, so it has to run before
 * paint. The columns also even out their heights by passing fillHeight to their last visible
 * blocks.
 */
#include "app/pages/catalogue/layout_blocks.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/open_link.h"
#include "app/look/controls.h"
#include "app/look/dates.h"
#include "app/look/drawing.h"
#include "app/look/spoken.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/pages/catalogue/catalogue_blocks.h"
#include "app/pages/cards/page_fonts.h"

namespace torva::nexory::ui {
namespace {

constexpr const char* outsideIcon = "M14 5h5v5M19 5l-7.5 7.5M17.5 13.5V19H5V6.5h5.5";
constexpr const char* arrowIcon = "M5 12h14M13 6l6 6-6 6";

// A missing key and a void value both give empty text, so callers need only one test.
juce::String field(const layout::Block& block, const char* key) {
    const juce::var* value = block.fields.getVarPointer(key);
    return value != nullptr && !value->isVoid() ? value->toString() : juce::String();
}

class TitleHandler : public juce::AccessibilityHandler {
public:
    TitleHandler(juce::Component& owner, Text number)
        : juce::AccessibilityHandler(owner, juce::AccessibilityRole::staticText), textNumber(number) {}
    // Looked up at each request instead of being kept, so the spoken title follows the text table
    // as the painted one does.
    juce::String getTitle() const override { return text(textNumber); }

private:
    Text textNumber;
};

// Borrowed pointers in the same order; the column keeps the ownership, so use the result only
// while its list is unchanged.
std::vector<Block*> shown(const std::vector<std::unique_ptr<Block>>& blocks) {
    std::vector<Block*> out;
    out.reserve(blocks.size());
    for (const auto& block : blocks)
        out.push_back(block.get());
    return out;
}

// Hidden blocks are passed over, since stretching one would fill no visible room. Null when the
// column is empty or wholly hidden.
Block* lastVisible(const std::vector<std::unique_ptr<Block>>& blocks) {
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        if ((*it)->isVisible())
            return it->get();
    return nullptr;
}

// Returns null for a type it does not know, and callers have to test for that.
std::unique_ptr<Block> makeCommon(BlockScreen& screen, const layout::Block& block) {
    Actions& actions = screen.pageActions();
    const Session& session = screen.pageSession();
    if (block.type == "banner")
        return std::make_unique<BannerBlock>(actions, session, block);
    if (block.type == "text")
        return std::make_unique<TextBlock>(actions, session, field(block, "title"), field(block, "body"));
    if (block.type == "selection") {
        // Keeps the order of the layout's ids. An id with no product, or with one the session does
        // not show, is dropped without a gap; an id listed twice gives two cards.
        std::vector<const ProductState*> products;
        if (const juce::var* ids = block.fields.getVarPointer("products"); ids != nullptr && ids->isArray())
            for (const auto& id : *ids->getArray())
                if (const ProductState* product = findProduct(session, id.toString());
                    product != nullptr && session.shows(*product))
                    products.push_back(product);
        return std::make_unique<ProductCardsBlock>(actions, session, field(block, "title"), std::move(products), 24,
                                                   false);
    }
    if (block.type == "columns") {
        auto columns = std::make_unique<ColumnsBlock>(actions, session, field(block, "ratio"));
        // A child the screen cannot make is left out and its neighbours close up.
        for (const auto& child : block.left)
            if (auto made = screen.make(child))
                columns->add(false, std::move(made));
        for (const auto& child : block.right)
            if (auto made = screen.make(child))
                columns->add(true, std::move(made));
        return columns;
    }
    return nullptr;
}

}  // namespace

void installPageBlocks() { genericBlockMaker() = makeCommon; }

BannerBlock::BannerBlock(Actions& a, const Session& s, const layout::Block& block)
    : Block(a, s), title(field(block, "title")), body(field(block, "text")), accent(field(block, "tone") == "accent") {
    // A button needs a label and somewhere to go. When both an address and a page are given, the
    // address wins.
    const juce::String label = field(block, "buttonLabel");
    const juce::String address = field(block, "buttonUrl");
    const auto page = pageOfNavId(field(block, "buttonPage"));
    if (label.isEmpty() || (address.isEmpty() && !page))
        return;
    hasUrl = address.isNotEmpty();
    // The test above leaves either an address or a page, so reading the page without a check holds
    // in the second branch. Whether opening is blocked is asked at the press, not when the banner
    // is built.
    std::function<void()> press;
    if (hasUrl)
        press = [this, address] {
            if (actions.blocked)
                actions.blocked();
            else
                openLink(address, "banner");
        };
    else
        press = [this, target = *page] { actions.show(target, {}); };
    button = action(label, accent ? Style::primary : Style::secondary, std::move(press), hasUrl ? outsideIcon : arrowIcon,
                    15.0f);
    addAndMakeVisible(*button);
}

int BannerBlock::arrange(int width) {
    if (title.isEmpty() && body.isEmpty() && button == nullptr)
        return 0;
    const int buttonHeight = appearance::metrics().buttonHeight;
    const int b = button != nullptr ? chipWidth(button->getName(), true, 15.0f) : 0;
    // Takes off 22 of padding on each side and, with a button, its width and 24 of space. For a
    // width of 800 and a button of 140 the text gets 592.
    const float column = static_cast<float>(width - (button != nullptr ? b + 24 : 0) - 44);
    const float titleHeight = title.isNotEmpty() ? 26.0f : 0.0f;
    const float gap = title.isNotEmpty() && body.isNotEmpty() ? 6.0f : 0.0f;
    const float paragraph =
        body.isNotEmpty() ? paintText(nullptr, body, {0.0f, 0.0f, std::max(column, 1.0f), 10000.0f}, 0, 14.5f,
                                      appearance::colours().body, 2.0f)
                          : 0.0f;
    // m is the height of the text and u that of the taller of text and button; both are centred in
    // u + 44. A lone title of 26 beside a button of 40 gives a banner of 84, with the title at 29
    // and the button at 22.
    const float m = titleHeight + gap + paragraph;
    const int u = static_cast<int>(std::ceil(std::max(m, button != nullptr ? static_cast<float>(buttonHeight) : 0.0f)));
    titleBox = {22.0f, (static_cast<float>(u) + 44.0f - m) / 2.0f, column, titleHeight};
    textBox = {22.0f, titleBox.getY() + titleHeight + gap, column, paragraph + 2.0f};
    if (button != nullptr)
        button->setBounds(width - b - 22, (u - buttonHeight + 44) / 2, b, buttonHeight);
    return u + 44;
}

void BannerBlock::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const float radius = appearance::metrics().cornerPanel;
    const auto bounds = getLocalBounds().toFloat();
    if (accent) {
        g.setColour(c.accentSoft);
        g.fillRoundedRectangle(bounds, radius);
        g.setColour(c.accentLine);
        // Half a pixel inwards puts the one pixel line wholly inside the bounds.
        g.drawRoundedRectangle(bounds.reduced(0.5f), radius, 1.0f);
    } else {
        paintCard(g, bounds, radius, false);
    }
    if (title.isNotEmpty())
        drawWeightedText(g, title, titleBox, 2, 17.0f, c.text, juce::Justification::centredLeft);
    if (body.isNotEmpty())
        paintText(&g, body, textBox, 0, 14.5f, c.body, 2.0f);
}

TitleBlock::TitleBlock(Actions& a, const Session& s, Text number) : Block(a, s), textNumber(number) {}

int TitleBlock::arrange(int width) {
    // 3.2 percent of the width within limits: 1200 gives 38.4 and a block 51 high, and from about
    // 1469 on the size stays at 47.
    size = std::clamp(static_cast<float>(width) * 0.032f, 34.0f, 47.0f);
    return static_cast<int>(std::lround(size * 1.32f));
}

void TitleBlock::paint(juce::Graphics& g) {
    const juce::String label = text(textNumber);
    juce::Font font = faceFont(expanded, size).withExtraKerningFactor(-0.055f);
    const float width = static_cast<float>(getWidth());
    const float measured = textWidth(font, label);
    // A title too wide for the line is shrunk in proportion, with 2 percent to spare for rounding.
    // The block keeps the height arrange gave it.
    if (measured > width && measured > 0.0f)
        font = font.withHeight(font.getHeight() * width / measured * 0.98f);
    drawText(g, label, getLocalBounds().toFloat(), font, appearance::colours().text, juce::Justification::centredLeft);
}

std::unique_ptr<juce::AccessibilityHandler> TitleBlock::createAccessibilityHandler() {
    return std::make_unique<TitleHandler>(*this, textNumber);
}

TextBlock::TextBlock(Actions& a, const Session& s, juce::String heading, juce::String paragraph)
    : Block(a, s), title(std::move(heading)), body(std::move(paragraph)) {}

int TextBlock::arrange(int width) {
    if (title.isEmpty() && body.isEmpty())
        return 0;
    // The title takes 22, and 16 more separate it from a body; a body alone starts at the top.
    // paint reads this value, so both place the body alike.
    bodyTop = title.isNotEmpty() && body.isNotEmpty() ? 38.0f : title.isNotEmpty() ? 22.0f : 0.0f;
    const float paragraph =
        body.isNotEmpty() ? paintText(nullptr, body, {0.0f, 0.0f, static_cast<float>(std::max(width, 1)), 100000.0f},
                                      0, 15.0f, appearance::colours().body, 3.0f)
                          : 0.0f;
    return static_cast<int>(std::ceil(bodyTop + paragraph));
}

void TextBlock::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const float width = static_cast<float>(getWidth());
    if (title.isNotEmpty())
        drawText(g, title, {0.0f, 0.0f, width, 22.0f},
                 faceFont(expanded, appearance::metrics().titleSection * 1.06f).withExtraKerningFactor(-0.01f), c.text,
                 juce::Justification::centredLeft);
    if (body.isNotEmpty())
        paintText(&g, body, {0.0f, bodyTop, width, static_cast<float>(getHeight()) - bodyTop}, 0, 15.0f, c.body, 3.0f);
}

ColumnsBlock::ColumnsBlock(Actions& a, const Session& s, juce::String r) : Block(a, s), ratio(std::move(r)) {}

// Takes over the block and wires its layout requests. The callback holds a safe pointer, so a
// request that arrives after this block is gone does nothing. The request goes on to the parent
// because a child's new height can change both columns and the page below.
void ColumnsBlock::add(bool right, std::unique_ptr<Block> block) {
    juce::Component::SafePointer<ColumnsBlock> self(this);
    block->relayout = [self] {
        if (self == nullptr)
            return;
        if (self->relayout)
            self->relayout();
        self->repaint();
    };
    addAndMakeVisible(*block);
    (right ? rightBlocks : leftBlocks).push_back(std::move(block));
}

// The wide column gets 60 percent of what the gap leaves. With 1000 left, "equal" gives 500,
// "wide-right" gives 400 and every other ratio, empty included, gives 600.
int ColumnsBlock::leftWidth(int width) const {
    const int a = width - appearance::metrics().pageGap;
    if (ratio == "equal")
        return a / 2;
    const int wide = static_cast<int>(std::lround(a * 1.5 / 2.5));
    return ratio == "wide-right" ? a - wide : wide;
}

int ColumnsBlock::arrange(int width) {
    const int gap = appearance::metrics().pageGap;
    const int a = width - gap;
    const int l = leftWidth(width);
    // The stretch of the last run is cleared first; otherwise the columns would be measured with
    // it and could not get shorter again.
    for (auto* list : {&leftBlocks, &rightBlocks})
        for (auto& block : *list)
            block->fillHeight = 0;
    const auto left = shown(leftBlocks);
    const auto right = shown(rightBlocks);
    int d = arrangeChildren(left, 0, 0, l);
    int e = arrangeChildren(right, l + gap, 0, a - l);
    // The last visible block of the shorter column is asked to fill the difference. With columns
    // of 300 and 420 and a last block of 100, it gets 120 + 100 = 220, less its overhang. The
    // column is then arranged again, because a block may not take the height it is offered.
    if (d != e) {
        const bool leftShorter = d < e;
        if (Block* last = lastVisible(leftShorter ? leftBlocks : rightBlocks)) {
            last->fillHeight = std::abs(e - d) + last->getHeight() - last->overhang();
            if (leftShorter)
                d = arrangeChildren(left, 0, 0, l);
            else
                e = arrangeChildren(right, l + gap, 0, a - l);
        }
    }
    // A parent can ask this block itself to be higher, as when columns stand inside columns. Both
    // last blocks then grow from their present heights: a column of 420 asked for 500, whose last
    // block is 220, gives that block 300.
    if (fillHeight > std::max(d, e)) {
        if (Block* last = lastVisible(leftBlocks))
            last->fillHeight = fillHeight + last->getHeight() - d - last->overhang();
        if (Block* last = lastVisible(rightBlocks))
            last->fillHeight = fillHeight + last->getHeight() - e - last->overhang();
        d = arrangeChildren(left, 0, 0, l);
        e = arrangeChildren(right, l + gap, 0, a - l);
    }
    return std::max(d, e);
}

void ColumnsBlock::refresh() {
    for (auto& block : leftBlocks)
        block->refresh();
    for (auto& block : rightBlocks)
        block->refresh();
}

}  // namespace torva::nexory::ui
