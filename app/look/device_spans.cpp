#include "app/look/device_spans.h"

#include <algorithm>
#include <cmath>

namespace torva::nexory::ui {
namespace {

using State = juce::RenderingHelpers::SoftwareRendererSavedState;
using Context = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<State>;
using Regions = juce::RenderingHelpers::ClipRegions<State>;

// The framework keeps the renderer's state to itself; an explicit
// instantiation may name the member, and hands out its pointer through a
// friend function.
struct StackTag {};
template <typename Tag, auto Member>
struct MemberOf {
    friend auto memberOf(Tag) { return Member; }
};
template struct MemberOf<StackTag, &Context::stack>;
auto memberOf(StackTag);

// The edge table's runs, cut to the picture's device rectangle, as spans.
struct Spans {
    const juce::Image::BitmapData& into;
    juce::Rectangle<int> picture;  // in device pixels
    juce::Rectangle<int> area;     // the part of it within the image
    const std::function<void(const DeviceSpan&)>& write;
    int extraAlpha = 256;  // the context's opacity as the renderer's image fill takes it (alpha + 1)
    int y = 0;

    void setEdgeTableYPos(int row) { y = row; }
    // As the renderer's image fill: a single pixel is blended at its level
    // (its opacity's share of it), a whole one at the opacity, and a run
    // whose share comes to 254 or more copied as a whole one.
    void handleEdgeTablePixel(int x, int level) { span(x, 1, (level * extraAlpha) >> 8, false); }
    void handleEdgeTablePixelFull(int x) { span(x, 1, std::min(extraAlpha, 255), extraAlpha >= 256); }
    void handleEdgeTableLine(int x, int count, int level) {
        const int share = (level * extraAlpha) >> 8;
        span(x, count, share, share >= 0xfe);
    }

    void span(int x, int count, int level, bool full) {
        if (level <= 0 || y < area.getY() || y >= area.getBottom()) return;
        const int from = std::max(x, area.getX()), to = std::min(x + count, area.getRight());
        if (from >= to) return;
        write({into.getPixelPointer(from, y), into.pixelStride, from - picture.getX(), y - picture.getY(), to - from,
               std::min(level, 255), full});
    }
};

}  // namespace

bool forEachDeviceSpan(juce::Graphics& g, const juce::AffineTransform& placement, int width, int height,
                       juce::Image::PixelFormat& format, const std::function<void(const DeviceSpan&)>& write,
                       bool atContextQuality, bool faded) {
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
    if (renderer == nullptr || width <= 0 || height <= 0) return false;
    Context& context = *renderer;
    State& state = *(context.*memberOf(StackTag{}));
    if (state.clip == nullptr) return true;  // nothing shows
    const int alpha = state.fillType.colour.getAlpha();
    if ((alpha != 255 && !faded) || !state.image.isValid()) return false;
    format = state.image.getFormat();
    if (format != juce::Image::RGB && format != juce::Image::ARGB) return false;
    // As the renderer places an unscaled picture: whole pixels, rounded.
    const auto t = state.transform.getTransformWith(placement);
    constexpr float tolerance = 0.002f;
    if (std::abs(t.mat01) >= tolerance || std::abs(t.mat10) >= tolerance || std::abs(t.mat00 - 1.0f) >= tolerance ||
        std::abs(t.mat11 - 1.0f) >= tolerance)
        return false;
    const int fx = static_cast<int>(t.getTranslationX() * 256.0f);
    const int fy = static_cast<int>(t.getTranslationY() * 256.0f);
    if (atContextQuality && state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((fx | fy) & 224) != 0)
        return false;
    const int tx = (fx + 128) >> 8;
    const int ty = (fy + 128) >> 8;
    const juce::Rectangle<int> picture(tx, ty, width, height);
    const juce::Rectangle<int> area = picture.getIntersection(state.image.getBounds());
    if (area.isEmpty()) return true;
    const juce::Image::BitmapData into(state.image, juce::Image::BitmapData::readWrite);
    Spans spans{into, picture, area, write, alpha + 1};
    if (alpha != 255) {
        // Faded, the renderer's runs of the picture's area cut by the clip
        // are not the clip's own cut at the area (a run's first pixel is
        // blended at the opacity, the rest at its share of 255): the same
        // table is made as it makes it.
        juce::EdgeTable table(area);
        if (auto* list = dynamic_cast<Regions::RectangleListRegion*>(state.clip.get())) {
            juce::RectangleList<int> outside(table.getMaximumBounds());
            if (outside.subtract(list->clip))
                for (const auto& r : outside) table.excludeRectangle(r);
        } else if (auto* shape = dynamic_cast<Regions::EdgeTableRegion*>(state.clip.get())) {
            table.clipToEdgeTable(shape->edgeTable);
        } else {
            return false;
        }
        if (!table.isEmpty()) table.iterate(spans);
        return true;
    }
    if (auto* list = dynamic_cast<Regions::RectangleListRegion*>(state.clip.get())) {
        // The renderer makes these rectangles an edge table: whole runs.
        for (const auto& r : list->clip) {
            const auto cut = r.getIntersection(area);
            for (int y = cut.getY(); y < cut.getBottom(); ++y) {
                spans.setEdgeTableYPos(y);
                spans.handleEdgeTableLine(cut.getX(), cut.getWidth(), 255);
            }
        }
        return true;
    }
    if (auto* table = dynamic_cast<Regions::EdgeTableRegion*>(state.clip.get())) {
        table->edgeTable.iterate(spans);
        return true;
    }
    return false;
}

}  // namespace torva::nexory::ui
