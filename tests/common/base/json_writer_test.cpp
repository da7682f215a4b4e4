#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/base/json_writer.h"

namespace {

using torva::nexory::compactJson;

juce::var object(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty(juce::Identifier(key), value);
    return juce::var(o);
}

juce::var array(std::initializer_list<juce::var> items)
{
    juce::Array<juce::var> a;
    for (const auto& item : items)
        a.add(item);
    return juce::var(a);
}

juce::var utf8(const char* text) { return juce::var(juce::String::fromUTF8(text)); }

TEST(CompactJson, WritesExactTexts)
{
    const juce::var nothing;
    struct Case {
        const char* name;
        juce::var value;
        std::string expected;
    };
    const Case cases[] = {
        {"void", nothing, "null"},
        {"undefined", juce::var::undefined(), "null"},
        {"true", true, "true"},
        {"false", false, "false"},
        {"int", -42, "-42"},
        {"int64", juce::int64{9007199254740993}, "9007199254740993"},
        {"int64 minimum", std::numeric_limits<juce::int64>::min(), "-9223372036854775808"},
        {"double", 0.1, "0.1"},
        {"whole double", 2.0, "2"},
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
    for (const double value : {1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308, -0.000123}) {
        const std::string text = compactJson(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

TEST(CompactJson, JuceReadsItBack)
{
    const juce::var value = object({{"name", utf8("Léa ✓")}, {"items", array({1, juce::int64{1} << 40, 0.25})}});
    const juce::var parsed = juce::JSON::parse(juce::String::fromUTF8(compactJson(value).c_str()));
    EXPECT_EQ(compactJson(parsed), compactJson(value));
}

} // namespace

TEST(OneLineJson, SeparatesMembersAndCapsDecimalPlaces)
{
    using torva::nexory::JsonLayout;
    auto* object = new juce::DynamicObject();
    const juce::var value(object);
    object->setProperty("names", juce::Array<juce::var>{juce::var(juce::String::fromUTF8("\xc3\xa9t\xc3\xa9")), juce::var(2)});
    object->setProperty("next", -1);
    object->setProperty("ratio", 0.1 + 0.2);
    object->setProperty("tiny", 1e-20);
    object->setProperty("half", 0.5);
    EXPECT_EQ(compactJson(value, JsonLayout::oneLine),
              "{\"names\": [\"\xc3\xa9t\xc3\xa9\", 2], \"next\": -1, \"ratio\": 0.3, \"tiny\": 0, \"half\": 0.5}");
    EXPECT_EQ(compactJson(value), "{\"names\":[\"\xc3\xa9t\xc3\xa9\",2],\"next\":-1,\"ratio\":0.30000000000000004,"
                                  "\"tiny\":1e-20,\"half\":0.5}");
}
