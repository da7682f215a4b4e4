/*
 * Turns the session's installed copies into usage entries, one pass in their own order. Each copy
 * is matched with its catalogue product, which decides whether its version is reported coarsely,
 * and its path is compared with the profile folder to find its scope.
 */
#include "app/reports/usage/usage_inventory.h"

#include "app/store/catalogue/beta_choices.h"
#include "app/store/formats/format_settings.h"
#include "app/store/catalogue/install_state.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::usage {
namespace {

// An empty or unorderable version counts as not newer.
bool installedNewer(const juce::String& installed, const juce::String& catalogue) {
    if (installed.isEmpty() || catalogue.isEmpty()) return false;
    const auto order = ui::orderVersions(installed, catalogue);
    return order.valid && order.order > 0;
}

// The pointer refers into session.products, so it holds only while that list is unchanged.
const ui::ProductState* catalogueProduct(const ui::Session& session, const juce::String& productId) {
    for (const auto& product : session.products)
        if (product.key() == productId) return &product;
    return nullptr;
}

bool inFolder(const juce::String& path, const juce::String& folder) {
    if (folder.isEmpty()) return false;
    // The closing backslash makes the match end at a folder boundary: "C:\Users\ab\x" is not
    // inside "C:\Users\a". Slashes are unified on both sides first.
    const juce::String base = folder.replaceCharacter('/', '\\').trimCharactersAtEnd("\\") + "\\";
    return path.replaceCharacter('/', '\\').startsWithIgnoreCase(base);
}

}  // namespace

std::string usageFormatName(const juce::String& format) { return formats::normalise(format).toStdString(); }

std::vector<InventoryEntry> inventory(const ui::Session& session, const juce::String& profileFolder) {
    std::vector<InventoryEntry> entries;
    for (const auto& copy : session.installed.copies) {
        if (copy.productId.isEmpty() || copy.excluded) continue;
        InventoryEntry entry;
        entry.product = copy.productId.toStdString();
        entry.version = copy.version.toStdString();
        entry.format = usageFormatName(copy.format);
        entry.scope = inFolder(copy.path, profileFolder) ? "user" : "system";
        // A copy whose product the catalogue lacks is still listed, with coarse left at its
        // default.
        if (const auto* product = catalogueProduct(session, copy.productId))
            entry.coarse = product->onBetaBuild() || beta::isChosen(copy.productId) || ui::isPreparation(*product) ||
                           installedNewer(copy.version, product->installation()["version"].toString());
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace torva::nexory::usage
