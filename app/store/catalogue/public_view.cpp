/*
 * Narrows a full session to its public part with its own search text, then checks a requested page
 * against it.
 */
#include "app/store/catalogue/public_view.h"

#include "app/store/catalogue/product_record.h"

namespace torva::nexory::catalogue {

ui::Session publicViewSession(const ui::Session& full, const juce::String& search) {
    ui::Session view = ui::publicSession(full);
    view.search = search.trim();
    return view;
}

ShownPage publicViewPage(const ui::Session& view, int page, const juce::String& argument) {
    if (page == productPage && ui::findProduct(view, argument) == nullptr) return {pluginsPage, {}};
    if (page == creatorPage) {
        // Creators have no list of their own here: one exists as long as a product in the view
        // names it.
        for (const auto& product : view.products)
            if (ui::creatorField(product, "creatorId") == argument) return {page, argument};
        return {creatorsPage, {}};
    }
    return {page, argument};
}

}  // namespace torva::nexory::catalogue
