#pragma once
// The home hero's renders (its glow, its floating cover and the slab under
// it, copied at the device pixels they rest on) worked out from the page's
// layout alone, so that the same pictures are made by the paint or, ahead
// of the first paint, on a background thread (paint_ahead.h) as soon as the
// page is laid out and the cover decoded.
#include <functional>
#include <memory>

#include <juce_graphics/juce_graphics.h>

#include "app/look/device_copy.h"

namespace torva::nexory::ui {

class CatalogueImages;
class PictureFileAhead;

// What the renders read of the page's layout and the theme.
struct HeroFrame {
    juce::Rectangle<float> heroBounds;
    float textsEnd = 0;  // the right of the hero's texts, with their margin
    juce::Rectangle<int> cardArea;
    int pageWidth = 0;
    bool tallHero = false;
    bool dark = false;
    juce::Colour placeholder;
};

// The cover's rectangle for a picture of that size (0 × 0: none) at F
// device pixels a point (1..2).
juce::Rectangle<float> heroCoverRect(const HeroFrame& frame, int pictureWidth, int pictureHeight, float F);

// The glow behind the cover: a small mask of its coverage, then that mask
// stretched over the glow's area at the device's pixels, kept as its
// visible part (at its place in the pixelsWide × pixelsHigh whole) where
// the scale is a whole number. It is one colour throughout: the mask holds
// one channel, a quarter of the colour's, and slides whose covers share a
// place share it; the paint tints what it draws of it.
struct GlowPlan {
    float x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    juce::Colour colour;
    juce::String key;  // the mask's, whatever the colour
    int pixelsWide = 1, pixelsHigh = 1;
    bool wholePixels = true;  // a whole-number scale: the stretched glow lands pixel for pixel
    bool valid() const { return w0 > 0 && h0 > 0; }
};
GlowPlan glowPlan(const HeroFrame& frame, juce::Rectangle<float> cover, juce::Colour tint, float pixelScale);
juce::Image makeGlow(const HeroFrame& frame, const GlowPlan& plan, juce::Rectangle<float> cover);
TrimmedPicture stretchGlow(const juce::Image& glow, const GlowPlan& plan);
// The stretched mask drawn with the plan's colour: landing on whole device
// pixels, each pixel the clip reaches is tinted as it is blended; else only
// the part the clip reaches is tinted as a picture the renderer draws.
// `fading`: the frames of a fade repaint the same area over the same glow,
// so that picture is kept for the next frame; any other paint tints for
// itself alone and lets a kept tint go.
void drawGlow(juce::Graphics& g, const TrimmedPicture& mask, const GlowPlan& plan, bool fading = false);
// A fade's kept tint let go (the page goes mid-fade).
void forgetGlowTint();
// Seam only tests use: how many times a glow was tinted.
int glowTints();

// The floating cover and its slab, drawn R pixels a point and copied at
// the device pixels they rest on.
struct CoverPlan {
    float N = 0, O = 0, R = 1;
    int coverWidth = 1, coverHeight = 1, slabWidth = 0, slabHeight = 0;
    DevicePlacement coverAt, slabAt;
    juce::String copiesKey;
};
CoverPlan coverPlan(const juce::String& path, bool valid, bool dark, juce::Rectangle<float> cover, float F, float R,
                    float pixelScale);
juce::Image makeCoverCopy(const juce::Image& picture, const CoverPlan& plan, juce::Colour placeholder);
juce::Image makeSlabCopy(const CoverPlan& plan);
// What the slab's copy is made from: the cover's size and where it rests,
// whatever the picture.
juce::String slabKeyOf(const CoverPlan& plan);

// Message thread: the renders the page's first paint at that scale will
// ask for, made on background threads once the featured cover (held, or
// asked ahead from disk) is decoded. Nothing is made for a cover not at
// hand, nor when `held` says the copies for their key are kept already.
void prepareHeroRenders(const HeroFrame& frame, std::shared_ptr<CatalogueImages> images, const juce::String& path,
                        const juce::String& tintField, float pixelScale,
                        const std::function<bool(const juce::String& copiesKey)>& held);
// Message thread: the same renders asked before the page exists, from what
// the last home page showed and the cover's file read ahead (a sign-in's
// submit). The page's own ask keeps them only when it is the same ask and
// the loader reads that very file; until then no paint takes them.
void prepareRememberedHeroRenders(const HeroFrame& frame, std::shared_ptr<PictureFileAhead> file,
                                  const juce::String& path, const juce::String& tintField, float pixelScale);
// Message thread: renders asked that way that no page's ask kept go (a
// reading that opened no home page); whether there were any.
bool dropUnclaimedHeroRenders();
// Message thread: the renders made ahead go, done or still being made (a
// job still running lets its result go when it ends). Called once the
// page's first paint took what it could.
void dropHeroRendersAhead();

// Message thread: what was made ahead for these keys, once done; the
// taken pictures are no longer kept here.
bool takeGlowAhead(const juce::String& key, TrimmedPicture& taken);
struct CopiesAhead {
    juce::Image cover, slab;
};
bool takeCopiesAhead(const juce::String& copiesKey, CopiesAhead& taken);

// Seams only tests use: whether the renders last asked ahead are all done;
// whether each has started being made; how many are being made now; how
// many paints took a render made ahead (the glow and the copies apart); how
// many renders (glow, cover, slab) paints asked for ahead and made
// themselves; how many of the renders last asked were being made at one
// time, at most.
bool heroRendersDoneAhead();
bool heroRendersBegunAhead();
int heroRendersBeingMade();
int heroRendersTakenAhead();
int heroRendersMissedAhead();
int heroRendersMadeAtOnce();
// Seams only tests use: how many slab and cover copies were made so far.
int heroSlabsMade();
int heroCoversCopied();
// Seams only tests use: how many times renders were asked from what the
// last home page showed, how many of those asks a page's own ask kept, and
// how many paints took renders made from one.
int heroRendersAskedRemembered();
int heroRendersKeptRemembered();
int heroRendersTakenRemembered();
// Seam only tests use: how many bands of rows the cover's copy and the slab
// are drawn in side by side (2); 1 draws each whole.
void setHeroRenderBands(int bands);

}  // namespace torva::nexory::ui
