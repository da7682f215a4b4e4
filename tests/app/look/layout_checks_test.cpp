// The render cases' layout check finds what a person would see as wrong: a
// named piece out of its parent, two named pieces partly over each other.
#include "tests/app/look/layout_checks.h"

#include <gtest/gtest.h>

namespace {

struct Piece : juce::Component {
    Piece(const char* name, juce::Rectangle<int> bounds) {
        setName(name);
        setBounds(bounds);
        setVisible(true);
    }
};

TEST(LayoutChecks, FindsWhatIsOutOfPlaceAndLeavesWhatIsMeant) {
    const struct {
        const char* what;
        juce::Rectangle<int> a, b;
        const char* bName;
        std::size_t faults;
    } cases[] = {
        {"side by side", {0, 0, 40, 20}, {50, 0, 40, 20}, "b", 0},
        {"a button on its row", {0, 0, 90, 20}, {60, 2, 20, 16}, "b", 0},
        {"a hit area over a label", {0, 0, 40, 20}, {30, 0, 40, 20}, "", 0},
        {"two labels partly over each other", {0, 0, 40, 20}, {30, 0, 40, 20}, "b", 1},
        {"a label out of its parent", {0, 0, 40, 20}, {80, 0, 40, 20}, "b", 1},
    };
    for (const auto& c : cases) {
        juce::Component parent;
        parent.setName("page");
        parent.setBounds(0, 0, 100, 40);
        Piece a("a", c.a), b(c.bName, c.b);
        parent.addChildComponent(a);
        parent.addChildComponent(b);
        EXPECT_EQ(look_tests::layoutFaults(parent).size(), c.faults) << c.what;
    }
}

}  // namespace
