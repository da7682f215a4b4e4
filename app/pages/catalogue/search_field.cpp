/*
 * Configures a one-line text editor with 37 pixels kept free on its left, and resizes its font as
 * the zoom changes. Escape clears the text silently, calls the owner's change callback by hand and
 * only then gives up the focus.
 */
#include "app/pages/catalogue/search_field.h"

#include <cmath>

#include "app/look/screen.h"
#include "app/look/tokens.h"
#include "app/pages/cards/page_fonts.h"

namespace torva::nexory::ui::shelves {

Search::Search(const juce::String& hint) {
    const auto& c = appearance::colours();
    setMultiLine(false);
    setIndents(37, 0);
    setJustification(juce::Justification::centredLeft);
    setColour(juce::TextEditor::textColourId, c.text);
    setColour(juce::TextEditor::backgroundColourId, c.transparent);
    setBorder({0, 0, 0, 9});
    setFont(faceFont(regular, 13.5f));
    setTextToShowWhenEmpty(hint, c.muted);
    setTitle(hint);
    getProperties().set(pageSearchProperty, true);
    // The owner hears the change even when the field was empty already.
    onEscapeKey = [this] {
        setText({}, juce::dontSendNotification);
        if (onTextChange)
            onTextChange();
        giveAwayKeyboardFocus();
    };
}

void Search::setZoom(float zoom) {
    if (std::abs(zoom - appliedZoom) < 0.01f)
        return;
    // Stored only when the font is really set, so small steps add up: from 1.0, a zoom of 1.006 is
    // skipped but 1.012 is applied.
    appliedZoom = zoom;
    const juce::Font font = faceFont(regular, 13.5f * zoom);
    setFont(font);
    // setFont alone would affect only text inserted later, so the text already in the field is
    // restyled as well.
    applyFontToAllText(font);
}

}  // namespace torva::nexory::ui::shelves
