// Texts made from outside bytes: what is not UTF-8 reads as replacement
// characters, and the text's UTF-8 is well formed.
#include "common/base/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf8.h"

namespace {

using torva::nexory::lenientText;

TEST(Utf8Text, LenientTextsOfOutsideBytes) {
    const struct {
        std::string bytes;
        const char* lenient;  // the text's UTF-8
    } cases[] = {
        {"", ""},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
        {"\xC0\nnext", "\xEF\xBF\xBD\nnext"},                   // the framework read this lead as the end
        {"\xF0", "\xEF\xBF\xBD"},                               // a lead at the very end
        {"ab\xF8\x80\x80", "ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xB2\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {std::string("a\0b", 3), "a"},                          // a NUL ends a text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const std::string lenient = lenientText(c.bytes).toStdString();
        EXPECT_EQ(lenient, c.lenient);
        EXPECT_TRUE(platform::isStrictUtf8(lenient));
    }
}

}  // namespace
