/*
 * Reads a product's beta state from its catalogue record and works out where the installed copy
 * stands between the public and the beta version. applyBetaCatalogue() puts the beta installation
 * in place of the public one for chosen products and sets the public one aside in the same record;
 * withoutBeta() reverses that, and publicVersion() looks in whichever place holds the public
 * build. Records are copied before they are edited, because copies of a juce::var share one
 * object.
 */
#include "app/store/catalogue/beta_release.h"

#include "app/look/text_lookup.h"
#include "app/store/catalogue/beta_choices.h"

namespace torva::nexory {
namespace ui {
namespace {

// A missing member, a value of another type or a var that is no object all give an empty string,
// so callers need not check for a beta release first.
juce::String textOf(const juce::var& object, const char* member) {
    const juce::var value = object.getProperty(member, {});
    return value.isString() ? value.toString() : juce::String();
}

}  // namespace

bool ProductState::isBetaStage() const {
    const juce::String stage = field("stage");
    return stage == "beta_closed" || stage == "beta_public" || stage == "beta_open";
}

bool ProductState::hasBetaRelease() const { return product.getProperty("betaRelease", {}).isObject(); }

bool ProductState::onBetaBuild() const {
    const juce::var value = product.getProperty("onBetaBuild", {});
    return value.isBool() && static_cast<bool>(value);
}

ProductState ProductState::withoutBeta() const {
    if (!onBetaBuild()) return *this;
    // Editing the shared object in place would also change every other ProductState holding it.
    // The pointer is not null here, since onBetaBuild() found its flag in that object.
    auto* record = new juce::DynamicObject(*product.getDynamicObject());
    record->setProperty("installation", product.getProperty("publicInstallation", {}));
    record->removeProperty("publicInstallation");
    record->removeProperty("onBetaBuild");
    ProductState publicForm = *this;
    publicForm.product = juce::var(record);
    return publicForm;
}

bool Session::betaUpdateDue(const ProductState& product) const {
    if (inMigration(product)) return false;
    if (!product.isBetaStage() && !product.onBetaBuild()) return false;
    return installState(installed, product.installation()).state == 3;
}

int stageOf(const ProductState& product) {
    const juce::String stage = product.field("stage");
    return stage == "beta_public" ? 2 : stage == "beta_closed" ? 1 : 0;
}

juce::String betaStageText(const ProductState& product, const juce::String& version) {
    return ui::textWith(product.field("stage") == "beta_closed" ? Text::betaAlphaTag : Text::betaTag, {{"version", version}});
}

juce::String betaVersion(const ProductState& product) { return textOf(product.product.getProperty("betaRelease", {}), "version"); }

juce::String betaReleaseNotes(const ProductState& product) {
    return textOf(product.product.getProperty("betaRelease", {}), "notes");
}

juce::String publicVersion(const ProductState& product) {
    // On a beta build "installation" describes the beta, so the public version has to come from
    // the build set aside.
    const juce::var build = product.onBetaBuild() ? product.product.getProperty("publicInstallation", {}) : product.installation();
    const juce::String version = textOf(build, "version");
    return version.isNotEmpty() ? version : product.field("latestVersion");
}

BetaStage betaStage(const Session& session, const ProductState& product, BetaChoices& choices) {
    BetaStage stage;
    stage.betaVersion = betaVersion(product);
    stage.publicVersion = publicVersion(product);
    // Returns with both versions filled in but the state untouched, so callers can still show
    // them.
    if (!product.inLibrary || product.field("stage") != "launched") return stage;
    const InstallState install = installState(session.installed, product.installation());
    if (install.state == 0) return stage;
    // Otherwise the installed version stays empty, and an empty version is never ahead in the
    // comparisons below.
    if (install.state >= 2) stage.installedVersion = install.installedVersion;
    const bool chosen = choices.all().count(product.key()) != 0;
    const bool ahead = isNewerVersion(stage.installedVersion, stage.publicVersion);
    // With a beta release and public version 1.4.0, an installed 1.5.0 gives 2 when chosen and 3
    // when not; an installed 1.4.0 gives 1 either way. Without a release only a chosen product
    // gets a state: 3 when ahead, 4 when behind, 0 when equal.
    if (product.hasBetaRelease())
        stage.state = chosen && ahead ? 2 : ahead ? 3 : 1;
    else if (chosen)
        stage.state = ahead ? 3 : isNewerVersion(stage.publicVersion, stage.installedVersion) ? 4 : 0;
    return stage;
}

BetaStage betaStage(const Session& session, const ProductState& product) {
    return betaStage(session, product, betaChoices());
}

}  // namespace ui

namespace catalogue {

// Expects a list that has not been through here yet: a second pass would set the beta installation
// aside as the public one.
void applyBetaCatalogue(std::vector<ui::ProductState>& products, const std::set<juce::String>& chosen,
                        const BetaRecords& records) {
    for (auto& product : products) {
        if (!product.hasBetaRelease() || chosen.count(product.key()) == 0) continue;
        const auto found = records.find(product.key());
        if (found == records.end()) continue;
        const juce::var& beta = found->second;
        auto* record = new juce::DynamicObject(*product.product.getDynamicObject());
        const juce::var build = beta.getProperty("installation", {});
        // The build must carry the announced version and this product's id. If 1.5.0 is announced
        // and the record holds 1.4.0, the public installation stays in place.
        if (build.isObject() && build.getProperty("version", {}).toString() == ui::betaVersion(product) &&
            build.getProperty("productId", {}).toString() == product.key()) {
            record->setProperty("publicInstallation", product.product.getProperty("installation", {}));
            record->setProperty("installation", build);
            record->setProperty("onBetaBuild", true);
        } else if (beta.getProperty("installationRefusal", {}).toString() == "not_beta_tester") {
            record->setProperty("betaRefused", true);
        }
        // The edited copy replaces the record last, so the reads above all see the public form.
        product.product = juce::var(record);
    }
}

// Makes the same test as applyBetaCatalogue() does first, so false means that pass would change
// nothing, whatever the records hold.
bool anyChosenBetaRelease(const std::vector<ui::ProductState>& products, const std::set<juce::String>& chosen) {
    for (const auto& product : products)
        if (product.hasBetaRelease() && chosen.count(product.key()) != 0) return true;
    return false;
}

}  // namespace catalogue
}  // namespace torva::nexory
