/*
 * Shrinks the picture, sorts its vivid pixels into a ring of hue bins, picks the bin heaviest
 * together with its neighbours, and returns that bin's own weighted mean hue and clamped
 * saturation.
 */
#include "app/look/dominant_hue.h"

#include <algorithm>
#include <array>

namespace torva::nexory::ui {

std::optional<Tint> dominantHue(const juce::Image& image) {
    if (!image.isValid())
        return std::nullopt;
    const juce::Image small = image.rescaled(72, 72, juce::Graphics::mediumResamplingQuality);
    // Hue and saturation are sums multiplied by weight, so they mean nothing until divided by
    // `weight`.
    struct Bin {
        double weight = 0.0, hue = 0.0, saturation = 0.0;
    };
    std::array<Bin, 36> bins{};
    for (int y = 0; y < small.getHeight(); ++y)
        for (int x = 0; x < small.getWidth(); ++x) {
            const juce::Colour c = small.getPixelAt(x, y);
            if (c.getFloatAlpha() < 0.5f)
                continue;
            float h = 0.0f, s = 0.0f, v = 0.0f;
            c.getHSB(h, s, v);
            const float brightness = std::max({c.getRed(), c.getGreen(), c.getBlue()}) / 255.0f;
            if (s < 0.25f || brightness < 0.12f)
                continue;
            const double weight = static_cast<double>(s) * brightness;
            // A hue of 0.5 falls in bin 18; the clamp keeps a hue of 1.0 from indexing past bin
            // 35.
            const int index = std::clamp(static_cast<int>(h * 36.0f), 0, 35);
            Bin& bin = bins[static_cast<std::size_t>(index)];
            bin.weight += weight;
            bin.hue += h * weight;
            bin.saturation += s * weight;
        }
    int best = 0;
    double bestScore = -1.0;
    for (int i = 0; i < 36; ++i) {
        // Half of each neighbour counts, so a colour straddling a bin edge isn't split and
        // outvoted; the modulo joins bin 0 to bin 35, both reds.
        const double score = 0.5 * bins[static_cast<std::size_t>((i + 35) % 36)].weight
                             + bins[static_cast<std::size_t>(i)].weight
                             + 0.5 * bins[static_cast<std::size_t>((i + 1) % 36)].weight;
        // On a tie the lower bin stays.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    const Bin& winner = bins[static_cast<std::size_t>(best)];
    if (winner.weight <= 0.0)
        return std::nullopt;
    // The mean stays within one bin, so it never averages across the wrap at red; a mean
    // saturation of 0.4 comes out as 0.72.
    return Tint{static_cast<float>(winner.hue / winner.weight),
                std::clamp(static_cast<float>(winner.saturation / winner.weight), 0.72f, 0.85f)};
}

}  // namespace torva::nexory::ui
