/*
 * Decodes a language's picture from the program's resources, resamples it to the window size and
 * draws parts of it. loadBackground checks the PNG and hands it to scalePicture, which takes its
 * per-axis weights from weightsFor and blends the source row by row. windowWidth and windowHeight
 * must hold the target size before loadBackground runs. paintBackground reads the shared
 * `background` image and does nothing while that is null.
 */
#include "installer/background.h"

#include <vector>

#include "installer/installer_state.h"
#include "platform/processes/program_resources.h"

namespace torva::nexory::installer {
namespace {

// Along one axis, target pixel i covers source [i*s/t, (i+1)*s/t): the
// source pixels it touches, each weighted by the share it covers.
struct Weights {
    std::vector<int> first;                 // first source index of each target index
    std::vector<std::vector<double>> parts; // coverage of each source index from `first` on
};

// The weights of one target index add up to 1, apart from rounding, so a flat colour keeps its
// value. With source 3 and target 2 the scale is 1.5: target 0 takes source 0 at 0.667 and source
// 1 at 0.333, target 1 takes source 1 at 0.333 and source 2 at 0.667. `target` must be at least 1.
Weights weightsFor(int source, int target) {
    Weights w;
    w.first.resize(static_cast<std::size_t>(target));
    w.parts.resize(static_cast<std::size_t>(target));
    const double scale = static_cast<double>(source) / target;
    for (int i = 0; i < target; ++i) {
        const double from = i * scale;
        const double to = (i + 1) * scale;
        int s = static_cast<int>(from);
        w.first[static_cast<std::size_t>(i)] = s;
        auto& parts = w.parts[static_cast<std::size_t>(i)];
        // The test against `source` matters at the far edge, where rounding can put `to` slightly
        // past the last pixel.
        for (; s < source && s < to; ++s) {
            const double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
            parts.push_back(covered > 0 ? covered / scale : 0.0);
        }
    }
    return w;
}

}  // namespace

juce::Image scalePicture(const juce::Image& source, int width, int height) {
    if (!source.isValid() || width < 1 || height < 1) return {};
    const juce::Image argb = source.convertedToFormat(juce::Image::ARGB);
    // convertedToFormat can return an image sharing the caller's pixels; the copy keeps the result
    // independent.
    if (argb.getWidth() == width && argb.getHeight() == height) return argb.createCopy();
    const Weights xs = weightsFor(argb.getWidth(), width);
    const Weights ys = weightsFor(argb.getHeight(), height);
    // Left uncleared, since the loops below write all four bytes of each pixel.
    juce::Image out(juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData in(argb, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst(out, juce::Image::BitmapData::writeOnly);
    std::vector<double> sum(static_cast<std::size_t>(width) * 4);
    for (int ty = 0; ty < height; ++ty) {
        std::fill(sum.begin(), sum.end(), 0.0);
        const auto& yParts = ys.parts[static_cast<std::size_t>(ty)];
        for (std::size_t k = 0; k < yParts.size(); ++k) {
            const int sy = ys.first[static_cast<std::size_t>(ty)] + static_cast<int>(k);
            const double wy = yParts[k];
            if (wy <= 0) continue;
            const std::uint8_t* line = in.getLinePointer(sy);
            for (int tx = 0; tx < width; ++tx) {
                double b = 0, g = 0, r = 0, a = 0;
                const auto& xParts = xs.parts[static_cast<std::size_t>(tx)];
                for (std::size_t j = 0; j < xParts.size(); ++j) {
                    const int sx = xs.first[static_cast<std::size_t>(tx)] + static_cast<int>(j);
                    const std::uint8_t* p = line + sx * in.pixelStride;
                    const double wx = xParts[j];
                    // The four bytes are averaged alike. Because colour is premultiplied,
                    // transparent pixels add none of it to their neighbours.
                    b += p[0] * wx;
                    g += p[1] * wx;
                    r += p[2] * wx;
                    a += p[3] * wx;
                }
                double* s = &sum[static_cast<std::size_t>(tx) * 4];
                s[0] += b * wy;
                s[1] += g * wy;
                s[2] += r * wy;
                s[3] += a * wy;
            }
        }
        std::uint8_t* outLine = dst.getLinePointer(ty);
        for (int tx = 0; tx < width; ++tx)
            for (int c = 0; c < 4; ++c) {
                // Adding a half makes the cast round to nearest: 99.6 becomes 100.1 and is stored
                // as 100. A full 255 becomes 255.5, which the clamp brings back.
                const double v = sum[static_cast<std::size_t>(tx) * 4 + static_cast<std::size_t>(c)] + 0.5;
                outLine[tx * dst.pixelStride + c] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    }
    return out;
}

juce::Image loadBackground(bool frenchPicture) {
    const auto bytes =
        platform::findResource(platform::resourceRcData, frenchPicture ? frenchPictureResource : englishPictureResource);
    if (!bytes || bytes->empty()) return {};
    juce::PNGImageFormat png;
    // The stream reads `bytes` in place, so they must outlive the decoding.
    juce::MemoryInputStream stream(bytes->data(), bytes->size(), false);
    if (!png.canUnderstand(stream)) return {};
    // The format check has consumed the PNG signature; decoding starts from the first byte again.
    stream.setPosition(0);
    const juce::Image picture = png.decodeImage(stream);
    if (!picture.isValid() || picture.getWidth() != pictureWidth || picture.getHeight() != pictureHeight) return {};
    return scalePicture(picture, windowWidth, windowHeight);
}

void paintBackground(juce::Graphics& g, int sourceX, int sourceY, int width, int height) {
    if (!background.isValid()) return;
    g.saveState();
    g.reduceClipRegion(0, 0, width, height);
    // The negative offset brings (sourceX, sourceY) to the origin, and the clip cuts off the rest.
    g.drawImageAt(background, -sourceX, -sourceY);
    g.restoreState();
}

}  // namespace torva::nexory::installer
