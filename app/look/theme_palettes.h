#pragma once
// The two built-in palettes, light and dark, chosen by the user's
// "studio-theme". Applying one sets the theme flag and every colour token,
// so it runs after every appearance apply and at each theme switch.
namespace torva::nexory::appearance {

void applyStudioTheme(bool dark);

// The palette applied last (dark until a light one is applied).
bool darkTheme();

}  // namespace torva::nexory::appearance
