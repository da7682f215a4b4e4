// The hero's round on its own over a loader that lets pictures go: the
// slides to come are made while the first paint's pictures are held, so no
// turn decodes a picture again, and what was made for the round goes once
// the rotation rests.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/picture_decoder.h"
#include "app/core/user_files.h"
#include "app/look/reduced_motion.h"
#include "app/look/theme_palettes.h"
#include "app/look/ui_clock.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/releasable_picture.h"
#include "support/temp_machine.h"
#include "tests/app/look/render_files.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

TEST(HeroRound, NoTurnOfARoundAloneDecodesAPictureAndTheRoundsSlidesGoWhenItRests) {
    testing_support::TempMachine machine;
    look_tests::startGui();
    appearance::applyStudioTheme(true);
    Rig rig;
    for (auto& p : sampleProducts()) rig.add(p);
    double uiClock = 1000;
    ui::setClock([&uiClock] { return uiClock; });
    reducedMotionHook() = {};
    std::uint32_t clock = 1000;
    const auto images = std::make_shared<ui::CatalogueImages>([] {}, [] {}, 100663296, pictureFiles(),
                                                              [&clock] { return clock; });
    images->compactHeap = [] {};
    images->reset(rig.session.origin);
    rig.session.account = "ana@example.test";
    images->setAccount(userFile("visuals"), rig.session);
    rig.session.images = images;
    juce::StringArray paths;
    for (const auto& p : rig.session.products)
        if (const juce::String path = p.field("coverPath"); path.isNotEmpty()) {
            images->assignName(path, "picture-" + juce::String(paths.size()));
            paths.addIfNotAlreadyThere(path);
        }
    for (const auto& path : paths) images->request(path);
    ASSERT_TRUE(look_tests::pumpUntil([&] {
        for (const auto& path : paths) {
            auto* picture = ui::ReleasablePicture::of(images->held(path));
            if (picture == nullptr || !picture->releasable()) return false;
        }
        return true;
    }, 20000));
    ui::HomePage::forgetHeroPictures();

    auto page = std::make_unique<ui::HomePage>(rig.actions, rig.session);
    page->senses.active = [] { return true; };
    page->senses.showing = [] { return true; };
    page->senses.mouse = [] { return std::optional<juce::Point<int>>(); };
    page->senses.hoveredCard = [] { return -1; };
    page->setSize(1440, 900);
    page->setSize(1440, page->arrange(1440));
    const int slides = page->releasedCount();
    ASSERT_GE(slides, 4);
    (void)look_tests::renderOf(*page);
    look_tests::pumpUntil([&] { return ui::HomePage::heroSlidesWithCopies() >= static_cast<std::size_t>(slides); }, 2000);
    // Long past the first paint: every picture let go of its pixels.
    clock += 60000;
    images->releaseIdle();
    for (const auto& path : paths)
        ASSERT_FALSE(ui::ReleasablePicture::of(images->held(path))->holdsPixels()) << path;

    const long decodes = picturesDecodedOnMessageThread();
    for (int turn = 1; turn <= slides; ++turn) {
        uiClock += ui::HomePage::rotationInterval;
        page->rotate();
        uiClock += 200;
        page->timerCallback();  // the fade ended
        juce::Image image(juce::Image::ARGB, page->getWidth(), page->getHeight(), true);
        juce::Graphics g(image);
        g.reduceClipRegion(page->turnArea());
        page->paintEntireComponent(g, false);
        EXPECT_EQ(picturesDecodedOnMessageThread() - decodes, 0) << "turn " << turn;
    }
    EXPECT_EQ(page->rotationWait(), 0) << "a whole round alone: it rests";
    EXPECT_LE(ui::HomePage::heroSlidesWithCopies(), 2u) << "the round's slides kept at rest";
    page.reset();
    ui::setClock({});
    ui::HomePage::forgetHeroPictures();
}

}  // namespace
}  // namespace catalogue_testing
