// The bar's pages drawn ahead over a loader of their own: a page whose pass
// missed no picture is drawn once, however many pictures come for other
// pages meanwhile.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/shell/pages_ahead.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

// A page that draws nothing from the loader.
struct Plain : ui::Screen {
    using ui::Screen::Screen;
    int arrange(int) override { return 400; }
};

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

}  // namespace
}  // namespace catalogue_testing
