/*
 * Words the question asked before a beta is installed and opens it as a menu. askBeta checks the
 * stage first, then drops a repeated press, and only then builds the lines, with betaDetail giving
 * the first. The confirm action keeps the product's key rather than the product, which need not
 * outlive the call.
 */
#include "app/pages/cards/beta_question.h"

#include "app/actions/actions.h"
#include "app/pages/cards/pressed_twice.h"
#include "app/look/actions_menu.h"
#include "app/look/text_lookup.h"
#include "app/look/ui_clock.h"

namespace torva::nexory::ui {

juce::String betaDetail(const BetaStage& stage) {
    if (stage.installedVersion.isNotEmpty())
        return textWith(Text::betaAskReplaces, {{"version", stage.installedVersion}});
    return text(Text::betaAskFresh);
}

void askBeta(Actions& actions, juce::Component::SafePointer<Clickable> anchor, const Session& session,
             const ProductState& product) {
    const BetaStage stage = betaStage(session, product);
    if (stage.state != 1 || !actions.installBeta) return;
    const juce::String productId = product.key();
    if (pressedTwice("askBeta:" + productId, nowMs())) return;
    juce::StringArray lines;
    lines.add(betaDetail(stage));
    lines.add(text(Text::betaAskBack));
    openQuestionMenu(actions.openMenu, anchor, productId, textWith(Text::betaAsk, {{"version", stage.betaVersion}}),
                     lines, true, [&actions, productId] {
                         // Tested again because the answer comes later, when the action may no
                         // longer be set.
                         if (actions.installBeta) actions.installBeta(productId);
                     });
}

}  // namespace torva::nexory::ui
