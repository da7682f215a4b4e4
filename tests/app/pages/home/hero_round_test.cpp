// The hero's round on its own over a loader that lets pictures go: the
// slides to come are made on the painter threads, their covers while the
// first paint's pictures are held, so that no turn decodes or copies a
// picture on the message thread, and the round holds little more than the
// slides on screen.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/picture_decoder.h"
#include "app/look/device_copy.h"
#include "app/look/reduced_motion.h"
#include "app/look/theme_palettes.h"
#include "app/look/ui_clock.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/releasable_picture.h"
#include "platform/processes/process_heap.h"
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
    // Every picture asked and arrived first, or (a first sign-in) none:
    // the page's own paints then ask for them.
    explicit RoundRig(bool arrived = true) {
        look_tests::startGui();
        appearance::applyStudioTheme(true);
        for (auto& p : sampleProducts()) rig.add(p);
        ui::setClock([this] { return uiClock; });
        reducedMotionHook() = {};
        images = picturesOnClock(rig.session, clock);
        rig.session.images = images;
        for (const auto& p : rig.session.products)
            if (const juce::String path = p.field("coverPath"); path.isNotEmpty()) {
                images->assignName(path, "picture-" + juce::String(paths.size()));
                paths.addIfNotAlreadyThere(path);
            }
        ui::HomePage::forgetHeroPictures();
        if (!arrived) return;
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

// One turn of the rotation as its timer makes it: woken a while before the
// turn (the next slide's renders made ahead), then at the turn, the fade
// run to its end and the turn's area painted. Whether nothing was decoded,
// copied or stretched for it on the message thread.
struct TurnCounts {
    long decodes = picturesDecodedOnMessageThread();
    long copies = ui::deviceCopiesMadeOnMessageThread();
    int glows = ui::HomePage::heroGlowsMadeByPaints();
    bool none() const {
        return picturesDecodedOnMessageThread() == decodes && ui::deviceCopiesMadeOnMessageThread() == copies &&
               ui::HomePage::heroGlowsMadeByPaints() == glows;
    }
};

void paintTurn(ui::HomePage& page) {
    juce::Image image(juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    juce::Graphics g(image);
    g.reduceClipRegion(page.turnArea());
    page.paintEntireComponent(g, false);
}

void turn(RoundRig& round, ui::HomePage& page) {
    round.uiClock += ui::HomePage::rotationInterval - ui::HomePage::nextSlideLeadMs;
    page.rotate();
    EXPECT_TRUE(look_tests::pumpUntil([] { return ui::HomePage::heroSlidesAheadDone(); }, 8000));
    round.uiClock += ui::HomePage::nextSlideLeadMs;
    page.rotate();
    round.uiClock += 200;
    page.timerCallback();  // the fade ended
    paintTurn(page);
}

void letEveryPictureGo(RoundRig& round) {
    const auto allLetGo = [&round] {
        round.clock += 60000;
        round.images->releaseIdle();
        for (const auto& path : round.paths)
            if (ui::ReleasablePicture::of(round.images->held(path))->holdsPixels()) return false;
        return true;
    };
    // A page just built has its pictures decoded again on the loader's
    // workers (its first paint's prefetch): one still under way would hold
    // its pixels again after they went. Done when they stay gone.
    ASSERT_TRUE(look_tests::pumpUntil(allLetGo, 5000));
    look_tests::pump(300);
    ASSERT_TRUE(look_tests::pumpUntil(allLetGo, 5000));
    for (const auto& path : round.paths)
        ASSERT_FALSE(ui::ReleasablePicture::of(round.images->held(path))->holdsPixels()) << path;
}

// The page's first paint, then every slide to come copied ahead.
void paintWithTheRoundAhead(ui::HomePage& page, int slides) {
    (void)look_tests::renderOf(page);
    ASSERT_TRUE(look_tests::pumpUntil([&] {
        return ui::HomePage::heroSlidesAhead() >= static_cast<std::size_t>(slides - 1) &&
               ui::HomePage::heroSlidesAheadDone();
    }, 8000));
}

// The covers are copied ahead while the first paint's pictures hold their
// pixels; each turn then finds its slide made, and the round holds the
// slide on screen, the covers to come and one glow of one channel, not
// every slide's renders; they go when it rests.
TEST(HeroRound, NoTurnOfARoundAloneDecodesOrCopiesOnTheMessageThreadAndTheRoundKeepsLittle) {
    RoundRig round;
    const int covers = ui::heroCoversCopied();
    auto page = round.page();
    const int slides = page->releasedCount();
    ASSERT_GE(slides, 4);
    ASSERT_NO_FATAL_FAILURE(paintWithTheRoundAhead(*page, slides));
    // Long past the first paint: every picture let go of its pixels.
    ASSERT_NO_FATAL_FAILURE(letEveryPictureGo(round));

    for (int step = 1; step <= slides; ++step) {
        const TurnCounts counts;
        turn(round, *page);
        EXPECT_TRUE(counts.none()) << "turn " << step << " decoded, copied or made a glow on the message thread";
        EXPECT_EQ(ui::HomePage::heroSlidesWithCopies(), 1u) << "turn " << step;
        const juce::Image& glow = ui::HomePage::heroGlowKept();
        ASSERT_TRUE(glow.isValid()) << "turn " << step;
        EXPECT_EQ(glow.getFormat(), juce::Image::SingleChannel) << "turn " << step;
    }
    EXPECT_EQ(page->rotationWait(), 0) << "a whole round alone: it rests";
    EXPECT_EQ(ui::HomePage::heroSlidesWithCopies(), 1u) << "the round's slides kept at rest";
    EXPECT_EQ(ui::HomePage::heroSlidesAhead(), 0u) << "renders made for a round that rested";
    // The last turn comes back to the first slide: its copy was not made again.
    EXPECT_EQ(ui::heroCoversCopied() - covers, slides) << "covers copied in a round of " << slides << " slides";
}

// A first sign-in: the first paint asks for the covers it shows, not for
// every slide's. The round's start has the others downloaded with them, so
// that each slide's cover is copied ahead on the painter threads and no turn
// copies one on the message thread (nor shows a slide without its cover
// while its picture comes).
TEST(HeroRound, TheCoversOfSlidesTheFirstPaintDoesNotShowComeWithItsOwn) {
    RoundRig round(false);
    auto page = round.page();
    const int slides = page->releasedCount();
    ASSERT_GE(slides, 4);
    ASSERT_NO_FATAL_FAILURE(paintWithTheRoundAhead(*page, slides));
    for (int i = 0; i < static_cast<int>(page->releaseProducts().size()); ++i)
        if (page->isReleasedAt(i))
            EXPECT_TRUE(round.images->held(page->releaseProducts()[static_cast<std::size_t>(i)]->field("coverPath")).isValid())
                << "slide " << i << ": its cover not asked for before its turn";
    for (int step = 1; step < slides; ++step) {
        const TurnCounts counts;
        turn(round, *page);
        EXPECT_TRUE(counts.none()) << "turn " << step << " decoded, copied or made a glow on the message thread";
    }
}

// A page built once its pictures have let go of their pixels (a return to
// Home a while after the last visit) copies nothing at the round's start;
// each turn's slide is made before it on the painter threads, its picture
// decoded there and let go again.
TEST(HeroRound, ARoundOverPicturesLetGoDecodesOnThePainterThreadsAndLetsThemGoAgain) {
    RoundRig round;
    {
        auto first = round.page();
        (void)look_tests::renderOf(*first);
    }
    ASSERT_NO_FATAL_FAILURE(letEveryPictureGo(round));
    auto page = round.page();
    (void)look_tests::renderOf(*page);
    ASSERT_NO_FATAL_FAILURE(letEveryPictureGo(round));
    look_tests::pump(2000);  // past the round's start
    const int slides = page->releasedCount();
    for (int step = 1; step < slides; ++step) {
        const TurnCounts counts;
        turn(round, *page);
        EXPECT_TRUE(counts.none()) << "turn " << step << " decoded, copied or made a glow on the message thread";
        const juce::String shown = page->featured()->field("coverPath");
        EXPECT_FALSE(ui::ReleasablePicture::of(round.images->held(shown))->holdsPixels())
            << "turn " << step << ": the picture decoded for its copy is still held";
    }
}

// The pointer resting on the hero holds the rotation: a while later only
// the next and previous slides' renders stay made ahead, and a step on or
// back by hand still draws nothing on the message thread.
TEST(HeroRound, APointerRestingOnTheHeroKeepsTheNextAndPreviousSlidesAheadAlone) {
    RoundRig round;
    auto page = round.page();
    const int slides = page->releasedCount();
    ASSERT_GE(slides, 4);
    ASSERT_NO_FATAL_FAILURE(paintWithTheRoundAhead(*page, slides));
    const juce::Point<int> onHero = page->heroCoverArea().getCentre().roundToInt();
    page->senses.mouse = [onHero] { return std::optional<juce::Point<int>>(onHero); };
    ASSERT_TRUE(page->userAtHero());
    for (int poll = 0; poll < 20; ++poll) {
        round.uiClock += 250;
        page->rotate();
    }
    EXPECT_NE(page->rotationWait(), 0) << "held, not resting";
    EXPECT_LE(ui::HomePage::heroSlidesWithCopies() + ui::HomePage::heroSlidesAhead(), 3u)
        << "slides kept while the pointer rests on the hero";
    ASSERT_NO_FATAL_FAILURE(letEveryPictureGo(round));
    for (const bool forward : {true, false}) {
        const juce::String from = page->featured()->field("coverPath");
        for (int poll = 0; poll < 2; ++poll) {
            round.uiClock += 250;
            page->rotate();
        }
        ASSERT_TRUE(look_tests::pumpUntil([] { return ui::HomePage::heroSlidesAheadDone(); }, 8000));
        const TurnCounts counts;
        page->moveFeatured(forward);
        round.uiClock += 200;
        page->timerCallback();
        paintTurn(*page);
        EXPECT_TRUE(counts.none()) << "a step " << (forward ? "on" : "back") << " by hand from " << from
                                   << " decoded, copied or made a glow on the message thread";
        EXPECT_EQ(ui::HomePage::heroSlidesWithCopies(), 1u);
    }
}

// A turn mid-round lets go of what the slide before the one before it held
// and of its painters' scratch: the heap gives their pages back once the
// fade has painted, not only when the round rests.
TEST(HeroRound, ATurnGivesTheHeapsFreePagesBackOnceItsFadeHasPainted) {
    RoundRig round;
    int compactions = 0;
    ui::HomePage::heroHeapCompaction() = [&compactions] { ++compactions; };
    auto page = round.page();
    (void)look_tests::renderOf(*page);
    look_tests::pump(2500);  // the first paint's own
    for (int step = 1; step <= 2; ++step) {
        compactions = 0;
        turn(round, *page);
        ASSERT_NE(page->rotationWait(), 0) << "mid-round";
        look_tests::pump(1500);
        EXPECT_EQ(compactions, 1) << "turn " << step;
    }
    ui::HomePage::heroHeapCompaction() = platform::compactProcessHeap;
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
    EXPECT_LE(ui::HomePage::heroSlidesWithCopies(), 1u);
}

}  // namespace
}  // namespace catalogue_testing
