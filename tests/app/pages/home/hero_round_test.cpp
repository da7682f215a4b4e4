// The hero's round on its own over a loader that lets pictures go: the
// slides to come are made while the first paint's pictures are held, so no
// turn decodes a picture again, and what was made for the round goes once
// the rotation rests.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/picture_decoder.h"
#include "app/core/user_files.h"
#include "app/look/device_copy.h"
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

// The sample catalogue over a loader whose pictures can let go of their
// pixels, on the test's clocks, every picture arrived and its file whole;
// a home page on it, showing and active.
struct RoundRig {
    testing_support::TempMachine machine;
    Rig rig;
    double uiClock = 1000;
    std::uint32_t clock = 1000;
    std::shared_ptr<ui::CatalogueImages> images;
    juce::StringArray paths;
    RoundRig() {
        look_tests::startGui();
        appearance::applyStudioTheme(true);
        for (auto& p : sampleProducts()) rig.add(p);
        ui::setClock([this] { return uiClock; });
        reducedMotionHook() = {};
        images = std::make_shared<ui::CatalogueImages>([] {}, [] {}, 100663296, pictureFiles(),
                                                       [this] { return clock; });
        images->compactHeap = [] {};
        images->reset(rig.session.origin);
        rig.session.account = "ana@example.test";
        images->setAccount(userFile("visuals"), rig.session);
        rig.session.images = images;
        for (const auto& p : rig.session.products)
            if (const juce::String path = p.field("coverPath"); path.isNotEmpty()) {
                images->assignName(path, "picture-" + juce::String(paths.size()));
                paths.addIfNotAlreadyThere(path);
            }
        for (const auto& path : paths) images->request(path);
        EXPECT_TRUE(look_tests::pumpUntil([&] {
            for (const auto& path : paths) {
                auto* picture = ui::ReleasablePicture::of(images->held(path));
                if (picture == nullptr || !picture->releasable()) return false;
            }
            return true;
        }, 20000));
        ui::HomePage::forgetHeroPictures();
    }
    ~RoundRig() {
        ui::setClock({});
        ui::HomePage::forgetHeroPictures();
    }
    std::unique_ptr<ui::HomePage> page() {
        auto made = std::make_unique<ui::HomePage>(rig.actions, rig.session);
        made->senses.active = [] { return true; };
        made->senses.showing = [] { return true; };
        made->senses.mouse = [] { return std::optional<juce::Point<int>>(); };
        made->senses.hoveredCard = [] { return -1; };
        made->setSize(1440, 900);
        made->setSize(1440, made->arrange(1440));
        return made;
    }
};

TEST(HeroRound, NoTurnOfARoundAloneDecodesAPictureAndTheRoundsSlidesGoWhenItRests) {
    RoundRig round;
    auto page = round.page();
    const int slides = page->releasedCount();
    ASSERT_GE(slides, 4);
    (void)look_tests::renderOf(*page);
    look_tests::pumpUntil([&] { return ui::HomePage::heroSlidesWithCopies() >= static_cast<std::size_t>(slides); }, 4000);
    // Long past the first paint: every picture let go of its pixels.
    round.clock += 60000;
    round.images->releaseIdle();
    for (const auto& path : round.paths)
        ASSERT_FALSE(ui::ReleasablePicture::of(round.images->held(path))->holdsPixels()) << path;

    const long decodes = picturesDecodedOnMessageThread();
    for (int turn = 1; turn <= slides; ++turn) {
        round.uiClock += ui::HomePage::rotationInterval;
        page->rotate();
        round.uiClock += 200;
        page->timerCallback();  // the fade ended
        juce::Image image(juce::Image::ARGB, page->getWidth(), page->getHeight(), true);
        juce::Graphics g(image);
        g.reduceClipRegion(page->turnArea());
        page->paintEntireComponent(g, false);
        EXPECT_EQ(picturesDecodedOnMessageThread() - decodes, 0) << "turn " << turn;
    }
    EXPECT_EQ(page->rotationWait(), 0) << "a whole round alone: it rests";
    EXPECT_LE(ui::HomePage::heroSlidesWithCopies(), 2u) << "the round's slides kept at rest";
}

// A visit of a second, as when the pages are stepped through, makes nothing
// for a round it does not stay for.
TEST(HeroRound, APagePassedThroughMakesNothingAhead) {
    RoundRig round;
    auto page = round.page();
    (void)look_tests::renderOf(*page);
    const long copies = ui::deviceCopiesMadeOnMessageThread();
    look_tests::pump(1000);
    page.reset();
    look_tests::pump(1000);
    EXPECT_EQ(ui::deviceCopiesMadeOnMessageThread() - copies, 0);
    EXPECT_LE(ui::HomePage::heroSlidesWithCopies(), 2u);
}

}  // namespace
}  // namespace catalogue_testing
