/*
 * Shows the signed-out diagnostic, with controls and text chosen by the phase of the shared
 * HelpState. build() has to run first and again after each phase change; it makes the controls and
 * ends in resized(), which runs content() without a graphics context to place them and collect the
 * spoken texts. paint() runs content() again with the same width, so drawing and controls line up.
 * Clicks go to the HelpState or to the close and act callbacks, and the next build() shows the
 * outcome.
 */
#include "app/support/help_card.h"

#include <cmath>

#include "app/core/app_settings.h"
#include "app/look/controls.h"
#include "app/look/help_widgets.h"
#include "app/look/paragraph_cache.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/support/help_tips.h"
#include "app/support/support_text.h"
#include "app/support/support_widgets.h"

namespace torva::nexory::ui {
namespace {

constexpr float left = 12.0f;  // the content box's left edge in the card

// The order matters: a settings failure wins over a copied link, and the confirmation colour in
// content() follows the same order. The last text is the fallback, so call this only when a link
// or the settings page did fail.
juce::String failureMessage(const HelpState& state) {
    if (state.settingsFailed) return text(Text::helpSettingsFailed);
    if (state.linkCopied) return text(Text::helpLinkCopied);
    return text(Text::helpLinkFailed);
}

}  // namespace

HelpCard::HelpCard(std::shared_ptr<HelpState> helpState) : state(std::move(helpState)), spoken(*this) {
    // The card itself takes the focus when it opens by mouse, so that Escape
    // reaches it without a focus ring on any of its buttons.
    setWantsKeyboardFocus(true);
}

HelpCard::~HelpCard() = default;

// The vector owns the control and the returned pointer merely refers to it, so it is valid until
// the next build() clears the vector. A control kept with visible false is a child too, but stays
// hidden until content() shows it.
Clickable* HelpCard::keep(std::unique_ptr<Clickable> child, bool visible) {
    auto* raw = child.get();
    if (visible)
        addAndMakeVisible(*raw);
    else
        addChildComponent(*raw);
    children.push_back(std::move(child));
    return raw;
}

void HelpCard::build() {
    children.clear();
    // These pointers dangle once the vector is cleared; null also tells content() and focusFirst()
    // that the phase has no such control.
    primary = second = siteLink = back = copyLink = nullptr;
    shownTip.reset();
    // content() goes by this copy, not by the state's phase, so the drawing matches the controls
    // made here even if the state moves on before the next build.
    phase = state->phase;
    built = true;
    // The callbacks share ownership of the state but hold the card weakly: self turns null when
    // the card is deleted.
    auto helpState = state;
    juce::Component::SafePointer<HelpCard> self(this);

    if (phase == HelpState::running) {
        second = keep(help::button(text(Text::helpStop), false, [helpState] { helpState->stop(); }, false, 14.0f, true));
    } else {
        back = keep(help::back(text(Text::loginTitle), [self] {
            if (self != nullptr && self->close) self->close();
        }));
    }
    if (phase == HelpState::before)
        primary = keep(help::button(text(Text::helpStart), true, [helpState] { helpState->startAllPlugins(); }, false,
                                    14.0f, false));
    if (phase == HelpState::result) {
        const auto summary = helpFacts(*state);
        if (summary.tip != nullptr) {
            // Copied because the click comes later, when this summary is gone and a new run may
            // have emptied the state's advice.
            shownTip = *summary.tip;
            const auto card = tipCard(*shownTip, installerPageUsable(*state));
            const auto label = tipButtonLabel(*state, *shownTip, card);
            if (label.isNotEmpty())
                primary = keep(help::button(label, true, [self] {
                    // The action waits until the click has returned: if it leads to build(), the
                    // button would otherwise be deleted inside its own click. Card and tip are
                    // tested when the call runs, since either may be gone by then.
                    juce::MessageManager::callAsync([self] {
                        if (self != nullptr && self->shownTip && self->act) self->act(*self->shownTip);
                    });
                }, false, 14.0f, false));
        } else if (summary.partial) {
            // run(false) repeats the check for the same subject; startAllPlugins() would reset the
            // subject first.
            primary = keep(help::button(text(Text::helpRestart), true, [helpState] { helpState->run(false); }, false,
                                        14.0f, false));
        }
        // With no primary button, sign-in gets the same two flags as Start and Restart and so
        // becomes the leading button; otherwise it gets those of Stop.
        second = keep(help::button(text(Text::helpSignIn), primary == nullptr, [self] {
            if (self != nullptr && self->close) self->close();
        }, false, 14.0f, primary != nullptr));
        siteLink = keep(help::quietLink(text(Text::helpSite), [helpState] {
            helpState->open(appsettings::storeOrigin, "site");
        }, 13.0f));
    }
    // Made in every phase, because a link can fail without a phase change and so without a
    // rebuild.
    copyLink = keep(help::button(text(Text::helpLinkCopy), false, [helpState] { helpState->copyLink(); }, false, 13.0f,
                                 false),
                    false);
    // Called directly, since JUCE calls resized() by itself only when the size changes, and new
    // controls need placing at an unchanged size too.
    resized();
    repaint();
}

// Runs in three ways: paint() draws, resized() places and collects spoken texts, preferredHeight()
// places without collecting. Each step must advance y alike in all three, or the drawing drifts
// away from the controls.
float HelpCard::content(juce::Graphics* g, float width) {
    if (!built) return 0.0f;
    const auto& c = appearance::colours();
    const bool placing = g == nullptr;
    auto* words = measuring ? &spoken : nullptr;
    float y = 0.0f;
    const auto place = [placing](Clickable* control, float x, float top, float w, float h) {
        if (placing && control != nullptr) control->setBounds(juce::Rectangle<float>(x, top, w, h).toNearestInt());
    };

    if (back != nullptr) {
        place(back, 5.0f, 0.0f, static_cast<float>(support::tagWidth(back->getName())), 24.0f);
        y = 34.0f;
    }

    if (phase == HelpState::running) {
        y += support::drawTitle(g, words, text(Text::helpRunningPc), left, y, width, 26.0f, 34.0f, c.text);
        y += 18.0f;
        bool first = true;
        for (const auto& part : nexory::help::sections()) {
            const bool done = nexory::help::partDone(part, state->sectionsDone);
            const juce::String label = text(part.text);
            if (g != nullptr) {
                if (!first) {
                    g->setColour(c.divider);
                    g->fillRect(left, y, width, 1.0f);
                }
                // The 18-unit tick is centred in the 40-unit row: 11 + 18 + 11.
                if (done) strokeIcon(*g, icons::tick, {left, y + 11.0f, 18.0f, 18.0f}, c.text, 2.2f);
                g->setColour(done ? c.text : c.hint);
                g->setFont(support::designFont(0, 15.0f));
                g->drawText(label, juce::Rectangle<float>(left + 32.0f, y, width - 32.0f, 40.0f),
                            juce::Justification::centredLeft, true);
            }
            // On screen a finished part is told by tick and colour alone, so the spoken text adds
            // the state in words.
            if (words != nullptr)
                words->place(label + ", " + text(done ? Text::helpPartDone : Text::helpPartWaiting),
                             {left, y, width, 40.0f});
            first = false;
            y += 40.0f;
        }
        y += 24.0f;
        if (second != nullptr)
            place(second, left, y, static_cast<float>(buttonWidth(second->getName(), false, 14.0f)), 44.0f);
        y += 44.0f;
    } else if (phase == HelpState::result) {
        const auto summary = helpFacts(*state);
        y += support::drawTitle(g, words, summary.title, left, y, width, 26.0f, 34.0f, c.text);
        juce::StringArray paragraphs;
        if (summary.tip != nullptr || summary.fixed) paragraphs.add(summary.text);
        paragraphs.add(text(Text::helpSignedOut));
        for (const auto& paragraph : paragraphs) {
            // Skipped before the gap is added, so an empty text leaves no hole of 12.
            if (paragraph.isEmpty()) continue;
            y += 12.0f;
            y += support::drawText(g, words, paragraph, left, y, width, 0, 14.0f, 1.5f, c.text2);
        }
        if (primary != nullptr) {
            y += 24.0f;
            place(primary, left, y, width, 48.0f);
            y += 48.0f;
        }
        if (second != nullptr) {
            // The first button is 24 below the text whichever it is: both take 24 + 48 + 12 + 48 =
            // 132, sign-in alone 24 + 48 = 72.
            y += primary != nullptr ? 12.0f : 24.0f;
            place(second, left, y, width, 48.0f);
            y += 48.0f;
        }
        if (siteLink != nullptr) {
            y += 18.0f;
            place(siteLink, left, y, std::ceil(support::widthOf(siteLink->getName(), 0, 13.0f)) + 4.0f, 22.0f);
            y += 22.0f;
        }
    } else {
        y += support::drawTitle(g, words, text(Text::helpTestTitle), left, y, width, 26.0f, 34.0f, c.text);
        y += 10.0f;
        y += support::drawText(g, words, text(Text::helpCardBefore) + " " + text(Text::helpNothingSent), left, y,
                               width, 0, 13.0f, 1.5f, c.text2);
        y += 6.0f;
        // One paragraph in two styles: the lead in SemiBold, the list muted.
        const juce::String lead = text(Text::helpCardNever) + " ";
        const juce::String list = text(Text::helpCardNeverList);
        juce::AttributedString string;
        const juce::Font semi = support::designFont(2, 13.0f);
        string.append(lead, semi, c.text2);
        string.append(list, support::designFont(0, 13.0f), c.muted);
        string.setWordWrap(juce::AttributedString::byWord);
        // A line is 13 x 1.5 = 19.5 high. With a font height of 16 the gap is 3.5, half of it
        // placed above the first line; a taller font gives 0, never a negative gap.
        const float gap = std::max(0.0f, 19.5f - semi.getHeight());
        const auto& layout = help::laidOut(string, width, gap, false);
        const float height = static_cast<float>(std::max(1, layout.getNumLines())) * 19.5f;
        if (g != nullptr) layout.draw(*g, {left, y + gap / 2.0f, width, height + 19.5f});
        if (words != nullptr) words->place(lead + list, {left, y, width, height});
        y += height;
        if (primary != nullptr) {
            y += 24.0f;
            place(primary, left, y, width, 48.0f);
            y += 48.0f;
        }
    }

    // Changed while placing, not while painting, so a layout must follow whenever failedLink
    // changes.
    if (copyLink != nullptr && placing) copyLink->setVisible(state->failedLink.isNotEmpty());
    if (state->failedLink.isNotEmpty() || state->settingsFailed) {
        y += 14.0f;
        // The copied address is a confirmation, not a failure.
        const bool confirmation = state->linkCopied && !state->settingsFailed;
        y += support::drawText(g, words, failureMessage(*state), left, y, width, 0, 13.0f, 1.5f,
                               confirmation ? c.text2 : c.errorText);
        // A settings failure has no address to copy, so it shows the message without the button
        // row.
        if (state->failedLink.isNotEmpty()) {
            y += 10.0f;
            if (copyLink != nullptr)
                place(copyLink, left, y, static_cast<float>(buttonWidth(copyLink->getName(), false, 13.0f)), 38.0f);
            y += 38.0f;
        }
    }
    return y;
}

int HelpCard::preferredHeight(int contentWidth) {
    return static_cast<int>(std::ceil(content(nullptr, static_cast<float>(contentWidth))));
}

// Nothing takes the focus while the card itself is not showing, so make it visible first.
void HelpCard::focusFirst() {
    for (auto* control : {primary, second, back})
        if (control != nullptr && control->isShowing()) {
            control->grabKeyboardFocus();
            return;
        }
}

bool HelpCard::keyPressed(const juce::KeyPress& key) {
    if (key != juce::KeyPress::escapeKey || !close) return false;
    close();
    return true;
}

// The 24 is the 12 of the left edge on both sides; resized() must subtract the same amount.
void HelpCard::paint(juce::Graphics& g) { content(&g, static_cast<float>(getWidth()) - 24.0f); }

void HelpCard::resized() {
    // Spoken texts are collected only while measuring is set, between reset() and hideRest(); keep
    // the three steps in this order.
    spoken.reset();
    measuring = true;
    content(nullptr, static_cast<float>(getWidth()) - 24.0f);
    measuring = false;
    spoken.hideRest();
}

std::unique_ptr<juce::AccessibilityHandler> HelpCard::createAccessibilityHandler() {
    return std::make_unique<SpokenHandler>(*this, juce::AccessibilityRole::group,
                                           [] { return text(Text::helpTitle); }, TextFunction{}, TextFunction{});
}

}  // namespace torva::nexory::ui
