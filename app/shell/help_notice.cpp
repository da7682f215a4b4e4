#include "app/shell/help_notice.h"

#include <cmath>

#include "app/actions/page_metrics.h"
#include "app/look/announce.h"
#include "app/look/controls.h"
#include "app/look/fonts.h"
#include "app/look/spoken.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"

namespace torva::nexory::ui {
namespace {

constexpr const char* crossPath = "M6 6l12 12M18 6L6 18";

juce::Font noticeFont() { return proseFont(2, 12.173913f); }

int lineCount(const juce::String& message, float width) {
    if (message.isEmpty() || width <= 0.0f)
        return 1;
    juce::AttributedString string;
    string.append(message, noticeFont());
    string.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout(string, width);
    return std::max(1, layout.getNumLines());
}

}  // namespace

HelpNotice::HelpNotice(HelpState& state) : help(state) {
    juce::Component::SafePointer<HelpNotice> self(this);
    close = std::make_unique<Clickable>(
        text(Text::commonClose),
        [](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            juce::Path cross = juce::Drawable::parseSVGPath(crossPath);
            const auto box = b.withSizeKeepingCentre(14.0f, 14.0f);
            cross.applyTransform(juce::AffineTransform::scale(box.getWidth() / 24.0f).translated(box.getX(), box.getY()));
            g.setColour(hovered ? c.text : c.errorText);
            g.strokePath(cross, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        },
        [self] {
            if (self == nullptr)
                return;
            self->help.clear();
            self->setVisible(false);
        });
    addAndMakeVisible(*close);
    copy = action(text(Text::helpLinkCopy), Style::secondary, [self] {
        if (self != nullptr)
            self->help.copyLink();
    }, nullptr, 13.0f);
    copyWidth = buttonWidth(text(Text::helpLinkCopy), false, 13.0f);
    addChildComponent(*copy);
}

void HelpNotice::place(bool show, int width, int height) {
    const bool settings = help.settingsFailed();
    const bool link = help.linkFailed();
    const bool wasHidden = !isVisible();
    if (!show || (!settings && !link)) {
        setVisible(false);
        return;
    }
    shownText = settings ? ui::text(Text::helpSettingsFailed)
                    : help.linkCopied() ? ui::text(Text::helpLinkCopied) : ui::text(Text::helpLinkFailed);
    const bool copyShown = !settings && !help.linkCopied();

    // The page's content column: the viewport's width when it is the page's,
    // its padding, and no wider than 1600.
    const int viewport = pageViewportWidth > 0 && width - pageViewportWidth >= 0 && width - pageViewportWidth <= 40
                             ? pageViewportWidth
                             : width;
    const int margin = std::max(appearance::metrics().pagePadding, (viewport - 1600) / 2);
    const int content = std::max(0, viewport - 2 * margin);
    const int w = std::max(0, std::min(content + 24, width - 32));
    const float textWidth = static_cast<float>(w - 68 - (copyShown ? copyWidth + 14 : 0));
    const int lines = lineCount(shownText, textWidth);
    const int h = std::max(58, lines * 20 + 24);
    setBounds((width - w) / 2, height - 14 - h, w, h);
    close->setBounds(w - 42, h / 2 - 16, 32, 32);
    copy->setVisible(copyShown);
    copy->setBounds(w - copyWidth - 50, h / 2 - 19, copyWidth, 38);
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
    g.setColour(c.app);
    g.fillRoundedRectangle(b, corner);
    g.setColour(c.errorSoft);
    g.fillRoundedRectangle(b, corner);
    const float right = copy->isVisible() ? static_cast<float>(copy->getX() - 14) : static_cast<float>(close->getX());
    const juce::Rectangle<float> area{24.0f, 12.0f, std::max(0.0f, right - 24.0f), b.getHeight() - 24.0f};
    juce::AttributedString string;
    string.append(shownText, noticeFont(), c.errorText);
    string.setWordWrap(juce::AttributedString::byWord);
    string.setJustification(juce::Justification::centredLeft);
    string.setLineSpacing(std::max(0.0f, 20.0f - noticeFont().getHeight()));
    juce::TextLayout layout;
    layout.createLayout(string, area.getWidth());
    layout.draw(g, area.withSizeKeepingCentre(area.getWidth(), layout.getHeight()));
}

std::unique_ptr<juce::AccessibilityHandler> HelpNotice::createAccessibilityHandler() {
    juce::Component::SafePointer<HelpNotice> self(this);
    return std::make_unique<SpokenHandler>(*this, juce::AccessibilityRole::staticText,
                                           [self] { return self != nullptr ? self->shownText : juce::String(); },
                                           TextFunction{}, TextFunction{});
}

}  // namespace torva::nexory::ui
