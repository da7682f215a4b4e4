// Texts made from outside bytes: strict ones refuse what is not UTF-8,
// lenient ones read it as replacement characters; both give texts whose
// UTF-8 is well formed.
#include "common/base/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf8.h"

namespace {

using torva::nexory::lenientText;
using torva::nexory::strictText;

TEST(Utf8Text, StrictAndLenientTextsOfOutsideBytes) {
    const struct {
        std::string bytes;
        bool strict;
        const char* lenient;  // the text's UTF-8
    } cases[] = {
        {"", true, ""},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", true, "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
        {"\xC0\nnext", false, "\xEF\xBF\xBD\nnext"},                   // the framework read this lead as the end
        {"\xF0", false, "\xEF\xBF\xBD"},                               // a lead at the very end
        {"ab\xF8\x80\x80", false, "ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xB2\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {std::string("a\0b", 3), false, "a"},                          // a NUL ends a text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto strict = strictText(c.bytes);
        EXPECT_EQ(strict.has_value(), c.strict);
        if (strict) EXPECT_EQ(strict->toStdString(), c.bytes);
        const std::string lenient = lenientText(c.bytes).toStdString();
        EXPECT_EQ(lenient, c.lenient);
        EXPECT_TRUE(platform::isStrictUtf8(lenient));
    }
}

}  // namespace
