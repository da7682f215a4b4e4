#pragma once
// Renders written for a person to look at: build/renders/<name>.png, the
// file replaced each run.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/look/tokens.h"
#include "support/temp_machine.h"

namespace look_tests {

// `name` may hold a subfolder ("catalogue/list-1280-dark-fr"); false when
// the file cannot be written.
inline bool saveRender(const juce::Image& image, const std::string& name) {
    const auto path = testing_support::buildDir() / "renders" / (name + ".png");
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    juce::File file(path.string());
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

// The component painted whole over the page colour of the theme in use.
inline juce::Image renderOf(juce::Component& c) {
    juce::Image image(juce::Image::ARGB, std::max(c.getWidth(), 1), std::max(c.getHeight(), 1), true);
    juce::Graphics g(image);
    g.fillAll(torva::nexory::appearance::colours().app);
    c.paintEntireComponent(g, false);
    return image;
}

// Whether two colours are within the tolerance in each of red, green and blue.
inline bool near(juce::Colour a, juce::Colour b, int tolerance = 10) {
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Whether two pictures are the same size with the same pixels.
inline bool samePixels(const juce::Image& a, const juce::Image& b) {
    if (a.getBounds() != b.getBounds()) return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour(x, y) != db.getPixelColour(x, y)) return false;
    return true;
}

// Pixels of the colour inside the box.
inline int countColour(const juce::Image& image, juce::Rectangle<int> box, juce::Colour colour, int tolerance = 10) {
    int n = 0;
    box = box.getIntersection(image.getBounds());
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x) n += near(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

}  // namespace look_tests
