/*
 * Dims the shell and asks one yes/no question on a centred card. Buttons, keys and clicks beside
 * the card all lead to choose(), which lets one answer through. resized() measures the texts and
 * fixes the card's rectangle, which paint() and mouseUp() then rely on, so the card needs bounds
 * before it is drawn or clicked.
 */
#include "app/shell/replace_confirmation.h"

#include <algorithm>

#include "app/look/controls.h"
#include "app/look/drawing.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"

namespace torva::nexory::ui {
namespace {

constexpr float chipText = 13.5f;

// Presents the card to screen readers as a dialog, with the question as title and the body as
// description, read from the card at each request.
class QuestionHandler : public juce::AccessibilityHandler {
public:
    explicit QuestionHandler(ReplaceConfirmation& card)
        : juce::AccessibilityHandler(card, juce::AccessibilityRole::dialogWindow), owner(card) {}
    juce::String getTitle() const override { return owner.titleText(); }
    juce::String getDescription() const override { return owner.bodyText(); }

private:
    ReplaceConfirmation& owner;
};

}  // namespace

ReplaceConfirmation::ReplaceConfirmation(const juce::String& titleText, const juce::String& bodyText,
                                         std::function<void()> onYes, std::function<void()> onNo)
    : title(titleText), body(bodyText), yes(std::move(onYes)), no(std::move(onNo)) {
    // Keeps keyboard traversal among the card's own buttons.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus(true);
    auto noButton = action(text(Text::installerReplaceNo), Style::secondary, [this] { choose(false); }, nullptr,
                           chipText);
    auto yesButton = action(text(Text::installerReplaceYes), Style::primary, [this] { choose(true); }, nullptr,
                            chipText);
    // These pointers stay valid after the moves below, since moving a unique_ptr does not move its
    // button. The container owns both for the card's life.
    noChip = noButton.get();
    yesChip = yesButton.get();
    addAndMakeVisible(*noChip);
    addAndMakeVisible(*yesChip);
    owned.push_back(std::move(noButton));
    owned.push_back(std::move(yesButton));
}

void ReplaceConfirmation::choose(bool answerYes) {
    if (answered)
        return;
    // Set before the call, so an answer that leads back here does nothing.
    answered = true;
    // A copy: answering may delete this card.
    const auto chosen = answerYes ? yes : no;
    if (chosen)
        chosen();
}

// A click beside the card means no; one on the card's own surface leaves the question open.
void ReplaceConfirmation::mouseUp(const juce::MouseEvent& e) {
    if (!cardArea().contains(e.position))
        choose(false);
}

bool ReplaceConfirmation::keyPressed(const juce::KeyPress& key) {
    if (key == juce::KeyPress::returnKey) {
        choose(true);
        return true;
    }
    if (key == juce::KeyPress::escapeKey) {
        choose(false);
        return true;
    }
    return false;
}

void ReplaceConfirmation::resized() {
    // A shell 800 wide gives a card of 460 with 412 for text; one 400 wide gives 360 and 312.
    const float w = std::min(static_cast<float>(getWidth()) - 40.0f, 460.0f);
    const float inner = w - 48.0f;
    const auto& c = appearance::colours();
    // With no graphics, paintText only measures. Font, size and width must match those in paint(),
    // or the text will not fit the card.
    const float titleHeight = paintText(nullptr, title, {0.0f, 0.0f, inner, 0.0f}, 2, 15.0f, c.text, 0.0f);
    const float bodyHeight = paintText(nullptr, body, {0.0f, 0.0f, inner, 0.0f}, 1, 13.0f, c.text2, 0.0f);
    cardW = w;
    // The fixed parts add up to 108: 24 above the title, 8 between the texts, 20 above the
    // buttons, 34 for them and 22 below.
    cardH = titleHeight + 24.0f + 8.0f + bodyHeight + 20.0f + 34.0f + 22.0f;
    cardX = (static_cast<float>(getWidth()) - cardW) / 2.0f;
    cardY = (static_cast<float>(getHeight()) - cardH) / 2.0f;

    const int yesW = std::max(chipWidth(yesChip->getName(), false, chipText), 72);
    const int noW = std::max(chipWidth(noChip->getName(), false, chipText), 72);
    const int top = juce::roundToInt(cardY + cardH - 22.0f - 34.0f);
    // Placed from the right edge inwards, yes first, then no with a gap of 10 to its left.
    const int yesX = juce::roundToInt(cardX + cardW - 24.0f) - yesW;
    yesChip->setBounds(yesX, top, yesW, 34);
    noChip->setBounds(yesX - 10 - noW, top, noW, 34);
}

void ReplaceConfirmation::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const auto& m = appearance::metrics();
    g.setColour(c.app.withAlpha(0.72f));
    g.fillAll();
    const auto cardRect = cardArea();
    g.setColour(c.shadow);
    g.fillRoundedRectangle(cardRect.expanded(6.0f).translated(0.0f, 8.0f), m.cornerPanel + 4.0f);
    paintCard(g, cardRect, m.cornerPanel, false);
    const float inner = cardW - 48.0f;
    const float titleHeight =
        paintText(&g, title, {cardX + 24.0f, cardY + 24.0f, inner, cardH}, 2, 15.0f, c.text, 0.0f);
    // The body starts 8 below the title's drawn height, so a title that wraps pushes it down.
    paintText(&g, body, {cardX + 24.0f, cardY + 24.0f + titleHeight + 8.0f, inner, cardH}, 1, 13.0f, c.text2, 0.0f);
}

std::unique_ptr<juce::AccessibilityHandler> ReplaceConfirmation::createAccessibilityHandler() {
    return std::make_unique<QuestionHandler>(*this);
}

// Each entry of `lines` becomes its own line in the body: two entries give one string with one
// line break.
std::unique_ptr<ReplaceConfirmation> makeReplaceConfirmation(const juce::String& title, const juce::StringArray& lines,
                                                             std::function<void()> yes, std::function<void()> no) {
    return std::make_unique<ReplaceConfirmation>(title, lines.joinIntoString("\n"), std::move(yes), std::move(no));
}

}  // namespace torva::nexory::ui
