/*
 * Checks the gate an appearance document passes before use: validate either returns a cleaned
 * document with every section present, or void for the whole of it. The tests feed it parsed JSON
 * on both sides of each limit, then look at the shape, order and number types of what comes out
 * and at the size of its compact text. The reading of choice lists and the place of the file in
 * the user's profile are checked here too.
 */
#include "app/look/appearance_document.h"

#include <gtest/gtest.h>

#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::appearance;

juce::var json(const std::string& text) { return juce::JSON::parse(juce::String::fromUTF8(text.c_str())); }

// Only an object counts as accepted; a refusal comes back as void.
bool accepted(const std::string& text) { return validate(json(text)).isObject(); }

// Depth counts the objects from the layout's own value inwards: nested(1) is an empty layout, and
// nested(3) gives {"a": {"a": {}}}. The loop starts at 1 because the innermost {} is already one
// level.
std::string nested(int depth) {
    std::string open, close;
    for (int i = 1; i < depth; ++i) {
        open += "{\"a\": ";
        close += "}";
    }
    return "{\"appearanceVersion\": 1, \"layout\": " + open + "{}" + close + "}";
}

// The length is that of the text alone, so 2000 and 2001 fall on the two sides of the limit for
// one text.
std::string withText(std::size_t length) {
    return R"({"appearanceVersion": 1, "texts": {"nav.home": ")" + std::string(length, 'x') + "\"}}";
}

TEST(AppearanceGate, DocumentsAcceptedAndRefused) {
    struct Case {
        std::string document;
        bool accepted;
    };
    // The version must be the integer 1; 1.0 parses as floating point and is refused. Colours take
    // six or eight hex digits, and keys start with a letter. A null section passes as if absent,
    // but a null inside the layout does not. Metrics may reach 100000 either way, bounds included.
    // Texts may not be empty, though layout strings may; both allow a line feed and refuse a tab.
    const Case cases[] = {
        {R"({"appearanceVersion": 1})", true},
        {R"({"appearanceVersion": 1.0})", false},
        {R"({"appearanceVersion": 2})", false},
        {R"({"appearanceVersion": "1"})", false},
        {R"({"revision": 3})", false},
        {R"([{"appearanceVersion": 1}])", false},
        {R"({"appearanceVersion": 1, "colors": {"accent": "#0B0A09", "accentLine": "#eabe3f80"}})", true},
        {R"({"appearanceVersion": 1, "colors": {"accent": "#abc"}})", false},
        {R"({"appearanceVersion": 1, "colors": {"accent": "#GGHHII"}})", false},
        {R"({"appearanceVersion": 1, "colors": {"accent": "#11223344ff"}})", false},
        {R"({"appearanceVersion": 1, "colors": {"accent": 11223344}})", false},
        {R"({"appearanceVersion": 1, "colors": {"1accent": "#000000"}})", false},
        {R"({"appearanceVersion": 1, "colors": {"-x": "#000000"}})", false},
        {R"({"appearanceVersion": 1, "colors": {"accent.hover_2": "#000000"}})", true},
        {R"({"appearanceVersion": 1, "colors": ["#000000"]})", false},
        {R"({"appearanceVersion": 1, "colors": "#000000"})", false},
        {R"({"appearanceVersion": 1, "colors": null})", true},
        {R"({"appearanceVersion": 1, "metrics": {"page.top": 100000}})", true},
        {R"({"appearanceVersion": 1, "metrics": {"page.top": -100000.0}})", true},
        {R"({"appearanceVersion": 1, "metrics": {"page.top": 100000.5}})", false},
        {R"({"appearanceVersion": 1, "metrics": {"page.top": "12"}})", false},
        {R"({"appearanceVersion": 1, "metrics": {"page.top": true}})", false},
        {R"({"appearanceVersion": 1, "options": {"shape.primary": "pill", "brand.showSymbol": false}})", true},
        {R"({"appearanceVersion": 1, "options": {"shape.primary": "pi ll"}})", false},
        {R"({"appearanceVersion": 1, "options": {"shape.primary": ""}})", false},
        {R"({"appearanceVersion": 1, "options": {"shape.primary": 3}})", false},
        {R"({"appearanceVersion": 1, "texts": {"nav.home": ""}})", false},
        {R"({"appearanceVersion": 1, "textsEn": {"nav.home": "a\tb"}})", false},
        {R"({"appearanceVersion": 1, "textsEn": {"nav.home": "a\u007fb"}})", false},
        {R"({"appearanceVersion": 1, "textsEn": {"nav.home": "a\nb"}})", true},
        {withText(2000), true},
        {withText(2001), false},
        {nested(9), true},
        {nested(10), false},
        {R"({"appearanceVersion": 1, "layout": []})", false},
        {R"({"appearanceVersion": 1, "layout": "home"})", false},
        {R"({"appearanceVersion": 1, "layout": null})", true},
        {R"({"appearanceVersion": 1, "layout": {"nav": [{"id": "home", "icon": null}]}})", false},
        {R"({"appearanceVersion": 1, "layout": {"pages": {"product": [{"type": "spacer", "height": 200000}]}}})", false},
        {R"({"appearanceVersion": 1, "layout": {"a": "x\ty"}})", false},
        {R"({"appearanceVersion": 1, "layout": {"a": "x\ny", "b": ""}})", true},
        {R"({"appearanceVersion": 1, "layout": {"1a": true}})", false},
    };
    // The document is printed on failure, since the cases carry no names.
    for (const auto& c : cases) EXPECT_EQ(accepted(c.document), c.accepted) << c.document;
}

TEST(AppearanceGate, SectionAndArrayLimits) {
    // Keys k0, k1 and so on are all distinct, because a repeated key would not add to the count.
    // The values are valid colours, so that only the number of keys can cause the refusal.
    const auto section = [](int keys) {
        std::string members;
        for (int i = 0; i < keys; ++i) members += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\": \"#000000\"";
        return R"({"appearanceVersion": 1, "colors": {)" + members + "}}";
    };
    EXPECT_TRUE(accepted(section(800)));
    EXPECT_FALSE(accepted(section(801)));

    // The limit applies to a single array: 32 items pass and 33 refuse the whole document.
    const auto array = [](int items) {
        std::string list;
        for (int i = 0; i < items; ++i) list += std::string(i ? "," : "") + "1";
        return R"({"appearanceVersion": 1, "layout": {"a": [)" + list + "]}}";
    };
    EXPECT_TRUE(accepted(array(32)));
    EXPECT_FALSE(accepted(array(33)));
}

TEST(AppearanceGate, CleanedDocumentHasEveryKeyInOrder) {
    // The members come deliberately out of order, with an unknown one and a negative revision. The
    // cleaned document has a fixed order of its own sections, drops the unknown member and turns
    // -3 into 0, while the members inside a section keep the order they came in.
    const juce::var clean = validate(json(
        R"({"unknown": 1, "layout": {"topbar": ["bell"], "n": 2, "f": 2.5}, "texts": {"b": "B", "a": "A"},
            "revision": -3, "appearanceVersion": 1})"));
    ASSERT_TRUE(clean.isObject());
    EXPECT_EQ(compactText(clean),
              R"({"appearanceVersion": 1, "revision": 0, "colors": {}, "metrics": {}, "options": {}, )"
              R"("texts": {"b": "B", "a": "A"}, "textsEn": {}, "layout": {"topbar": ["bell"], "n": 2, "f": 2.5}})");
    EXPECT_TRUE(clean["layout"]["n"].isInt());  // integers stay integers in the layout
    // A revision that is not a whole number becomes 0 instead of refusing the document, unlike the
    // version.
    EXPECT_EQ(static_cast<int>(validate(json(R"({"appearanceVersion": 1, "revision": 4.5})"))["revision"]), 0);
    EXPECT_EQ(static_cast<int>(validate(json(R"({"appearanceVersion": 1, "revision": 12})"))["revision"]), 12);
    // Metrics are kept as floating-point numbers.
    EXPECT_TRUE(validate(json(R"({"appearanceVersion": 1, "metrics": {"page.top": 30}})"))["metrics"]["page.top"].isDouble());
}

TEST(AppearanceGate, CompactTextLimit) {
    // 32 texts of 2000 characters and one more whose length brings the
    // cleaned document's compact text to the limit, then one past it.
    const auto documentWith = [](std::size_t lastLength) {
        std::string texts;
        for (int i = 0; i < 32; ++i) texts += "\"t" + std::to_string(i) + "\": \"" + std::string(2000, 'x') + "\", ";
        return R"({"appearanceVersion": 1, "texts": {)" + texts + R"("u": ")" + std::string(lastLength, 'y') + "\"}}";
    };
    // An empty text would be refused, so the size is measured with one character and that
    // character taken off again. Each further y is one byte in the compact text, which makes base
    // + n the size for n characters.
    const std::size_t base = compactText(validate(json(documentWith(1)))).size() - 1;
    // Leaves room for at least two characters, so the length tried below is never empty.
    ASSERT_LT(base, maxDocumentBytes - 1);
    // This length and the one after it must also stay within 2000 characters; beyond that the text
    // limit would refuse the document before its total size mattered.
    const std::size_t fits = maxDocumentBytes - base;
    const juce::var longest = validate(json(documentWith(fits)));
    ASSERT_TRUE(longest.isObject());
    EXPECT_EQ(compactText(longest).size(), maxDocumentBytes);
    EXPECT_TRUE(validate(json(documentWith(fits + 1))).isVoid());
}

// Entries are separated by | and only the part before the first colon is kept, so a:b:c gives a.
// An entry without a colon is its own value, and an empty value stays in the list as a choice.
TEST(AppearanceGate, ChoiceLists) {
    EXPECT_EQ(choiceList("cut:Coin coupé|rounded:Arrondi|pill:Pilule"), juce::StringArray({"cut", "rounded", "pill"}));
    EXPECT_EQ(choiceList(":Aucune|plugins:Plugins"), juce::StringArray({"", "plugins"}));
    EXPECT_EQ(choiceList("plain|a:b:c"), juce::StringArray({"plain", "a"}));
}

class AppearanceFile : public testing_support::MachineTest {
protected:
    // Built after the machine of the base class and destroyed before it, so the account is only
    // ever in force while the machine exists.
    testing_support::ScopedAccount alice_{"alice"};
};

TEST_F(AppearanceFile, LivesInTheSignedInUsersRoamingData) {
    // The path follows the signed-in account, so it is worked out under alice and not under
    // whoever runs the tests.
    EXPECT_EQ(appearanceFile(), "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\appearance.json");
    EXPECT_EQ(settingsFolder(), "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory");
}

}  // namespace
