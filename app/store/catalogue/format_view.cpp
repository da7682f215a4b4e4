/*
 * Compares format settings with the copies found on this computer, for the preferences' rows and
 * for the step after a migration. makeView rests on unwantedInstalled and on ui::installState,
 * both judged with the settings handed in. None of these functions changes the caller's objects;
 * merge returns altered settings that the caller has to keep.
 */
#include "app/store/catalogue/format_view.h"

namespace torva::nexory::formats {

PerProduct unwantedInstalled(const ui::Installed& installed) {
    PerProduct unwanted;
    for (const char* format : table)
        for (const auto& copy : installed.copies)
            if (copy.format == format && copy.placed && !copy.excluded &&
                !isWanted(installed.formats, copy.productId, copy.format))
                unwanted[copy.productId].addIfNotAlreadyThere(copy.format);
    return unwanted;
}

ui::FormatsView makeView(const Settings& settings, const ui::Session& session, const ui::Installed& installed) {
    ui::Installed judged = installed;
    // Both the unwanted formats and the install states below must use the settings passed in, not
    // those in the snapshot.
    judged.formats = settings;
    const PerProduct unwanted = unwantedInstalled(judged);

    std::vector<ui::InstallState> libraryStates;
    for (const auto& product : session.products)
        if (product.inLibrary) libraryStates.push_back(ui::installState(judged, product.installation()));

    ui::FormatsView view;
    view.choosing = settings.choosing;
    for (const char* name : table) {
        if (juce::String(name) == "au") continue;
        ui::FormatsView::Row row;
        row.name = name;
        row.ticked = !settings.choosing || settings.ticked.contains(name);
        // Counts products, not copies: two unwanted vst3 copies of one product add 1.
        for (const auto& [id, list] : unwanted) row.stillInstalled += list.contains(name) ? 1 : 0;
        // Only partly installed products (state 4) count as missing a format; one not installed at
        // all (state 1) does not.
        for (const auto& state : libraryStates) row.missing += state.state == 4 && state.missing.contains(name) ? 1 : 0;
        if (row.stillInstalled > 0) view.formatsToRemove.add(name);
        view.rows.push_back(row);
    }
    for (const auto& [id, list] : unwanted) {
        juce::String name = id;
        for (const auto& product : session.products)
            if (product.key() == id || product.installation().getProperty("productId", {}).toString() == id) {
                name = product.name;
                break;
            }
        view.productsToRemove.add(name);
    }
    return view;
}

Settings merge(Settings settings, const std::set<juce::String>& products, const std::vector<ui::InstalledCopy>& found) {
    // With no copies found the step stays open for a later call. Once there are some it is marked
    // done even when not choosing, and then nothing is kept.
    if (settings.afterMigrationDone || found.empty()) return settings;
    settings.afterMigrationDone = true;
    if (!settings.choosing) return settings;
    for (const auto& copy : found) {
        if (copy.excluded || !isKnown(copy.format) || !isProductKey(copy.productId)) continue;
        if (products.count(copy.productId) == 0 || isWanted(settings, copy.productId, copy.format)) continue;
        settings.kept[copy.productId] = inTableOrder([&] {
            juce::StringArray list = settings.kept[copy.productId];
            list.add(copy.format);
            return list;
        }(), false);
        juce::StringArray& recorded = settings.afterMigrationKept[copy.productId];
        recorded.add(copy.format);
        recorded = inTableOrder(recorded, false);
    }
    return settings;
}

}  // namespace torva::nexory::formats
