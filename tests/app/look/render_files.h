#pragma once
// Renders written for a person to look at: build/renders/<name>.png, the
// file replaced each run.
#include <juce_gui_basics/juce_gui_basics.h>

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

}  // namespace look_tests
