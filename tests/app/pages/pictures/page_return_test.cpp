// A switch back to a page after another one has rested: what the page draws
// is still at hand at the sizes it draws (the covers' copies, the creators'
// pictures, the home hero's renders), so that its paint decodes no picture
// and makes no copy on the message thread, through the pages as the shell
// builds them over the application's picture loader. The copies of a page
// drawn ahead again before its visit go while it rests, and its pass ahead
// (the pointer on its button) has them made on the workers. The home page's
// side column holds a wide picture shown as it is, small.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/core/picture_decoder.h"
#include "app/look/blank_context.h"
#include "app/look/device_copy.h"
#include "app/look/generated_visual.h"
#include "app/look/theme_palettes.h"
#include "app/pages/catalogue/catalogue_screens.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/releasable_picture.h"
#include "support/temp_machine.h"
#include "tests/app/look/render_files.h"
#include "tests/app/pages/catalogue_rig.h"

namespace catalogue_testing {
namespace {

TEST(PageReturn, APageShownAgainAfterARestDecodesAndCopiesNothingWhilePainting) {
    testing_support::TempMachine machine;
    look_tests::startGui();
    appearance::applyStudioTheme(true);
    Rig rig;
    for (auto& p : sampleProducts()) rig.add(p);
    // A public beta with a wide cover: the home page's side column shows that
    // picture as it is, small, in its access row.
    const juce::String wideBeta = "aurelia-verb";
    for (auto& p : rig.session.products)
        if (p.key() == wideBeta) p.product.getDynamicObject()->setProperty("stage", "beta_public");
    std::uint32_t clock = 1000;
    const auto images = picturesOnClock(rig.session, clock);
    rig.session.images = images;
    // Every picture named (so kept on disk), arrived and its file whole: it
    // can let go of its pixels.
    juce::StringArray paths;
    for (const auto& p : rig.session.products)
        for (const juce::var& object : {p.product, p.product["creator"]})
            for (const char* member : {"coverPath", "logoPath"})
                if (const juce::String path = object[member].toString(); path.isNotEmpty()) {
                    images->assignName(path, "picture-" + juce::String(paths.size()));
                    paths.addIfNotAlreadyThere(path);
                }
    for (const auto& path : paths) images->request(path);
    ASSERT_TRUE(look_tests::pumpUntil([&] {
        for (const auto& path : paths) {
            auto* picture = ui::ReleasablePicture::of(images->request(path));
            if (images->stateOf(path) == ui::CatalogueImages::queued ||
                (images->stateOf(path) == ui::CatalogueImages::loaded && (picture == nullptr || !picture->releasable())))
                return false;
        }
        return true;
    }, 20000));
    ui::HomePage::forgetHeroPictures();
    {
        const ui::HomePage home(rig.actions, rig.session);
        const auto& accesses = home.pageAccesses();
        ASSERT_TRUE(std::any_of(accesses.begin(), accesses.end(), [&](const ui::HomeCard& access) {
            return access.key == wideBeta && ui::suitsWideSlot(images->request(access.coverPath));
        })) << "the side column shows a wide picture";
    }

    static constexpr int width = 1440, height = 900;
    const auto screen = [&](std::function<std::unique_ptr<ui::Screen>()> make) {
        return [make] {
            std::unique_ptr<ui::Screen> page = make();
            page->setSize(width, height);
            page->setSize(width, std::max(page->arrange(width), height));
            (void)look_tests::renderOf(*page);
        };
    };
    const auto catalogue = [&](ui::Page page) {
        return screen([&rig, page] { return ui::catalogueScreen(page, {}, rig.actions, rig.session, rig.searchHook()); });
    };
    // As the pages ahead draw one: through a context that draws nothing, its copies asked of the workers.
    const auto ahead = [&](ui::Page page) {
        return [&rig, &images, page] {
            std::unique_ptr<ui::Screen> drawn = ui::catalogueScreen(page, {}, rig.actions, rig.session, rig.searchHook());
            drawn->setSize(width, std::max(drawn->arrange(width), height));
            // The whole page, as `show` paints it here.
            const auto context = ui::blankContext(drawn->getLocalBounds(), 1.0f);
            juce::Graphics g(*context);
            const ui::CatalogueImages::CopiesAhead asking(*images);
            drawn->paintEntireComponent(g, false);
        };
    };
    const struct {
        const char* name;
        std::function<void()> show;
        std::function<void()> drawAhead;  // set for a page drawn ahead again
    } pages[] = {
        {"home", screen([&] { return std::make_unique<ui::HomePage>(rig.actions, rig.session); }), {}},
        {"plug-ins", catalogue(ui::Page::plugins), ahead(ui::Page::plugins)},
        {"software", catalogue(ui::Page::software), {}},
        {"creators", catalogue(ui::Page::creators), ahead(ui::Page::creators)},
        {"library", catalogue(ui::Page::library), ahead(ui::Page::library)},
    };
    // The first visits, the shell telling the loader of each.
    for (const auto& page : pages) {
        images->pageShown(page.drawAhead != nullptr);
        page.show();
    }
    look_tests::pump(50);
    const std::uint64_t heldAfterVisits = images->storedBytes();
    // Another page shown and rested for a minute: the loader's timer let go
    // of what it would, and the window's own timer ran (the home page's
    // pictures kept past its minimum age).
    images->pageShown();
    clock += 60000;
    images->releaseIdle();
    look_tests::pump(static_cast<int>(ui::CatalogueImages::minimumAgeMs) + 300);
    for (const auto& path : paths)
        if (auto* picture = ui::ReleasablePicture::of(images->request(path)))
            EXPECT_FALSE(picture->holdsPixels()) << path << " is let go: only the copies stay";
    clock += 60000;
    images->releaseIdle();
    // The pages drawn ahead again let their copies go; the others' stay.
    EXPECT_GT(images->copiesLetGo(), 0u);
    EXPECT_LT(images->storedBytes() + 262144, heldAfterVisits) << "a quarter of a megabyte at least goes";
    for (const auto& page : pages) {
        const long decodes = picturesDecodedOnMessageThread(), copies = ui::deviceCopiesMadeOnMessageThread();
        const long reads = ui::ReleasablePicture::pixelReadsOnMessageThread();
        if (page.drawAhead) {
            page.drawAhead();
            ASSERT_TRUE(look_tests::pumpUntil([&] { return images->copiesWaiting() == 0; }, 5000)) << page.name;
        }
        images->pageShown(page.drawAhead != nullptr);
        page.show();
        EXPECT_EQ(picturesDecodedOnMessageThread() - decodes, 0) << page.name;
        EXPECT_EQ(ui::deviceCopiesMadeOnMessageThread() - copies, 0) << page.name;
        // Nor reads a picture of which only copies are kept (a decode on
        // a worker would be waited for).
        EXPECT_EQ(ui::ReleasablePicture::pixelReadsOnMessageThread() - reads, 0) << page.name;
    }
    ui::HomePage::forgetHeroPictures();
}

}  // namespace
}  // namespace catalogue_testing
