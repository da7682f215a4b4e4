/*
 * Shows the usage question full size: texts, two answers and a privacy link on the left and, when
 * there is room, the plug-ins' pictures on the right. The constructor builds the three clickable
 * children; resized measures the texts, places the children and stores every rectangle in layout_,
 * which paint then draws from. Both take their texts and fonts from blocks(), so measured and
 * drawn heights agree. Buttons and the Escape key all end in answer(), which passes on one answer
 * at most.
 */
#include "app/reports/usage/usage_question_screen.h"

#include <algorithm>
#include <cmath>

#include "app/look/colour_rules.h"
#include "app/look/drawing.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/spoken.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {
namespace {

// The product column's vertical limits in resized are sized for this many rows, so the two change
// together.
constexpr std::size_t mostRows = 4;
constexpr const char* checkMark = "M5 12.5l4.5 4.5L19 7.5";

// These numbers are passed to the look's typeface(), so they must keep matching its slots.
enum Slot { regular = 0, medium = 1, semiBold = 2, bold = 3, expandedExtraBold = 5 };

// Works without a current look too: font() then receives a null typeface.
juce::Font slotFont(int slot, float size) {
    const auto* look = console::LookAndFeel::current();
    return font(look != nullptr ? look->typeface(slot) : nullptr, size);
}

// One text block: a layout at its width, left-aligned, with the extra line
// spacing that brings each line to its line height.
juce::TextLayout blockLayout(const juce::AttributedString& text, float width) {
    // The width is kept at 1 or more, so a block squeezed to nothing still gets a layout.
    juce::TextLayout layout;
    layout.createLayout(text, std::max(1.0f, width));
    return layout;
}

juce::AttributedString plainBlock(const juce::String& text, const juce::Font& font, juce::Colour colour, float lineHeight) {
    juce::AttributedString s;
    s.setJustification(juce::Justification::topLeft);
    s.setWordWrap(juce::AttributedString::byWord);
    // Line spacing is added on top of the font's own height, so only the difference is set. A font
    // of height 20 with a line height of 24 gets 4; a taller font gets 0.
    s.setLineSpacing(std::max(0.0f, lineHeight - font.getHeight()));
    s.append(text, font, colour);
    return s;
}

// Like plainBlock, but one text mixes two fonts and two colours, run by run. The line spacing is
// taken from the plain font for the whole block.
juce::AttributedString detailBlock(const juce::String& text) {
    const auto& c = appearance::colours();
    const juce::Font plain = slotFont(regular, 15.0f);
    const juce::Font strong = slotFont(semiBold, 15.0f);
    juce::AttributedString s;
    s.setJustification(juce::Justification::topLeft);
    s.setWordWrap(juce::AttributedString::byWord);
    s.setLineSpacing(std::max(0.0f, 24.0f - plain.getHeight()));
    for (const auto& run : emphasisRuns(text))
        s.append(run.text, run.emphasised ? strong : plain, run.emphasised ? c.body : c.muted);
    return s;
}

struct Blocks {
    juce::AttributedString title, lead, detail, without, changeMind;
};

// Called for measuring and again for each painting, so colours are read fresh each time. Only the
// title and lead follow the scale: at 0.8 they shrink from 36 to 28.8 and from 19 to 15.2, while
// the other texts keep their size.
Blocks blocks(float scale) {
    const auto& c = appearance::colours();
    const float titleSize = 36.0f * scale;
    const float leadSize = 19.0f * scale;
    return {plainBlock(stripBoldMarkers(text(Text::usageTitle)), slotFont(expandedExtraBold, titleSize), c.text, titleSize * 1.15f),
            plainBlock(text(Text::usageLead), slotFont(medium, leadSize), c.body, leadSize * 1.45f),
            detailBlock(text(Text::usageDetail)),
            plainBlock(text(Text::usageWithout), slotFont(medium, 16.0f), c.body, 24.0f),
            plainBlock(text(Text::usageChangeMind), slotFont(regular, 13.0f), c.hint, 19.5f)};
}

void paintAnswerButton(juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool pressed, const juce::String& label) {
    const auto& c = appearance::colours();
    // The border is what remains visible of this larger shape once the fill, one pixel smaller on
    // each side, covers it.
    g.setColour(c.ring);
    g.fillRoundedRectangle(r, 8.0f);
    // Pressed wins over highlighted. Dividing the three colour channels by 1.2 darkens the button
    // and leaves its alpha alone, so a channel of 0.6 becomes 0.5.
    const juce::Colour fill = pressed ? juce::Colour::fromFloatRGBA(c.button.getFloatRed() / 1.2f, c.button.getFloatGreen() / 1.2f,
                                                                     c.button.getFloatBlue() / 1.2f, c.button.getFloatAlpha())
                              : highlighted ? c.buttonHover
                                            : c.button;
    g.setColour(fill);
    g.fillRoundedRectangle(r.getX() + 1.0f, r.getY() + 1.0f, std::max(0.0f, r.getWidth() - 2.0f),
                           std::max(0.0f, r.getHeight() - 2.0f), 7.6f);
    drawText(g, label, r, slotFont(semiBold, 15.5f), c.text, juce::Justification::centred);
}

}  // namespace

juce::String stripBoldMarkers(const juce::String& text) { return text.replace("**", ""); }

// Each "**" flips the emphasis and is itself dropped: "a **b** c" gives "a " plain, "b" emphasised
// and " c" plain. Empty pieces add no run, and a marker that is never closed emphasises the text
// to its end.
std::vector<EmphasisRun> emphasisRuns(const juce::String& text) {
    std::vector<EmphasisRun> runs;
    bool emphasised = false;
    int start = 0;
    while (true) {
        const int marker = text.indexOf(start, "**");
        const juce::String piece = text.substring(start, marker < 0 ? text.length() : marker);
        if (piece.isNotEmpty()) runs.push_back({piece, emphasised});
        if (marker < 0) break;
        emphasised = !emphasised;
        start = marker + 2;
    }
    return runs;
}

UsageQuestionScreen::UsageQuestionScreen(bool large, std::vector<Plugin> plugins, Covers covers,
                                         std::function<void(bool)> answerFn, std::function<void()> privacyLink)
    : large_(large), plugins_(std::move(plugins)), covers_(std::move(covers)), answer_(std::move(answerFn)),
      privacyLink_(std::move(privacyLink)) {
    // Cut before anything is laid out, so the row count in resized and the indices in paint rest
    // on the shortened list.
    if (plugins_.size() > mostRows) plugins_.resize(mostRows);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);
    // An opaque component has to paint its whole area, which is why paint starts with fillAll.
    setOpaque(true);
    no_ = reply(static_cast<int>(Text::usageNo), false);
    yes_ = reply(static_cast<int>(Text::usageYes), true);
    const juce::String linkText = text(Text::prefPrivacyLink);
    privacy_ = std::make_unique<Clickable>(
        linkText,
        [linkText](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
            const auto& c = appearance::colours();
            const juce::Colour colour = highlighted ? c.text2 : c.hint;
            const juce::Font f = slotFont(regular, 13.0f);
            drawText(g, linkText, r, f, colour, juce::Justification::centredLeft);
            g.setColour(colour.withMultipliedAlpha(0.5f));
            // The underline follows the text's width, but stops at the rectangle's edge when the
            // text is wider.
            const float width = std::min(textWidth(f, linkText), r.getWidth());
            g.fillRect(r.getX(), r.getCentreY() + 9.0f, width, 1.0f);
        },
        [this] {
            if (privacyLink_) privacyLink_();
        });
    addAndMakeVisible(*no_);
    addAndMakeVisible(*yes_);
    addAndMakeVisible(*privacy_);
}

UsageQuestionScreen::~UsageQuestionScreen() = default;

// The entry travels as an int and is cast back to Text here. The drawing function holds its own
// copy of the label, and the click reports the fixed value through answer().
std::unique_ptr<Clickable> UsageQuestionScreen::reply(int textEntry, bool value) {
    const juce::String label = text(static_cast<Text>(textEntry));
    return std::make_unique<Clickable>(
        label,
        [label](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool pressed) {
            paintAnswerButton(g, r, highlighted, pressed, label);
        },
        [this, value] { answer(value); });
}

void UsageQuestionScreen::answer(bool yes) {
    if (answered_) return;
    // Set before the call, so a second click or an Escape arriving while the callback runs is
    // ignored.
    answered_ = true;
    if (answer_) {
        // The callback may destroy this screen and answer_ with it, so a local copy is run. No
        // member may be touched after the call.
        const auto fn = answer_;
        fn(yes);
    }
}

// Joins the texts in the order they appear on screen. The ready line is included under the same
// condition as in paint, when there is at least one plug-in.
juce::String UsageQuestionScreen::spokenDescription() const {
    juce::StringArray parts;
    if (!plugins_.empty()) parts.add(text(Text::usageReadyMany));
    parts.add(text(Text::usageLead));
    parts.add(stripBoldMarkers(text(Text::usageDetail)));
    parts.add(text(Text::usageWithout));
    parts.add(text(Text::usageChangeMind));
    return parts.joinIntoString(" ");
}

bool UsageQuestionScreen::keyPressed(const juce::KeyPress& key) {
    // Escape counts as the answer no. Other keys return false, so they remain available to the
    // parent components.
    if (key == juce::KeyPress::escapeKey) {
        answer(false);
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> UsageQuestionScreen::createAccessibilityHandler() {
    // The title and description are functions, so they are built when asked for. The bold markers
    // are stripped because they would otherwise be part of the spoken text.
    return std::make_unique<SpokenHandler>(
        *this, juce::AccessibilityRole::dialogWindow, [] { return stripBoldMarkers(text(Text::usageTitle)); },
        TextFunction{}, [this] { return spokenDescription(); });
}

void UsageQuestionScreen::resized() {
    const float W = static_cast<float>(getWidth());
    const float H = static_cast<float>(getHeight());
    UsageQuestionLayout l;
    // The product column needs at least 1100 by 550, so it appears only at full scale.
    l.scale = W < 900.0f || H < 550.0f ? 0.8f : 1.0f;
    const std::size_t n = plugins_.size();
    l.productColumn = n >= 1 && W >= 1100.0f && H >= 550.0f;
    float right = 40.0f;
    if (l.productColumn) {
        // The left margin is proportional, 132 at a width of 1440, within 32 to 200. The column on
        // the right reserves 42 percent of the width, 604.8 there, which leaves 703.2 and so the
        // full 620 for the text.
        l.x0 = std::round(std::clamp(W * 132.0f / 1440.0f, 32.0f, 200.0f));
        right = 0.42f * W;
    }
    const float cw = std::max(200.0f, std::min(620.0f, W - l.x0 - right));
    l.contentWidth = cw;
    const float readyHeight = n >= 1 ? 24.0f : 0.0f;
    const float readyGap = n >= 1 ? 22.0f : 0.0f;

    // Heights depend on the widths, so every block is laid out here before any vertical position
    // can be chosen. The last two blocks have narrower limits, and paint must draw them at these
    // same widths.
    const Blocks b = blocks(l.scale);
    const float withoutWidth = std::min(cw, 600.0f);
    const float changeWidth = std::min(cw, 560.0f);
    const float titleH = blockLayout(b.title, cw).getHeight();
    const float leadH = blockLayout(b.lead, cw).getHeight();
    const float detailH = blockLayout(b.detail, cw).getHeight();
    const float withoutH = blockLayout(b.without, withoutWidth).getHeight();
    const float changeH = blockLayout(b.changeMind, changeWidth).getHeight();

    // The height left once everything of fixed size is taken away: the texts, the 48 of the
    // buttons, and the 8 and 20 of the link's spacing and height.
    const float free = H - (titleH + readyHeight + leadH + detailH + withoutH + 48.0f + changeH + 8.0f + 20.0f);
    const float gaps = readyGap + 22.0f + 12.0f + 22.0f + 34.0f + 20.0f;
    // The gaps shrink together when height is short. With plug-ins they total 132, so 90 free
    // gives (90 - 24) / 132 = 0.5. Below a quarter they shrink no further.
    const float k = std::clamp((free - 24.0f) / gaps, 0.25f, 1.0f);
    const float top = (free - k * gaps) / 2.0f;
    // The block sits up to 20 above the centre, but the lift does not bring it closer than 24 to
    // the top edge. A centred top of 60 gives 40, 30 gives 24, and 12 stays 12. With too little
    // height the top goes negative and the overflow is shared by both ends.
    float y = std::round(std::min(std::max(top - 20.0f, 24.0f), top));
    const float y0 = y;

    // From here y moves down by each height plus its scaled gap. The gaps used must add up to the
    // sum above, or the block is no longer placed as computed.
    l.ready = {l.x0, y, cw, readyHeight};
    y += readyHeight + k * readyGap;
    l.title = {l.x0, y, cw, titleH};
    y += titleH + k * 22.0f;
    l.lead = {l.x0, y, cw, leadH};
    y += leadH + k * 12.0f;
    l.detail = {l.x0, y, cw, detailH};
    y += detailH + k * 22.0f;
    l.without = {l.x0, y, withoutWidth, withoutH};
    y += withoutH + k * 34.0f;
    const float rowWidth = std::min(cw, 460.0f);
    l.buttons = {l.x0, y, rowWidth, 48.0f};
    y += 48.0f + k * 20.0f;
    l.changeMind = {l.x0, y, changeWidth, changeH};
    y += changeH + 8.0f;
    l.privacy = {l.x0, y, textWidth(slotFont(regular, 13.0f), text(Text::prefPrivacyLink)) + 4.0f, 20.0f};

    // Two equal buttons with 12 between them: a row of 460 gives 224 each, the second one starting
    // 236 from the left.
    const float noWidth = std::max(0.0f, (rowWidth - 12.0f) / 2.0f);
    const float yesLeft = l.x0 + (rowWidth + 12.0f) / 2.0f;
    no_->setBounds(juce::Rectangle<float>(l.x0, l.buttons.getY(), noWidth, 48.0f).toNearestInt());
    yes_->setBounds(juce::Rectangle<float>(yesLeft, l.buttons.getY(), l.buttons.getRight() - yesLeft, 48.0f).toNearestInt());
    privacy_->setBounds(l.privacy.toNearestInt());

    if (l.productColumn) {
        // At a width of 1440 the column starts at 880 and is 500 wide; at 1100 it starts at 672
        // and is 388 wide.
        const float cx = std::round(W * 880.0f / 1440.0f);
        const float width = std::min(W - cx - 40.0f, 500.0f);
        // The pictures are centred on the span from the top of the text to the bottom of the
        // buttons. Four rows take 4 * 92 + 3 * 18 = 422, half of which is 211, so keeping the
        // centre 215 from both edges keeps them all visible.
        const float centre = std::clamp((y0 + l.buttons.getY() + 48.0f) / 2.0f, 215.0f, std::max(H - 215.0f, 215.0f));
        if (large_) {
            // The rows' covers' proportions, the column's width.
            const float height = width * 92.0f / 168.0f;
            l.largePicture = {cx, centre - height / 2.0f, width, height};
        } else {
            const float count = static_cast<float>(n);
            // The rows' total height has one gap fewer than rows. Each next row starts 110 lower,
            // its height of 92 plus the gap of 18.
            const float firstTop = centre - (92.0f * count + 18.0f * (count - 1.0f)) / 2.0f;
            for (std::size_t i = 0; i < n; ++i)
                l.rows.push_back({cx, firstTop + 110.0f * static_cast<float>(i), width, 92.0f});
        }
    }
    layout_ = std::move(l);
}

void UsageQuestionScreen::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const auto& l = layout_;
    g.fillAll(c.app);
    if (!plugins_.empty()) {
        // The mark is 18 square and centred on the ready line; the text starts 28 in, which leaves
        // 10 between them.
        const juce::Rectangle<float> mark(l.x0, l.ready.getCentreY() - 9.0f, 18.0f, 18.0f);
        drawIcon(g, checkMark, mark, appearance::readableAccent(), false, 2.2f);
        drawText(g, text(Text::usageReadyMany), {l.x0 + 28.0f, l.ready.getY(), l.ready.getRight() - l.x0 - 28.0f, l.ready.getHeight()},
                 slotFont(semiBold, 16.0f), c.text2, juce::Justification::centredLeft);
    }
    // Laid out again with the stored scale and widths, so the lines break as they did when resized
    // measured them.
    const Blocks b = blocks(l.scale);
    blockLayout(b.title, l.title.getWidth()).draw(g, l.title);
    blockLayout(b.lead, l.lead.getWidth()).draw(g, l.lead);
    blockLayout(b.detail, l.detail.getWidth()).draw(g, l.detail);
    blockLayout(b.without, l.without.getWidth()).draw(g, l.without);
    blockLayout(b.changeMind, l.changeMind.getWidth()).draw(g, l.changeMind);

    if (!l.productColumn) return;
    const auto coverOf = [this](const Plugin& plugin) {
        // Without a path or a cover source an empty image is handed on, and the frame's place in
        // the layout stays the same.
        return plugin.coverPath.isNotEmpty() && covers_ ? covers_(plugin.coverPath) : juce::Image();
    };
    // largePicture is set only with a product column, which requires at least one plug-in, so
    // front() exists. In that case rows is empty and the loop below does nothing.
    if (!l.largePicture.isEmpty()) paintFramedImage(g, coverOf(plugins_.front()), l.largePicture, 6.0f);
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
        const auto& row = l.rows[i];
        // resized adds one row per plug-in in the same order, so the index fits both lists.
        const auto& plugin = plugins_[i];
        paintFramedImage(g, coverOf(plugin), {row.getX(), row.getY(), 168.0f, 92.0f}, 6.0f);
        // The text begins after the 168 of the cover and a gap of 24. In a row 500 wide that
        // leaves 308 for the name and creator.
        const float textLeft = row.getX() + 192.0f;
        const float textWidthHere = std::max(0.0f, row.getRight() - textLeft);
        drawText(g, plugin.name, {textLeft, row.getY() + 24.0f, textWidthHere, 24.0f}, slotFont(bold, 18.0f), c.text,
                 juce::Justification::centredLeft);
        if (plugin.creator.isNotEmpty())
            drawText(g, plugin.creator.toUpperCase(), {textLeft, row.getY() + 52.0f, textWidthHere, 14.0f},
                     slotFont(semiBold, 10.5f).withExtraKerningFactor(0.22f), c.muted, juce::Justification::centredLeft);
    }
}

}  // namespace torva::nexory::ui
