#include "app/pages/home/hero_renders.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "app/look/blur.h"
#include "app/look/paint_ahead.h"
#include "app/look/row_bands.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/picture_file_ahead.h"

namespace torva::nexory::ui {
namespace {

int nearest(double x) { return static_cast<int>(std::lround(x)); }

// The cover's copy and the slab are drawn in bands of rows side by side:
// each is some 20 ms on one core, and the first paint waits for them.
std::atomic<int> heroBands{2};

// Blurs every channel of a premultiplied ARGB image in place.
void blurImage(juce::Image& image, float sigma) {
    const int w = image.getWidth(), h = image.getHeight();
    if (w <= 0 || h <= 0 || sigma < 0.5f) return;
    juce::Image::BitmapData bits(image, juce::Image::BitmapData::readWrite);
    std::vector<float> planes[4];
    for (auto& plane : planes) plane.resize(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const juce::uint8* p = bits.getPixelPointer(x, y);
            for (int c = 0; c < 4; ++c) planes[c][static_cast<std::size_t>(y * w + x)] = p[c];
        }
    for (auto& plane : planes) gaussianBlur(plane, w, h, sigma);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            juce::uint8* p = bits.getPixelPointer(x, y);
            const float alpha = std::clamp(planes[3][static_cast<std::size_t>(y * w + x)], 0.0f, 255.0f);
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<juce::uint8>(
                    std::lround(std::clamp(planes[c][static_cast<std::size_t>(y * w + x)], 0.0f, c == 3 ? 255.0f : alpha)));
        }
}

struct Prepared {
    juce::String asked;  // what they were made for: path, layout and scale
    Ahead<TrimmedPicture> glow;
    Ahead<juce::Image> cover, slab;
    // Asked from what the last home page showed, from this picture file,
    // until the page's own ask finds them its own: never drawn before.
    std::string fromFile;
    bool remembered = false;
    bool madeFromRecord = false;  // a seam's count
    // The 1 × 1 picture of the cover's hue the glow was made with, when the
    // product has no tint of its own; written by the glow's job.
    std::shared_ptr<juce::Image> tintSample;
};

int takenCount = 0, missedCount = 0;  // seams tests read
std::atomic<int> slabsMade{0}, coversCopied{0};
int askedRemembered = 0, keptRemembered = 0, takenRemembered = 0;

Prepared& prepared() {
    static Prepared kept;  // message thread only
    return kept;
}

juce::String frameText(const HeroFrame& f);

juce::String askedText(const HeroFrame& frame, const juce::String& path, const juce::String& tintField,
                       float pixelScale) {
    return path + "|" + tintField + "|" + frameText(frame) + "|" + juce::String(pixelScale);
}

juce::String frameText(const HeroFrame& f) {
    return f.heroBounds.toString() + "|" + juce::String(f.textsEnd) + "|" + f.cardArea.toString() + "|" +
           juce::String(f.pageWidth) + "|" + (f.tallHero ? "t" : "s") + (f.dark ? "d" : "l") + "|" +
           f.placeholder.toString();
}

// How many of the renders last asked were made at one time, at most (a
// test seam: side by side, not one after the other).
std::atomic<int> makingNow{0};
std::atomic<int> makingPeak{0};
struct Making {
    Making() {
        const int now = ++makingNow;
        int peak = makingPeak.load();
        while (now > peak && !makingPeak.compare_exchange_weak(peak, now)) {
        }
    }
    ~Making() { --makingNow; }
};

// Where a painter thread finds the cover's picture (waiting for its decode)
// and the tint of the glow.
struct Source {
    std::function<juce::Image()> picture;
    std::function<juce::Colour(const juce::Image&)> tint;
};

template <typename T>
juce::Image pictureFor(const Source& source, const MadeAhead<T>& wanted) {
    return wanted.wanted() ? source.picture() : juce::Image();
}

CoverPlan planFor(const HeroFrame& frame, const juce::String& path, float pixelScale, const juce::Image& picture) {
    const float F = std::clamp(pixelScale, 1.0f, 2.0f);
    const float R = std::max(F, 1.5f);
    const juce::Rectangle<float> cover = heroCoverRect(frame, picture.getWidth(), picture.getHeight(), F);
    return coverPlan(path, true, frame.dark, cover, F, R, pixelScale);
}

// The hue the glow was made with, kept in the loader's memo beside the
// cover, where the paint's own tint looks first: worked out again there it
// would cost the first paint a count of the whole cover's hues.
void keepTint(const Prepared& kept, const std::shared_ptr<CatalogueImages>& images, const juce::String& path) {
    const auto keep = [sample = kept.tintSample, images, path](const juce::Image& picture) {
        if (picture.isValid() && sample->isValid())
            (void)images->derived(path, picture, 1, 1, false, [&sample] { return *sample; });
    };
    if (kept.glow->ready()) {
        if (const juce::Image held = images->held(path); held.isValid()) return keep(held);
    }
    paintAhead([glow = kept.glow, images, path, keep] {
        if (awaitMade(*glow, std::chrono::milliseconds(2000))) keep(images->awaitAhead(path, 2000));
    });
}

// Message thread: the three renders asked side by side, each on a painter
// thread of its own from the start, so that none waits in the queue behind
// jobs asked after them (the cards' covers, which may wait for decodes of
// their own) once the cover is there.
void askAll(const HeroFrame& frame, const Source& source, const juce::String& path, float pixelScale,
            const Prepared& into) {
    paintAhead([frame, source, path, pixelScale, into] {
        const juce::Image picture = pictureFor(source, *into.cover);
        if (!picture.isValid() || !into.cover->wanted()) {
            into.cover->finish({});
            return;
        }
        const CoverPlan plan = planFor(frame, path, pixelScale, picture);
        into.cover->key = plan.copiesKey;
        if (!(plan.N > 40 && plan.O > 0)) {
            into.cover->finish({});
            return;
        }
        into.cover->begin();
        const Making making;
        into.cover->finish(makeCoverCopy(picture, plan, frame.placeholder));
    });
    paintAhead([frame, source, path, pixelScale, into] {
        const juce::Image picture = pictureFor(source, *into.slab);
        if (!picture.isValid() || !into.slab->wanted()) {
            into.slab->finish({});
            return;
        }
        const CoverPlan plan = planFor(frame, path, pixelScale, picture);
        into.slab->key = plan.copiesKey;
        into.slab->begin();
        const Making making;
        into.slab->finish(makeSlabCopy(plan));
    });
    paintAhead([frame, source, pixelScale, into] {
        const juce::Image picture = pictureFor(source, *into.glow);
        if (!picture.isValid() || !into.glow->wanted()) {
            into.glow->finish({});
            return;
        }
        // Its key comes with the picture's size: a paint that finds it begun
        // waits for the whole, then reads the key.
        into.glow->begin();
        const Making making;
        const float F = std::clamp(pixelScale, 1.0f, 2.0f);
        const juce::Rectangle<float> cover = heroCoverRect(frame, picture.getWidth(), picture.getHeight(), F);
        // The mask needs no colour, but the paint's tint is then found in
        // the loader's memo rather than counted from the whole cover.
        const GlowPlan glow = glowPlan(frame, cover, source.tint(picture), pixelScale);
        into.glow->key = glow.key;
        if (!glow.valid()) {
            into.glow->finish({});
            return;
        }
        into.glow->finish(stretchGlow(makeGlow(frame, glow, cover), glow));
    });
}

}  // namespace

juce::Rectangle<float> heroCoverRect(const HeroFrame& frame, int pictureWidth, int pictureHeight, float F) {
    const bool valid = pictureWidth > 0 && pictureHeight > 0;
    const float aspect = valid ? static_cast<float>(pictureWidth) / static_cast<float>(pictureHeight) : 1.72f;
    const float Lw = frame.tallHero && valid
                         ? std::max(static_cast<float>(pictureWidth) * ((F - 1) * 0.25f + 1) / F, 640.0f)
                         : 640.0f;
    juce::Rectangle<float> area = frame.heroBounds;
    const float x = area.getX(), w = area.getWidth(), h = area.getHeight();
    if (frame.textsEnd > x + w * 0.5f - std::max(std::min(h * 1.6f, w), 0.0f) * 0.5f && x + w - frame.textsEnd > 80)
        area = area.withLeft(frame.textsEnd);
    const float N = std::max(std::min({area.getWidth(), std::min(1.6f, aspect) * area.getHeight(), Lw}), 0.0f);
    const float O = N / aspect;
    return juce::Rectangle<float>(N, O).withCentre(area.getCentre());
}

GlowPlan glowPlan(const HeroFrame& frame, juce::Rectangle<float> cover, juce::Colour tint, float pixelScale) {
    GlowPlan p;
    const auto& cardArea = frame.cardArea;
    p.x0 = static_cast<float>(std::min(frame.pageWidth, cardArea.getX()));
    p.y0 = static_cast<float>(cardArea.getY());
    p.w0 = static_cast<float>(std::max(frame.pageWidth - cardArea.getX(), 0));
    p.h0 = static_cast<float>(cardArea.getHeight());
    if (!p.valid()) return p;
    p.colour = frame.dark
                   ? juce::Colour::fromHSV(tint.getHue(), std::min(tint.getSaturation() * 1.45f, 1.0f), 1.0f, 1.0f)
                   : juce::Colours::white;
    p.pixelsWide = juce::roundToInt(p.w0 * pixelScale);
    p.pixelsHigh = juce::roundToInt(p.h0 * pixelScale);
    p.wholePixels = pixelScale == std::round(pixelScale);
    p.key = cover.toString() + "|" + juce::String(p.x0) + "," + juce::String(p.y0) + "," + juce::String(p.w0) + "," +
            juce::String(p.h0) + "|" + (frame.dark ? "d" : "l") + "|" + juce::String(p.pixelsWide) + "x" +
            juce::String(p.pixelsHigh);
    return p;
}

juce::Image makeGlow(const HeroFrame& frame, const GlowPlan& plan, juce::Rectangle<float> cover) {
    const float x0 = plan.x0, w0 = plan.w0, h0 = plan.h0;
    juce::Image glow(juce::Image::SingleChannel, 192, 96, true);
    float ry, rx, dx, dy;
    if (frame.dark) {
        ry = cover.getHeight() * 1.06f + 25;
        rx = cover.getWidth() * 1.15f + 18;
        dx = static_cast<float>(frame.cardArea.getWidth()) * 0.02f;
        dy = h0 * 0.018f;
    } else {
        ry = h0 * 0.69f;
        rx = w0 * 0.44f;
        dx = static_cast<float>(frame.cardArea.getWidth()) * 0.098f;
        dy = h0 * 0.128f;
    }
    const float cx = cover.getCentreX() - dx, cy = cover.getCentreY() - dy;
    juce::Image::BitmapData bits(glow, juce::Image::BitmapData::writeOnly);
    for (int i = 0; i < 96; ++i)
        for (int j = 0; j < 192; ++j) {
            const float u = static_cast<float>(j) / 191, v = static_cast<float>(i) / 95;
            const float d = std::hypot((u * w0 + x0 - cx) / rx, (v * h0 - cy) / ry);
            if (d >= 1) continue;
            const float f = frame.dark ? (1 - (3 - 2 * d) * d * d) * 0.83f : (1 - d) * 0.92f;
            const float e = std::min({1.0f, v / 0.19f, (1 - v) / 0.28f});
            const float s = std::clamp((u - 0.21f) / 0.3f, 0.0f, 1.0f);
            // The level the colour's alpha would be given.
            *bits.getPixelPointer(j, i) = juce::Colours::white.withAlpha(std::clamp(f * e * s, 0.0f, 1.0f)).getAlpha();
        }
    return glow;
}

TrimmedPicture stretchGlow(const juce::Image& glow, const GlowPlan& plan) {
    const int width = std::max(plan.pixelsWide, 1), height = std::max(plan.pixelsHigh, 1);
    // At a whole-number scale the glow is copied pixel for pixel, and its
    // visible part alone (most of the area is clear) lands the same: only
    // that part is stretched. A fractional scale resamples it, where the
    // part's place would round apart from the whole's by a level here and
    // there: the whole is kept.
    TrimmedPicture stretched =
        plan.wholePixels ? stretchedSmoothVisible(glow, width, height, 2) : TrimmedPicture{stretchedSmooth(glow, width, height), {}};
    // The mask stretched as one channel: the alpha an ARGB stretch of it has.
    return stretched;
}

namespace {
// The tint a fade's frames share (message thread only).
struct KeptTint {
    juce::Image mask;  // held, so that its pixels are not another mask's
    juce::String key;
    juce::Rectangle<int> reached;
    juce::uint32 colour = 0;
    juce::Image tinted;
};
KeptTint keptTint;
int tints = 0;
juce::Image drawnTint(const juce::Image& part, juce::Rectangle<int> reached, juce::Colour colour);
}  // namespace

void forgetGlowTint() { keptTint = {}; }

int glowTints() { return tints; }

void drawGlow(juce::Graphics& g, const TrimmedPicture& mask, const GlowPlan& plan, bool fading) {
    const auto& [part, at] = mask;
    if (!fading) keptTint = {};
    if (!part.isValid() || !plan.valid()) return;
    const float sx = plan.w0 / static_cast<float>(std::max(plan.pixelsWide, 1));
    const float sy = plan.h0 / static_cast<float>(std::max(plan.pixelsHigh, 1));
    // The mask's pixels under the clip, with a margin for an edge resampled
    // at a fractional scale.
    const juce::Rectangle<float> clip = g.getClipBounds().toFloat();
    const juce::Rectangle<int> reached =
        juce::Rectangle<float>::leftTopRightBottom((clip.getX() - plan.x0) / sx, (clip.getY() - plan.y0) / sy,
                                                   (clip.getRight() - plan.x0) / sx, (clip.getBottom() - plan.y0) / sy)
            .getSmallestIntegerContainer()
            .expanded(3)
            .translated(-at.x, -at.y)
            .getIntersection(part.getBounds());
    if (reached.isEmpty()) return;
    g.setOpacity(1.0f);
    const auto placed = juce::AffineTransform::translation(static_cast<float>(at.x + reached.getX()),
                                                           static_cast<float>(at.y + reached.getY()))
                            .scaled(sx, sy)
                            .translated(plan.x0, plan.y0);
    // Mostly soft pixels: where it lands on whole pixels each is tinted and
    // blended in one pass, a few a step, with no tinted picture made.
    if (drawTintStraight(g, part, reached, plan.colour, placed)) return;
    const bool same = fading && keptTint.tinted.isValid() && keptTint.mask == part && keptTint.key == plan.key &&
                      keptTint.reached == reached && keptTint.colour == plan.colour.getARGB();
    juce::Image tinted = same ? keptTint.tinted : drawnTint(part, reached, plan.colour);
    if (fading && !same) keptTint = {part, plan.key, reached, plan.colour.getARGB(), tinted};
    g.drawImageTransformed(tinted, placed);
}

namespace {
juce::Image drawnTint(const juce::Image& part, juce::Rectangle<int> reached, juce::Colour colour) {
    ++tints;
    // Each level as the colour with that alpha would draw it (premultiplied).
    juce::PixelARGB levels[256];
    for (int a = 0; a < 256; ++a) levels[a] = colour.withAlpha(static_cast<juce::uint8>(a)).getPixelARGB();
    juce::Image tinted(juce::Image::ARGB, reached.getWidth(), reached.getHeight(), false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData from(part, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to(tinted, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < reached.getHeight(); ++y) {
            const juce::uint8* level = from.getPixelPointer(reached.getX(), reached.getY() + y);
            auto* out = reinterpret_cast<juce::PixelARGB*>(to.getLinePointer(y));
            for (int x = 0; x < reached.getWidth(); ++x, level += from.pixelStride) out[x] = levels[*level];
        }
    }
    return tinted;
}
}  // namespace

CoverPlan coverPlan(const juce::String& path, bool valid, bool dark, juce::Rectangle<float> cover, float F, float R,
                    float pixelScale) {
    CoverPlan p;
    p.N = cover.getWidth();
    p.O = cover.getHeight();
    p.R = R;
    const float N = p.N, O = p.O;
    const juce::String key = path + "|" + (valid ? "1" : "0") + "|" + juce::String(nearest(N * R)) + "x" +
                             juce::String(nearest(O * R)) + "|" + juce::String(R) + "|" + (dark ? "d" : "l");
    // The sizes the cover and its slab are drawn at, R pixels a point.
    p.coverWidth = std::max(nearest((N + 2) * R), 1);
    p.coverHeight = std::max(nearest((O + 2) * R), 1);
    p.slabWidth = nearest((N + 104) * R);
    p.slabHeight = nearest((O + 104) * R);
    const float bx = static_cast<float>(nearest(cover.getX() * F)) / F, by = static_cast<float>(nearest(cover.getY() * F)) / F;
    const auto restingAt = [&](int width, int height, float x, float y) {
        const juce::Rectangle<float> placed(x, y, static_cast<float>(width) / R, static_cast<float>(height) / R);
        return devicePlacement(pixelScale, placed, placed);
    };
    p.coverAt = restingAt(p.coverWidth, p.coverHeight, bx - 1, by - 1);
    p.slabAt = valid ? restingAt(p.slabWidth, p.slabHeight, bx - 52, by - 52) : DevicePlacement{};
    p.copiesKey = key + "|" + p.coverAt.key() + "|" + p.slabAt.key();
    return p;
}

juce::Image makeCoverCopy(const juce::Image& picture, const CoverPlan& plan, juce::Colour placeholder) {
    ++coversCopied;
    const float N = plan.N, O = plan.O, R = plan.R;
    juce::Image coverImage = writtenClearPicture(juce::Image::ARGB, plan.coverWidth, plan.coverHeight);
    const bool whole = drawInRowBands(coverImage.getHeight(), heroBands.load(), [&](int top, int bottom) {
        juce::Image view = bandView(coverImage);
        juce::Graphics cg(view);
        cg.reduceClipRegion(juce::Rectangle<int>(0, top, coverImage.getWidth(), bottom - top));
        cg.addTransform(juce::AffineTransform::scale(R));
        if (picture.isValid()) {
            juce::Path clip;
            clip.addRoundedRectangle(1, 1, N, O, 4);
            cg.saveState();
            cg.reduceClipRegion(clip);
            cg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            cg.drawImage(picture, {1, 1, N, O}, juce::RectanglePlacement::stretchToFit);
            cg.restoreState();
            cg.setColour(juce::Colour(0xff17171bu));
            cg.drawRoundedRectangle(0.55f, 0.55f, N + 0.9f, O + 0.9f, 4.45f, 0.9f);
            juce::ColourGradient frame(juce::Colour(0x66ffffffu), 0, 0, juce::Colour(0x77000000u), N * 0.18f, O, false);
            frame.addColour(0.32, juce::Colour(0x22ffffffu));
            cg.setGradientFill(frame);
            cg.drawRoundedRectangle(1.5f, 1.5f, std::max(N - 1, 0.0f), std::max(O - 1, 0.0f), 3.5f, 1.0f);
        } else {
            cg.setColour(placeholder);
            cg.fillRoundedRectangle(1, 1, N, O, 4);
        }
    });
    if (!whole) return {};
    // The finer drawing goes once copied: only what rests on screen is kept.
    return makeDeviceCopy(coverImage, plan.coverAt, juce::Graphics::mediumResamplingQuality, heroBands.load());
}

juce::String slabKeyOf(const CoverPlan& plan) {
    return juce::String(plan.N) + "x" + juce::String(plan.O) + "|" + juce::String(plan.R) + "|" + plan.slabAt.key();
}

juce::Image makeSlabCopy(const CoverPlan& plan) {
    ++slabsMade;
    const float N = plan.N, O = plan.O, R = plan.R;
    const float d = std::clamp(std::min(O * 0.026f, N * 0.016f), 2.4f, 6.0f);
    juce::Image slabImage = writtenClearPicture(juce::Image::ARGB, plan.slabWidth, plan.slabHeight);
    const float Sw = std::max(N + 2.1f, 0.0f), Sh = std::max(O + d + 0.75f, 0.0f);
    const bool whole = drawInRowBands(slabImage.getHeight(), heroBands.load(), [&](int top, int bottom) {
        juce::Image view = bandView(slabImage);
        juce::Graphics sg(view);
        sg.reduceClipRegion(juce::Rectangle<int>(0, top, slabImage.getWidth(), bottom - top));
        sg.addTransform(juce::AffineTransform::scale(R));
        sg.setColour(juce::Colour(0xff101014u));
        sg.fillRoundedRectangle(50.35f, 51.65f, Sw + 1.2f, Sh + 1.2f, 5.5f);
        juce::ColourGradient side(juce::Colour(0xff47484du), 52, 52, juce::Colour(0xff141519u), N + 52, O + 52, false);
        side.addColour(0.35, juce::Colour(0xff16161au));
        side.addColour(0.72, juce::Colour(0xff303135u));
        sg.setGradientFill(side);
        sg.fillRoundedRectangle(50.95f, 52.25f, Sw, Sh, 5);
        const float Fh = std::max(Sh - d * 0.46f, 0.0f);
        juce::ColourGradient face(juce::Colour(0xff85868cu), 50.95f, Fh + 52.25f, juce::Colour(0xff313239u),
                                  Sw + 50.95f, Fh + 52.25f, false);
        face.addColour(0.12, juce::Colour(0xff444448u));
        face.addColour(0.6, juce::Colour(0xff1a1b1eu));
        face.addColour(0.92, juce::Colour(0xff5a5b60u));
        sg.setGradientFill(face);
        sg.fillRoundedRectangle(50.95f, 52.25f, Sw, Fh, 4.8f);
        sg.setColour(juce::Colour(0x36ffffffu));
        sg.drawRoundedRectangle(51.35f, 52.65f, Sw - 0.8f, Fh - 0.8f, 4.4f, 0.8f);
    });
    if (!whole) return {};
    blurImage(slabImage, R * 0.31f);
    return makeDeviceCopy(slabImage, plan.slabAt, juce::Graphics::mediumResamplingQuality, heroBands.load());
}

void prepareHeroRenders(const HeroFrame& frame, std::shared_ptr<CatalogueImages> images, const juce::String& path,
                        const juce::String& tintField, float pixelScale,
                        const std::function<bool(const juce::String& copiesKey)>& held) {
    if (images == nullptr || path.isEmpty() || !(pixelScale > 0.0f) || pixelScale > 8.0f) return;
    Prepared& kept = prepared();
    const juce::String asked = askedText(frame, path, tintField, pixelScale);
    if (kept.remembered) {
        // Made from the same file for the same ask: the page's own. Anything
        // else (another account's folder, product, tint, layout, theme or
        // scale) goes unseen, and the page's are made as without them.
        if (asked == kept.asked && kept.fromFile == images->diskFileOf(path)) {
            kept.remembered = false;
            kept.fromFile.clear();
            ++keptRemembered;
            keepTint(kept, images, path);
            return;
        }
        dropHeroRendersAhead();
    }
    if (asked == kept.asked) return;
    juce::Image picture = images->held(path);
    if (picture.isValid()) {
        // Kept since an earlier page: nothing to make.
        const float F = std::clamp(pixelScale, 1.0f, 2.0f);
        const juce::Rectangle<float> cover = heroCoverRect(frame, picture.getWidth(), picture.getHeight(), F);
        if (held(coverPlan(path, true, frame.dark, cover, F, std::max(F, 1.5f), pixelScale).copiesKey)) return;
    }
    dropHeroRendersAhead();
    makingPeak = 0;
    kept = {asked, std::make_shared<MadeAhead<TrimmedPicture>>(),
            std::make_shared<MadeAhead<juce::Image>>(), std::make_shared<MadeAhead<juce::Image>>()};
    // The picture held when the renders were asked, else the decode asked
    // ahead from disk, once it ended.
    Source source;
    source.picture = [images, path, picture] { return picture.isValid() ? picture : images->awaitAhead(path, 2000); };
    source.tint = [images, tintField, path, placeholder = frame.placeholder](const juce::Image& cover) {
        return pluginTint(images.get(), tintField, path, cover, placeholder);
    };
    askAll(frame, source, path, pixelScale, kept);
}

void prepareRememberedHeroRenders(const HeroFrame& frame, std::shared_ptr<PictureFileAhead> file,
                                  const juce::String& path, const juce::String& tintField, float pixelScale) {
    if (file == nullptr || path.isEmpty() || !(pixelScale > 0.0f) || pixelScale > 8.0f) return;
    Prepared& kept = prepared();
    const juce::String asked = askedText(frame, path, tintField, pixelScale);
    if (kept.remembered && asked == kept.asked && kept.fromFile == file->file) return;
    dropHeroRendersAhead();
    makingPeak = 0;
    kept = {asked, std::make_shared<MadeAhead<TrimmedPicture>>(), std::make_shared<MadeAhead<juce::Image>>(),
            std::make_shared<MadeAhead<juce::Image>>(), file->file, true, true, std::make_shared<juce::Image>()};
    ++askedRemembered;
    Source source;
    source.picture = [file] { return file->peek(2000); };
    // The colour the loader's memo would hold for that picture.
    source.tint = [tintField, placeholder = frame.placeholder, sample = kept.tintSample](const juce::Image& cover) {
        const juce::Colour own = pluginTint(nullptr, tintField, {}, {}, juce::Colour());
        if (own != juce::Colour() || !cover.isValid()) return own != juce::Colour() ? own : placeholder;
        *sample = tintSample(cover);
        return sample->getPixelAt(0, 0);
    };
    askAll(frame, source, path, pixelScale, kept);
}

bool dropUnclaimedHeroRenders() {
    if (!prepared().remembered) return false;
    dropHeroRendersAhead();
    return true;
}

void dropHeroRendersAhead() {
    Prepared& kept = prepared();
    for (const auto& made : {kept.cover, kept.slab})
        if (made != nullptr) made->drop();
    if (kept.glow != nullptr) kept.glow->drop();
    kept = {};
}

bool takeGlowAhead(const juce::String& key, TrimmedPicture& taken) {
    Prepared& kept = prepared();
    ++missedCount;
    if (kept.remembered) dropHeroRendersAhead();
    if (kept.glow == nullptr) return false;
    // Not started yet: the paint makes it, and the job nothing.
    if (!kept.glow->begun()) {
        kept.glow->drop();
        return false;
    }
    if (!awaitMade(*kept.glow) || kept.glow->key != key || !kept.glow->value.picture.isValid())
        return false;
    --missedCount;
    taken = std::exchange(kept.glow->value, {});
    ++takenCount;
    takenRemembered += kept.madeFromRecord;
    return true;
}

bool takeCopiesAhead(const juce::String& copiesKey, CopiesAhead& taken) {
    Prepared& kept = prepared();
    if (kept.remembered) dropHeroRendersAhead();
    if (kept.cover == nullptr) {
        missedCount += 2;
        return false;
    }
    // Each copy apart: one still waiting for a painter thread is made by the
    // paint (and its job then makes nothing), the other may be under way.
    const auto piece = [&copiesKey](MadeAhead<juce::Image>& made) -> juce::Image {
        if (!made.begun() || made.key != copiesKey) {
            made.drop();
            return {};
        }
        return awaitMade(made) ? std::exchange(made.value, {}) : juce::Image();
    };
    taken = {piece(*kept.cover), piece(*kept.slab)};
    missedCount += !taken.cover.isValid() + !taken.slab.isValid();
    if (!taken.cover.isValid() && !taken.slab.isValid()) return false;
    ++takenCount;
    takenRemembered += kept.madeFromRecord;
    return true;
}

bool heroRendersDoneAhead() {
    const Prepared& kept = prepared();
    return kept.glow != nullptr && kept.glow->ready() && kept.cover->ready() && kept.slab->ready();
}

bool heroRendersBegunAhead() {
    const Prepared& kept = prepared();
    return kept.glow != nullptr && kept.glow->begun() && kept.cover->begun() && kept.slab->begun();
}

int heroRendersBeingMade() {
    const Prepared& kept = prepared();
    if (kept.glow == nullptr) return 0;
    int count = kept.glow->begun() && !kept.glow->ready();
    for (const auto& made : {kept.cover, kept.slab}) count += made->begun() && !made->ready();
    return count;
}

int heroRendersTakenAhead() { return takenCount; }

int heroRendersMissedAhead() { return missedCount; }

int heroRendersMadeAtOnce() { return makingPeak.load(); }

int heroSlabsMade() { return slabsMade.load(); }

int heroCoversCopied() { return coversCopied.load(); }

int heroRendersAskedRemembered() { return askedRemembered; }

int heroRendersKeptRemembered() { return keptRemembered; }

int heroRendersTakenRemembered() { return takenRemembered; }

void setHeroRenderBands(int bands) { heroBands = std::max(bands, 1); }

}  // namespace torva::nexory::ui
