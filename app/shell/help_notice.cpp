/*
 * Builds, places and paints a strip that reports a failed link or a failed opening of the
 * settings, with a button to close it and one to copy the link. It keeps no failure of its own:
 * place reads the shared HelpState, picks the text, measures it and sets the bounds, or hides the
 * strip. Painting and the accessibility handler then use the text and measurements place stored,
 * so place has to run again after the state changes. The buttons act on the same HelpState.
 */
#include "app/shell/help_notice.h"

#include <cmath>

#include "app/actions/page_metrics.h"
#include "app/look/announce.h"
#include "app/look/help_widgets.h"
#include "app/look/spoken.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/support/support_text.h"

namespace torva::nexory::ui {
namespace {

// Wraps the message by words in the font and size that paint uses; if the two differ, the strip's
// height no longer fits its text. An empty message or a width of zero or less counts as one line.
float lineCount(const juce::String& message, float width) {
    const auto font = support::designFont(2, 14.0f);
    if (message.isEmpty() || width <= 0.0f)
        return 1.0f;
    juce::AttributedString string;
    string.append(message, font);
    string.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout(string, width);
    return static_cast<float>(std::max(1, layout.getNumLines()));
}

}  // namespace

// Both click handlers hold a safe pointer, so a click that arrives after the strip is gone does
// nothing. The state is held by reference and must outlive the strip.
HelpNotice::HelpNotice(HelpState& state) : help(state) {
    juce::Component::SafePointer<HelpNotice> self(this);
    close = std::make_unique<Clickable>(
        text(Text::commonClose),
        [](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            strokeIcon(g, icons::cross, b.withSizeKeepingCentre(14.0f, 14.0f), hovered ? c.text : c.muted, 1.8f);
        },
        [self] {
            if (self == nullptr)
                return;
            self->help.clear();
            self->help.tell(false);
        });
    addAndMakeVisible(*close);
    copy = help::button(text(Text::helpLinkCopy), false, [self] {
        if (self != nullptr)
            self->help.copyLink();
    }, false, 13.0f, false);
    // Measured once with the button's own text and size, so place can reserve the room without
    // asking the button.
    copyWidth = buttonWidth(text(Text::helpLinkCopy), false, 13.0f);
    addAndMakeVisible(*copy);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
}

void HelpNotice::place(bool show, int width, int height) {
    const bool settings = help.settingsFailed;
    const bool link = help.failedLink.isNotEmpty();
    // Read before the visibility changes, because the text is announced when the strip appears and
    // not when it is merely placed again.
    const bool wasHidden = !isVisible();
    if (!show || (!settings && !link)) {
        setVisible(false);
        return;
    }
    // A settings failure takes precedence over a link's text, yet the copy button stays as long as
    // a link is held.
    shownText = settings ? ui::text(Text::helpSettingsFailed)
                : help.linkCopied ? ui::text(Text::helpLinkCopied)
                                  : ui::text(Text::helpLinkFailed);
    const bool copyShown = link;

    // The page's content column: the viewport's width when it is the page's,
    // its padding, and no wider than 1600.
    const int viewport = pageViewportWidth > 0 && width - pageViewportWidth >= 0 && width - pageViewportWidth <= 40
                             ? pageViewportWidth
                             : width;
    const int margin = std::max(appearance::metrics().pagePadding, (viewport - 1600) / 2);
    const int content = std::max(0, viewport - 2 * margin);
    const int w = std::max(0, std::min(content + 24, width - 32));
    // The 68 is 18 before the text, 8 after it and 42 for the close button; a copy button takes
    // its width and 14 more.
    textWidth = static_cast<float>(w - 68 - (copyShown ? copyWidth + 14 : 0));
    textHeight = lineCount(shownText, textWidth) * 20.0f;
    // One line of 20 gives 44 and is raised to 58; two lines give 64.
    const int h = std::max(58, static_cast<int>(std::ceil(textHeight)) + 24);
    setBounds((width - w) / 2, height - 14 - h, w, h);
    close->setBounds(w - 42, h / 2 - 16, 32, 32);
    copy->setVisible(copyShown);
    copy->setBounds(w - 42 - 8 - copyWidth, h / 2 - 19, copyWidth, 38);
    setVisible(true);
    toFront(false);
    repaint();
    if (wasHidden)
        announce(shownText);
}

void HelpNotice::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const auto b = getLocalBounds().toFloat();
    // Opaque: the page's own content lies under it.
    const float corner = appearance::metrics().cornerControl;
    // "Address copied." confirms what the user did: it is no failure.
    const bool confirmation = help.linkCopied && !help.settingsFailed;
    g.setColour(c.field);
    g.fillRoundedRectangle(b, corner);
    g.setColour(confirmation ? c.accentSoft : c.errorSoft);
    g.fillRoundedRectangle(b, corner);
    g.setColour(confirmation ? c.accentLine : c.errorText.withAlpha(0.32f));
    g.drawRoundedRectangle(b.reduced(0.5f), corner, 1.0f);
    // The text is centred vertically with the height place measured, in lines of 20.
    support::drawText(&g, nullptr, shownText, 18.0f, (b.getHeight() - textHeight) / 2.0f, textWidth, 2, 14.0f,
                      20.0f / 14.0f, confirmation ? c.text : c.errorText);
}

std::unique_ptr<juce::AccessibilityHandler> HelpNotice::createAccessibilityHandler() {
    juce::Component::SafePointer<HelpNotice> self(this);
    return std::make_unique<SpokenHandler>(*this, juce::AccessibilityRole::group,
                                           [self] { return self != nullptr ? self->shownText : juce::String(); },
                                           TextFunction{}, TextFunction{});
}

}  // namespace torva::nexory::ui
