#pragma once
// The covers of the migration screens' tests: a catalogue that sells the
// current Sonwick with a cover, a picture source that answers one solid
// colour (and records the paths asked), the store double's own picture of
// Sonwick for renders, and the count of pixels of that solid colour.
#include <juce_graphics/juce_graphics.h>

#include "app/migration/product_cover.h"
#include "app/store/catalogue/session.h"
#include "support/temp_machine.h"

namespace migration_testing {

using namespace torva::nexory;

inline constexpr const char* sonwickCover =
    "/api/nexory/catalog-media/sonwick-cover-7c2e94b0a5d1f36e8b4c0d9a2e7f15b3c6d8a041";
inline const juce::Colour coverColour{0xffff0000u};

inline ui::Session catalogueWithSonwick() {
    ui::Session session;
    auto* record = new juce::DynamicObject();
    record->setProperty("productId", "sonwick");
    record->setProperty("name", "Sonwick");
    record->setProperty("coverPath", sonwickCover);
    session.products.push_back({"Sonwick", "sonwick", juce::var(record), true});
    return session;
}

// A wide picture in the cover colour for every path.
inline ui::CoverPictures solidCovers(juce::StringArray& asked) {
    return [&asked](const juce::String& path) {
        asked.addIfNotAlreadyThere(path);
        juce::Image picture(juce::Image::ARGB, 1024, 576, false);
        picture.clear(picture.getBounds(), coverColour);
        return picture;
    };
}

// The store double's picture of the path, drawn at build time.
inline ui::CoverPictures mediaCovers() {
    return [](const juce::String& path) {
        const auto file = testing_support::buildDir() / "generated" / "catalogue-media" /
                          (path.fromLastOccurrenceOf("/", false, false) + ".png").toStdString();
        return juce::ImageFileFormat::loadFrom(juce::File(file.string()));
    };
}

inline int coverPixels(const juce::Image& image) {
    int count = 0;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += pixels.getPixelColour(x, y) == coverColour ? 1 : 0;
    return count;
}

}  // namespace migration_testing
