// The design grid in pixels: MulDiv's rounding, the window size at a DPI
// and in a work area, its place, and the control rectangles.
#include <gtest/gtest.h>

#include "installer/control_table.h"
#include "installer/design_grid.h"

namespace {

using namespace torva::nexory::installer;

TEST(DesignGrid, MulDivRoundsHalvesAwayFromZeroAndRefusesZeroDenominators) {
    EXPECT_EQ(mulDiv(756, 144, 96), 1134);
    EXPECT_EQ(mulDiv(3, 1, 2), 2);
    EXPECT_EQ(mulDiv(-3, 1, 2), -2);
    EXPECT_EQ(mulDiv(5, 1, 3), 2);
    EXPECT_EQ(mulDiv(1, 1, 0), -1);
    EXPECT_EQ(mulDiv(1 << 30, 1 << 30, 1), -1);
}

TEST(DesignGrid, TheWindowIsTheDesignScaledAndFittedIntoTheWorkArea) {
    const struct {
        int dpi;
        PixelRect work;
        bool fit;
        WindowSize size;
    } cases[] = {
        {96, {0, 0, 1920, 1040}, true, {756, 444}},
        {144, {0, 0, 1366, 728}, true, {1134, 666}},
        {192, {0, 0, 1280, 680}, true, {1144, 672}},   // the height less 8 limits it
        {192, {0, 0, 1920, 1040}, true, {1512, 888}},
        {192, {0, 0, 1024, 768}, false, {1512, 888}},  // the self-test does not fit
        {120, {0, 0, 800, 2000}, true, {792, 465}},    // the width less 8 limits it
    };
    for (const auto& c : cases) {
        const auto size = windowSizeFor(c.dpi, c.work, c.fit);
        ASSERT_TRUE(size) << c.dpi;
        EXPECT_EQ(*size, c.size) << c.dpi << " dpi in " << c.work.width << " x " << c.work.height;
    }
    EXPECT_FALSE(windowSizeFor(96, {0, 0, 8, 8}, true));
}

TEST(DesignGrid, TheWindowIsCentredOrMovedIntoTheWorkArea) {
    const PixelRect work{100, 50, 1366, 728};
    const WindowSize size{1134, 666};
    EXPECT_EQ(windowPositionFor(size, work, {0, 0, 1, 1}, true), (PixelPoint{100 + 116, 50 + 31}));
    EXPECT_EQ(windowPositionFor(size, work, {300, 60, 1134, 666}, false), (PixelPoint{300, 60}));
    EXPECT_EQ(windowPositionFor(size, work, {20, 10, 1134, 666}, false), (PixelPoint{100, 50}));
    EXPECT_EQ(windowPositionFor(size, work, {900, 400, 1134, 666}, false), (PixelPoint{100 + 1366 - 1134, 50 + 728 - 666}));
}

TEST(DesignGrid, ControlsScaleEdgeByEdge) {
    for (const auto& row : kControls)
        EXPECT_EQ(scaledRect(row.left, row.top, row.width, row.height, designWidth, designHeight),
                  (PixelRect{row.left, row.top, row.width, row.height}))
            << row.id;
    // At 144 dpi the Install button's edges are each rounded on their own.
    EXPECT_EQ(scaledRect(549, 383, 174, 43, 1134, 666), (PixelRect{824, 575, 261, 64}));
    EXPECT_EQ(scaledRect(36, 10, 20, 24, 1134, 666), (PixelRect{54, 15, 30, 36}));
}

}  // namespace
