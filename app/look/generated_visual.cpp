/*
 * Decides whether a picture fits a wide slot and, if not, composes a new image around it. The
 * composition places the picture, takes a shadow from its silhouette, writes glow, grain and
 * shadow pixel by pixel, then draws the picture on top. The frame and rounded clip are worked out
 * once and used for both silhouette and picture, so the shadow lines up with what casts it.
 */
#include "app/look/generated_visual.h"

#include <algorithm>
#include <cmath>

#include "app/look/colour_grid.h"
#include "app/look/dominant_hue.h"
#include "app/look/shadow.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

bool suitsWideSlot(const juce::Image& picture) {
    if (!picture.isValid() || picture.getHeight() <= 0)
        return false;
    const double ratio = static_cast<double>(picture.getWidth()) / picture.getHeight();
    return ratio >= 1.72 && ratio <= 2.05;
}

juce::Image renderVisual(const juce::Image& picture, int width, int height, bool wide) {
    if (!picture.isValid() || width <= 0 || height <= 0)
        return {};
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float picW = static_cast<float>(picture.getWidth()), picH = static_cast<float>(picture.getHeight());
    const Tint tint = dominantHue(picture).value_or(Tint{0.0f, 0.0f});

    float pw, ph, py;
    if (wide) {
        pw = 0.68f * W;
        ph = pw * picH / picW;
        // At 1170 × 633 a 4:3 picture starts 795.6 × 596.7, under the 791.25 limit, and is scaled
        // to 675.2 × 506.4 with its top near 55.7. A square one is 795.6 high, over the limit: it
        // keeps its width, starts at 47.5 and runs off the bottom edge.
        if (ph <= 1.25f * H) {
            const float scale = std::min(0.8f * H / ph, 1.0f);
            pw *= scale;
            ph *= scale;
            py = (H - ph) / 2.0f - 0.012f * H;
        } else {
            py = 0.075f * H;
        }
    } else {
        // The whole picture fits within 80% of both sides, and small ones are enlarged: 500 × 250
        // on 1000 × 1000 becomes 800 × 400.
        const float scale = std::min(0.8f * H / picH, 0.8f * W / picW);
        pw = picW * scale;
        ph = picH * scale;
        py = (H - ph) / 2.0f - 0.012f * H;
    }
    const float px = (W - pw) / 2.0f;
    const juce::Rectangle<float> frame(px, py, pw, ph);
    juce::Path rounded;
    rounded.addRoundedRectangle(frame, 16.0f * W / 1170.0f);

    // Only the alpha of this drawing is read, so low resampling quality is enough. It starts
    // cleared, and transparent parts of the picture stay transparent in it.
    juce::Image silhouette(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g(silhouette);
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.reduceClipRegion(rounded);
        g.drawImage(picture, frame, juce::RectanglePlacement::stretchToFit);
    }
    std::vector<float> alpha(static_cast<std::size_t>(width) * height);
    {
        const juce::Image::BitmapData bits(silhouette, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                alpha[static_cast<std::size_t>(y) * width + x] = bits.getPixelPointer(x, y)[juce::PixelARGB::indexA] / 255.0f;
    }
    const std::vector<float> shadow = shadowMask(alpha, width, height, W / 1170.0f);

    ColourGrid grid = visualSamples(width, height, 4,
                                    {px + 0.4f * pw, 0.62f * W, py + 0.2f * ph, 0.78f * H, tint});
    const auto& grain = visualGrain();
    // Not cleared on creation: the loop below writes every pixel.
    juce::Image out(juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData bits(out, juce::Image::BitmapData::writeOnly);
        std::vector<float> row(static_cast<std::size_t>(width) * 3);
        for (int y = 0; y < height; ++y) {
            grid.row(y, width, row.data());
            for (int x = 0; x < width; ++x) {
                const float n = grain[static_cast<std::size_t>((y % 256) * 256 + (x % 256))];
                const float k = 1.0f - shadow[static_cast<std::size_t>(y) * width + x];
                juce::uint8 channel[3];
                for (int i = 0; i < 3; ++i) {
                    const float c = row[static_cast<std::size_t>(x) * 3 + i];
                    // Grain both scales the colour and adds a little, so it also shows on black.
                    // With c = 0.5, n = 1 and k = 0.8 this gives 106.07, stored as 106. The clamp
                    // comes before the narrowing to a byte, which would otherwise wrap.
                    const float v = ((1.0f + 0.028f * n) * c + 0.0035f * n) * k * 255.0f + 0.5f;
                    channel[i] = static_cast<juce::uint8>(std::clamp(static_cast<int>(v), 0, 255));
                }
                bits.setPixelColour(x, y, juce::Colour(channel[0], channel[1], channel[2]));
            }
        }
    }
    juce::Graphics g(out);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.reduceClipRegion(rounded);
    g.drawImage(picture, frame, juce::RectanglePlacement::stretchToFit);
    return out;
}

juce::Image framedVisual(const juce::Image& picture, bool replace) {
    // Validity is tested here too, because suitsWideSlot() also answers false for an invalid
    // picture.
    if (replace && picture.isValid() && picture.getHeight() > 0 && !suitsWideSlot(picture))
        return renderVisual(picture, visualWidth, visualHeight, true);
    return picture;
}

void paintFramedVisual(juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> r, float radius,
                       const PlacedDraw& draw) {
    juce::Graphics::ScopedSaveState saved(g);
    juce::Path clip;
    clip.addRoundedRectangle(r, radius);
    if (picture.isValid()) {
        g.reduceClipRegion(clip);
        // Images are drawn with the opacity of the current fill, so one left by an earlier
        // translucent colour would fade the picture.
        g.setOpacity(1.0f);
        const juce::RectanglePlacement fill(juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        // The placed rectangle may reach outside `r`, and the clip cuts it: 400 × 300 into 200 ×
        // 100 is placed as 200 × 150, 25 above and below.
        if (draw) draw(g, fill.appliedTo(picture.getBounds().toFloat(), r));
        else g.drawImage(picture, r, fill);
    } else {
        g.setColour(appearance::colours().placeholder);
        g.fillPath(clip);
    }
}

}  // namespace torva::nexory::ui
