/*
 * Checks the text compactJson makes of a juce::var in its compact, one-line and indented layouts.
 * Small builders assemble the values, and tables pin exact texts or send the text back through
 * strtod, the strict reader or the framework's parser to compare what returns. NaN, infinity,
 * binary data and methods are written as null, so they appear only among the exact texts: reading
 * them back could not give the same value.
 */
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/base/json_reader.h"
#include "common/base/json_writer.h"

namespace {

using torva::nexory::compactJson;

// Members keep the order of the list, which the exact texts rely on. A key given twice would end
// as one member with the later value.
juce::var object(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // DynamicObject is reference counted: the var returned below takes hold of it and frees it
    // with its last reference, so nothing here deletes it.
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty(juce::Identifier(key), value);
    return juce::var(o);
}

// An empty list still gives an array and not void, as "k" in the nesting row shows with its "[]".
juce::var array(std::initializer_list<juce::var> items)
{
    juce::Array<juce::var> a;
    for (const auto& item : items)
        a.add(item);
    return juce::var(a);
}

// juce::String's plain const char* constructor expects ASCII, so texts with other characters must
// come in through fromUTF8.
juce::var utf8(const char* text) { return juce::var(juce::String::fromUTF8(text)); }

TEST(CompactJson, WritesExactTexts)
{
    const juce::var nothing;
    struct Case {
        const char* name;
        juce::var value;
        std::string expected;
    };
    // 9007199254740993 is 2^53 + 1, which no double holds: a writer passing integers through
    // double would print a last digit of 2. Whole doubles keep their ".0" so that they do not turn
    // into integers when read.
    const Case cases[] = {
        {"void", nothing, "null"},
        {"undefined", juce::var::undefined(), "null"},
        {"true", true, "true"},
        {"false", false, "false"},
        {"int", -42, "-42"},
        {"int64", juce::int64{9007199254740993}, "9007199254740993"},
        {"int64 minimum", std::numeric_limits<juce::int64>::min(), "-9223372036854775808"},
        {"double", 0.1, "0.1"},
        {"whole double", 2.0, "2.0"},
        {"negative zero", -0.0, "-0.0"},
        {"large double", 1e21, "1e+21"},
        {"negative double", -1.5, "-1.5"},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), "null"},
        {"infinity", std::numeric_limits<double>::infinity(), "null"},
        {"empty string", juce::String(), "\"\""},
        {"non-ASCII kept", utf8("Vérification\xE2\x80\xA6 \xE2\x80\x99 \xF0\x9F\x8E\xB9"),
         "\"Vérification\xE2\x80\xA6 \xE2\x80\x99 \xF0\x9F\x8E\xB9\""},
        {"escapes", utf8("a\"b\\c/d\n\r\t\b\f\x01\x1f\x7f"), "\"a\\\"b\\\\c/d\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\""},
        {"empty array", juce::var(juce::Array<juce::var>()), "[]"},
        {"empty object", object({}), "{}"},
        {"array", array({1, "x", nothing, 2.5}), "[1,\"x\",null,2.5]"},
        {"object keeps insertion order", object({{"z", 1}, {"a", true}, {"m", utf8("é")}}),
         "{\"z\":1,\"a\":true,\"m\":\"é\"}"},
        {"nesting", object({{"list", array({object({{"k", array({})}}), array({false})})}, {"n", nothing}}),
         "{\"list\":[{\"k\":[]},[false]],\"n\":null}"},
        {"escaped key", object({{"a\"b", 0}}), "{\"a\\\"b\":0}"},
        {"binary", juce::var(juce::MemoryBlock("ab", 2)), "null"},
        {"method", juce::var(juce::var::NativeFunction([](const juce::var::NativeFunctionArgs&) { return juce::var(); })), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactJson(c.value), c.expected) << c.name;
}

TEST(CompactJson, DoublesRoundTrip)
{
    // 1/3 needs more than 15 digits to come back exactly; 5e-324 and 1.797...e308 are the smallest
    // and largest positive doubles.
    for (const double value : {1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308, -0.000123}) {
        const std::string text = compactJson(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

// Whatever the writer writes, in every layout, the strict reader reads back
// to the same value: the same kind (a double stays a double), the same
// number (its sign too), the same text. The one-line layout keeps 15
// decimal places: there a smaller number reads back rounded, still a double.
TEST(CompactJson, EveryLayoutReadsBackToTheSameValue)
{
    using torva::nexory::JsonLayout;
    using torva::nexory::json::parseStrict;
    const struct {
        // The name also steers the test: "rounded" in it lifts the exact comparisons for the
        // one-line layout.
        const char* name;
        juce::var value;
    } cases[] = {
        {"negative zero", -0.0},
        {"whole double", 3.0},
        {"double of 17 digits", 12345678901234567.0},
        {"1e19, past 64-bit integers", 1e19},
        {"1e21", 1e21},
        {"largest double", 1.7976931348623157e308},
        {"smallest double (rounded in one line)", 5e-324},
        {"int64 minimum", std::numeric_limits<juce::int64>::min()},
        {"int", -7},
        {"bell and other controls", utf8("a\x07b\x01\x1f\x7f c")},
        {"non-ASCII", utf8("\xC3\xA9 \xF0\x9F\x8E\xB9 \xEF\xBF\xBF")},
        {"nested", object({{"d", array({-0.0, 2.0, object({})})}, {"e", juce::var(juce::Array<juce::var>())}})},
    };
    // 1e19 is past the 64-bit integers, so every layout must write it as a double; as bare digits
    // the strict reader would refuse it as out of range.
    for (const auto layout : {JsonLayout::compact, JsonLayout::oneLine, JsonLayout::indented}) {
        for (const auto& c : cases) {
            const std::string text = compactJson(c.value, layout);
            SCOPED_TRACE(std::string(c.name) + ": " + text);
            const auto parsed = parseStrict(text);
            // Stops the whole test on a failure, since a refused text leaves a void value with
            // nothing to compare.
            ASSERT_TRUE(parsed.ok) << parsed.error;
            // With 15 decimal places 5e-324 becomes 0.0, so neither its text nor its number can
            // match; its kind and sign are still checked below.
            const bool rounded = layout == JsonLayout::oneLine && std::string(c.name).find("rounded") != std::string::npos;
            // The compact text of the value read back is the text of the value written.
            if (!rounded) EXPECT_EQ(compactJson(parsed.value), compactJson(c.value));
            if (c.value.isDouble()) {
                ASSERT_TRUE(parsed.value.isDouble());
                const double read = parsed.value;
                // -0.0 == 0.0 is true, so the equality below would miss a lost sign.
                EXPECT_EQ(std::signbit(read), std::signbit(static_cast<double>(c.value)));
                if (!rounded) EXPECT_EQ(read, static_cast<double>(c.value));
            }
        }
    }
}

// The framework's own multi-line layout, but for the one control the
// framework writes in a form no JSON reader takes.
TEST(IndentedJson, TheFrameworksLayoutWithJsonEscapes)
{
    using torva::nexory::JsonLayout;
    const juce::var value = object({{"version", 1},
                                    {"folders", object({{"vst3", utf8("D:\\Caf\xC3\xA9 \xF0\x9F\x8E\xB9")}})},
                                    {"empty", object({})},
                                    {"none", juce::var(juce::Array<juce::var>())},
                                    {"list", array({true, utf8("\x07")})}});
    const std::string text = compactJson(value, JsonLayout::indented);
    // Lines end in CRLF, and an empty object still spans two lines while an empty array stays
    // "[]".
    EXPECT_EQ(text, "{\r\n  \"version\": 1,\r\n  \"folders\": {\r\n    \"vst3\": \"D:\\\\Caf\\u00e9 \\ud83c\\udfb9\"\r\n  },\r\n"
                    "  \"empty\": {\r\n  },\r\n  \"none\": [],\r\n  \"list\": [\r\n    true,\r\n    \"\\u0007\"\r\n  ]\r\n}");
    // The framework writes the same, "\\a" aside.
    juce::String framework = juce::JSON::toString(value, false);
    // The replacement works on raw text, so no string in the value may have a backslash before an
    // "a": its escaped form would contain the same two characters and be changed too.
    EXPECT_EQ(framework.replace("\\a", "\\u0007").toStdString(), text);
}

TEST(CompactJson, JuceReadsItBack)
{
    const juce::var value = object({{"name", utf8("Léa ✓")}, {"items", array({1, juce::int64{1} << 40, 0.25})}});
    const juce::var parsed = juce::JSON::parse(juce::String::fromUTF8(compactJson(value).c_str()));
    // Texts are compared because vars holding objects are equal only when they share the same
    // object.
    EXPECT_EQ(compactJson(parsed), compactJson(value));
}

} // namespace

TEST(OneLineJson, SeparatesMembersAndCapsDecimalPlaces)
{
    using torva::nexory::JsonLayout;
    // This local hides the builder of the same name for the rest of the test.
    auto* object = new juce::DynamicObject();
    // The var shares the object rather than copying it, so members set through the pointer
    // afterwards show up in value.
    const juce::var value(object);
    object->setProperty("names", juce::Array<juce::var>{juce::var(juce::String::fromUTF8("\xc3\xa9t\xc3\xa9")), juce::var(2)});
    object->setProperty("next", -1);
    // The sum is 0.30000000000000004 as a double: 15 decimal places shorten it to 0.3, while the
    // compact layout keeps every digit needed to read it back.
    object->setProperty("ratio", 0.1 + 0.2);
    // Rounds to zero in one line, yet is written "0.0" and so stays a double.
    object->setProperty("tiny", 1e-20);
    object->setProperty("half", 0.5);
    EXPECT_EQ(compactJson(value, JsonLayout::oneLine),
              "{\"names\": [\"\xc3\xa9t\xc3\xa9\", 2], \"next\": -1, \"ratio\": 0.3, \"tiny\": 0.0, \"half\": 0.5}");
    EXPECT_EQ(compactJson(value), "{\"names\":[\"\xc3\xa9t\xc3\xa9\",2],\"next\":-1,\"ratio\":0.30000000000000004,"
                                  "\"tiny\":1e-20,\"half\":0.5}");
}
