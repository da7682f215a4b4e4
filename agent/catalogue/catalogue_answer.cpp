/*
 * Cuts a catalogue list into one answer page, bounded by a product count and by the size of its
 * JSON code. The code carries the product identifiers, their names and the index where the next
 * page starts, or -1 at the end.
 */
#include "agent/catalogue/internal/catalogue_answer.h"

#include "common/base/json_writer.h"

namespace torva::nexory {

CatalogueAnswerPage catalogueAnswerPage(const std::vector<CatalogueEntry>& list, std::uint32_t offset) {
    CatalogueAnswerPage page;
    auto* names = new juce::DynamicObject();
    auto* code = new juce::DynamicObject();
    const juce::var codeValue(code);
    code->setProperty("names", juce::var(names));
    juce::Array<juce::var> identifiers;
    const auto nextOf = [&list](std::size_t index) { return index < list.size() ? static_cast<int>(index) : -1; };

    for (std::size_t i = offset; i < list.size() && static_cast<std::size_t>(identifiers.size()) < maxAnswerProducts; ++i) {
        const CatalogueEntry& entry = list[i];
        const juce::Identifier key(juce::String(entry.productId));
        identifiers.add(juce::String(entry.productId));
        names->setProperty(key, juce::String(entry.name));
        // The entry is added on trial with its `next` value, so the measured size is that of the
        // real code; if too large, it is taken back.
        code->setProperty("products", identifiers);
        code->setProperty("next", nextOf(i + 1));
        if (compactJson(codeValue, JsonLayout::oneLine).size() > maxCodeBytes) {
            identifiers.removeLast();
            names->removeProperty(key);
            break;
        }
        page.products.add(entry.product);
    }
    // The property holds a copy of the array, so it must be set again after a removal.
    code->setProperty("products", identifiers);
    // With offset 10 and five products accepted from a list of 40, `next` is 15.
    code->setProperty("next", offset < list.size() ? nextOf(offset + static_cast<std::size_t>(identifiers.size())) : -1);
    page.code = compactJson(codeValue, JsonLayout::oneLine);
    return page;
}

}  // namespace torva::nexory
