// Pictures shown small (the home page's side column, the bell's rows): a
// wide one drawn from its copy at the device pixels it lands on, any other
// from its framed visual kept at the box's size; a paint after the picture
// let go of its pixels reads none of them, and what was made ahead on the
// painter threads is what the paint draws.
#include <gtest/gtest.h>

#include "app/look/device_copy.h"
#include "app/look/generated_visual.h"
#include "app/look/paint_ahead.h"
#include "app/look/theme_palettes.h"
#include "app/pages/pictures/releasable_picture.h"
#include "app/pages/pictures/small_visuals.h"
#include "support/temp_machine.h"
#include "tests/app/look/render_files.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

struct SmallVisualsRig {
    testing_support::TempMachine machine;
    Rig rig;
    std::uint32_t clock = 1000;
    std::shared_ptr<ui::CatalogueImages> images;

    SmallVisualsRig() {
        look_tests::startGui();
        appearance::applyStudioTheme(true);
        for (auto& p : sampleProducts()) rig.add(p);
        images = picturesOnClock(rig.session, clock);
    }
    juce::String coverOf(const juce::String& key) const {
        for (const auto& p : rig.session.products)
            if (p.key() == key) return p.field("coverPath");
        return {};
    }
    // Arrived, named (so kept on disk) and its file whole: it can let go of its pixels.
    ui::ReleasablePicture* arrived(const juce::String& path) {
        images->assignName(path, "picture-" + juce::String(path.hashCode64()));
        images->request(path);
        ui::ReleasablePicture* picture = nullptr;
        look_tests::pumpUntil([&] {
            picture = ui::ReleasablePicture::of(images->request(path));
            return picture != nullptr && picture->releasable();
        }, 20000);
        return picture;
    }
    void letGo() {
        clock += 60000;
        images->releaseIdle();
    }
};

juce::Image painted(ui::CatalogueImages* images, const juce::String& path, juce::Rectangle<float> box) {
    juce::Image out(juce::Image::ARGB, 120, 60, true, juce::SoftwareImageType());
    juce::Graphics g(out);
    ui::paintSmallVisual(g, images, path, box, 3);
    return out;
}

TEST(SmallVisuals, APaintAfterThePictureLetGoReadsNoneOfItsPixels) {
    const struct {
        const char* product;
        bool wide;
    } cases[] = {{"aurelia-verb", true}, {"fable-keys", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        SmallVisualsRig rig;
        const juce::String path = rig.coverOf(c.product);
        auto* picture = rig.arrived(path);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(ui::suitsWideSlot(rig.images->request(path)), c.wide);
        const juce::Rectangle<float> box(10.25f, 12, 50, 27);
        const juce::Image first = painted(rig.images.get(), path, box);
        rig.letGo();
        ASSERT_FALSE(picture->holdsPixels());
        const long reads = ui::ReleasablePicture::pixelReadsOnMessageThread();
        const juce::Image again = painted(rig.images.get(), path, box);
        EXPECT_EQ(ui::ReleasablePicture::pixelReadsOnMessageThread() - reads, 0);
        EXPECT_FALSE(picture->holdsPixels());
        EXPECT_TRUE(look_tests::samePixels(first, again));
        // The picture shows: its box is not the placeholder's one colour.
        EXPECT_NE(again.getPixelAt(20, 20), again.getPixelAt(55, 32));
    }
}

TEST(SmallVisuals, WhatIsMadeAheadIsWhatThePaintDraws) {
    for (const char* product : {"aurelia-verb", "fable-keys"}) {
        SCOPED_TRACE(product);
        const juce::Rectangle<float> box(10.25f, 12, 50, 27);
        juce::Image made;
        {
            SmallVisualsRig rig;
            const juce::String path = rig.coverOf(product);
            ASSERT_NE(rig.arrived(path), nullptr);
            made = painted(rig.images.get(), path, box);
        }
        SmallVisualsRig rig;
        const juce::String path = rig.coverOf(product);
        ASSERT_NE(rig.arrived(path), nullptr);
        ui::picturesAhead().beginRound();
        ui::prepareSmallVisual(rig.images, path, box, false, 1.0f);
        ui::picturesAhead().endRound();
        ASSERT_TRUE(look_tests::pumpUntil([] { return ui::picturesAhead().allDone(); }, 5000));
        const long copies = ui::deviceCopiesMadeOnMessageThread(), reads = ui::ReleasablePicture::pixelReadsOnMessageThread();
        const juce::Image drawn = painted(rig.images.get(), path, box);
        EXPECT_EQ(ui::deviceCopiesMadeOnMessageThread() - copies, 0);
        EXPECT_EQ(ui::ReleasablePicture::pixelReadsOnMessageThread() - reads, 0) << "nothing made on the message thread";
        EXPECT_TRUE(look_tests::samePixels(made, drawn));
        ui::picturesAhead().dropAll();
    }
}

}  // namespace
}  // namespace catalogue_testing
