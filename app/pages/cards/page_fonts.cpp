/*
 * Builds fonts from the current look and feel's typefaces; while no look is set, it passes on a
 * null typeface with the same height or 1.05-fold size.
 */
#include "app/pages/cards/page_fonts.h"

#include "app/look/fonts.h"
#include "app/look/look_and_feel.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

juce::Font faceFont(int face, float height) {
    const auto* look = console::LookAndFeel::current();
    return font(look != nullptr ? look->typeface(face) : nullptr, height);
}

juce::Font labelFont(float size, int face) {
    const auto* look = console::LookAndFeel::current();
    return look != nullptr ? look->titleFont(size, face) : font(nullptr, size * 1.05f);
}

}  // namespace torva::nexory::ui
