// The store's code word read from an answer body, and the plain version forms.
#include "app/core/server_error_code.h"

#include <gtest/gtest.h>

#include "app/core/version_gate.h"

namespace {

using torva::nexory::serverErrorCode;

TEST(ServerErrorCode, ReadsTheFirstCodeValueOnly) {
    struct Case {
        std::string body;
        std::string code;
    };
    const Case cases[] = {
        {R"({"code":"USAGE_CONSENT_MISSING"})", "USAGE_CONSENT_MISSING"},
        {R"({"error": {"code" : "A_1"}, "code":"B"})", "A_1"},
        {R"({"code":"usage_missing"})", ""},
        {R"({"code":"USAGE-MISSING"})", ""},
        {R"({"code":"TWO WORDS"})", ""},
        {R"({"code":""})", ""},
        {R"({"code" "X"})", ""},    // no colon after the key
        {R"({"code": 12})", ""},    // no quote after the colon
        {R"("code")", ""},          // five bytes or fewer... six here, but nothing follows
        {"{\"co", ""},
        {R"({"code":")" + std::string(70, 'A') + "\"}", std::string(64, 'A')},
        {R"({"code":"OPEN_ENDED)", "OPEN_ENDED"},
    };
    for (const auto& c : cases) EXPECT_EQ(serverErrorCode(c.body), c.code) << c.body;
}

TEST(PlainVersion, ThreePartsOfFewDigitsWithoutLeadingZeros) {
    using torva::nexory::isPlainVersion;
    using torva::nexory::validVersion;
    EXPECT_TRUE(isPlainVersion("1.0.64"));
    EXPECT_TRUE(isPlainVersion("10.0.22631"));
    EXPECT_FALSE(isPlainVersion("10.0.226310"));
    EXPECT_TRUE(validVersion("10.0.226310"));
    EXPECT_FALSE(validVersion("10.0.2263100"));
    for (const char* bad : {"1.0", "1.0.0.0", "01.0.0", "1..0", "1.0.", "", "1.0.0a", "123456.0.0"}) {
        EXPECT_FALSE(isPlainVersion(bad)) << bad;
        EXPECT_FALSE(validVersion(bad)) << bad;
    }
}

}  // namespace
