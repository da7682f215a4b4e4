#pragma once
// A picture stretched over a rectangle, copied once at the device pixels it
// lands on: drawing the copy is a plain pixel blit where drawing the picture
// scaled is a resampling of every pixel on every paint. The copy holds the
// picture's place within its first pixel (to 1/16 px), so it lands where the
// scaled picture would.
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

struct DevicePlacement {
    float scale = 1.0f;                 // device pixels per point of the context
    juce::Rectangle<int> pixels;        // the copy's device rectangle
    juce::Rectangle<float> inside;      // the picture's rectangle in the copy's pixels
    bool valid() const { return !pixels.isEmpty() && inside.getWidth() > 0 && inside.getHeight() > 0; }
    // Tells copies apart: the same text for the same copy whatever the position.
    juce::String key() const;
};

// Where a picture stretched over `placed` lands in the context's pixels,
// cut to `within` (the part that can show).
DevicePlacement devicePlacement(juce::Graphics& g, juce::Rectangle<float> placed, juce::Rectangle<float> within);
// The same for a context of that many device pixels a point (a paint to come).
DevicePlacement devicePlacement(float scale, juce::Rectangle<float> placed, juce::Rectangle<float> within);

// What tells a path's copy made ahead of a paint apart (paint_ahead.h).
juce::String deviceCopyAheadKey(const juce::String& path, const juce::String& form, const DevicePlacement& placement,
                                juce::Graphics::ResamplingQuality quality);

// A clear software picture with each of its pages written once made. Drawn
// into, its pixels are read before they are blended; a page of a fresh
// allocation read first is the kernel's shared zero page, faulted in again
// at its first write with every core's mapping of it flushed.
juce::Image writtenClearPicture(juce::Image::PixelFormat format, int width, int height);

// The copy: the picture drawn over `inside` at that quality into a clear
// image of the placement's size, in up to `bands` bands of rows side by
// side (row_bands.h). Empty when it could not be drawn whole.
juce::Image makeDeviceCopy(const juce::Image& picture, const DevicePlacement& placement,
                           juce::Graphics::ResamplingQuality quality, int bands = 1);
// Test seam: how many copies were made on the message thread so far.
long deviceCopiesMadeOnMessageThread();

// The copy drawn at its place, moved by `offset` points, with the context's
// opacity and clip. Unmoved it is a blit when the context's own offset is
// whole pixels: into a software renderer's image, its opaque runs copied
// straight and the rest blended a few pixels a step (the same pixels the
// renderer makes, faded or not).
void drawDeviceCopy(juce::Graphics& g, const juce::Image& copy, const DevicePlacement& placement,
                    juce::Point<float> offset = {});
// The `area` of a one-channel mask drawn through `placement` (the area's
// pixels to the context's coordinates) as drawImageTransformed draws the
// ARGB picture of it in `colour` (each pixel the colour with the mask's
// level for alpha, premultiplied), written so, with no such picture made,
// when that lands it on whole device pixels of a software renderer's image;
// false, and nothing drawn, otherwise.
bool drawTintStraight(juce::Graphics& g, const juce::Image& mask, juce::Rectangle<int> area, juce::Colour colour,
                      const juce::AffineTransform& placement);
// Seams only tests use: how many copies (and pictures) were written
// straight so far, and whether they are (on).
long deviceCopiesDrawnStraight();
void setDeviceCopiesDrawnStraight(bool on);

// The rectangle about the copy's centre where every pixel is opaque, in the
// copy's own pixels: what the copy drawn at full opacity hides of whatever
// was drawn under it. Empty when its centre is not opaque.
juce::Rectangle<int> opaqueCentre(const juce::Image& copy);
// opaqueCentre of a copy, found once and kept while the copy's pixels stand
// (a copy kept for many paints). Message thread.
juce::Rectangle<int> keptOpaqueCentre(const juce::Image& copy);
// The points rectangle whose device pixels all end up hidden under the copy
// drawn unmoved at its place at full opacity (drawDeviceCopy): what is drawn
// under it can leave them out. It keeps two points from the face's edge,
// where a context at fractional pixels resamples the copy and an excluded
// area's edge is partly covered.
juce::Rectangle<int> hiddenUnderCopy(const DevicePlacement& placement, juce::Rectangle<int> face);

// A small picture stretched smoothly (bilinear, pixel centres on pixel
// centres, edges held) to width × height: the same look as a resampling
// draw, for a fraction of its time on large results. ARGB, or one channel
// for a one-channel picture (the alpha its ARGB stretch would have).
juce::Image stretchedSmooth(const juce::Image& small, int width, int height);

// The part of an ARGB (or one-channel) picture that is not clear, grown by
// `margin` pixels within it, as a picture of its own and its place in the
// whole: a glow over a large area is mostly clear, and only its visible
// part needs keeping.
// Drawn at its place at whole device pixels it changes the pixels the whole
// would, to the same values. Empty when every pixel is clear.
// The rectangle of an ARGB picture's pixels that are not clear; empty when
// every pixel is clear.
juce::Rectangle<int> visibleBounds(const juce::Image& picture);
struct TrimmedPicture {
    juce::Image picture;
    juce::Point<int> at;
};
TrimmedPicture trimmedToVisible(const juce::Image& picture, int margin);

// trimmedToVisible(stretchedSmooth(small, width, height), margin), with
// only the part the small picture's visible pixels reach stretched.
TrimmedPicture stretchedSmoothVisible(const juce::Image& small, int width, int height, int margin);
// Seam only tests use: the pixels the smooth stretches have made so far.
std::int64_t pixelsStretchedSmooth();

}  // namespace torva::nexory::ui
