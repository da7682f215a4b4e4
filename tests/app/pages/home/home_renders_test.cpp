// The home page over the store double's sample catalogue and its pictures,
// with an update to install, two grouped updates and a beta access, rendered
// at 1440 × 900 and 2400 × 1400 in both themes and both languages into
// build/renders/ for a person to look at; the featured cover and the account
// card are sampled where the painters put them.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "app/core/user_files.h"
#include "app/look/paint_ahead.h"
#include "app/look/row_bands.h"
#include "app/look/theme_palettes.h"
#include "app/look/ui_clock.h"
#include "app/look/tokens.h"
#include "app/pages/home/home_page.h"
#include "app/pages/home/hero_renders.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/pages/catalogue_rig.h"
#include "tests/app/pages/home/home_case.h"
#include "tests/app/look/layout_checks.h"
#include "tests/app/look/render_files.h"

namespace {

using namespace torva::nexory;

using Case = look_tests::ThemeCase;

class HomeRenders : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Older copies of two owned plug-ins: two updates to group.
        images = home_testing::setUpHomeCase(GetParam(), rig, {"aurelia-verb", "dune-delay"});
    }
    void TearDown() override {
        cards_testing::restoreLook();
        appearance::currentLanguage = appearance::Language::french;
        ui::homeTextsState(false) = {};
        ui::homeState(false) = {};
    }

    void save(const juce::Image& image, const std::string& what) {
        ASSERT_TRUE(look_tests::saveRender(image, "home-" + what + "-" + GetParam().name()));
    }

    // A page laid out at 1440 wide, with nothing kept from an earlier one,
    // once the hero's renders it asked for ahead are all made.
    void layOutWithRendersAhead(ui::HomePage& page) {
        page.setSize(1440, 900);
        page.setSize(1440, page.arrange(1440));
        ASSERT_TRUE(look_tests::pumpUntil([] { return ui::heroRendersDoneAhead(); }));
    }

    catalogue_testing::Rig rig;
    std::shared_ptr<ui::CatalogueImages> images;
};

TEST_P(HomeRenders, BothScreens) {
    for (const auto size : {juce::Point<int>(1440, 900), juce::Point<int>(2400, 1400)}) {
        ui::HomePage page(rig.actions, rig.session);
        page.setSize(size.x, size.y);
        const int height = page.arrange(size.x);
        ASSERT_GT(height, 0);
        page.setSize(size.x, height);
        const auto image = look_tests::renderOf(page);
        save(image, std::to_string(size.x));
        EXPECT_FALSE(page.pageNotices().empty());
        // The cover floats right of the texts: not the page's plain background there.
        const auto m = page.measures();
        const juce::Colour background = appearance::colours().app;
        int different = 0;
        for (int x = m.mainLeft + m.mainWidth * 3 / 5; x < m.mainLeft + m.mainWidth * 9 / 10; x += 7)
            different += image.getPixelAt(x, m.heroHeight / 2) != background ? 1 : 0;
        EXPECT_GT(different, 10) << "no cover drawn";
        // The account card is filled.
        EXPECT_NE(image.getPixelAt(page.accountButton->getX() + 20, page.accountButton->getBottom() - 6), background);
    }
}

// The hero's glow, floating cover and slab made ahead on background threads
// once the page is laid out are what its first paint shows, pixel for pixel,
// and what the paint would have made itself.
TEST_P(HomeRenders, TheHeroMadeAheadIsTheHeroThePaintMakes) {
    ui::HomePage::forgetHeroPictures();
    ui::HomePage page(rig.actions, rig.session);
    ASSERT_NO_FATAL_FAILURE(layOutWithRendersAhead(page));
    const int taken = ui::heroRendersTakenAhead();
    const juce::Image ahead = look_tests::renderOf(page);
    EXPECT_EQ(ui::heroRendersTakenAhead(), taken + 2) << "the glow and the copies";
    ui::HomePage::forgetHeroPictures();
    const juce::Image own = look_tests::renderOf(page);
    EXPECT_EQ(ui::heroRendersTakenAhead(), taken + 2);
    int differing = 0;
    for (int y = 0; y < own.getHeight(); ++y)
        for (int x = 0; x < own.getWidth(); ++x) differing += own.getPixelAt(x, y) != ahead.getPixelAt(x, y);
    EXPECT_EQ(differing, 0);
}

// The hero's cover copy and slab drawn in bands of rows side by side give
// the pixels they give drawn whole, at one, one and a half and two device
// pixels a point (the slab blurred at two), and the bands are drawn on
// threads of their own.
TEST_P(HomeRenders, TheHerosRendersDrawnInBandsAreTheRendersDrawnWhole) {
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    page.setSize(1440, page.arrange(1440));
    const auto paintAt = [&](float scale, int bands) {
        ui::setHeroRenderBands(bands);
        ui::HomePage::forgetHeroPictures();
        ui::dropHeroRendersAhead();
        juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(page.getWidth()) * scale),
                          juce::roundToInt(static_cast<float>(page.getHeight()) * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        page.paintEntireComponent(g, false);
        return image;
    };
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        const juce::Image whole = paintAt(scale, 1);
        const int handedOff = ui::rowBandsHandedOff();
        const juce::Image banded = paintAt(scale, 3);
        EXPECT_GE(ui::rowBandsHandedOff() - handedOff, 2 * 4) << "the cover and the slab, drawn and copied";
        ui::setHeroRenderBands(2);
        int differing = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x) differing += whole.getPixelAt(x, y) != banded.getPixelAt(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// The cards' covers and the side column's pictures made ahead once the page
// is laid out are what its first paint takes and what the paint would have
// made itself; a page built again finds them kept and asks for none.
TEST_P(HomeRenders, TheCardsAndSideColumnMadeAheadAreWhatThePaintMakes) {
    const auto laidOut = [](ui::HomePage& page) {
        page.setSize(1440, 900);
        page.setSize(1440, page.arrange(1440));
    };
    ui::HomePage::forgetHeroPictures();
    ui::HomePage page(rig.actions, rig.session);
    // Laid out narrower first: what that layout asked for stops.
    page.setSize(1000, 900);
    page.setSize(1000, page.arrange(1000));
    EXPECT_GE(ui::picturesAhead().keptCount(), 6);
    laidOut(page);
    const int asked = ui::picturesAhead().keptCount();
    ASSERT_TRUE(look_tests::pumpUntil([] { return ui::picturesAhead().allDone(); }));
    const int taken = ui::picturesAhead().takenCount();
    const juce::Image ahead = look_tests::renderOf(page);
    const int tookAhead = ui::picturesAhead().takenCount() - taken;
    EXPECT_GE(tookAhead, 6) << "the five cards' covers and the side column's pictures";
    EXPECT_EQ(tookAhead, asked) << "all taken: the 1000-wide asks were gone";
    EXPECT_EQ(ui::picturesAhead().keptCount(), 0);

    {
        const int asked = ui::picturesAhead().askedCount();
        ui::HomePage again(rig.actions, rig.session);
        laidOut(again);
        EXPECT_EQ(ui::picturesAhead().askedCount(), asked) << "nothing to ask";
        (void)look_tests::renderOf(again);
        EXPECT_EQ(ui::picturesAhead().takenCount(), taken + tookAhead);
    }

    // A loader that keeps nothing yet, and a page whose asks are dropped
    // before it paints: the paint makes every picture itself.
    images = catalogue_testing::loadPictures(rig.session);
    ui::HomePage::forgetHeroPictures();
    ui::HomePage own(rig.actions, rig.session);
    laidOut(own);
    ui::picturesAhead().dropAll();
    ui::dropHeroRendersAhead();
    const juce::Image made = look_tests::renderOf(own);
    EXPECT_EQ(ui::picturesAhead().takenCount(), taken + tookAhead);
    int differing = 0;
    for (int y = 0; y < made.getHeight(); ++y)
        for (int x = 0; x < made.getWidth(); ++x) differing += made.getPixelAt(x, y) != ahead.getPixelAt(x, y);
    EXPECT_EQ(differing, 0);
}

// Renders made ahead that the first paint could not use (made for another
// scale than the paint's) are let go by that paint, not kept for later.
TEST_P(HomeRenders, RendersMadeAheadAndNotTakenGoWithTheFirstPaint) {
    ui::HomePage::forgetHeroPictures();
    ui::HomePage page(rig.actions, rig.session);
    ASSERT_NO_FATAL_FAILURE(layOutWithRendersAhead(page));
    const int taken = ui::heroRendersTakenAhead();
    juce::Image twice(juce::Image::ARGB, page.getWidth() * 2, page.getHeight() * 2, true);
    {
        juce::Graphics g(twice);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        page.paintEntireComponent(g, false);
    }
    EXPECT_EQ(ui::heroRendersTakenAhead(), taken) << "made for one point a pixel, painted at two";
    EXPECT_FALSE(ui::heroRendersDoneAhead()) << "still kept after the paint made its own";
}

// A first paint that comes while the hero's renders are being made waits
// for them rather than making them again beside their jobs.
TEST_P(HomeRenders, AFirstPaintTakesTheHeroRendersStillBeingMade) {
    ui::HomePage::forgetHeroPictures();
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    const int height = page.arrange(1440);
    page.setSize(1440, height);
    const int taken = ui::heroRendersTakenAhead();
    ASSERT_TRUE(look_tests::pumpUntil([] { return ui::heroRendersBegunAhead(); }, 5000));
    const bool doneBefore = ui::heroRendersDoneAhead();
    juce::Image image(juce::Image::ARGB, 1440, height, true);
    {
        juce::Graphics g(image);
        page.paintEntireComponent(g, false);
    }
    EXPECT_EQ(ui::heroRendersTakenAhead(), taken + 2) << "the glow and the copies, done before the paint: " << doneBefore;
}

// Painter threads held by copies waiting for their pictures' decode (two
// here) leave the hero's cover, slab and glow to be made side by side.
TEST_P(HomeRenders, TheHerosRendersAreMadeBesideJobsWaitingForTheirPictures) {
    ui::HomePage::forgetHeroPictures();
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting{0};
    for (int i = 0; i < 2; ++i)
        ui::paintAhead([&] {
            ++waiting;
            std::unique_lock<std::mutex> lock(mutex);
            opened.wait(lock, [&] { return open; });
            --waiting;
        });
    ASSERT_TRUE(look_tests::pumpUntil([&] { return waiting == 2; }));
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    page.setSize(1440, page.arrange(1440));
    // One after the other on a single free thread, they would never overlap.
    EXPECT_TRUE(look_tests::pumpUntil([] { return ui::heroRendersDoneAhead(); }, 5000))
        << "made while the two jobs still wait";
    EXPECT_GE(ui::heroRendersMadeAtOnce(), 2) << "one after the other on the one thread left";
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    opened.notify_all();
    ASSERT_TRUE(look_tests::pumpUntil([&] { return waiting == 0; }));
}

// A later start's page: its featured cover held, the other covers on disk
// and asked ahead while the loader's workers are all taken (by downloads
// here; by other decodes in a real start), so that the cards' copies wait on
// their painter threads. The hero's three renders, asked first, are made
// meanwhile rather than queued behind them.
TEST_P(HomeRenders, TheHerosRendersAreNotQueuedBehindCardsWaitingForTheirDecodes) {
    testing_support::TempMachine machine;
    const std::string visuals = userFile("visuals");
    rig.session.account = "ana@example.test";
    const auto coverOf = [](const ui::ProductState& p) { return p.field("coverPath"); };
    const auto nameAll = [&](ui::CatalogueImages& images) {
        for (const auto& p : rig.session.products)
            if (coverOf(p).isNotEmpty()) images.assignName(coverOf(p), p.key() + "/cover");
    };
    {
        // The first start keeps every cover on disk.
        ui::CatalogueImages first([] {}, [] {}, 100663296, catalogue_testing::pictureFiles(), {});
        first.reset(rig.session.origin);
        first.setAccount(visuals, rig.session);
        nameAll(first);
        for (const auto& p : rig.session.products) first.request(coverOf(p));
        ASSERT_TRUE(look_tests::pumpUntil([&] {
            for (const auto& p : rig.session.products)
                if (coverOf(p).isNotEmpty() &&
                    !platform::fileExists(ui::CatalogueImages::sourceFileOf(first.diskFileOf(coverOf(p)))))
                    return false;
            return true;
        }));
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    auto images = std::make_shared<ui::CatalogueImages>(
        [] {}, [] {}, 100663296,
        [&](const std::string&, const std::atomic<bool>& stop) {
            std::unique_lock<std::mutex> lock(mutex);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [&] { return open || stop.load(); });
            return ui::CatalogueImages::Fetched{404, true, ""};
        },
        ui::PictureStore::Clock{});
    images->reset(rig.session.origin);
    images->setAccount(visuals, rig.session);
    nameAll(*images);
    // Unnamed logos and creators' covers: downloads that hold every worker.
    juce::StringArray others;
    for (const auto& p : rig.session.products)
        for (const juce::var& object : {p.product, p.product["creator"]})
            for (const char* member : {"coverPath", "logoPath"})
                if (const juce::String path = object[member].toString();
                    path.isNotEmpty() && path != coverOf(p) && others.size() < ui::CatalogueImages::workerCount)
                    others.addIfNotAlreadyThere(path);
    for (const auto& path : others) images->request(path);
    const int asked = others.size();
    ASSERT_EQ(asked, ui::CatalogueImages::workerCount);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return entered == asked; }));
    }
    ui::HomeListMemory fresh;
    const auto list = ui::releaseList(rig.session, fresh, false);
    const int featured = ui::featuredIndex(list, {});
    ASSERT_GE(featured, 0);
    ASSERT_TRUE(images->request(coverOf(*list[static_cast<std::size_t>(featured)])).isValid());
    rig.session.images = images;

    ui::HomePage::forgetHeroPictures();
    {
        // Every painter thread busy while the page asks: its jobs queue in
        // the order asked, and the threads take them together.
        bool painting = false;
        std::atomic<int> busy{0};
        for (int i = 0; i < ui::paintThreadsAtMost; ++i)
            ui::paintAhead([&] {
                ++busy;
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return painting; });
            });
        ASSERT_TRUE(look_tests::pumpUntil([&] { return busy == ui::paintThreadsAtMost; }));
        ui::HomePage page(rig.actions, rig.session);
        page.setSize(1440, 900);
        page.setSize(1440, page.arrange(1440));
        {
            std::lock_guard<std::mutex> lock(mutex);
            painting = true;
        }
        changed.notify_all();
        // Behind them, they would wait for the cards' 2-second limit.
        EXPECT_TRUE(look_tests::pumpUntil([] { return ui::heroRendersDoneAhead(); }, 1200))
            << "queued behind the cards' copies waiting for their decodes";
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
        ASSERT_TRUE(look_tests::pumpUntil([] { return ui::picturesAhead().allDone(); }, 5000));
    }
    rig.session.images = this->images;
}

// Every product the hero shows, one after the other: the title and the
// buttons keep their place.
TEST_P(HomeRenders, EverySlide) {
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    for (int i = 0; i < static_cast<int>(page.releaseProducts().size()); ++i) {
        if (!page.isReleasedAt(i)) continue;
        page.selectProduct(i);
        page.setSize(1440, page.arrange(1440));
        const auto image = look_tests::renderOf(page);
        save(image, "slide-" + std::to_string(i));
        look_tests::expectShowsItsPage(page, image, "slide " + std::to_string(i));
    }
}

// A narrow side column (its rows lose their wide pictures), the public view
// of the catalogue, the account card of a creator and of the staff, and a row caught leaving while the row below slides up
// (a leaving row that the beta accesses would cover is dropped at once, so
// the first row leaves).
TEST_P(HomeRenders, NarrowPublicAndLeaving) {
    // 830 is the page in the smallest window (840 × 560, less the scroll
    // bar's place and the top bar): the promotion box is as narrow as it gets.
    for (const int width : {1000, 830}) {
        ui::HomePage page(rig.actions, rig.session);
        page.setSize(width, width == 1000 ? 640 : 516);
        page.setSize(width, page.arrange(width));
        save(look_tests::renderOf(page), width == 1000 ? "narrow" : "narrowest");
    }
    {
        ui::Session view = rig.session;
        view.publicView = true;
        ui::homeTextsState(true) = {};
        ui::HomePage page(rig.actions, view);
        page.setSize(1440, 900);
        save(look_tests::renderOf(page), "public");
        ui::resetHomePublicView();
    }
    for (const int role : {1, 2}) {
        ui::Session seen = rig.session;
        seen.creatorStatus = role;
        ui::HomePage page(rig.actions, seen);
        page.setSize(1440, 900);
        const auto image = look_tests::renderOf(page);
        // Only the account card differs: keep its corner of the page.
        save(image.getClippedImage(page.accountButton->getBounds().expanded(12)), role == 1 ? "creator" : "staff");
    }
    double clock = 10000;
    ui::setClock([&clock] { return clock; });
    rig.actions.installAll = {};
    rig.checking.insert("aurelia-verb");
    {
        ui::HomePage before(rig.actions, rig.session);
        before.setSize(1440, 900);
    }
    rig.checking.clear();
    rig.session.installed.copies.clear();
    rig.installed("dune-delay", "0.9.0");  // aurelia-verb's update is gone
    clock = 20000;
    ui::HomePage page(rig.actions, rig.session);
    page.setSize(1440, 900);
    EXPECT_EQ(page.rowMemory().leaving.size(), 1u);
    clock = 20080;  // half faded
    page.slideRows();
    save(look_tests::renderOf(page), "leaving");
    ui::setClock({});
}

// The side column's visuals are made once, small (at twice their boxes'
// pixels, not at the full 1170 × 633), and kept for the pages after: a
// second home page paints without making any.
TEST_P(HomeRenders, SideColumnVisualsAreMadeOnceAndSmall) {
    const auto paintOnce = [&] {
        ui::HomePage page(rig.actions, rig.session);
        page.setSize(1440, 900);
        (void)look_tests::renderOf(page);
    };
    const std::uint64_t before = images->storedBytes();
    paintOnce();
    const std::uint64_t kept = images->storedBytes();
    EXPECT_GT(kept, before);
    EXPECT_LT(kept - before, 512u * 1024u);  // one full-size visual alone is 2.2 MB
    paintOnce();
    EXPECT_EQ(images->storedBytes(), kept);
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, HomeRenders,
                         ::testing::Values(Case{true, appearance::Language::french},
                                           Case{false, appearance::Language::french},
                                           Case{true, appearance::Language::english},
                                           Case{false, appearance::Language::english}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string n = param.param.name();
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
