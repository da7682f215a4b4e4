/*
 * Turns the running operation, the pending requests and the beta stage into the state and
 * sentences of a product page's beta part.
 */
#include "app/pages/product/beta_part.h"

#include "app/actions/actions.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/store/catalogue/beta_choices.h"

namespace torva::nexory::ui {

// The first case that holds wins: a running install, then a public build asked for, then a check.
// An uninstall or another product's operation does not count as the first.
BackProgress wayBack(const Actions& actions, const juce::String& productId, const juce::String& publicVersion) {
    BackProgress back;
    const InstallProgress progress = actions.progressNow();
    if (progress.busy && !progress.uninstalling && progress.subject == productId) {
        back.percent = progress.percent;
        // At 94 % the operation's own text still shows; at 95 % the replacing sentence takes over.
        back.text = progress.percent < 95 ? appearance::translate(progress.text)
                                          : textWith(Text::betaReplacing, {{"version", publicVersion}});
    } else if (betaChoices().publicAsked(productId)) {
        back.preparing = true;
        back.text = text(Text::installPreparing);
    } else if (actions.isChecking(productId)) {
        back.checking = true;
        back.text = text(Text::installChecking);
    }
    return back;
}

juce::String betaNote(const Session& session, const ProductState& product, const BetaStage& stage) {
    if (stage.state == 4)
        return textWith(Text::betaEnded, {{"version", stage.publicVersion}});
    // Stage 2 alone is not enough: the install state must be 2 as well, otherwise the result is
    // empty and the caller keeps the offer's own note.
    if (stage.state == 2) {
        const InstallState install = installState(session.installed, product.installation());
        if (install.state == 2)
            return textWith(Text::betaUpToDate, {{"version", install.installedVersion}});
    }
    return {};
}

}  // namespace torva::nexory::ui
