/*
 * Decides which news card, if any, the home page gets for a product. homeCardState tries the cases
 * in order and the first that fits returns: a due beta update, a beta newer than the installed
 * version, then a product not installed at all.
 */
#include "app/store/catalogue/home_card.h"

#include "app/core/text_checks.h"
#include "app/look/text_lookup.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {

std::optional<HomeCard> homeCardState(const Session& session, const ProductState& product) {
    if (!session.shows(product)) return std::nullopt;
    HomeCard card{product.key(), product.name, product.field("coverPath")};
    const bool closed = product.field("stage") == "beta_closed";
    const juce::String version = product.installation().getProperty("version", {}).toString();
    if (session.betaUpdateDue(product)) {
        card.label = betaStageText(product, version);
        card.version = version;
        card.alpha = closed;
        return card;
    }
    const BetaStage stage = betaStage(session, product);
    // With 1.2.0 installed and beta 1.3.0 offered the card appears; with 1.3.0 already installed
    // it does not.
    if (stage.state == 1 && stage.installedVersion.isNotEmpty() && isNewerVersion(stage.betaVersion, stage.installedVersion)) {
        card.label = textWith(Text::betaTag, {{"version", stage.betaVersion}});
        card.version = stage.betaVersion;
        card.offersBeta = true;
        return card;
    }
    // These conditions bar only the cards for products not installed, as the two cases above have
    // already returned.
    if (isPreparation(product) || session.inMigration(product) || !httpsLinkAllowed(session.origin.toStdString()))
        return std::nullopt;
    // State 0, before the engine has looked, also ends here, so no product is announced as not
    // installed too early.
    if (!product.hasInstallation() || installState(session.installed, product.installation()).state != 1) return std::nullopt;
    card.notInstalled = true;
    if (!product.isBetaStage()) {
        if (stage.state != 1 || stage.betaVersion.isEmpty()) return std::nullopt;
        card.label = textWith(Text::betaTag, {{"version", stage.betaVersion}});
        card.version = stage.betaVersion;
        card.offersBeta = true;
        return card;
    }
    if (version.isEmpty()) return std::nullopt;
    card.label = betaStageText(product, version);
    card.version = version;
    card.alpha = closed;
    return card;
}

}  // namespace torva::nexory::ui
