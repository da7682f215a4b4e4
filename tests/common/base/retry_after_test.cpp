/*
 * Checks that a delay is read from one to six bare digits; signs, spaces, units, dates and empty
 * text all give -1.
 */
#include "common/base/retry_after.h"

#include <gtest/gtest.h>

namespace {

TEST(RetryAfter, WholeSecondsOfOneToSixDigitsOnly) {
    struct Case {
        const char* text;
        int seconds;
    };
    for (const Case c : {Case{"120", 120}, {"0", 0}, {"999999", 999999}, {"1200000", -1}, {"", -1}, {"-5", -1},
                         {"12s", -1}, {" 12", -1}, {"Wed, 21 Oct 2037 07:28:00 GMT", -1}})
        EXPECT_EQ(torva::nexory::parseRetryAfter(c.text), c.seconds) << c.text;
}

}  // namespace
