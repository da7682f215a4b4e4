#include "app/pages/cards/cover_painter.h"

#include <algorithm>

#include "app/look/generated_visual.h"
#include "app/look/shapes.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/look/device_copy.h"
#include "app/look/paint_ahead.h"
#include "app/pages/pictures/kept_drawing.h"

namespace torva::nexory::ui {

float coverCut(float width, bool compact, bool tall) {
    if (compact) return std::clamp(width * 0.1f, 4.0f, 10.0f);
    return std::clamp(width * 0.045f, 9.0f, tall ? 28.0f : 20.0f);
}

namespace {

bool shadowLeftOutUnderCopy = true;  // a seam tests set

// Where the picture lands in the cover's box: stretched over it (a banner
// without a tint of its own) or floating inside it.
struct CoverLook {
    bool banner = false;
    juce::Rectangle<float> shown;
    float o = 0;  // the floating picture's height
};

CoverLook coverLook(bool ownTint, int pictureWidth, int pictureHeight, juce::Rectangle<float> box, bool compact,
                    bool zoomed, bool tall) {
    CoverLook look;
    const float m = static_cast<float>(pictureWidth) / static_cast<float>(pictureHeight);
    if (!ownTint && m >= 1.72f && m <= 2.05f) {
        const juce::RectanglePlacement fill(juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        look.banner = true;
        look.shown = fill.appliedTo(juce::Rectangle<float>(static_cast<float>(pictureWidth), static_cast<float>(pictureHeight)), box);
        return look;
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
    look.shown = shown.translated(0.0f, std::clamp(box.getHeight() * 0.04f, 2.0f, 9.0f));
    look.o = o;
    return look;
}

}  // namespace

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

    const CoverLook look = coverLook(product.field("tint").isNotEmpty(), picture.getWidth(), picture.getHeight(), box,
                                     compact, zoomed, tall);
    if (look.banner) {
        drawKept(g, keeper, path, picture, picture, "cover", look.shown, box, juce::Graphics::mediumResamplingQuality);
        return;
    }
    const juce::Rectangle<float> shown = look.shown;
    constexpr auto quality = juce::Graphics::mediumResamplingQuality;
    // The copy kept at the device pixels it lands on hides what its opaque
    // face covers: the shadow's layers are left out there.
    const DevicePlacement placement = devicePlacement(g, shown, box);
    const juce::Image copy =
        keeper != nullptr && path.isNotEmpty() ? keeper->deviceCopy(path, picture, picture, "cover", placement, quality)
                                               : juce::Image();
    const float step = std::min(look.o * 0.007f, 1.7f);
    {
        juce::Graphics::ScopedSaveState shadow(g);
        if (copy.isValid() && shadowLeftOutUnderCopy)
            if (const auto hidden = hiddenUnderCopy(placement, keptOpaqueCentre(copy)); !hidden.isEmpty())
                g.excludeClipRegion(hidden);
        g.setColour(juce::Colours::black.withAlpha(dark ? 0.108f : 0.068f));
        for (int i = 1; i <= 5; ++i)
            g.fillRoundedRectangle(shown.expanded(static_cast<float>(i) * step), static_cast<float>(i + 2));
    }
    g.setOpacity(1.0f);
    if (copy.isValid())
        drawDeviceCopy(g, copy, placement);
    else
        drawKept(g, keeper, path, picture, picture, "cover", shown, box, quality);
}

void setCoverShadowLeftOutUnderCopy(bool on) { shadowLeftOutUnderCopy = on; }

void prepareCover(const Session& session, const ProductState& product, juce::Rectangle<float> box, bool compact,
                  bool zoomed, bool tall, float scale) {
    if (session.images == nullptr || box.getWidth() <= 0.0f || box.getHeight() <= 0.0f || !(scale > 0.0f) || scale > 8.0f)
        return;
    const juce::String path = product.field("coverPath");
    if (path.isEmpty()) return;
    const juce::String tintField = product.field("tint");
    const bool ownTint = tintField.isNotEmpty();
    constexpr auto quality = juce::Graphics::mediumResamplingQuality;
    // The copy's key needs the picture's size: the maker gives it.
    const auto keyOf = [=](const juce::Image& picture) {
        const CoverLook look = coverLook(ownTint, picture.getWidth(), picture.getHeight(), box, compact, zoomed, tall);
        return std::make_pair(deviceCopyAheadKey(path, "cover", devicePlacement(scale, look.shown, box), quality),
                              devicePlacement(scale, look.shown, box));
    };
    const juce::Image held = session.images->held(path);
    const juce::String askedAs = "cover|" + path + "|" + box.toString() + "|" + (compact ? "c" : "") +
                                 (zoomed ? "z" : "") + (tall ? "t" : "") + "|" + juce::String(scale);
    if (picturesAhead().asked(askedAs)) return;
    // A page built again finds the copy kept where its last paint put it.
    if (held.isValid() && session.images->keptCopy(path, held, "cover", keyOf(held).second, quality).isValid()) return;
    std::weak_ptr<CatalogueImages> images = session.images;
    const juce::Colour placeholder = appearance::colours().placeholder;
    picturesAhead().ask(askedAs, [images, path, held, keyOf, tintField, placeholder](const std::atomic<bool>& dropped)
                                     -> PicturesAhead::Made {
        const auto loader = images.lock();
        if (loader == nullptr) return {};
        const juce::Image picture = held.isValid() ? held : loader->awaitAhead(path, 2000);
        if (!picture.isValid() || dropped) return {};
        // The tint the paint reads, memoised beside the picture.
        pluginTint(loader.get(), tintField, path, picture, placeholder);
        const auto [key, placement] = keyOf(picture);
        return {picture, key, makeDeviceCopy(picture, placement, quality)};
    });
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
