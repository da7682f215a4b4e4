/*
 * Copies an image's pixels into a new memory image of the same size and format.
 */
#include "app/look/software_image.h"

namespace torva::nexory::ui {

juce::Image softwareCopy(const juce::Image& image) {
    if (!image.isValid()) return {};
    juce::Image copy(image.getFormat(), image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData from(image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to(copy, juce::Image::BitmapData::writeOnly);
    const int rowBytes = image.getWidth() * from.pixelStride;
    // Row by row, as the two images may pad their lines differently; only the pixels' own bytes
    // are copied.
    for (int y = 0; y < image.getHeight(); ++y) std::memcpy(to.getLinePointer(y), from.getLinePointer(y), static_cast<std::size_t>(rowBytes));
    return copy;
}

}  // namespace torva::nexory::ui
