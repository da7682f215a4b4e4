// The bar's pages drawn ahead over a loader of their own: a page whose pass
// missed no picture is drawn once, however many pictures come for other
// pages meanwhile; a page whose copies the loader let go is drawn again when
// the pointer comes onto its button.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "app/look/device_copy.h"
#include "app/pages/pictures/releasable_picture.h"
#include "app/shell/pages_ahead.h"
#include "support/temp_machine.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

// A page that draws nothing from the loader.
struct Plain : ui::Screen {
    using ui::Screen::Screen;
    int arrange(int) override { return 400; }
};

// Where the pages' covers are copied, and how.
ui::DevicePlacement coverPlacement() { return ui::devicePlacement(1.0f, {0, 0, 120, 90}, {0, 0, 120, 90}); }
constexpr auto quality = juce::Graphics::mediumResamplingQuality;

// A page whose paint is a step of the test's.
struct Asking : Plain {
    using Plain::Plain;
    std::function<void()> ask = [] {};
    void paint(juce::Graphics&) override { ask(); }
};

// A page the pass builds, counted by page.
std::unique_ptr<Asking> built(std::map<int, int>& made, ui::Page page, Rig& rig) {
    ++made[static_cast<int>(page)];
    return std::make_unique<Asking>(rig.actions, rig.session);
}

TEST(PagesAhead, APageDrawnWholeIsDrawnOnceWhilePicturesComeForOthers) {
    look_tests::startGui();
    Rig rig;
    for (auto& p : sampleProducts()) rig.add(p);
    auto images = std::make_shared<ui::CatalogueImages>([] {}, [] {}, 100663296, pictureFiles(),
                                                        ui::PictureStore::Clock{});
    images->reset(rig.session.origin);
    std::map<int, int> made;
    ui::PagesAhead ahead(
        [&](ui::Page page) {
            ++made[static_cast<int>(page)];
            return std::make_unique<Plain>(rig.actions, rig.session);
        },
        [&] { return images.get(); });
    ahead.restFor = std::chrono::milliseconds(10);
    ahead.between = std::chrono::milliseconds(10);
    // Pictures come while the pages are drawn, asked by the page shown.
    for (const auto& p : rig.session.products)
        if (const juce::String path = p.field("coverPath"); path.isNotEmpty()) images->request(path);
    ahead.shown(ui::Page::home, {1200, 800, 1.0f, "dark"});
    ASSERT_TRUE(look_tests::pumpUntil([&] { return made.size() == 3 && images->waitingCount() == 0; }));
    look_tests::pump(300);
    for (const auto page : {ui::Page::plugins, ui::Page::library, ui::Page::creators})
        EXPECT_EQ(made[static_cast<int>(page)], 1) << static_cast<int>(page);
}

// A page whose pass asked for a picture not held yet is drawn again once it
// came, so that its copy is made ahead too.
TEST(PagesAhead, APageThatMissedAPictureIsDrawnAgainOnceItCame) {
    look_tests::startGui();
    Rig rig;
    for (auto& p : sampleProducts()) rig.add(p);
    // As the shell does, the loader tells the pages drawn ahead of each arrival.
    ui::PagesAhead* told = nullptr;
    auto images = std::make_shared<ui::CatalogueImages>([&told] { if (told != nullptr) told->pictureCame(); }, [] {},
                                                        100663296, pictureFiles(), ui::PictureStore::Clock{});
    images->reset(rig.session.origin);
    const juce::String cover = rig.session.products.front().field("coverPath");
    ASSERT_TRUE(cover.isNotEmpty());
    std::map<int, int> made;
    ui::PagesAhead ahead(
        [&](ui::Page page) {
            auto screen = built(made, page, rig);
            if (page == ui::Page::plugins) screen->ask = [&] { (void)images->request(cover); };
            return screen;
        },
        [&] { return images.get(); });
    told = &ahead;
    ahead.restFor = std::chrono::milliseconds(10);
    ahead.between = std::chrono::milliseconds(10);
    ahead.shown(ui::Page::home, {1200, 800, 1.0f, "dark"});
    ASSERT_TRUE(look_tests::pumpUntil([&] { return made.size() == 3; }));
    EXPECT_EQ(made[static_cast<int>(ui::Page::plugins)], 1);
    // The page shown asks for it: it is downloaded, then Plugins drawn again.
    (void)images->request(cover);
    ASSERT_TRUE(look_tests::pumpUntil([&] { return images->waitingCount() == 0 && images->request(cover).isValid(); }));
    ASSERT_TRUE(look_tests::pumpUntil([&] { return made[static_cast<int>(ui::Page::plugins)] == 2; }, 3000));
    look_tests::pump(300);
    EXPECT_EQ(made[static_cast<int>(ui::Page::plugins)], 2) << "held at its second pass: drawn whole";
    EXPECT_EQ(made[static_cast<int>(ui::Page::library)], 1);
}

// A page drawn again once a picture it missed came decodes none of the
// covers that let go of their pixels since its last pass: their copies are
// kept, and what the page asks ahead while it is built (as the catalogue
// pages ask for their covers) is not decoded for a pass that paints none.
TEST(PagesAhead, APageDrawnAgainDecodesNoCoverWhoseCopyItKeeps) {
    look_tests::startGui();
    testing_support::TempMachine machine;
    Rig rig;
    for (auto& p : sampleProducts()) rig.add(p);
    std::uint32_t clock = 1000;
    ui::PagesAhead* told = nullptr;
    auto images = picturesOnClock(rig.session, clock, [&told] { if (told != nullptr) told->pictureCame(); });
    const juce::String cover = rig.session.products[0].field("coverPath");
    const juce::String missed = rig.session.products[1].field("coverPath");
    ASSERT_TRUE(cover.isNotEmpty() && missed.isNotEmpty() && cover != missed);
    images->assignName(cover, "first/cover");
    images->assignName(missed, "second/cover");
    (void)images->request(cover);
    const auto held = [&] { return ui::ReleasablePicture::of(images->held(cover)); };
    ASSERT_TRUE(look_tests::pumpUntil([&] { return held() != nullptr && held()->releasable(); }, 10000));
    const ui::DevicePlacement placement = coverPlacement();
    std::map<int, int> made;
    ui::PagesAhead ahead(
        [&](ui::Page page) {
            auto screen = built(made, page, rig);
            if (page != ui::Page::plugins) return screen;
            images->prefetch(cover);
            screen->ask = [&] {
                const juce::Image picture = images->request(cover);
                (void)images->deviceCopy(cover, picture, picture, "row", placement, quality);
                (void)images->request(missed);
            };
            return screen;
        },
        [&] { return images.get(); });
    told = &ahead;
    ahead.restFor = std::chrono::milliseconds(10);
    ahead.between = std::chrono::milliseconds(10);
    images->pageShown(false);
    ahead.shown(ui::Page::home, {1200, 800, 1.0f, "dark"});
    ASSERT_TRUE(look_tests::pumpUntil([&] { return made.size() == 3 && images->copiesWaiting() == 0; }));
    ASSERT_TRUE(images->keptCopy(cover, images->held(cover), "row", placement, quality).isValid());

    clock += ui::CatalogueImages::minimumAgeMs + 1000;
    images->releaseIdle();
    ASSERT_FALSE(held()->holdsPixels());
    // The page shown asks for the missed picture: Plugins is drawn again.
    (void)images->request(missed);
    ASSERT_TRUE(look_tests::pumpUntil([&] { return made[static_cast<int>(ui::Page::plugins)] == 2; }, 5000));
    look_tests::pump(300);
    EXPECT_EQ(images->copiesWaiting(), 0u);
    EXPECT_TRUE(images->keptCopy(cover, images->held(cover), "row", placement, quality).isValid());
    EXPECT_FALSE(held()->holdsPixels()) << "a cover whose copy is kept was decoded for the pass";
}

// The copies made ahead go once the page shown rested past the loader's
// while; the pointer on a page's button then draws it again at once, and
// its copies are made on the workers before a click.
TEST(PagesAhead, APageWhoseCopiesWentIsDrawnAgainWhenThePointerComesOntoItsButton) {
    look_tests::startGui();
    Rig rig;
    for (auto& p : sampleProducts()) rig.add(p);
    std::uint32_t clock = 1000;
    auto images = std::make_shared<ui::CatalogueImages>([] {}, [] {}, 100663296, pictureFiles(),
                                                        [&clock] { return clock; });
    images->compactHeap = [] {};
    images->reset(rig.session.origin);
    const juce::String cover = rig.session.products.front().field("coverPath");
    ASSERT_TRUE(cover.isNotEmpty());
    (void)images->request(cover);
    ASSERT_TRUE(look_tests::pumpUntil([&] { return images->request(cover).isValid(); }));
    const ui::DevicePlacement placement = coverPlacement();
    std::map<int, int> made;
    ui::PagesAhead ahead(
        [&](ui::Page page) {
            auto screen = built(made, page, rig);
            const juce::String form = "page" + juce::String(static_cast<int>(page));
            screen->ask = [&, form] {
                const juce::Image picture = images->request(cover);
                (void)images->deviceCopy(cover, picture, picture, form, placement, quality);
            };
            return screen;
        },
        [&] { return images.get(); });
    int compacted = 0;
    ahead.compactHeap = [&compacted] { ++compacted; };
    ahead.restFor = std::chrono::milliseconds(10);
    ahead.between = std::chrono::milliseconds(10);
    const auto copyOf = [&](ui::Page page) {
        return images->keptCopy(cover, images->held(cover), "page" + juce::String(static_cast<int>(page)), placement,
                                quality);
    };
    images->pageShown(false);
    ahead.shown(ui::Page::home, {1200, 800, 1.0f, "dark"});
    ASSERT_TRUE(look_tests::pumpUntil([&] { return made.size() == 3 && images->copiesWaiting() == 0; }));
    look_tests::pump(100);
    EXPECT_EQ(compacted, 1) << "the heap is compacted once the passes end";
    ASSERT_TRUE(copyOf(ui::Page::plugins).isValid());
    // Nothing let go yet: the pointer draws nothing.
    ahead.near(ui::Page::plugins);
    EXPECT_EQ(made[static_cast<int>(ui::Page::plugins)], 1);

    clock += images->copiesKeptForMs;
    images->releaseIdle();
    EXPECT_GT(images->copiesLetGo(), 0u);
    for (const auto page : {ui::Page::plugins, ui::Page::library, ui::Page::creators})
        EXPECT_FALSE(copyOf(page).isValid()) << static_cast<int>(page);
    const struct {
        ui::Page page;
        int drawn;  // times drawn after the pointer came
    } cases[] = {
        {ui::Page::home, 0},     // not a page drawn ahead
        {ui::Page::plugins, 2},  // drawn again once
        {ui::Page::plugins, 2},  // and not again while its copies are held
        {ui::Page::library, 2},
    };
    for (const auto& c : cases) {
        ahead.near(c.page);
        EXPECT_EQ(made[static_cast<int>(c.page)], c.drawn) << static_cast<int>(c.page);
    }
    ASSERT_TRUE(look_tests::pumpUntil([&] { return images->copiesWaiting() == 0; }));
    EXPECT_TRUE(copyOf(ui::Page::plugins).isValid());
    EXPECT_TRUE(copyOf(ui::Page::library).isValid());
    EXPECT_FALSE(copyOf(ui::Page::creators).isValid());
    // The page shown is not drawn ahead, its copies let go or not.
    ahead.shown(ui::Page::creators, {1200, 800, 1.0f, "dark"});
    ahead.near(ui::Page::creators);
    EXPECT_EQ(made[static_cast<int>(ui::Page::creators)], 1);
}

}  // namespace
}  // namespace catalogue_testing
