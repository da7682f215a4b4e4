/*
 * Builds the clickable links and picture chips of the support pages, and supplies their
 * measurements, editor styling and display texts. Both widgets hand a painting lambda to a
 * Clickable, and the lambda captures its own values, so a later repaint does not depend on the
 * caller's locals. Colours are read again at the time of painting, while fonts come from the
 * design size passed in. The width functions repeat the icon sizes and gaps that the painting
 * uses, so the two must be changed together. The text functions turn numeric codes and byte counts
 * into sentences in the user's language.
 */
#include "app/support/support_widgets.h"

#include <algorithm>
#include <cmath>

#include "app/look/help_widgets.h"
#include "app/look/language.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/support/support_text.h"

namespace torva::nexory::ui::support {

// The two icon texts are captured as bare pointers, not copied, so they must stay valid as long as
// the link exists; string constants do. A null pointer leaves out the icon and its space. Hovering
// turns the label, the icons and the underline to the main text colour.
std::unique_ptr<Clickable> iconLink(const juce::String& label, const char* leading, const char* trailing,
                                    std::function<void()> onClick, float size, juce::Colour colour) {
    return std::make_unique<Clickable>(
        label,
        [label, leading, trailing, size, colour](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
            const auto& c = appearance::colours();
            const juce::Font f = designFont(0, size);
            const float cy = r.getCentreY();
            float x = r.getX();
            const juce::Colour iconInk = highlighted ? c.text : c.muted;
            if (leading != nullptr) {
                strokeIcon(g, leading, {x, cy - 7.0f, 14.0f, 14.0f}, iconInk, 1.8f);
                x += 20.0f;
            }
            const float natural = textWidth(f, label);
            // Whatever the leading icon and a 20 unit reserve for the trailing one leave over is
            // the label's room, never negative. A longer label is fitted into it by
            // drawFittedText.
            const float room = std::max(0.0f, r.getRight() - x - (trailing != nullptr ? 20.0f : 0.0f));
            const float w = std::min(natural, room) + 2.0f;
            drawFittedText(g, label, {x, r.getY(), w, r.getHeight()}, f, highlighted ? c.text : colour,
                           juce::Justification::centredLeft);
            g.setColour(highlighted ? c.text : c.hint);
            // The underline follows the label's real width without the 2 units of slack, and sits
            // below the centre in proportion to the font: 8.68 units down at size 14.
            g.fillRect(x, cy + 0.62f * size, std::min(natural, w), 1.0f);
            if (trailing != nullptr)
                strokeIcon(g, trailing, {x + std::min(natural, w) + 8.0f, cy - 7.0f, 14.0f, 14.0f}, iconInk, 1.8f);
        },
        std::move(onClick));
}

std::unique_ptr<Clickable> pictureChip(const inbox::Picture& picture, std::function<void()> remove) {
    const juce::String name = picture.name;
    // The painting works on these copies, so the chip does not refer back to the picture. A change
    // to the picture, such as prepared turning true, shows only once a new chip is built.
    const juce::Image thumbnail = picture.thumbnail;
    const bool prepared = picture.prepared;
    auto chip = std::make_unique<Clickable>(
        textWithName(Text::picturesRemove, name),
        [name, thumbnail, prepared](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
            const auto& c = appearance::colours();
            g.setColour(c.chipHover);
            g.fillRoundedRectangle(r, 6.0f);
            const juce::Rectangle<float> box{r.getX() + 5.0f, r.getCentreY() - 15.0f, 48.0f, 30.0f};
            juce::Path clip;
            clip.addRoundedRectangle(box, 3.0f);
            if (thumbnail.isValid()) {
                // The saved state undoes the rounded clip at the end of this block; without it the
                // name and the cross below would be clipped to the thumbnail box.
                juce::Graphics::ScopedSaveState save(g);
                g.reduceClipRegion(clip);
                // The image covers the whole box and its overflow is clipped: a 1600 by 900
                // picture is drawn about 53.3 by 30 in the 48 by 30 box, losing some 2.7 units on
                // the left and right.
                g.drawImage(thumbnail, box, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
            } else {
                g.setColour(c.button);
                g.fillPath(clip);
            }
            const float textX = box.getRight() + 10.0f;
            // The 38 units on the right hold the cross, which starts 26 from the edge, and a gap
            // of 12 before it. In a chip 200 wide the text starts at 63 and gets 99.
            const float textW = std::max(0.0f, r.getRight() - 38.0f - textX);
            drawFittedText(g, prepared ? name : text(Text::picturesWait), {textX, r.getY(), textW, r.getHeight()},
                           designFont(0, 13.5f), highlighted ? c.text2 : c.muted,
                           juce::Justification::centredLeft);
            strokeIcon(g, icons::cross, {r.getRight() - 26.0f, r.getCentreY() - 7.0f, 14.0f, 14.0f},
                       highlighted ? c.text : c.muted, 2.0f);
        },
        std::move(remove));
    return chip;
}


// Must agree with the spacing iconLink paints with. A label 60.3 wide with both icons gives 61 +
// 20 + 22 + 2 = 105; the trailing icon then ends at 102.3, inside the link.
float chipWidth(const juce::String& label, bool leading, bool trailing, float size) {
    return std::ceil(widthOf(label, 0, size)) + (leading ? 20.0f : 0.0f) + (trailing ? 22.0f : 0.0f) + 2.0f;
}

int tagWidth(const juce::String& label) { return static_cast<int>(std::ceil(widthOf(label, 1, 14.0f))) + 38; }

float pageTitleSize(float viewWidth, float windowHeight) {
    // The tighter of the two window measures decides, within 24 to 52: a height of 1000 allows 56
    // and a view width of 1400 allows 39.2, so the title is 39.2.
    return juce::jlimit(24.0f, 52.0f, std::min(windowHeight * 0.056f, viewWidth * 0.028f));
}

float pageTitle(juce::Graphics* g, SpokenLayer* spoken, const juce::String& text, float x, float y,
                float maxWidth, float viewWidth, float windowHeight) {
    const float s = pageTitleSize(viewWidth, windowHeight);
    // Caps the line at 26 zeros of the title font, so a wide page still breaks the title into
    // short lines.
    const float width = std::min(26.0f * ui::textWidth(titleFont(s), "0"), maxWidth);
    return drawTitle(g, spoken, text, x, y, width, s, 1.08f * s, appearance::colours().text);
}

void styleEditor(juce::TextEditor& editor, float size, const juce::String& placeholder,
                 const juce::String& accessibleTitle, int topIndent) {
    const auto& c = appearance::colours();
    const juce::Font f = designFont(0, size);
    editor.setFont(f);
    // setFont and setColour govern text typed from now on; the two apply calls also restyle what
    // the editor already holds, so a draft survives a change of size or colours.
    editor.applyFontToAllText(f, true);
    editor.setColour(juce::TextEditor::textColourId, c.text);
    editor.applyColourToAllText(c.text, true);
    editor.setIndents(14, topIndent);
    editor.setJustification(juce::Justification::topLeft);
    editor.setTextToShowWhenEmpty(placeholder, c.hint);
    editor.setTitle(accessibleTitle);
}

juce::String pictureProblemText(int problem) {
    using ui::Text;
    switch (problem) {
        case 1: return ui::text(Text::picturesThree);
        case 2: return ui::text(Text::picturesTooLarge);
        case 3: return ui::text(Text::picturesNotPicture);
        case 4: return ui::text(Text::picturesUnreadable);
        default: return {};
    }
}

// An unlisted kind falls to the default "not sent" text, so a new kind needs a case here to say
// anything more precise. The minutes matter to kind 3 alone, where 1 or less picks the wording
// without a number.
juce::String failureText(int kind, int minutes) {
    using ui::Text;
    switch (kind) {
        case 0: return {};
        case 3:
            return minutes > 1 ? ui::textWith(Text::helpSendRate, {{"n", juce::String(minutes)}})
                               : ui::text(Text::helpSendRateOne);
        case 4: return ui::text(Text::helpSendAccount);
        case 5: return ui::text(Text::helpSendWords);
        case 6: return ui::text(Text::requestsPicture);
        case 7: return ui::text(Text::requestsGone);
        case 8: return ui::text(Text::requestsDisabled);
        case 9: return ui::text(Text::helpSendRefused);
        case 10: return ui::text(Text::requestsMaybeSent);
        default: return ui::text(Text::requestsNotSent);
    }
}

juce::String sizeText(std::int64_t bytes) {
    if (bytes < 1000000) {
        // Rounds up to whole units of 1024 bytes: 1025 bytes give 2, 999999 give 977, and an empty
        // file still shows 1.
        const auto n = std::max<std::int64_t>(1, (bytes + 1023) / 1024);
        return ui::textWith(ui::Text::requestsKilobytes, {{"n", juce::String(n)}});
    }
    juce::String n(static_cast<double>(bytes) / 1048576.0, 1);
    // The number is formatted with a point, which French replaces by a comma: 5000000 bytes give
    // "4.8", shown as "4,8".
    if (appearance::currentLanguage.load() == appearance::Language::french) n = n.replaceCharacter('.', ',');
    return ui::textWith(ui::Text::requestsMegabytes, {{"n", n}});
}

}  // namespace torva::nexory::ui::support
