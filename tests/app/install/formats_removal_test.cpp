/*
 * Checks how the text answer to a removal is tallied, how the tally is turned into lines and which
 * removal lists are accepted. removalSummary adds removed and left items to a
 * FormatsRemovalSummary; removedFilesSummary then reads these together with the outcome and
 * reason, which the tests set themselves.
 */
#include "app/install/formats_removal.h"

#include <gtest/gtest.h>

namespace torva::nexory {
namespace {

TEST(FormatsRemovalTally, EachAnswerCountsWhereItBelongs) {
    struct Case {
        std::string answer;
        int removed;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"removed 3", 3, {}},
        {"removed 2 partial", 2, {"vst3 sonwick (busy)"}},
        {"removed 0", 1, {}},  // a removal that says it removed counts at least one
        {"rejected busy", 0, {"vst3 sonwick (busy)"}},
        {"rejected absent", 0, {}},
        {"", 0, {"vst3 sonwick (no answer)"}},
        {"rejected folder", 0, {"vst3 sonwick (folder)"}},
        {"strange", 0, {"vst3 sonwick (strange)"}},
    };
    for (const auto& c : cases) {
        // A new summary for each answer, since removalSummary adds to the one it is given.
        FormatsRemovalSummary summary;
        removalSummary(summary, "vst3", "sonwick", c.answer);
        EXPECT_EQ(summary.removedItems.size(), c.removed) << c.answer;
        // ASSERT, because the loop below reads leftItems by index.
        ASSERT_EQ(summary.leftItems.size(), static_cast<int>(c.left.size())) << c.answer;
        for (std::size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(summary.leftItems[static_cast<int>(i)].toStdString(), c.left[i]);
    }
}

TEST(FormatsRemovalTally, LinesGroupTheRemovedAndNameTheLeft) {
    FormatsRemovalSummary summary;
    removalSummary(summary, "vst3", "sonwick", "removed 7 partial");
    summary.outcome = 1;
    summary.reason = "daw open, done again at its closing";
    // At most 6 names go on a line, so 7 removed items take two lines. With the heading and the
    // line for the busy item that makes 4.
    const juce::StringArray lines = removedFilesSummary(summary, 6);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "formats removal: partly done (7 removed, 1 left, daw open, done again at its closing)");
    EXPECT_EQ(lines[1], "formats removal: removed vst3 sonwick, vst3 sonwick, vst3 sonwick, vst3 sonwick, vst3 "
                        "sonwick, vst3 sonwick");
    EXPECT_EQ(lines[2], "formats removal: removed vst3 sonwick");
    EXPECT_EQ(lines[3], "formats removal: left vst3 sonwick (busy)");

    FormatsRemovalSummary done;
    done.outcome = 0;
    done.reason = "kept from an earlier step";  // a done removal names no reason
    EXPECT_EQ(removedFilesSummary(done, 6)[0], "formats removal: done (0 removed)");
}

TEST(FormatsRemovalTally, ListsWithABadIdOrFormatAreRefused) {
    // Each refused list breaks one rule: no entries, an id of 65 characters, a leading underscore,
    // no formats, an unknown format, a space in the id. The accepted one shows that dots,
    // underscores, hyphens and digits are fine further inside an id.
    EXPECT_FALSE(validRemovalList({}));
    EXPECT_FALSE(validRemovalList({{juce::String::repeatedString("a", 65), {"vst3"}}}));
    EXPECT_FALSE(validRemovalList({{"_sonwick", {"vst3"}}}));
    EXPECT_FALSE(validRemovalList({{"sonwick", {}}}));
    EXPECT_FALSE(validRemovalList({{"sonwick", {"au"}}}));
    EXPECT_FALSE(validRemovalList({{"son wick", {"vst3"}}}));
    EXPECT_TRUE(validRemovalList({{"sonwick", {"vst3", "clap"}}, {"a.b_c-1", {"aax"}}}));
}

}  // namespace
}  // namespace torva::nexory
