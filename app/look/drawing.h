#pragma once
// Small shared painters of the pages: cards, framed pictures, a labelled
// arrow link, and the window backdrop with its glow and grain.
#include <cstddef>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// A rounded card in `block`, outlined 1 wide in `accentLine` when
// highlighted, `blockLine` otherwise.
void paintCard(juce::Graphics& g, juce::Rectangle<float> r, float radius, bool highlighted);

// The picture centred and cropped to fill the rounded rectangle (or
// `placeholder` when it is not valid), outlined in `blockLine`.
void paintFramedImage(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> r, float radius);

// The label (SemiBold at the size) fitted before a right arrow of 1.2 × size.
void linkArrowPaint(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, float size, bool muted);

// The 200 × 200 tile of white grain (alpha 0..15) laid over backdrops.
const juce::Image& grainTile();

// The window backdrop: the window colour ("app") with the backdrop glow
// (dark studio theme only) and its grain over the area, drawn from a
// picture made once per size, scale and theme (a few are kept).
void paintBackdrop(juce::Graphics& g, juce::Rectangle<float> area);
// The window colour over the area, then its backdrop: nothing under a
// backdrop whose opaque picture covers the area's every device pixel.
void paintWindowBackdrop(juce::Graphics& g, juce::Rectangle<float> area);

// Message thread: the backdrop of a window about to be width × height
// points at that scale, in the theme in force, made on a background thread
// so that its first paint finds it ready (paint_ahead.h); asked once the
// message being handled is done, for the last size given in it.
void prepareBackdrop(int width, int height, float scale);

// Seams only tests use: whether a backdrop made ahead for that size, in the
// theme in force, is done and waiting; how many paints took one; how many
// were asked to be made (one already asked or kept not counted); every
// backdrop kept or made ahead forgotten; the bytes of pixels the kept ones
// hold; whether backdrops made from now on are kept in a compact form (as
// their glow's runs under the grain's tile, else at one byte a pixel, when
// their colours allow it; the default) or as the pictures made.
bool backdropReadyAhead(int width, int height, float scale);
int backdropsTakenAhead();
int backdropsAskedAhead();
void forgetBackdrops();
std::size_t backdropBytesKept();
void keepBackdropsCompact(bool compact);

}  // namespace torva::nexory::ui
