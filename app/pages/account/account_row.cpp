#include "app/pages/account/account_row.h"

#include <algorithm>
#include <cmath>

#include "app/look/fonts.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

AccountRow::AccountRow(Actions& a, const Session& s, Text rowTitle) : Block(a, s), title(rowTitle) {}

float AccountRow::verticalInset() { return accountLayoutWidth >= 1500.0f ? 26.0f : 10.0f; }

float AccountRow::titleHeight() { return 44.0f; }

int AccountRow::arrange(int givenWidth) {
    width = static_cast<float>(givenWidth);
    if (compact) {
        left = 22.0f;
        contentWidth = width - 44.0f;
        inset = 5.0f;
    } else {
        left = accountLayoutWidth <= 1000.0f ? 118.0f : 200.0f;
        contentWidth = width - left;
        inset = verticalInset();
    }
    spoken.reset();
    arranging = true;
    const float h = body(nullptr);
    arranging = false;
    spoken.hideRest();
    return static_cast<int>(std::lround(h + 2.0f * inset + 1.0f));
}

void AccountRow::paintDivider(juce::Graphics& g) {
    g.setColour(appearance::colours().divider);
    g.fillRect(0.0f, 0.0f, width, 1.0f);
}

void AccountRow::paint(juce::Graphics& g) {
    g.saveState();
    g.addTransform(juce::AffineTransform::translation(12.0f, 0.0f));
    if (!compact) {
        paintDivider(g);
        auto font = proseFont(2, (accountLayoutWidth >= 1500.0f ? 17.0f : 14.5f) / 1.15f);
        const juce::Rectangle<float> box{0.0f, inset + 1.0f, std::max(left - 16.0f, 0.0f), titleHeight()};
        const juce::String shown = fitText(text(title), font, box.getWidth(), true);
        drawText(g, shown, box, font, appearance::colours().muted, juce::Justification::centredLeft);
    }
    body(&g);
    g.restoreState();
}

std::unique_ptr<juce::AccessibilityHandler> AccountRow::createAccessibilityHandler() {
    const Text rowTitle = title;
    return std::make_unique<SpokenHandler>(*this, juce::AccessibilityRole::group, [rowTitle] { return text(rowTitle); },
                                           TextFunction{}, TextFunction{});
}

void AccountRow::place(juce::Component& control, juce::Rectangle<float> box) {
    control.setBounds(box.translated(12.0f, 0.0f).toNearestInt());
}

float progressLine(juce::Graphics* g, const juce::String& label, float x, float y, float width, float progress) {
    if (g != nullptr) {
        const auto& c = appearance::colours();
        auto font = proseFont(2, 14.5f / 1.15f);
        drawText(*g, fitText(label, font, width, false), {x, y, width, 19.0f}, font, c.text,
                 juce::Justification::centredLeft);
        const float track = std::min(width, 360.0f);
        g->setColour(c.button);
        g->fillRoundedRectangle(x, y + 31.0f, track, 4.0f, 2.0f);
        g->setColour(c.accent);
        g->fillRoundedRectangle(x, y + 31.0f, track * std::clamp(progress, 0.04f, 1.0f), 4.0f, 2.0f);
    }
    return 35.0f;
}

void drawPill(juce::Graphics& g, juce::Rectangle<float> box, bool on) {
    const auto& c = appearance::colours();
    g.setColour(on ? c.accent : c.toggleOff);
    g.fillRoundedRectangle(box, box.getHeight() / 2.0f);
    const float knob = std::max(box.getHeight() - 8.0f, 0.0f);
    const float x = on ? box.getRight() - 4.0f - knob : box.getX() + 4.0f;
    g.setColour(on ? c.accentInk : c.body);
    g.fillEllipse(x, box.getY() + 4.0f, knob, knob);
}

}  // namespace torva::nexory::ui
