// The installer's arguments: exact spellings, the modes that exclude each
// other, and the last language winning.
#include <gtest/gtest.h>

#include "installer/command_line.h"

namespace {

using torva::nexory::installer::parseArguments;

TEST(InstallerArguments, OnlyExactArgumentsInAllowedCombinationsAreTaken) {
    const struct {
        std::vector<std::string> arguments;
        bool accepted;
    } cases[] = {
        {{}, true},
        {{"--preview"}, true},
        {{"--verify"}, true},
        {{"--self-test", "--capture"}, true},
        {{"--capture", "--self-test"}, true},
        {{"--capture"}, false},
        {{"--verify", "--preview"}, false},
        {{"--self-test", "--verify"}, false},
        {{"--Preview"}, false},
        {{"--preview="}, false},
        {{"-preview"}, false},
        {{""}, false},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const auto& a : c.arguments) text += a + " ";
        EXPECT_EQ(parseArguments(c.arguments).has_value(), c.accepted) << text;
    }
}

TEST(InstallerArguments, SelfTestImpliesPreviewAndTheLastLanguageWins) {
    const auto selfTest = parseArguments({"--self-test"});
    ASSERT_TRUE(selfTest);
    EXPECT_TRUE(selfTest->preview);
    EXPECT_FALSE(selfTest->french.has_value());
    EXPECT_EQ(parseArguments({"--fr", "--en"})->french, false);
    EXPECT_EQ(parseArguments({"--en", "--fr"})->french, true);
    EXPECT_FALSE(parseArguments({"--verify"})->preview);
}

}  // namespace
