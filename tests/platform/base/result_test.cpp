#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"

namespace {

using platform::Result;

// A caller that reads a failure's value gets an exception, never memory that
// holds no value (a listing read that way once ran a test out of memory).
TEST(Result, TheValueOfAFailureIsNeverRead) {
    Result<std::vector<std::string>> failed = Result<std::vector<std::string>>::failure(platform::winerr::accessDenied);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), platform::winerr::accessDenied);
    EXPECT_THROW((void)failed->size(), std::bad_optional_access);
    EXPECT_THROW((void)*failed, std::bad_optional_access);
    EXPECT_THROW((void)failed.value(), std::bad_optional_access);

    Result<std::vector<std::string>> listed(std::vector<std::string>{"a", "b"});
    EXPECT_EQ(listed->size(), 2u);
    EXPECT_EQ(std::move(listed).value().front(), "a");
}

}  // namespace
