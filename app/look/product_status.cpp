/*
 * Tests the facts in order of precedence, and the first match decides the sentence, so unticked or
 * missing formats hide a waiting update. Each format list is worded by the caller's formatWords
 * and put into a text template. Reordering the tests changes which sentence wins when several
 * facts hold.
 */
#include "app/look/product_status.h"

#include "app/look/text_lookup.h"

namespace torva::nexory::ui {

juce::String productStatusText(const ProductStatusFacts& facts, const FormatWords& formatWords) {
    if (facts.unticked && !facts.untickedFormats.isEmpty())
        return textWith(facts.untickedFormats.size() == 1 ? Text::productUnticked : Text::productUntickedMany,
                        {{"formats", formatWords(facts.untickedFormats, false)}});

    if (facts.kind == 4 && !facts.missingFormats.isEmpty() && !facts.betaChosen)
        return textWith(facts.missingFormats.size() == 1 ? Text::productIncompleteOne : Text::productIncompleteMany,
                        {{"formats", formatWords(facts.missingFormats, true)}});

    // With user formats {A}, product formats {B, C} and B chosen for this product, no product
    // format is the user's, so the sentence names B as kept. Without a restriction every format
    // counts as the user's, and this case never applies.
    if (facts.kind == 2) {
        bool anyOfTheUsers = false;
        juce::StringArray kept;
        for (const auto& format : facts.productFormats) {
            const bool chosen = facts.chosenFormats.contains(format);
            if (!facts.formatsRestricted || chosen) anyOfTheUsers = true;
            if (facts.formatsRestricted && !chosen && facts.formatsForProduct.contains(format)) kept.add(format);
        }
        if (!anyOfTheUsers && !kept.isEmpty())
            return textWith(Text::productKept, {{"formats", formatWords(kept, false)}});
    }

    if (facts.updateAvailable)
        return textWith(Text::productNewVersionHere,
                        {{"from", facts.installedVersion.isNotEmpty() ? facts.installedVersion : facts.versionText},
                         {"to", facts.catalogueVersion}});

    if (facts.installed) {
        // An installed product with no known version gets an empty sentence, not the "not
        // installed" one.
        if (facts.versionText.isEmpty()) return {};
        return textWith(facts.kind == 2 ? Text::productUpToDate : Text::productVersionHere,
                        {{"version", facts.versionText}});
    }
    return text(Text::productNotInstalled);
}

}  // namespace torva::nexory::ui
