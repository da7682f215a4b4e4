/*
 * Shows a log-out button and a version line whose text comes from one function, both for painting
 * and for the copy area laid over it, so the two agree. The same body pass paints when it is given
 * a graphics context and sets bounds when the row is arranging; paint shifts the drawing 12 to the
 * right first.
 */
#include "app/pages/account/account_session_row.h"

#include <cmath>

#include "app/actions/actions.h"
#include "app/look/controls.h"
#include "app/look/fonts.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/store/catalogue/session.h"
#include "common/names/names.h"

namespace torva::nexory::ui {

juce::String accountVersionLine(const Session& session) {
    juce::String line = textWith(Text::accountAbout, {{"version", names::version}});
    if (session.agentVersion.isNotEmpty())
        line << juce::String::fromUTF8(" \xC2\xB7 ") << textWith(Text::accountAboutService, {{"version", session.agentVersion}});
    return line;
}

AccountSessionRow::AccountSessionRow(Actions& a, const Session& s) : AccountRow(a, s, Text::accountLogout) {
    signOut = add(action(text(Text::accountLogout), Style::secondary,
                         [&a] {
                             if (a.signOut) a.signOut();
                         },
                         nullptr, 14.0f));
    signOut->setEnabled(!s.reading);
    // The copy area keeps a pointer, so it reads the session afresh at each call and the session
    // must outlive this row.
    const Session* seen = &s;
    version = add(copyArea(a.say, [seen] { return accountVersionLine(*seen); }));
}

float AccountSessionRow::verticalInset() { return accountLayoutWidth >= 1500.0f ? 26.0f : 16.0f; }

void AccountSessionRow::paint(juce::Graphics& g) {
    g.saveState();
    g.addTransform(juce::AffineTransform::translation(12.0f, 0.0f));
    paintDivider(g);
    body(&g);
    g.restoreState();
}

float AccountSessionRow::body(juce::Graphics* g) {
    const float y = inset + 1.0f;
    const float b = static_cast<float>(buttonWidth(text(Text::accountLogout), false, 14.0f));
    if (arranging) place(*signOut, {12.0f, y, b, 44.0f});
    const juce::String line = accountVersionLine(session);
    const juce::Font font = proseFont(0, 13.0f / 1.15f);
    const float w = std::ceil(textWidth(font, line));
    if (g != nullptr)
        drawText(*g, line, {b + 20.0f, y, w + 4.0f, 44.0f}, font, appearance::colours().muted,
                 juce::Justification::centredLeft);
    // Component coordinates: the text is painted from b + 32 after the shift in paint, so this
    // area starts 2 before it.
    if (arranging) version->setBounds(juce::Rectangle<float>(b + 30.0f, y, w + 8.0f, 44.0f).toNearestInt());
    return 56.0f - inset;
}

}  // namespace torva::nexory::ui
