/*
 * Checks the conversion of Unix seconds to ISO 8601 UTC text across leap days and before 1970.
 */
#include <gtest/gtest.h>

#include "common/base/utc_time.h"

namespace {

using namespace torva::nexory;

TEST(IsoUtcTime, Table) {
    EXPECT_EQ(isoUtcTime(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(isoUtcTime(-1), "1969-12-31T23:59:59Z");
    // An exact multiple of a day must not be rounded down once more, to 30 December.
    EXPECT_EQ(isoUtcTime(-86400), "1969-12-31T00:00:00Z");
    EXPECT_EQ(isoUtcTime(951825845), "2000-02-29T12:04:05Z");
    EXPECT_EQ(isoUtcTime(1740873599), "2025-03-01T23:59:59Z");
    EXPECT_EQ(isoUtcTime(4102444800), "2100-01-01T00:00:00Z");  // 2100 is no leap year
    EXPECT_EQ(isoUtcTime(4107456000 + 86400), "2100-03-01T00:00:00Z");  // the day after 28 February
}

}  // namespace
