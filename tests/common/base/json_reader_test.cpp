#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/base/json_reader.h"

namespace {

using torva::nexory::json::Limits;
using torva::nexory::json::parseStrict;

std::string nested(int depth, const std::string& open = "[", const std::string& close = "]") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(JsonReader, ReadsEveryKindOfValue) {
    const auto parsed = parseStrict(
        R"( {"small": -2147483648, "big": 2147483648, "top": 9223372036854775807, "bottom": -9223372036854775808,)"
        R"( "half": 1.5, "hundred": 1e2, "yes": true, "no": false, "nothing": null,)"
        R"( "text": "caf\u00e9 \ud83c\udfb9 \u00e9\"\\\/\n", "raw": "é🎹", "list": [1, [2, {}], []]} )");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const juce::var& v = parsed.value;
    EXPECT_TRUE(v["small"].isInt());
    EXPECT_EQ(static_cast<int>(v["small"]), std::numeric_limits<int>::min());
    EXPECT_TRUE(v["big"].isInt64());
    EXPECT_EQ(static_cast<juce::int64>(v["big"]), 2147483648LL);
    EXPECT_EQ(static_cast<juce::int64>(v["top"]), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ(static_cast<juce::int64>(v["bottom"]), std::numeric_limits<juce::int64>::min());
    EXPECT_TRUE(v["half"].isDouble());
    EXPECT_DOUBLE_EQ(static_cast<double>(v["half"]), 1.5);
    EXPECT_TRUE(v["hundred"].isDouble());
    EXPECT_TRUE(v["yes"].isBool() && static_cast<bool>(v["yes"]));
    EXPECT_TRUE(v["no"].isBool() && !static_cast<bool>(v["no"]));
    // null is void, but the member is there: callers tell "null" from "absent".
    EXPECT_TRUE(v["nothing"].isVoid());
    EXPECT_TRUE(v.getDynamicObject()->hasProperty("nothing"));
    EXPECT_EQ(v["text"].toString(), juce::String::fromUTF8("café \xF0\x9F\x8E\xB9 é\"\\/\n"));
    EXPECT_EQ(v["raw"].toString(), juce::String::fromUTF8("é🎹"));
    ASSERT_TRUE(v["list"].isArray());
    EXPECT_EQ(v["list"].size(), 3);
    EXPECT_TRUE(v["list"][1][1].isObject());
    EXPECT_TRUE(v["list"][2].isArray());
}

TEST(JsonReader, KeepsTheLastOfARepeatedMemberAndReadsBareValues) {
    const auto repeated = parseStrict(R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(repeated.ok);
    EXPECT_EQ(static_cast<int>(repeated.value["a"]), 3);
    EXPECT_EQ(repeated.value.getDynamicObject()->getProperties().getName(0).toString(), "a");

    const auto bare = parseStrict(" 42 ");
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(static_cast<int>(bare.value), 42);
}

// The names of an object in their order.
std::vector<std::string> namesOf(const juce::var& object) {
    std::vector<std::string> names;
    for (const auto& property : object.getDynamicObject()->getProperties())
        names.push_back(property.name.toString().toStdString());
    return names;
}

TEST(JsonReader, KeepsMembersInTheirOrderAndMergesRepeatsPerObject) {
    using Names = std::vector<std::string>;
    const auto parsed = parseStrict(
        R"({"zeta": 1, "alpha": {"zeta": 2, "alpha": [{"zeta": 5}], "zeta": 6}, "mid": 3, "zeta": 4})");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const juce::var& v = parsed.value;
    EXPECT_EQ(namesOf(v), (Names{"zeta", "alpha", "mid"}));
    EXPECT_EQ(static_cast<int>(v["zeta"]), 4);
    EXPECT_EQ(namesOf(v["alpha"]), (Names{"zeta", "alpha"}));
    EXPECT_EQ(static_cast<int>(v["alpha"]["zeta"]), 6);
    EXPECT_EQ(static_cast<int>(v["alpha"]["alpha"][0]["zeta"]), 5);

    // A large object merges its repeats the same way; the names are found
    // through identifiers made anywhere in the program.
    std::string text = "{";
    for (int i = 0; i < 300; ++i) text += "\"n" + std::to_string(i % 100) + "\": " + std::to_string(i) + ",";
    text += "\"n7\": \"last\"}";
    const auto large = parseStrict(text);
    ASSERT_TRUE(large.ok) << large.error;
    ASSERT_EQ(large.value.getDynamicObject()->getProperties().size(), 100);
    EXPECT_EQ(namesOf(large.value).front(), "n0");
    EXPECT_EQ(namesOf(large.value).back(), "n99");
    EXPECT_EQ(large.value["n7"].toString(), "last");
    EXPECT_EQ(static_cast<int>(large.value[juce::Identifier("n42")]), 242);
}

// Past the bound on distinct names, for the figures of many names.
const Limits roomForNames{.maxNames = 1u << 20};

// Best of three runs of reading the text, in seconds.
double readingTime(const std::string& text, const Limits& limits = {}) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(parseStrict(text, limits).ok);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

TEST(JsonReader, ReadsAnObjectOfManyNamesInTimeLinearInItsSize) {
    // 60000 distinct names, shuffled, against an array of the same texts:
    // a name lookup per member made this hundreds of times slower.
    std::vector<std::string> names;
    for (int i = 0; i < 60000; ++i) names.push_back("q" + std::to_string(i));
    std::mt19937 order(7);
    std::shuffle(names.begin(), names.end(), order);
    std::string object = "{";
    std::string array = "[";
    for (const auto& name : names) {
        object += (object.size() > 1 ? ",\"" : "\"") + name + "\":0";
        array += (array.size() > 1 ? ",\"" : "\"") + name + "\",0";
    }
    object += "}";
    array += "]";
    const auto parsed = parseStrict(object, roomForNames);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.value.getDynamicObject()->getProperties().size(), 60000);
    EXPECT_EQ(namesOf(parsed.value).front(), names.front());
    EXPECT_LT(readingTime(object, roomForNames), 15 * readingTime(array) + 0.05);
}

// The framework's name pool as a running program leaves it: the names of a
// text read a moment ago, whose members are gone, are still pooled. Read
// after a text whose names all sort after its own, an object of names new
// to the pool took one move of all those names per name.
TEST(JsonReader, ReadsAnObjectAsFastAfterATextOfNamesThatSortAfterItsOwn) {
    const auto shuffled = [](const std::string& prefix, int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
        std::mt19937 order(11);
        std::shuffle(names.begin(), names.end(), order);
        return names;
    };
    const auto objectOf = [](const std::vector<std::string>& names) {
        std::string text = "{";
        for (const auto& name : names) text += (text.size() > 1 ? ",\"" : "\"") + name + "\":0";
        return text + "}";
    };
    std::string array = "[";
    const auto names = shuffled("b", 30000);
    for (const auto& name : names) array += (array.size() > 1 ? ",\"" : "\"") + name + "\",0";
    array += "]";
    const double arrayTime = readingTime(array);

    juce::StringPool::getGlobalPool().garbageCollect();
    ASSERT_TRUE(parseStrict(objectOf(shuffled("z", 30000)), roomForNames).ok);
    const auto start = std::chrono::steady_clock::now();
    const auto parsed = parseStrict(objectOf(names), roomForNames);
    const double objectTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.value.getDynamicObject()->getProperties().size(), 30000);
    EXPECT_LT(objectTime, 15 * arrayTime + 0.05);
}

// A text's names join the pool beside names it already holds, whether many
// names come at once or a few into a large pool: each name stays the one
// string of the pool, so Identifiers made before and after the text find
// its members, and names pooled later still find their place.
TEST(JsonReader, NamesJoinThePoolBesideTheNamesItHolds) {
    std::vector<juce::Identifier> held;
    for (int i = 0; i < 2000; i += 2) held.emplace_back("pool" + juce::String(i));
    for (const int count : {2000, 3}) {
        juce::StringPool::getGlobalPool().garbageCollect();  // the odd names are new each time
        std::string text = "{";
        for (int i = count - 1; i >= 0; --i)
            text += (text.size() > 1 ? ",\"pool" : "\"pool") + std::to_string(i) + "\":" + std::to_string(i);
        text += "}";
        const auto parsed = parseStrict(text);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        const auto& properties = parsed.value.getDynamicObject()->getProperties();
        ASSERT_EQ(properties.size(), count);
        for (int i = 0; i < count; ++i) {
            const juce::Identifier later("pool" + juce::String(i));
            EXPECT_EQ(static_cast<int>(properties[later]), i) << later.toString();
            if (i % 2 == 0) EXPECT_TRUE(properties.getName(count - 1 - i) == held[static_cast<std::size_t>(i / 2)]);
        }
        const juce::Identifier between("pool1x");
        EXPECT_EQ(between.toString(), "pool1x");
        EXPECT_TRUE(juce::Identifier("pool1x") == between);
    }
}

// The pool is ordered by the characters the framework decodes. A name made
// elsewhere of bytes that are no UTF-8 (ff 80 decodes as U+03C0) sorts
// among the Greek letters, not after every UTF-8 name as its bytes do:
// merged by bytes, the names after U+03C0 went in front of it and the
// framework's search for it failed from then on.
TEST(JsonReader, NamesKeepThePoolsOrderBesideANameThatIsNoUtf8) {
    const auto odd = [] { return juce::Identifier(juce::String(juce::CharPointer_UTF8("\xFF\x80"))); };
    const juce::Identifier held = odd();
    std::string text = "{";
    for (int i = 0; i < 200; ++i) text += (i == 0 ? "\"\u03c9" : ",\"\u03c9") + std::to_string(i) + "\":0";
    text += ",\"\u03c0\":1,\"z\":2}";
    const auto parsed = parseStrict(text);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(odd() == held);
    for (const auto& property : parsed.value.getDynamicObject()->getProperties())
        EXPECT_TRUE(juce::Identifier(property.name.toString()) == property.name) << property.name.toString();
    // U+03C0 is the odd name to the framework: the text's member takes it.
    EXPECT_TRUE(parsed.value.getDynamicObject()->getProperties().getName(200) == held);
}

// Every distinct name stays in the process-wide pool while its member
// lives: a text may bring only so many, however often each repeats.
TEST(JsonReader, BoundsTheDistinctNamesOfAText) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"a": 1, "b": {"c": 2}})", true},
        {R"({"a": 1, "b": {"c": 2, "d": 3}})", false},
        {R"([{"a": 1, "b": 2, "c": 3}, {"c": 4, "b": 5, "a": {"a": [{"b": 6}]}}])", true},
        {R"({"a": 1, "a": 2, "b": 3, "c": 4, "d": 5})", false},
    };
    for (const auto& c : cases) {
        const auto parsed = parseStrict(c.text, Limits{.maxNames = 3});
        EXPECT_EQ(parsed.ok, c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(parsed.error, "more than 3 distinct member names") << c.text;
            EXPECT_TRUE(parsed.value.isVoid()) << c.text;
        }
    }
    // Under the bound a text of many members reads whatever their count.
    std::string many = "[";
    for (int i = 0; i < 20000; ++i) many += R"({"productId": "p", "version": "1.0", "size": 1},)";
    many += "{}]";
    EXPECT_TRUE(parseStrict(many).ok);
    const auto named = [](int count) {
        std::string text = "{";
        for (int i = 0; i < count; ++i) text += (i == 0 ? "\"n" : ",\"n") + std::to_string(i) + "\":0";
        return text + "}";
    };
    EXPECT_TRUE(parseStrict(named(32768)).ok);
    EXPECT_EQ(parseStrict(named(32769)).error, "more than 32768 distinct member names");
}

TEST(JsonReader, BoundsTheNesting) {
    EXPECT_TRUE(parseStrict(nested(64)).ok);
    EXPECT_TRUE(parseStrict(nested(63, "{\"a\":", "}").insert(63 * 5, "[]")).ok);
    const auto deep = parseStrict(nested(65));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.error, "nesting too deep");
    EXPECT_TRUE(deep.value.isVoid());

    // Far past any stack: 45000 arrays in 90 KB, and as many objects.
    EXPECT_EQ(parseStrict(nested(45000)).error, "nesting too deep");
    std::string objects;
    for (int i = 0; i < 45000; ++i) objects += "{\"a\":";
    EXPECT_EQ(parseStrict(objects).error, "nesting too deep");

    EXPECT_TRUE(parseStrict(nested(3), Limits{1024, 3}).ok);
    EXPECT_FALSE(parseStrict(nested(4), Limits{1024, 3}).ok);
}

TEST(JsonReader, RefusesNumbersItCannotHoldExactly) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"appearanceVersion": 18446744073709551617})", "integer out of range"},
        {R"({"nextOffset": 18446744073709551621})", "integer out of range"},
        {"9223372036854775808", "integer out of range"},
        {"-9223372036854775809", "integer out of range"},
        {"[100000000000000000000000000000000000000]", "integer out of range"},
        {"1e4294967297", nullptr},
        {"-1e400", nullptr},
        {"[1.5e309]", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = parseStrict(c.text);
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_FALSE(parsed.error.empty()) << c.text;
        if (c.error != nullptr) {
            EXPECT_EQ(parsed.error, c.error) << c.text;
        }
    }
}

TEST(JsonReader, RefusesWhatIsNotStrictJson) {
    const char* const cases[] = {
        "",
        "   ",
        "{} x",
        "{}{}",
        "[1,]",
        "{\"a\":1,}",
        "{'a': 1}",
        "/* note */ {}",
        "NaN",
        "[Infinity]",
        "01",
        "+1",
        "[.5]",
        "{\"a\" 1}",
        "\"tab\there\"",
        "\"\\x41\"",
        "\"\\ud800\"",            // a lone surrogate
        "\"\\udc00\\ud800\"",     // a pair the wrong way round
        "\"\xC0\xAF\"",           // an overlong form
        "\"\xED\xA0\x80\"",       // a surrogate in UTF-8
        "\"\xE2\x82\"",           // cut short
        "\"\xFF\"",
        "\"\xF4\x90\x80\x80\"",   // past U+10FFFF
        "\xEF\xBB\xBF{}",         // byte order mark
        "\"a\\u0000b\"",          // NUL cannot live in a juce::String
        "{\"\": 1}",              // nor an empty member name in a juce::Identifier
        "{\"a\\u0000\": 1}",
    };
    for (const char* text : cases) {
        const auto parsed = parseStrict(text);
        EXPECT_FALSE(parsed.ok) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
        EXPECT_TRUE(parsed.value.isVoid()) << text;
    }
    // A raw NUL ends nothing: what follows it is still part of the text.
    EXPECT_FALSE(parseStrict(std::string_view("{}\0x", 4)).ok);
    EXPECT_FALSE(parseStrict(std::string_view("\"a\0\"", 4)).ok);
}

TEST(JsonReader, BoundsTheSize) {
    const std::string text = "[" + std::string(100, ' ') + "]";
    EXPECT_TRUE(parseStrict(text, Limits{text.size(), 64}).ok);
    const auto parsed = parseStrict(text, Limits{text.size() - 1, 64});
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.error, "text larger than 101 bytes");
}

}  // namespace
