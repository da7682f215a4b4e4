// Resources registered with the program: found by type and name (numbers as
// "#n"), names compared ignoring case, the two ways of not being there.
#include <gtest/gtest.h>

#include "platform/processes/program_resources.h"

namespace {

const std::uint8_t first[] = {1, 2, 3};
const std::uint8_t second[] = {4, 5};

TEST(ProgramResources, FoundByTypeAndNameOrNumber) {
    platform::registerResource(platform::resourceRcData, "#40", first);
    platform::registerResource(platform::resourceRcData, "Agent.exe", second);
    EXPECT_EQ(platform::findResource(platform::resourceRcData, 40u)->data(), first);
    EXPECT_EQ(platform::findResource(platform::resourceRcData, "agent.EXE")->size(), 2u);
    EXPECT_EQ(platform::findResource(platform::resourceRcData, 41u).error(), platform::errorResourceNameNotFound);
    EXPECT_EQ(platform::findResource(platform::resourceGroupIcon, 40u).error(), platform::errorResourceTypeNotFound);

    // A later registration of the same name replaces the bytes.
    platform::registerResource(platform::resourceRcData, "#40", second);
    EXPECT_EQ(platform::findResource(platform::resourceRcData, "#40")->data(), second);
    const auto names = platform::resourceNames(platform::resourceRcData);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "#40"), 1);
}

}  // namespace
