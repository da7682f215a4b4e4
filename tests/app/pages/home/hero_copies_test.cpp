// The hero's cover copy and slab are drawn at R pixels a point into fresh
// pictures and copied at the device pixels they rest on. Both drawings
// blend, reading each pixel before writing it: each fresh page is to be
// faulted in once, not as the kernel's zero page first and again when
// written.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "app/pages/home/hero_renders.h"
#include "tests/app/look/gui_environment.h"

namespace {

using namespace torva::nexory;

long threadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

long pagesOf(int width, int height) { return static_cast<long>(width) * height * 4 / 4096; }

TEST(HeroCopies, EachFreshPageOfTheCoversCopyAndSlabIsFaultedInOnce) {
    look_tests::startGui();
    ui::setHeroRenderBands(1);
    juce::Image picture(juce::Image::ARGB, 500, 500, true);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x)
            picture.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(x / 2), static_cast<juce::uint8>(y / 2), 140));
    const ui::CoverPlan plan =
        ui::coverPlan("cover.png", true, true, {320.0f, 40.0f, 560.0f, 560.0f}, 1.0f, 1.5f, 1.0f);
    struct Case {
        const char* what;
        std::function<juce::Image()> make;
        long drawnPages;  // the picture drawn at R pixels a point
    };
    for (const Case& c : {Case{"cover", [&] { return ui::makeCoverCopy(picture, plan, juce::Colours::grey); },
                               pagesOf(plan.coverWidth, plan.coverHeight)},
                          Case{"slab", [&] { return ui::makeSlabCopy(plan); }, pagesOf(plan.slabWidth, plan.slabHeight)}}) {
        SCOPED_TRACE(c.what);
        const long before = threadFaults();
        const juce::Image copy = c.make();
        const long taken = threadFaults() - before;
        ASSERT_TRUE(copy.isValid());
        const long pages = c.drawnPages + pagesOf(copy.getWidth(), copy.getHeight());
        // The renderer's own edge tables for the cover's rounded clip and
        // frame are fresh too: some hundreds of pages at this size.
        EXPECT_LT(taken, pages + pages / 2) << pages << " pages drawn and copied";
    }
    ui::setHeroRenderBands(2);
}

}  // namespace
