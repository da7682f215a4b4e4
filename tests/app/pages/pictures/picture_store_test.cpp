// The memory store of catalogue pictures: least recently used first, never
// what was used within 3000 ms, variants that follow their source, and a
// download equal to the stored one that changes nothing.
#include <gtest/gtest.h>

#include "app/pages/pictures/picture_store.h"
#include "tests/app/pages/cards_rig.h"

namespace cards_testing {
namespace {

juce::Image picture(int side = 10) {
    juce::Image image(juce::Image::ARGB, side, side, true);
    return image;
}

struct StoreRig {
    std::uint32_t now = 1000;
    ui::PictureStore store{800, 3000, [this] { return now; }};  // two 10 x 10 pictures
};

TEST(PictureStore, TheOldestUseGoesFirstButNothingUsedWithinTheFloor) {
    const struct {
        std::uint32_t after;   // ms after a and b were stored
        bool useA;             // a is used again just before c comes
        const char* left;      // keys still held after c is stored
    } cases[] = {
        {2999, false, "abc"},  // everything too young: the store stays over budget
        {3000, false, "bc"},   // a is the least recently used
        {3000, true, "ac"},    // a was used again: b goes
    };
    for (const auto& c : cases) {
        StoreRig rig;
        rig.store.put("a", picture(), 1);
        rig.store.put("b", picture(), 2);
        rig.now += c.after;
        if (c.useA) {
            rig.now -= 1;
            EXPECT_TRUE(rig.store.use("a").isValid());
            rig.now += 1;
        }
        if (c.useA) rig.now += 3000;  // b's age passes the floor, a's too, but a is newer
        rig.store.put("c", picture(), 3);
        juce::String left;
        for (const char* key : {"a", "b", "c"})
            if (rig.store.holds(key)) left << key;
        EXPECT_EQ(left, c.left) << c.after << " " << c.useA;
        EXPECT_EQ(rig.store.usedBytes(), static_cast<std::uint64_t>(left.length()) * 400u);
    }
}

TEST(PictureStore, AnEqualDownloadKeepsTheStoredPictureAndItsVariants) {
    StoreRig rig;
    const juce::Image first = picture();
    ASSERT_EQ(rig.store.put("a", first, 7), first);
    const std::uint64_t generation = rig.store.generationOf("a", first);
    rig.store.putVariant("a", generation, 1, 1, false, picture(1));
    // Same identity: the first picture stays, with its variant.
    EXPECT_EQ(rig.store.put("a", picture(), 7), first);
    EXPECT_TRUE(rig.store.holdsVariant("a", 1, 1, false));
    // A disk load (identity 0) or another download replaces it and drops the variant.
    const juce::Image second = picture();
    EXPECT_EQ(rig.store.put("a", second, 0), second);
    EXPECT_FALSE(rig.store.holdsVariant("a", 1, 1, false));
    EXPECT_EQ(rig.store.generationOf("a", first), 0u);
    EXPECT_NE(rig.store.generationOf("a", second), 0u);
    EXPECT_EQ(rig.store.usedBytes(), 400u);
    EXPECT_FALSE(rig.store.put("", second, 1).isValid());
    EXPECT_FALSE(rig.store.put("b", juce::Image(), 1).isValid());
}

TEST(PictureStore, VariantsBelongToOneGenerationAndLeaveWithTheirSource) {
    StoreRig rig;
    const juce::Image a = picture();
    rig.store.put("a", a, 1);
    const std::uint64_t generation = rig.store.generationOf("a", a);
    rig.store.putVariant("a", generation + 1, 1, 1, false, picture(1));  // not the stored picture's
    EXPECT_FALSE(rig.store.holdsVariant("a", 1, 1, false));
    rig.store.putVariant("a", generation, 1, 1, false, picture(1));
    rig.store.putVariant("a", generation, 1, 1, true, picture(2));
    EXPECT_TRUE(rig.store.useVariant("a", generation, 1, 1, false).isValid());
    EXPECT_EQ(rig.store.useVariant("a", generation, 1, 1, true).getWidth(), 2);
    EXPECT_EQ(rig.store.usedBytes(), 400u + 4u + 16u);
    // Evicting the source takes its variants.
    rig.store.put("b", picture(), 2);
    rig.now += 3000;
    rig.store.use("b");
    rig.store.put("c", picture(), 3);
    EXPECT_FALSE(rig.store.holds("a"));
    EXPECT_FALSE(rig.store.holdsVariant("a", 1, 1, false));
    EXPECT_FALSE(rig.store.holdsVariant("a", 1, 1, true));
    EXPECT_EQ(rig.store.usedBytes(), 800u);
    EXPECT_EQ(ui::PictureStore::variantKey("p/cover", 1170, 633, true), "p/cover|1170x633/cut");
    EXPECT_EQ(ui::PictureStore::variantKey("p/cover", 1, 1, false), "p/cover|1x1/whole");
}

TEST(PictureStore, TheClockMayWrap) {
    StoreRig rig;
    rig.now = 0xFFFFF000u;
    rig.store.put("a", picture(), 1);
    rig.store.put("b", picture(), 2);
    rig.now += 6000;  // wrapped past zero
    rig.store.put("c", picture(), 3);
    EXPECT_FALSE(rig.store.holds("a"));
    EXPECT_TRUE(rig.store.holds("c"));
}

}  // namespace
}  // namespace cards_testing
