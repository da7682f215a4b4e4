/*
 * Resamples a picture once at the device pixels it will land on, then puts that copy on screen by
 * writing pixels, with the renderer's own image drawing as the fallback. A DevicePlacement comes
 * first: it fixes the copy's size and the picture's offset inside it, and the same placement must
 * serve both the making and the drawing. Straight writes, for copies and for tinted masks, go
 * through one span writer that copies opaque runs and blends the rest. The other half finds opaque
 * or visible rectangles, so that hidden painting can be left out, and stretches small pictures
 * bilinearly in integer arithmetic. The counters are atomic because work may run off the message
 * thread, while the opaque centre cache has no lock.
 */
#include "app/look/device_copy.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include <juce_events/juce_events.h>

#include "app/look/device_spans.h"
#include "app/look/row_bands.h"
#include "app/look/row_blend.h"

namespace torva::nexory::ui {
namespace {

// Rounding to 1/16 px lets nearly equal positions share one copy: 0.45 becomes 7/16 = 0.4375, as
// does 0.43.
float sixteenths(float v) { return std::round(v * 16.0f) / 16.0f; }

std::atomic<long> straightCopies{0};
bool copyStraight = true;  // a seam tests turn off

// One run of a picture's pixels `from` written into the context's image as
// its image fill would blend them, the context's opacity too: a pixel the
// picture holds opaque, wholly covered, is its own colour, so the opaque
// runs are copied, not blended, and the rest blended a few pixels a step.
void writeSpan(juce::Image::PixelFormat format, const DeviceSpan& span, const juce::PixelARGB* from) {
    const int n = span.count, stride = span.pixelStride;
    const auto level = static_cast<juce::uint32>(span.level);
    if (format == juce::Image::ARGB) {
        auto* to = reinterpret_cast<juce::PixelARGB*>(span.line);
        // A span that is not full carries a level below full strength, so even opaque pixels have
        // to be blended and the run splitting below would gain nothing.
        if (!span.full) {
            blendRow(to, from, n, level);
            return;
        }
        for (int x = 0; x < n;) {
            const bool opaque = from[x].getAlpha() == 255;
            // Grows the run while the pixels stay on the same side of "opaque", so x jumps from
            // run to run and each pixel is written once. Alphas 255, 255, 80, 0, 255 make runs of
            // two, two and one.
            int end = x + 1;
            while (end < n && (from[end].getAlpha() == 255) == opaque) ++end;
            if (opaque)
                std::memcpy(to + x, from + x, static_cast<std::size_t>(end - x) * sizeof(juce::PixelARGB));
            else
                blendRow(to + x, from + x, end - x);
            x = end;
        }
        return;
    }
    // The target here has no alpha of its own. It is stepped by the span's byte stride and not by
    // the size of a pixel type, because pixels of such an image may be spaced wider than three
    // bytes.
    juce::uint8* to = span.line;
    for (int x = 0; x < n; ++x, to += stride) {
        auto* pixel = reinterpret_cast<juce::PixelRGB*>(to);
        if (!span.full)
            pixel->blend(from[x], level);
        else if (from[x].getAlpha() == 255)
            pixel->set(from[x]);
        else
            pixel->blend(from[x]);
    }
}

// The copy's pixels written straight into a software renderer's image.
bool drawStraight(juce::Graphics& g, const juce::Image& copy, const juce::AffineTransform& at) {
    // The source lines are read below as PixelARGB, so another format is turned down and the
    // caller draws the copy the ordinary way.
    if (copy.getFormat() != juce::Image::ARGB) return false;
    const juce::Image::BitmapData source(copy, juce::Image::BitmapData::readOnly);
    // Passed by reference and read inside the callback, so it has to be filled in before the first
    // span arrives; writeSpan picks its pixel type from it.
    juce::Image::PixelFormat format = juce::Image::UnknownFormat;
    const bool drawn = forEachDeviceSpan(
        g, at, copy.getWidth(), copy.getHeight(), format,
        [&](const DeviceSpan& span) {
            writeSpan(format, span,
                      reinterpret_cast<const juce::PixelARGB*>(source.getLinePointer(span.row)) + span.column);
        },
        true, true);
    if (drawn) straightCopies.fetch_add(1, std::memory_order_relaxed);
    return drawn;
}

}  // namespace

long deviceCopiesDrawnStraight() { return straightCopies.load(std::memory_order_relaxed); }

// The offset inside the first pixel is part of the key because it is baked into the resampled
// pixels. The device position and the scale are not, so a picture scrolled by whole device pixels
// keeps its key.
juce::String DevicePlacement::key() const {
    return juce::String(pixels.getWidth()) + "x" + juce::String(pixels.getHeight()) + "@" + juce::String(inside.getX()) +
           "," + juce::String(inside.getY()) + "," + juce::String(inside.getWidth()) + "," +
           juce::String(inside.getHeight());
}

DevicePlacement devicePlacement(juce::Graphics& g, juce::Rectangle<float> placed, juce::Rectangle<float> within) {
    return devicePlacement(g.getInternalContext().getPhysicalPixelScaleFactor(), placed, within);
}

// Worked example at scale 1.5 with `placed` at x 10.3, width 20, nothing cut: the device span is
// 15.45 to 45.45, the whole pixels around it are 15 to 46 (31 wide), and the picture sits at
// 0.4375 within them with width 30.
DevicePlacement devicePlacement(float scale, juce::Rectangle<float> placed, juce::Rectangle<float> within) {
    DevicePlacement p;
    p.scale = scale;
    // Written as a negated test so that a NaN scale is refused along with zero and negative ones.
    // The default placement returned is not valid(), which makes the later steps do nothing.
    if (!(p.scale > 0.0f) || p.scale > 8.0f) return {};
    const juce::Rectangle<float> shown = placed.getIntersection(within);
    if (shown.isEmpty()) return {};
    const juce::Rectangle<float> device = placed * p.scale;
    p.pixels = (shown * p.scale).getSmallestIntegerContainer();
    // Bounds the memory one copy can take; beyond 8192 device pixels on a side there is no
    // placement.
    if (p.pixels.getWidth() > 8192 || p.pixels.getHeight() > 8192) return {};
    // Measured from the uncut picture, so a picture cut on its left gets a negative offset:
    // starting at device pixel 0 but shown from 10, it lies at -10 in the copy. The scale of the
    // picture is thus unchanged by the cut.
    const float x = device.getX() - static_cast<float>(p.pixels.getX());
    const float y = device.getY() - static_cast<float>(p.pixels.getY());
    p.inside = {sixteenths(x), sixteenths(y), sixteenths(device.getWidth()), sixteenths(device.getHeight())};
    return p;
}

// Quality belongs in the key because the same picture at the same placement resamples to different
// pixels under another quality.
juce::String deviceCopyAheadKey(const juce::String& path, const juce::String& form, const DevicePlacement& placement,
                                juce::Graphics::ResamplingQuality quality) {
    return "copy|" + path + "|" + form + "@" + placement.key() + "q" + juce::String(static_cast<int>(quality));
}

namespace {

std::atomic<long> messageThreadCopies{0};

}  // namespace

long deviceCopiesMadeOnMessageThread() { return messageThreadCopies.load(std::memory_order_relaxed); }

juce::Image writtenClearPicture(juce::Image::PixelFormat format, int width, int height) {
    // The `false` leaves the new pixels unset, so the memset below is what makes them clear. It
    // covers whole line strides, padding included.
    juce::Image picture(format, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData bits(picture, juce::Image::BitmapData::writeOnly);
    std::memset(bits.data, 0, static_cast<std::size_t>(bits.lineStride) * static_cast<std::size_t>(std::max(height, 1)));
    return picture;
}

// Gives an empty image for an invalid picture or placement, and when drawInRowBands reports the
// bands not all done. Callers must test the result before keeping it.
juce::Image makeDeviceCopy(const juce::Image& picture, const DevicePlacement& placement,
                           juce::Graphics::ResamplingQuality quality, int bands) {
    if (!picture.isValid() || !placement.valid()) return {};
    // Asks for the message manager without creating one, so counting has no side effect in a
    // process or thread that runs before it exists.
    if (const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && messages->isThisTheMessageThread())
        messageThreadCopies.fetch_add(1, std::memory_order_relaxed);
    juce::Image copy = writtenClearPicture(juce::Image::ARGB, placement.pixels.getWidth(), placement.pixels.getHeight());
    const bool whole = drawInRowBands(copy.getHeight(), bands, [&](int top, int bottom) {
        juce::Image view = bandView(copy);
        juce::Graphics g(view);
        // Each band draws the full `inside` rectangle and lets the clip keep its own rows. Bands
        // therefore write separate pixels, and the sampling positions agree where two bands meet.
        g.reduceClipRegion(juce::Rectangle<int>(0, top, copy.getWidth(), bottom - top));
        g.setImageResamplingQuality(quality);
        g.drawImage(picture, placement.inside, juce::RectanglePlacement::stretchToFit);
    });
    // A copy left unfinished is no copy: the paint draws the picture itself.
    return whole ? copy : juce::Image();
}

void drawDeviceCopy(juce::Graphics& g, const juce::Image& copy, const DevicePlacement& placement,
                    juce::Point<float> offset) {
    if (!copy.isValid() || !placement.valid()) return;
    const float s = placement.scale;
    // Maps copy pixels back to points so that the context's scale brings them to whole device
    // pixels. At scale 2 with the copy at device x 30, its pixel 4 goes to 4 / 2 + 15 = 17 points,
    // which is device pixel 34.
    const auto at = juce::AffineTransform::scale(1.0f / s)
                        .translated(static_cast<float>(placement.pixels.getX()) / s + offset.x,
                                    static_cast<float>(placement.pixels.getY()) / s + offset.y);
    if (copyStraight && drawStraight(g, copy, at)) return;
    g.drawImageTransformed(copy, at);
}

bool drawTintStraight(juce::Graphics& g, const juce::Image& mask, juce::Rectangle<int> area, juce::Colour colour,
                      const juce::AffineTransform& placement) {
    // An area reaching outside the mask is refused because the spans below index the mask's pixels
    // from the area's corner without further checks.
    if (!copyStraight || mask.getFormat() != juce::Image::SingleChannel || area.isEmpty() ||
        !mask.getBounds().contains(area))
        return false;
    // Each level as the colour with that alpha would draw it (premultiplied).
    juce::PixelARGB levels[256];
    // One table entry per mask level saves premultiplying at each pixel. withAlpha replaces the
    // colour's own alpha, so a translucent colour tints like its opaque form.
    for (int a = 0; a < 256; ++a) levels[a] = colour.withAlpha(static_cast<juce::uint8>(a)).getPixelARGB();
    const juce::Image::BitmapData source(mask, juce::Image::BitmapData::readOnly);
    // One row of coloured pixels, overwritten for each span, so no ARGB picture of the whole area
    // is needed.
    std::vector<juce::PixelARGB> tint(static_cast<std::size_t>(area.getWidth()));
    juce::Image::PixelFormat format = juce::Image::UnknownFormat;
    const bool drawn = forEachDeviceSpan(
        g, placement, area.getWidth(), area.getHeight(), format,
        [&](const DeviceSpan& span) {
            // Span rows and columns count from the area's corner, hence the area's position added
            // here.
            const juce::uint8* level = source.getPixelPointer(area.getX() + span.column, area.getY() + span.row);
            for (int x = 0; x < span.count; ++x, level += source.pixelStride) tint[static_cast<std::size_t>(x)] = levels[*level];
            writeSpan(format, span, tint.data());
        },
        true, true);
    if (drawn) straightCopies.fetch_add(1, std::memory_order_relaxed);
    return drawn;
}

void setDeviceCopiesDrawnStraight(bool on) { copyStraight = on; }

juce::Rectangle<int> opaqueCentre(const juce::Image& copy) {
    if (!copy.isValid()) return {};
    // Without an alpha channel the whole picture hides what lies under it. A one-channel mask does
    // have alpha and is turned away by the next test.
    if (!copy.hasAlphaChannel()) return copy.getBounds();
    if (copy.getFormat() != juce::Image::ARGB) return {};
    const juce::Image::BitmapData data(copy, juce::Image::BitmapData::readOnly);
    const auto row = [&](int y) { return reinterpret_cast<const juce::PixelARGB*>(data.getLinePointer(y)); };
    const auto opaque = [&](int x, int y) { return row(y)[x].getAlpha() == 255; };
    const int cx = copy.getWidth() / 2, cy = copy.getHeight() / 2;
    if (!opaque(cx, cy)) return {};
    // The opaque runs through the centre bound it; what is not opaque inside
    // (a rounded corner, a hole) moves the side nearest to it past it.
    int left = cx, right = cx + 1, top = cy, bottom = cy + 1;
    while (left > 0 && opaque(left - 1, cy)) --left;
    while (right < copy.getWidth() && opaque(right, cy)) ++right;
    while (top > 0 && opaque(cx, top - 1)) --top;
    while (bottom < copy.getHeight() && opaque(cx, bottom)) ++bottom;
    // Each try rescans from the top and cuts off at least one row or column. A rectangle is
    // returned only after a scan that met no translucent pixel; after 512 cuts without that, the
    // answer is empty, which merely hides nothing.
    for (int tries = 0; tries < 512 && left < right && top < bottom; ++tries) {
        int fx = -1, fy = -1;
        for (int y = top; y < bottom && fx < 0; ++y) {
            const juce::PixelARGB* line = row(y);
            for (int x = left; x < right; ++x)
                if (line[x].getAlpha() != 255) {
                    fx = x;
                    fy = y;
                    break;
                }
        }
        if (fx < 0) return {left, top, right - left, bottom - top};
        const int toLeft = fx - left, toRight = right - 1 - fx, toTop = fy - top, toBottom = bottom - 1 - fy;
        const int nearest = std::min({toLeft, toRight, toTop, toBottom});
        // Ties go to top, bottom, left, then right. In a 100 by 60 copy whose one clear pixel is
        // the corner (0, 0), top becomes 1 and the result is {0, 1, 100, 59}.
        if (nearest == toTop) top = fy + 1;
        else if (nearest == toBottom) bottom = fy;
        else if (nearest == toLeft) left = fx + 1;
        else right = fx;
    }
    return {};
}

namespace {

// Each copy's centre, forgotten as its pixels change or go.
class OpaqueCentres final : private juce::ImagePixelData::Listener {
public:
    // Pixel data may outlive this cache, so it must not keep a pointer to a listener that is gone.
    ~OpaqueCentres() override {
        for (auto& [pixels, centre] : found) pixels->listeners.remove(this);
    }
    juce::Rectangle<int> of(const juce::Image& copy) {
        auto* pixels = copy.getPixelData();
        if (pixels == nullptr) return {};
        // The key is a bare address and holds no reference, so the cache does not keep a picture
        // alive. That works only because an entry is dropped on deletion; otherwise new pixels at
        // a reused address would get the old centre.
        if (const auto kept = found.find(pixels); kept != found.end()) return kept->second;
        const auto centre = opaqueCentre(copy);
        found.emplace(pixels, centre);
        pixels->listeners.add(this);
        return centre;
    }

private:
    void imageDataChanged(juce::ImagePixelData* pixels) override { forget(pixels); }
    void imageDataBeingDeleted(juce::ImagePixelData* pixels) override { forget(pixels); }
    void forget(juce::ImagePixelData* pixels) {
        // Unregisters only when an entry was there, matching the single registration made as the
        // entry was added.
        if (found.erase(pixels) > 0) pixels->listeners.remove(this);
    }
    std::map<juce::ImagePixelData*, juce::Rectangle<int>> found;
};

}  // namespace

juce::Rectangle<int> keptOpaqueCentre(const juce::Image& copy) {
    static OpaqueCentres centres;  // message thread only
    return centres.of(copy);
}

juce::Rectangle<int> hiddenUnderCopy(const DevicePlacement& placement, juce::Rectangle<int> face) {
    if (!placement.valid() || face.isEmpty()) return {};
    const float s = placement.scale;
    // `face` is in the copy's own pixels, so the copy's device position is added before dividing
    // by the scale to reach points.
    const juce::Rectangle<float> shown = (face + placement.pixels.getPosition()).toFloat() / s;
    const juce::Rectangle<float> inside = shown.reduced(2.0f);
    // Rounds inward so the result never claims more than the face. At scale 1.5 with the copy at
    // device x 15 and a face 40 wide, the points are 10 to 36.67, reduced to 12 to 34.67, then 12
    // to 34.
    const int x0 = static_cast<int>(std::ceil(inside.getX())), y0 = static_cast<int>(std::ceil(inside.getY()));
    const int x1 = static_cast<int>(std::floor(inside.getRight())), y1 = static_cast<int>(std::floor(inside.getBottom()));
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

// Per column (or row) of the stretched picture: the two source columns and
// the weight of the second.
struct Tap {
    int a, b;
    std::uint32_t w;  // of 256
};

// Builds the taps for one axis; `from` must be at least 1. Stretching 2 to 4 gives positions
// -0.25, 0.25, 0.75 and 1.25, clamped to 0 and 1 at the ends: {0, 1, 0}, {0, 1, 64}, {0, 1, 192}
// and {1, 1, 0}.
std::vector<Tap> tapsOf(int from, int to) {
    std::vector<Tap> t(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
        const float x = std::clamp((static_cast<float>(i) + 0.5f) * static_cast<float>(from) / static_cast<float>(to) - 0.5f,
                                   0.0f, static_cast<float>(from - 1));
        const int a = static_cast<int>(x);
        // The second index is held at the last pixel so it stays in range. Rounding can make the
        // weight a full 256, which leaves the first pixel a weight of 0.
        t[static_cast<std::size_t>(i)] = {a, std::min(a + 1, from - 1),
                                          static_cast<std::uint32_t>(std::lround((x - static_cast<float>(a)) * 256.0f))};
    }
    return t;
}

std::atomic<std::int64_t> pixelsStretched{0};  // a seam tests read

// The stretched picture's pixels within `area` (of the whole's), as a
// picture of the area's size in the source's form: ARGB, or one channel (a
// mask, each of whose values an ARGB stretch would give its alpha).
juce::Image stretchedPart(const juce::Image& source, const std::vector<Tap>& columns, const std::vector<Tap>& rows,
                          juce::Rectangle<int> area) {
    const int sw = source.getWidth();
    const bool single = source.getFormat() == juce::Image::SingleChannel;
    const int channels = single ? 1 : 4;
    pixelsStretched.fetch_add(static_cast<std::int64_t>(area.getWidth()) * area.getHeight(), std::memory_order_relaxed);
    juce::Image out(single ? juce::Image::SingleChannel : juce::Image::ARGB, area.getWidth(), area.getHeight(), false,
                    juce::SoftwareImageType());
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData bits(out, juce::Image::BitmapData::writeOnly);
    // Holds values scaled by 256, at most 255 * 256 = 65280. The second weighting brings that to
    // 16711680, well within 32 bits.
    std::vector<std::uint32_t> line(static_cast<std::size_t>(sw) * static_cast<std::size_t>(channels));
    for (int y = 0; y < area.getHeight(); ++y) {
        const Tap& r = rows[static_cast<std::size_t>(area.getY() + y)];
        const juce::uint8* top = in.getLinePointer(r.a);
        const juce::uint8* bottom = in.getLinePointer(r.b);
        for (int i = 0; i < sw * channels; ++i)
            line[static_cast<std::size_t>(i)] = top[i] * (256u - r.w) + bottom[i] * r.w;
        juce::uint8* target = bits.getLinePointer(y);
        for (int x = 0; x < area.getWidth(); ++x) {
            const Tap& c = columns[static_cast<std::size_t>(area.getX() + x)];
            const std::uint32_t* left = &line[static_cast<std::size_t>(c.a * channels)];
            const std::uint32_t* right = &line[static_cast<std::size_t>(c.b * channels)];
            for (int k = 0; k < channels; ++k)
                target[x * channels + k] = static_cast<juce::uint8>((left[k] * (256u - c.w) + right[k] * c.w + 32768u) >> 16);
        }
    }
    return out;
}

// The picture as stretchedPart reads it: one channel kept, else ARGB.
juce::Image stretchSource(const juce::Image& small) {
    if (small.getFormat() == juce::Image::SingleChannel) {
        const juce::Image::BitmapData in(small, juce::Image::BitmapData::readOnly);
        // A mask whose pixels are spaced wider than one byte goes through the ARGB conversion
        // instead, since stretchedPart indexes channels without a stride.
        if (in.pixelStride == 1) return small;
    }
    return small.convertedToFormat(juce::Image::ARGB);
}

// The first and last of the taps that read a source index in [first, last]
// (the taps only move forward); empty (first > last) when none does.
std::pair<int, int> tapsReading(const std::vector<Tap>& taps, int first, int last) {
    int from = static_cast<int>(taps.size()), to = -1;
    for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
        const Tap& t = taps[static_cast<std::size_t>(i)];
        // A tap counts even if its second pixel has weight 0, so the range may be slightly wide
        // but misses nothing. For the 2 to 4 taps, source index 0 alone gives 0 to 2.
        if (t.b >= first && t.a <= last) {
            from = std::min(from, i);
            to = i;
        }
    }
    return {from, to};
}

}  // namespace

juce::Image stretchedSmooth(const juce::Image& small, int width, int height) {
    if (!small.isValid() || width <= 0 || height <= 0) return {};
    const juce::Image source = stretchSource(small);
    return stretchedPart(source, tapsOf(source.getWidth(), width), tapsOf(source.getHeight(), height),
                         {0, 0, width, height});
}

TrimmedPicture stretchedSmoothVisible(const juce::Image& small, int width, int height, int margin) {
    if (!small.isValid() || width <= 0 || height <= 0) return {};
    const juce::Image source = stretchSource(small);
    // Where the small picture is not clear: a stretched pixel none of whose
    // four source pixels lies there is clear.
    int left = source.getWidth(), right = -1, top = source.getHeight(), bottom = -1;
    {
        const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
        const bool single = in.pixelStride == 1;
        for (int y = 0; y < in.height; ++y) {
            const juce::uint8* p = in.getLinePointer(y);
            for (int x = 0; x < in.width; ++x, p += in.pixelStride)
                if ((single ? p[0] : (p[0] | p[1] | p[2] | p[3])) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = y;
                }
        }
    }
    if (right < 0) return {};
    const std::vector<Tap> columns = tapsOf(source.getWidth(), width), rows = tapsOf(source.getHeight(), height);
    const auto [x0, x1] = tapsReading(columns, left, right);
    const auto [y0, y1] = tapsReading(rows, top, bottom);
    if (x0 > x1 || y0 > y1) return {};
    // Only that part is stretched, with the margin the trim grows by.
    const juce::Rectangle<int> area = juce::Rectangle<int>::leftTopRightBottom(x0, y0, x1 + 1, y1 + 1)
                                          .expanded(std::max(margin, 0))
                                          .getIntersection({0, 0, width, height});
    // The area was already grown by the margin, so the trim finds the same room around the visible
    // pixels as it would in the whole stretch.
    TrimmedPicture part = trimmedToVisible(stretchedPart(source, columns, rows, area), margin);
    // The trim's place counts from the area's corner: area at (40, 20) and trim at (3, 0) give
    // (43, 20). It is added even if the trim came back empty, so test the picture and not the
    // place.
    part.at += area.getPosition();
    return part;
}

juce::Rectangle<int> visibleBounds(const juce::Image& picture) {
    if (!picture.isValid()) return {};
    const bool single = picture.getFormat() == juce::Image::SingleChannel;
    // Formats other than ARGB and one channel give an empty rectangle, the same answer as a wholly
    // clear picture.
    if (!single && picture.getFormat() != juce::Image::ARGB) return {};
    const int width = picture.getWidth(), height = picture.getHeight();
    int left = width, right = -1, top = height, bottom = -1;
    const juce::Image::BitmapData from(picture, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y) {
        // Starts on the alpha byte of the row's first pixel; a mask's single byte serves as its
        // alpha.
        const juce::uint8* alpha = from.getLinePointer(y) + (single ? 0 : juce::PixelARGB::indexA);
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (alpha[x * from.pixelStride] != 0) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0) return {};
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right + 1, bottom + 1);
}

TrimmedPicture trimmedToVisible(const juce::Image& picture, int margin) {
    const juce::Rectangle<int> visible = visibleBounds(picture);
    if (visible.isEmpty()) return {};
    // A negative margin counts as 0, and the picture's edges limit the growth. Visible {10, 0, 5,
    // 5} with margin 2 grows to {8, -2, 9, 9} and is cut to {8, 0, 9, 7}.
    const auto area = visible.expanded(std::max(margin, 0)).getIntersection(picture.getBounds());
    const juce::Image::BitmapData from(picture, juce::Image::BitmapData::readOnly);
    TrimmedPicture trimmed{juce::Image(picture.getFormat(), area.getWidth(), area.getHeight(), false, juce::SoftwareImageType()),
                           area.getPosition()};
    juce::Image::BitmapData to(trimmed.picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy(to.getLinePointer(y), from.getPixelPointer(area.getX(), area.getY() + y),
                    static_cast<std::size_t>(area.getWidth()) * static_cast<std::size_t>(from.pixelStride));
    return trimmed;
}

std::int64_t pixelsStretchedSmooth() { return pixelsStretched.load(std::memory_order_relaxed); }

}  // namespace torva::nexory::ui
