/*
 * Resolves a product name to its catalogue picture path and paints that picture, or the frame
 * without one, into the box it is given.
 */
#include "app/migration/product_cover.h"

#include "app/look/generated_visual.h"

namespace torva::nexory::ui {

juce::String coverPathFor(const Session& session, const juce::String& name) {
    if (name.isEmpty()) return {};
    if (const auto* product = findProduct(session, name)) return product->field("coverPath");
    for (const auto& product : session.products) {
        const juce::String alternative = product.field("productId");
        if (product.key().equalsIgnoreCase(name) || (alternative.isNotEmpty() && alternative.equalsIgnoreCase(name)))
            return product.field("coverPath");
    }
    return {};
}

void productCover(juce::Graphics& g, const Session& session, const CoverPictures& pictures, const juce::String& name,
                  juce::Rectangle<float> box) {
    const juce::String path = coverPathFor(session, name);
    // The loader is tested before the call because calling an empty std::function throws; an empty
    // path never reaches it.
    const juce::Image picture = pictures && path.isNotEmpty() ? pictures(path) : juce::Image();
    paintFramedVisual(g, picture, box, 4.0f);
    // The half pixel inset keeps the one pixel outline inside the box.
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(box.reduced(0.5f), 4.0f, 1.0f);
}

}  // namespace torva::nexory::ui
