#include "app/pages/cards/cover_painter.h"

#include <algorithm>

#include "app/look/generated_visual.h"
#include "app/look/shapes.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/pages/pictures/kept_drawing.h"

namespace torva::nexory::ui {

float coverCut(float width, bool compact, bool tall) {
    if (compact) return std::clamp(width * 0.1f, 4.0f, 10.0f);
    return std::clamp(width * 0.045f, 9.0f, tall ? 28.0f : 20.0f);
}

void paintCover(juce::Graphics& g, const Session& session, const ProductState& product, juce::Rectangle<float> box,
                bool compact, bool zoomed, bool tall, bool moving) {
    if (box.getWidth() <= 0.0f || box.getHeight() <= 0.0f) return;
    if (!g.getClipBounds().intersects(box.getSmallestIntegerContainer())) return;
    const juce::String path = product.field("coverPath");
    const juce::Image picture = session.images != nullptr ? session.images->request(path) : juce::Image();
    // A box that moves from frame to frame would make a copy per frame.
    CatalogueImages* const keeper = moving ? nullptr : session.images.get();
    const bool dark = appearance::darkTheme();
    const auto& c = appearance::colours();

    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(cutCornerPath(box, coverCut(box.getWidth(), compact, tall), compact ? 3.0f : 7.0f));
    if (!picture.isValid()) {
        g.setColour(c.placeholder);
        g.fillRect(box);
        return;
    }
    g.setColour(c.app.interpolatedWith(pluginTint(session, product, picture), dark ? 0.49f : 0.62f));
    g.fillRect(box);

    const float m = static_cast<float>(picture.getWidth()) / static_cast<float>(picture.getHeight());
    if (product.field("tint").isEmpty() && m >= 1.72f && m <= 2.05f) {
        const juce::RectanglePlacement fill(juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        drawKept(g, keeper, path, picture, picture, "cover", fill.appliedTo(picture.getBounds().toFloat(), box), box,
                 juce::Graphics::mediumResamplingQuality);
        return;
    }
    float o = 0.0f, top = 0.0f;
    if (!tall && m < 0.92f) {
        o = box.getHeight() * (compact ? 1.536f : 1.52f);
        top = box.getY() + box.getHeight() * 0.075f;
    } else {
        o = std::min(box.getWidth() * 0.86f / m, box.getHeight() * 0.83f);
        top = box.getCentreY() - o / 2.0f;
    }
    juce::Rectangle<float> shown(box.getCentreX() - o * m / 2.0f, top, o * m, o);
    if (zoomed && !compact) shown = shown.expanded(shown.getWidth() * 0.0135f, shown.getHeight() * 0.0135f);
    shown = shown.translated(0.0f, std::clamp(box.getHeight() * 0.04f, 2.0f, 9.0f));

    const float step = std::min(o * 0.007f, 1.7f);
    g.setColour(juce::Colours::black.withAlpha(dark ? 0.108f : 0.068f));
    for (int i = 1; i <= 5; ++i)
        g.fillRoundedRectangle(shown.expanded(static_cast<float>(i) * step), static_cast<float>(i + 2));
    g.setOpacity(1.0f);
    drawKept(g, keeper, path, picture, picture, "cover", shown, box, juce::Graphics::mediumResamplingQuality);
}

CoverPictures framedCovers(std::weak_ptr<CatalogueImages> images) {
    return [images = std::move(images)](const juce::String& path) {
        const auto loader = images.lock();
        if (loader == nullptr || path.isEmpty()) return juce::Image();
        const juce::Image picture = loader->request(path);
        if (!picture.isValid() || suitsWideSlot(picture)) return picture;
        return loader->derived(path, picture, visualWidth, visualHeight, true,
                               [picture] { return renderVisual(picture, visualWidth, visualHeight, true); });
    };
}

}  // namespace torva::nexory::ui
