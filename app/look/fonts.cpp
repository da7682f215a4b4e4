/*
 * Builds fonts from the current look and feel's typefaces, falling back to the default font when
 * there is none, and applies the text zoom to each size.
 */
#include "app/look/fonts.h"

#include "app/look/look_and_feel.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

juce::Typeface::Ptr weightTypeface(int weight) {
    const auto* look = console::LookAndFeel::current();
    if (look == nullptr)
        return nullptr;
    return look->typeface(weight >= 0 && weight <= 4 ? weight : 0);
}

juce::Font font(const juce::Typeface::Ptr& typeface, float size) {
    const juce::Font base = typeface != nullptr ? juce::Font(typeface) : juce::Font();
    return base.withPointHeight(size * appearance::textZoom());
}

juce::Font proseFont(int weight, float size) { return font(weightTypeface(weight), size); }

juce::Font titleFont(const juce::Font& f, float size, float spacing) {
    if (spacing == 0.0f)
        return f;
    const float height = f.getHeight();
    if (height <= 0.0f)
        return f;
    // JUCE multiplies the kerning factor by the font height, so dividing by it keeps the spacing
    // absolute: size 23, zoom 1, spacing 0.02 and height 25 give 0.4 / 25 = 0.016.
    return f.withExtraKerningFactor(size / 1.15f * appearance::textZoom() * spacing / height);
}

}  // namespace torva::nexory::ui
