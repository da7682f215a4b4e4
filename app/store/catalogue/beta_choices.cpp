/*
 * Keeps the sets of product ids behind one non-recursive mutex, then uses them to reconcile a
 * session with what the user chose. The persisted set is read from its file on first use and
 * written back whole when it changes, while the other two live in memory only. The functions in ui
 * work from outside the class: they call its locking methods one at a time, so no lock spans a
 * whole pass over the products.
 */
#include "app/store/catalogue/beta_choices.h"

#include "app/core/gesture.h"
#include "app/store/catalogue/beta_release.h"
#include "app/store/formats/format_settings.h"
#include "app/store/catalogue/session.h"
#include "app/store/settings/settings_file.h"
#include "common/catalogue/version_rules.h"

namespace torva::nexory {

void BetaChoices::setPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Setting the same path again keeps what is in memory, including a choice whose write failed.
    // A new path clears only the persisted set; the two sets of this launch stay.
    if (path == path_) return;
    path_ = path;
    loaded_ = false;
    chosen_.clear();
}

void BetaChoices::load() {
    if (loaded_) return;
    // Set before the read, so a missing or unusable file is tried once and not on every query;
    // only a new path leads to another read.
    loaded_ = true;
    // "beta" is its one member: anything else is a layout this build does
    // not know, which the next choice would write over.
    const auto usable = [](juce::DynamicObject& object) {
        const auto& members = object.getProperties();
        return members.isEmpty() || (members.size() == 1 && members.getValueAt(0).isArray() &&
                                     members.getName(0) == juce::Identifier("beta"));
    };
    const juce::var file = settingsfile::readKeeping(path_, fileLimit, "beta", usable);
    if (const auto* ids = file.getProperty("beta", {}).getArray())
        for (const auto& id : *ids) {
            // The bound counts distinct ids kept, so duplicates and rejected entries do not use it
            // up.
            if (chosen_.size() >= idLimit) break;
            if (id.isString() && formats::isProductKey(id.toString())) chosen_.insert(id.toString());
        }
}

bool BetaChoices::isChosen(const juce::String& id) {
    std::lock_guard lock(mutex_);
    load();
    return chosen_.count(id) != 0;
}

bool BetaChoices::contains(const juce::String& id) {
    std::lock_guard lock(mutex_);
    return chosenNow_.count(id) != 0;
}

void BetaChoices::update(const juce::String& id, bool add) {
    std::lock_guard lock(mutex_);
    if (add)
        chosenNow_.insert(id);
    else
        chosenNow_.erase(id);
}

std::set<juce::String> BetaChoices::all() {
    std::lock_guard lock(mutex_);
    load();
    std::set<juce::String> ids = chosen_;
    ids.insert(chosenNow_.begin(), chosenNow_.end());
    return ids;
}

void BetaChoices::saveChoice(const juce::String& id, bool chosen) {
    std::lock_guard lock(mutex_);
    load();
    // Both branches tell whether the set really changed, so repeating a choice writes neither file
    // nor gesture. With an empty path the set has still changed in memory by the time the method
    // returns.
    const bool changed = chosen ? chosen_.insert(id).second : chosen_.erase(id) != 0;
    if (!changed || path_.empty()) return;
    juce::Array<juce::var> ids;
    for (const auto& kept : chosen_) ids.add(kept);
    auto* object = new juce::DynamicObject();
    // The var takes the reference-counted object over at once, so it is freed on return without a
    // delete.
    const juce::var file(object);
    object->setProperty("beta", ids);
    const bool saved = settingsfile::write(path_, file);
    if (!saved)
        juce::Logger::outputDebugString("Harbelle Nexory: beta-choices.json not saved (the choice holds until Nexory closes)");
    Gesture gesture;
    gesture.kind = "setting";
    gesture.from = "product-page";
    gesture.step = "beta-channel";
    gesture.product = id.toStdString();
    gesture.result = saved ? "saved" : "not-saved";
    gesture.detail = chosen ? "beta chosen" : "public version chosen";
    gesture.write();
}

void BetaChoices::updatePublicAsked(const juce::String& id, bool add) {
    std::lock_guard lock(mutex_);
    if (add)
        publicAsked_.insert(id);
    else
        publicAsked_.erase(id);
}

bool BetaChoices::publicAsked(const juce::String& id) {
    std::lock_guard lock(mutex_);
    return publicAsked_.count(id) != 0;
}

BetaChoices& betaChoices() {
    static BetaChoices store;
    return store;
}

std::string betaChoicesFile() { return settingsfile::beside("beta-choices.json"); }

namespace beta {
bool isChosen(const juce::String& id) { return betaChoices().isChosen(id); }
void saveChoice(const juce::String& id, bool chosen) { betaChoices().saveChoice(id, chosen); }
}  // namespace beta

namespace ui {

bool isNewerVersion(const juce::String& a, const juce::String& b) {
    return a.isNotEmpty() && b.isNotEmpty() && torva::nexory::isNewerVersion(a.toStdString(), b.toStdString());
}

bool betaRefused(const Session& session, const ProductState& product, BetaChoices& choices) {
    const juce::String& id = product.key();
    // A choice asked for during this launch is exempt, as its installation may still be under way.
    if (!choices.isChosen(id) || choices.contains(id)) return false;
    const juce::var refused = product.product.getProperty("betaRefused", {});
    if (refused.isBool() && static_cast<bool>(refused)) return true;
    // Only a copy on this computer can settle a choice: with none (nothing
    // known yet, or a profile carried to a computer where the product is not
    // installed yet) the choice waits for the product's installation.
    const InstallState install = installState(session.installed, product.installation());
    if (install.state == 0 || install.state == 1) return false;
    // With public version 1.2.0, an installed 1.3.0 keeps the choice, while an installed 1.2.0
    // means the copy is not ahead and the choice is refused.
    if (product.hasBetaRelease()) return !isNewerVersion(install.installedVersion, publicVersion(product));
    return install.state == 2 || install.state == 6;
}

bool betaOptIn(Session& session, BetaChoices& choices) {
    if (session.account.isEmpty()) return false;
    bool changed = false;
    for (auto& product : session.products) {
        const juce::String id = product.key();
        // Settling comes first because betaRefused() passes over ids still held for this launch.
        if (choices.contains(id) && choices.isChosen(id) && betaStage(session, product, choices).state == 2)
            choices.update(id, false);
        // The choice dropped here is already gone for the test below, so a refused product on its
        // beta build returns to the public one in the same pass.
        if (betaRefused(session, product, choices)) choices.saveChoice(id, false);
        if (product.onBetaBuild() && !choices.isChosen(id) && !choices.contains(id)) {
            product = product.withoutBeta();
            changed = true;
        }
    }
    // Reports replaced product records only; settling or dropping a choice does not count.
    return changed;
}

}  // namespace ui
}  // namespace torva::nexory
