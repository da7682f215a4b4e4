// Bands of one picture drawn side by side: every context and writable access
// made on a picture is told to its listeners through a list threads may not
// share: a race there leaves a dangling entry the picture's end walks over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "app/look/row_bands.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;

TEST(RowBands, ContextsMadeSideBySideOnOnePictureLeaveItWholeAndEachBandDrawn) {
    look_tests::startGui();
    constexpr int threads = 8, rounds = 300, rows = threads * 4;
    for (int round = 0; round < 20; ++round) {
        auto picture = std::make_unique<juce::Image>(juce::Image::ARGB, 16, rows, true, juce::SoftwareImageType());
        std::atomic<int> ready{0};
        std::vector<std::thread> bands;
        for (int t = 0; t < threads; ++t)
            bands.emplace_back([&, t] {
                ++ready;
                while (ready.load() < threads) {
                }
                for (int i = 0; i < rounds; ++i) {
                    juce::Image view = ui::bandView(*picture);
                    juce::Graphics g(view);
                    g.reduceClipRegion(juce::Rectangle<int>(0, t * 4, 16, 4));
                    g.fillAll(juce::Colour::fromRGB(static_cast<juce::uint8>(t * 20 + 10), 0, 0));
                }
            });
        for (auto& band : bands) band.join();
        for (int t = 0; t < threads; ++t)
            ASSERT_EQ(picture->getPixelAt(7, t * 4 + 2).getRed(), t * 20 + 10) << round << " " << t;
        // The picture's end walks the list the contexts' announcements left.
        picture.reset();
    }
}

// A band that throws (an allocation failure inside a drawing call) must
// neither leave its thread nor leave the caller ahead of the other bands'
// threads: either ends the program. The caller hears of it as a picture
// not drawn whole, once every band has ended.
TEST(RowBands, ABandThatThrowsEndsWithEveryBandJoinedAndThePictureNotWhole) {
    constexpr int bands = 4, rows = bands * 48;
    struct Case {
        const char* name;
        std::vector<int> throwing;  // band 0 is the caller's
    };
    const Case cases[] = {
        {"none", {}},
        {"the caller's", {0}},
        {"another thread's", {2}},
        {"the caller's and another's", {0, 3}},
        {"every band", {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::atomic<int> ended{0}, started{0};
        const bool whole = ui::drawInRowBands(rows, bands, [&](int top, int) {
            const int index = top / 48;
            ++started;
            for (const int t : c.throwing)
                if (t == index) throw std::bad_alloc();
            // The others are still drawing when a throwing band returns.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            ++ended;
        });
        EXPECT_EQ(whole, c.throwing.empty()) << c.name;
        EXPECT_EQ(started.load(), bands) << c.name;
        EXPECT_EQ(ended.load(), bands - static_cast<int>(c.throwing.size())) << c.name << ": a band still drawing";
    }
}

}  // namespace
