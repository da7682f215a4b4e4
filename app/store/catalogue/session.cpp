/*
 * Decides which products a session shows, finds products by key, name or store id, builds the
 * public preview of a session, and turns a session into text that can be compared. The preview is
 * assembled from empty records into which named members are copied, while the fingerprints start
 * from a full clone and strip what should not count. The lookups scan the product list in order
 * and return pointers into it, so a result holds only while that session's list is left unchanged.
 */
#include "app/store/catalogue/session.h"

#include "common/catalogue/catalogue_product.h"
#include "common/catalogue/catalogue_text.h"
#include "common/base/json_writer.h"

namespace torva::nexory::ui {
namespace {

// A member read as a boolean the way the library converts any value.
bool flag(const juce::var& record, const char* member) { return static_cast<bool>(record.getProperty(member, false)); }

// Stricter than flag: the number 1 or the text "true" converts to true there, but only a real
// boolean passes here.
bool isExactlyTrue(const juce::var& record, const char* member) {
    const juce::var value = record.getProperty(member, {});
    return value.isBool() && static_cast<bool>(value);
}

// A member of another type is left out of the target altogether, so a price held as a number does
// not reach the copy.
void copyText(const juce::var& from, juce::DynamicObject& to, const char* member) {
    const juce::var value = from.getProperty(member, {});
    if (value.isString()) to.setProperty(member, value);
}

// Picture paths count only as present or absent.
void markPictures(const juce::var& object) {
    // Writes into the object it is given, so callers must pass a clone. Two different non-empty
    // paths both become true and compare equal; a void value has no dynamic object and is passed
    // over.
    if (auto* target = object.getDynamicObject())
        for (const char* member : {"coverPath", "logoPath"})
            if (target->hasProperty(member))
                target->setProperty(member, target->getProperty(member).toString().isNotEmpty());
}

// Download addresses change with every answer without changing the build.
void dropAddresses(const juce::var& descriptor) {
    // Copies of a var share the same array and objects, so removing members here changes the
    // record the caller holds, and the pointer outlives the temporary because the descriptor still
    // owns the array.
    if (auto* artifacts = descriptor.getProperty("artifacts", {}).getArray())
        for (auto& artifact : *artifacts)
            if (auto* object = artifact.getDynamicObject()) {
                object->removeProperty("path");
                object->removeProperty("url");
            }
}

// A closed beta is not in the list, so publicSession leaves such a product out even when its
// record says it is public.
bool publicStage(const juce::String& stage) {
    return stage == "launched" || stage == "beta_open" || stage == "beta_public";
}

ProductState publicProduct(const ProductState& source) {
    const juce::var& record = source.product;
    auto* out = new juce::DynamicObject();
    // Takes ownership of the reference-counted object; out stays usable below because kept lives
    // until the return.
    juce::var kept(out);
    out->setProperty("isPublic", true);
    out->setProperty("isPreparation", false);
    out->setProperty("inLibrary", false);
    for (const char* member :
         {"productId", "kind", "stage", "category", "pagePath", "deploymentState", "latestVersion", "releaseNotes"})
        copyText(record, *out, member);
    const juce::var creatorSource = record.getProperty("creator", {});
    juce::var creator = catalogue::brandProfile(creatorSource);
    creator.getDynamicObject()->setProperty("creatorId", cleanText(creatorSource.getProperty("creatorId", {}), 64));
    out->setProperty("creator", creator);
    // Only a launched product carries commercial members: a free one gets its free path and no
    // price, purchase path or offer, and an open beta gets none of them.
    if (record.getProperty("stage", {}).toString() == "launched") {
        if (isExactlyTrue(record, "free")) {
            out->setProperty("free", true);
            copyText(record, *out, "freePath");
        } else {
            copyText(record, *out, "price");
            copyText(record, *out, "buyPath");
            if (const juce::var promo = catalogue::readOffer(record.getProperty("promo", {})); promo.isObject())
                out->setProperty("promo", promo);
        }
    }
    return ProductState{source.name, source.productId, kept, false};
}

}  // namespace

// The public flag wins over the preparation flag. Otherwise both the permission and the user's
// switch are needed, so turning showPreparations off hides preparations even from a creator
// allowed to see them.
bool Session::canSee(const ProductState& product) const {
    if (flag(product.product, "isPublic")) return true;
    return mayPreviewPreparations && showPreparations && flag(product.product, "isPreparation");
}

// A library product that is neither public nor a preparation is still shown, whereas a preparation
// in the library stays hidden while the switch is off.
bool Session::shows(const ProductState& product) const {
    if (canSee(product)) return true;
    return product.inLibrary &&
           (!flag(product.product, "isPreparation") || (mayPreviewPreparations && showPreparations));
}

bool Session::inMigration(const ProductState& product) const {
    for (const auto& name : migration.products)
        if (name.equalsIgnoreCase(product.name) || name.equalsIgnoreCase(product.key())) return true;
    return false;
}

// Compares exactly, unlike inMigration, so an entry differing only in case does not match.
bool Session::formerRestored(const ProductState& product) const {
    for (const auto& entry : migration.restored)
        if (entry.productId == product.name || entry.productId == product.key()) return true;
    return false;
}

const ProductState* findProduct(const Session& session, const juce::String& productId) {
    for (const auto& product : session.products)
        if (product.key() == productId) return &product;
    return nullptr;
}

// Both tests run on one product before the next is tried, so an earlier product matching by store
// id comes before a later one matching by key.
const ProductState* copyProduct(const Session& session, const juce::String& keyOrId) {
    for (const auto& product : session.products)
        if (product.key() == keyOrId || product.field("productId") == keyOrId) return &product;
    return nullptr;
}

const ProductState* migrationProduct(const Session& session, const juce::String& nameOrKey) {
    for (const auto& product : session.products)
        if (product.name == nameOrKey || product.key() == nameOrKey) return &product;
    return nullptr;
}

bool hasInstalledCopy(const Session& session, const juce::String& productId) {
    for (const auto& copy : session.installed.copies)
        if (copy.productId == productId) return true;
    return false;
}

// The first matching descriptor settles the answer: if it has no version the result is empty, and
// later products are not tried.
juce::String catalogueVersionOf(const Session& session, const juce::String& productId) {
    for (const auto& product : session.products) {
        const juce::var descriptor = product.installation();
        if (descriptor.getProperty("productId", {}).toString() == productId)
            return descriptor.getProperty("version", {}).toString();
    }
    return {};
}

// Starts from a default session, so the account, the display name and the preview permissions are
// not carried over; the picture loader is shared with the source, not duplicated.
Session publicSession(const Session& session) {
    Session view;
    view.publicView = true;
    view.origin = session.origin;
    view.images = session.images;
    view.readAt = session.readAt;
    view.catalogueAvailable = session.catalogueAvailable;
    view.installed.known = true;
    for (const auto& product : session.products) {
        const juce::var& record = product.product;
        // A product marked both public and a preparation is dropped here, although canSee would
        // accept it.
        if (!isExactlyTrue(record, "isPublic") || isExactlyTrue(record, "isPreparation") ||
            !publicStage(record.getProperty("stage", {}).toString()))
            continue;
        view.products.push_back(publicProduct(product));
    }
    return view;
}

// The clone is deep, which keeps the edits below away from the live session. A new download url
// leaves the text unchanged, while a new version in the descriptor alters it.
juce::String productFingerprint(const ProductState& product) {
    const juce::var record = product.product.clone();
    markPictures(record);
    markPictures(record.getProperty("creator", {}));
    dropAddresses(record.getProperty("installation", {}));
    dropAddresses(record.getProperty("publicInstallation", {}));
    return product.key() + "|" + product.name + "|" + (product.inLibrary ? "1" : "0") + "|" +
           juce::String::fromUTF8(compactJson(record, JsonLayout::oneLine).c_str());
}

// Each scalar takes a line even when empty, so a value cannot pass for its neighbour's. The
// reading time is left out: two readings a minute apart with the same content give equal texts.
juce::String sessionFingerprint(const Session& session) {
    juce::StringArray lines;
    lines.add(session.account);
    lines.add(session.agentVersion);
    // A message counts only while it reports a problem; otherwise its wording can change without
    // the session counting as changed.
    lines.add(session.readProblem ? session.readMessage : juce::String());
    lines.add(session.displayName);
    lines.add(session.origin);
    lines.add(session.readProblem ? "problem" : "");
    lines.add(session.catalogueAvailable ? "catalogue" : "");
    lines.add(session.mayPreviewPreparations ? "preparation" : "");
    lines.add(juce::String(session.creatorStatus));
    lines.add(session.hasAppearanceDraft ? "draft" : "");
    lines.add(session.draftShown ? "draft shown" : "");
    // Added in list order, so a reordered catalogue also counts as a change.
    for (const auto& product : session.products) lines.add(productFingerprint(product));
    return lines.joinIntoString("\n");
}

}  // namespace torva::nexory::ui
