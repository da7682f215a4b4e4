// Where the console's children go: the compact card in its measured height,
// or the wide 900 × 660 card with its picture; and moving the window by the
// card.
#include <cmath>

#include "app/look/text_drawing.h"
#include "app/panel/nexory_panel.h"

namespace torva::nexory {

namespace {

int linkWidth(const ui::Clickable* link, const juce::Font& font, int extra) {
    // The width is rounded up so that a fraction of a pixel does not cut the last letter. The text
    // measured is the component's name, and a missing link takes no room.
    return link == nullptr ? 0 : static_cast<int>(std::ceil(ui::textWidth(font, link->getName()))) + extra;
}

// Reads the component's own flag, not whether its parents are showing, so the layout can be worked
// out before the panel is on screen.
bool visible(const juce::Component* c) { return c != nullptr && c->isVisible(); }

}  // namespace

float NexoryPanel::textHeight(const juce::String& text, float width, float size) const {
    juce::AttributedString s;
    s.setWordWrap(juce::AttributedString::byWord);
    s.append(text, ui::proseFont(0, size), appearance::colours().text);
    juce::TextLayout layout;
    // The lower limit of one pixel keeps a very narrow panel from asking for a layout of zero or
    // negative width.
    layout.createLayout(s, std::max(width, 1.0f));
    return layout.getHeight();
}

int NexoryPanel::statusHeight() const {
    const juce::String text = statusLabel.getText();
    // Zero means that no status row is laid out; the spinner has its own caption and takes the
    // place of the status.
    if (spinner.isVisible() || text.isEmpty()) return 0;
    float width = static_cast<float>(appearance::metrics().loginCardWidth - 80);
    // The 61 pixels match the narrower label that layoutCompact gives a held message. Change both
    // together, or the measured height will not fit the wrapped text.
    if (showsHeldMessage()) width -= 61.0f;
    return static_cast<int>(std::ceil(textHeight(text, width))) + 4;
}

int NexoryPanel::languageLeadHeight() const {
    return static_cast<int>(std::ceil(
               textHeight(languageLead.getText(), static_cast<float>(appearance::metrics().loginCardWidth - 80), 10.0f))) +
           4;
}

// Finds the narrowest width that keeps the text at the same number of lines, so that a wrapped
// status has lines of similar length instead of one stray word at the end.
int NexoryPanel::balancedStatusWidth(int w) const {
    const juce::String text = statusLabel.getText();
    const float d = textHeight(text, static_cast<float>(w));
    // The height at a width of 100000 stands for a single line. Up to one and a half times that,
    // the text does not wrap and keeps the full width.
    if (d <= 1.5f * textHeight(text, 100000.0f)) return w;
    float low = static_cast<float>(w) / 2.0f, high = static_cast<float>(w);
    // A halving search between w/2 and w. high starts at a width known to fit and moves only to
    // widths that fit, so it is the one to return. With w = 320 the range shrinks from 160 to
    // 0.625 pixels in eight rounds.
    for (int round = 0; round < 8; ++round) {
        const float middle = (low + high) / 2.0f;
        if (textHeight(text, middle) <= d + 0.5f)
            high = middle;
        else
            low = middle;
    }
    return std::min(static_cast<int>(std::ceil(high)) + 4, w);
}

// Adds up the same rows that layoutCompact places, so a changed distance there must be changed
// here as well. With no status, the sign-in options and the create link, the height is 148 + 224 =
// 372, plus 70 with a version or help link, or 28 without.
int NexoryPanel::cardHeight() const {
    const auto& options = appearance::options();
    int h;
    if (languageChoice) {
        h = languageLeadHeight() + 290;
    } else if (visible(helpCard.get())) {
        h = helpCard->preferredHeight(appearance::metrics().loginCardWidth - 80) + 114;
    } else if (spinner.isVisible()) {
        h = 278;
    } else {
        const int t = statusHeight();
        // 148 is the 114 above the title plus its 34; a status adds its height and a 12 pixel gap,
        // hence 160.
        h = t <= 0 ? 148 : t + 160;
        // The held message's frame needs 92 more: 16 extra above the text and 76 for the download
        // button with its margins.
        if (showsHeldMessage()) h += 92;
        if (rechecking())
            h += 70;
        else if (emailCode.isVisible())
            h += 274;
        else if (signInOptions.isVisible())
            h += visible(createLink.get()) ? 224 : 190;
        else if (backButton.isVisible())
            h += options.loginShowLinks ? 276 : 236;
        else
            h += 190 + (options.loginShowLinks ? 40 : 0) + (agentMissing() ? 60 : 0);
    }
    // The larger foot makes room for the row with the version and the help link.
    return h + (options.loginShowVersion || visible(helpLink.get()) ? 70 : 28);
}

void NexoryPanel::resized() {
    const auto bounds = getLocalBounds();
    if (themeChoice != nullptr) themeChoice->setBounds(bounds);
    if (chooserButtons != nullptr) {
        // Kept at their size on screen whatever the content's zoom.
        chooserButtons->zoom = juce::Component::getApproximateScaleFactorForComponent(this);
        chooserButtons->place(bounds.getWidth());
        chooserButtons->setVisible(themeChoice != nullptr && themeChoice->isVisible());
        // Raised above the chooser each time, without taking the keyboard focus.
        chooserButtons->toFront(false);
    }
    // While shellSizeHeld is set, the shell keeps its present bounds and does not follow the
    // panel.
    if (shell && !shellSizeHeld) shell->setBounds(bounds);
    // Margins of 32 at each side, 20 above and 48 below put the centre 14 pixels above the middle.
    // A 964 × 728 panel gives the centre 482, 350, and the wide card then starts at exactly 32,
    // 20.
    const int w = std::max(0, bounds.getWidth() - 64), h = std::max(0, bounds.getHeight() - 68);
    const int cx = bounds.getX() + 32 + w / 2, cy = bounds.getY() + 20 + h / 2;
    if (wide) {
        layoutWide(cx, cy);
        return;
    }
    const int cw = appearance::metrics().loginCardWidth, ch = cardHeight();
    layoutCompact({cx - cw / 2, cy - ch / 2, cw, ch});
}

void NexoryPanel::layoutCompact(juce::Rectangle<int> card) {
    cardBounds = card;
    statusLabel.setFont(ui::proseFont(0, statusTextSize));
    const int X = card.getX(), Y = card.getY(), W = card.getWidth(), H = card.getHeight();
    const int m = X + 40, w = W - 80;
    const juce::Font small = ui::proseFont(0, 9.642857f);
    if (closeLink) closeLink->setBounds(X + W - 46, Y + 14, 32, 32);
    versionLabel.setBounds(m, Y + H - 44, w, 16);
    // With help on the left of the foot, the version moves to the right so the two do not overlap;
    // alone it is centred.
    versionLabel.setJustificationType(visible(helpLink.get()) || visible(helpCard.get())
                                          ? juce::Justification::centredRight
                                          : juce::Justification::centred);
    if (helpLink) helpLink->setBounds(m, Y + H - 47, linkWidth(helpLink.get(), small, 2), 22);
    headerBounds = {m, Y + 40, W - 120, 44};
    const int y0 = Y + 114;
    if (helpCard != nullptr && helpCard->isVisible())
        helpCard->setBounds(X + 28, y0, W - 56, helpCard->preferredHeight(w));
    titleLabel.setBounds(m, y0, w, 34);
    titleLabel.setJustificationType(juce::Justification::centredLeft);
    int y = y0 + 34;

    const int t = statusHeight();
    const bool held = showsHeldMessage();
    warningBounds = {};
    if (t <= 0) {
        statusLabel.setBounds(m, y, w, 0);
    } else if (held) {
        statusLabel.setBounds(m + 45, y + 28, w - 61, t);
        // The frame starts with no height, because its end is known only after the download button
        // has been placed below.
        warningBounds = {m, y + 12, w, 0};
        y = y + 28 + t;
    } else {
        statusLabel.setBounds(m, y + 12, balancedStatusWidth(w), t);
        y = y + 12 + t;
    }
    statusSpoken.setBounds(statusLabel.getBounds());
    if (held && statusLabel.isVisible()) {
        downloadButton.setBounds(m + 16, y + 12, w - 32, 48);
        y += 76;
        // The frame now reaches 16 pixels below the button. For a status 20 high it is 112 tall:
        // 16 above the text, 20 for it and 76 for the button's part.
        warningBounds.setHeight(y - warningBounds.getY());
    } else {
        warningBounds = {};
    }

    // The forms from here on share the same starting line, and their bounds are set whether or not
    // they show. cardHeight counts just the one that is in use.
    const int v = y + 22;
    signInOptions.setBounds(m, v, w, 168);
    emailCode.setBounds(m, v, w, 252);
    // In a re-check the retry button stands where the form would be; with the agent missing it
    // goes below the sign-in button instead.
    if (rechecking()) retryButton.setBounds(m, v, w, 48);
    emailEditor.setBounds(m, v, w, 46);
    passwordEditor.setBounds(m, v + 58, w, 46);
    if (languageChoice) {
        const int lead = languageLeadHeight();
        // The language choice is measured from the title and not from y, so a status does not push
        // it down. The second button ends 142 plus the lead's height below the title, which gives
        // the 290 in cardHeight.
        const int T = titleLabel.getBottom();
        languageLead.setBounds(m, T + 12, w, lead);
        frenchButton.setBounds(m, T + lead + 34, w, 48);
        englishButton.setBounds(m, T + lead + 94, w, 48);
    }
    signInButton.setBounds(m, v + 120, w, 48);
    // r is the bottom of what has been placed so far. Each optional button moves it on, and the
    // links below hang from its final value.
    int r = v + 168;
    if (agentMissing() && !rechecking()) {
        retryButton.setBounds(m, r + 12, w, 48);
        r += 60;
    }
    if (backButton.isVisible()) {
        backButton.setBounds(m, r + 10, w, 36);
        r += 46;
    }
    const int forgotW = linkWidth(forgotLink.get(), small, 2), createW = linkWidth(createLink.get(), small, 2);
    if (forgotLink) forgotLink->setBounds(m, r + 18, forgotW, 22);
    if (createLink) {
        // Under the sign-in options the create link is alone and centred; under the password form
        // it shares a row with the forgotten-password link and goes to the right end.
        if (signInOptions.isVisible())
            createLink->setBounds(m + (w - createW) / 2, signInOptions.getBottom() + 12, createW, 22);
        else
            createLink->setBounds(m + w - createW, r + 18, createW, 22);
    }
    const int T = titleLabel.getBottom();
    spinner.setBounds(X + W / 2 - 22, T + 34, 44, 44);
    spinnerCaption.setBounds(m, spinner.getBottom() + 18, w, 24);
}

void NexoryPanel::layoutWide(int cx, int cy) {
    // The card is 900 × 660 around the centre, so its top is 330 above. The text column starts 62
    // pixels inside the left edge and is 372 wide.
    const int top = cy - 330, x0 = cx - 388;
    cardBounds = {cx - 450, top, 900, 660};
    headerBounds = {};
    warningBounds = {};
    const juce::Font medium = ui::proseFont(1, 13.5f);
    if (closeLink) closeLink->setBounds(cx + 384, top + 17, 38, 38);
    const int helpW = linkWidth(helpLink.get(), medium, 0);
    if (helpLink && closeLink) helpLink->setBounds(closeLink->getX() - helpW - 21, top + 21, helpW + 3, 30);
    // The theme button sits to the left of the help link, or of the close button when help is
    // hidden, or of that button's usual place when there is none.
    const int anchor = visible(helpLink.get()) ? helpLink->getX() : closeLink ? closeLink->getX() : cx + 384;
    themeButton.setBounds(anchor - 62, top + 15, 42, 42);
    versionLabel.setBounds(x0, top + 613, 372, 18);
    versionLabel.setJustificationType(juce::Justification::centredLeft);

    // The wide card's status (a wrong password, a refusal) is read as its
    // body text, set apart from the title as the form is.
    statusLabel.setFont(ui::proseFont(0, wideStatusTextSize));
    // statusHeight() serves here just to tell whether there is a status. Its height is measured
    // anew, since this column's width and text size differ from the compact card's.
    const int e = statusHeight() <= 0 ? 0
                                      : static_cast<int>(std::ceil(textHeight(statusLabel.getText(), 372.0f,
                                                                              wideStatusTextSize))) + 4;
    const int f = e > 0 ? e + 22 : 0;
    // The title rises by half of the status's room and the form drops by the other half, which
    // keeps the block centred. A status 20 high gives f = 42: the title goes up 21 and the form
    // down 21.
    const int g = (passwordForm || emailCode.active ? top + 150 : top + 184) - f / 2;
    titleLabel.setBounds(x0, g, 372, 40);
    titleLabel.setJustificationType(juce::Justification::centredLeft);
    productNameLabel.setBounds(x0, g + 38, 372, 40);
    statusLabel.setBounds(x0, g + 90, 372, e);
    statusSpoken.setBounds(statusLabel.getBounds());
    int y = g + 82 + f;
    // The column's middle is cx - 202, and half the spinner's 44 pixels brings its left edge to cx
    // - 224.
    spinner.setBounds(cx - 224, y + 26, 44, 44);
    spinnerCaption.setBounds(x0, spinner.getBottom() + 16, 372, 24);

    if (emailCode.active) {
        emailCode.setBounds(x0, y + 8, 372, 252);
    } else if (passwordForm) {
        emailEditor.setBounds(x0, y + 10, 372, 46);
        passwordEditor.setBounds(x0, emailEditor.getBottom() + 12, 372, 46);
        signInButton.setBounds(x0, passwordEditor.getBottom() + 16, 372, 50);
        backButton.setBounds(x0, signInButton.getBottom() + 12, 372, 44);
        if (forgotLink)
            forgotLink->setBounds(x0, backButton.getBottom() + 17, linkWidth(forgotLink.get(), medium, 3), 24);
        // y becomes the row of the links, so the create link below lines up with the
        // forgotten-password link, or takes its place when there is none.
        y = forgotLink ? forgotLink->getY() : backButton.getBottom() + 17;
    } else {
        signInOptions.setBounds(x0, y + 24, 372, 168);
        y = signInOptions.getBottom() + 12;
    }
    if (createLink) {
        const int width = linkWidth(createLink.get(), medium, 3);
        createLink->setBounds(passwordForm ? x0 + 372 - width : x0 + (372 - width) / 2, y, width, 24);
    }
}

void NexoryPanel::mouseDown(const juce::MouseEvent& e) {
    auto* top = getTopLevelComponent();
    // The card moves the window only when the panel sits inside another component, and not while
    // the appearance chooser, a filled background or the shell is in use. During the language
    // choice dragging stays possible.
    if (top == this || (themeChoice != nullptr && !languageChoice) || backgroundFill || shellShown()) return;
    // Event positions are relative to this panel, so the event is converted to the window that is
    // to be moved.
    if (cardBounds.contains(e.getPosition())) dragger.startDraggingComponent(top, e.getEventRelativeTo(top));
}

void NexoryPanel::mouseDrag(const juce::MouseEvent& e) {
    auto* top = getTopLevelComponent();
    // The state can change between the press and the drag, so the tests are made again for each
    // movement.
    if (top == this || (themeChoice != nullptr && !languageChoice) || backgroundFill || shellShown()) return;
    dragger.dragComponent(top, e.getEventRelativeTo(top), nullptr);
}

}  // namespace torva::nexory
