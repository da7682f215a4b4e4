// The rounded-rectangle region as row bands.
#include <gtest/gtest.h>

#include "platform/windowing/window_region.h"

namespace {

TEST(WindowRegion, RoundedCornersCutEachRowSymmetrically) {
    // As the installer asks for a 756 x 444 window: (0, 0) to (757, 445), 26 x 26.
    const auto bands = platform::roundRectRegion(757, 445, 26, 26);
    ASSERT_FALSE(bands.empty());
    int row = 0;
    for (const auto& b : bands) {
        EXPECT_EQ(b.top, row) << "bands follow each other without gaps";
        EXPECT_EQ(b.left, 756 - b.right) << "left and right cut alike";
        row = b.bottom;
    }
    EXPECT_EQ(row, 444);
    EXPECT_GT(bands.front().left, 5);   // the corner is cut
    EXPECT_EQ(bands.front().left, bands.back().left);
    bool full = false;
    for (const auto& b : bands) full = full || (b.left == 0 && b.right == 756 && b.bottom - b.top > 400);
    EXPECT_TRUE(full) << "the middle rows are whole";
    EXPECT_TRUE(platform::roundRectRegion(1, 1, 26, 26).empty());
}

}  // namespace
