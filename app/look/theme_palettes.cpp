/*
 * Overwrites the shared colour tokens in place with the light or the dark palette and remembers
 * which one was applied. Painters see the change at their next paint, because they read the tokens
 * then.
 */
#include "app/look/theme_palettes.h"

#include <cmath>

#include "app/look/tokens.h"

namespace torva::nexory::appearance {
namespace {

bool& themeFlag() {
    static bool dark = true;
    return dark;
}

// A fraction of full alpha as a byte: single precision, ties to even.
juce::uint8 alphaByte(float fraction) { return static_cast<juce::uint8>(std::nearbyint(fraction * 255.0f)); }

}  // namespace

bool darkTheme() { return themeFlag(); }

void applyStudioTheme(bool dark) {
    themeFlag() = dark;
    Colours& c = colours();
    // Light comes first and dark second in each call, both as ARGB.
    const auto pick = [dark](juce::uint32 light, juce::uint32 darkValue) { return juce::Colour(dark ? darkValue : light); };
    c.app = pick(0xFFF4EFE6, 0xFF111111);
    c.side = pick(0xFFF4EFE6, 0xFF111111);
    c.block = pick(0xFFFFFCF6, 0xFF1D1D1E);
    c.field = pick(0xFFFFFDF7, 0xFF242424);
    c.chip = pick(0xFFEBE6DD, 0xFF1E1E1F);
    c.chipHover = pick(0xFFE2DCD2, 0xFF303030);
    c.button = pick(0xFFE9E3DA, 0xFF292929);
    c.buttonHover = pick(0xFFDDD6CA, 0xFF393938);
    c.toggleOff = pick(0xFFD5CFC4, 0xFF474747);
    c.hover = pick(0xFFE8E2D9, 0xFF222222);
    c.placeholder = pick(0xFFE8E2D9, 0xFF232322);
    c.bar = pick(0xFFDAD4CA, 0xFF353535);
    // Copies a token set above, so it has to stay below the button line.
    c.avatar = c.button;
    c.sideLine = c.blockLine = c.divider = pick(0x33211F1A, 0x28F6F1E2);
    c.ring = c.placeholderLine = c.dashedLine = pick(0x5C211F1A, 0x55F6F1E2);
    c.text = pick(0xFF121211, 0xFFF3EFE7);
    c.text2 = pick(0xFF24211B, 0xFFE6E2D9);
    c.body = pick(0xFF423E37, 0xFFC7C4BD);
    c.muted = c.label = pick(0xFF666159, 0xFFB0AEA8);
    // The light hint is dark enough to read 4.5:1 on the fields' chip colour.
    c.hint = pick(0xFF6B645A, 0xFFA4A19A);
    c.accent = pick(0xFFF9BD08, 0xFFFFC533);
    c.accentHover = pick(0xFFFFCA29, 0xFFFFCF55);
    c.accentInk = juce::Colour(0xFF191711);
    // The translucent shades derive from the accent just chosen, so they must follow it. alphaByte
    // gives 38 for 0.15 and 64 for 0.25; 0.7 lands on 178.5 and goes to the even 178. Passing a
    // byte selects withAlpha's 0 to 255 overload, not the fractional one.
    c.accentSoft = c.accent.withAlpha(alphaByte(0.15f));
    c.accentSoftHover = c.accent.withAlpha(alphaByte(0.25f));
    c.accentLine = c.accent.withAlpha(alphaByte(0.7f));
    c.errorText = pick(0xFF9F3427, 0xFFFF9A8B);
    c.errorSoft = c.errorText.withAlpha(alphaByte(0.105f));
    c.shadow = pick(0x3626221B, 0x99000000);
}

}  // namespace torva::nexory::appearance
